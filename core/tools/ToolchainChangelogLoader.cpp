#include "tools/ToolchainChangelogLoader.hpp"

#include "packages/BuildSettings.hpp"
#include "support/Failure.hpp"

#include <thread>

namespace quarnel {

namespace {

using LoaderFailure = ToolchainChangelogLoader::Failure;
using Fetched = std::expected<std::string, DocumentFetch::Failure>;

}  // namespace

std::string ToolchainChangelogLoader::Failure::caseText() const {
  // The visit must handle each alternative, so a new failure case doesn't compile until it has a
  // text here.
  return std::visit(Overloaded{[](const Unsupported& u) { return quarnel::caseText("unsupported", u.schema); },
                               [](const Malformed& m) { return quarnel::caseText("malformed", m.text); },
                               [](const Offline&) { return quarnel::caseText("offline"); },
                               [](const NotFound&) { return quarnel::caseText("notFound"); }},
                    value);
}

std::string ToolchainChangelogLoader::defaultBaseURL() { return BuildSettings::changelogSite(); }

// The base is joined as it stands and must end in a slash: "site/" gives "site/index.json".
std::string ToolchainChangelogLoader::indexURL(const std::string& base) { return base + "index.json"; }

std::string ToolchainChangelogLoader::buildIndexURL(const std::string& base, std::string_view arch) {
  return base + std::string(arch) + "/builds/index.json";
}

// Companion histories are fetched through this too, with their name in place of a family.
std::string ToolchainChangelogLoader::familyURL(const std::string& base, std::string_view family,
                                                std::string_view arch) {
  return base + std::string(arch) + "/families/" + std::string(family) + ".json";
}

std::string ToolchainChangelogLoader::buildURL(const std::string& base, std::string_view build,
                                               std::string_view arch) {
  return base + std::string(arch) + "/builds/" + std::string(build) + ".json";
}

std::expected<std::string, DocumentFetch::Failure> ToolchainChangelogLoader::request(const std::string& url,
                                                                                    bool refresh,
                                                                                    std::stop_token stop) {
  DocumentFetch::Request fetch{.url = url, .headers = {"Accept: application/json"}, .timeout = std::chrono::seconds(15),
                               .limit = 16 * 1024 * 1024};
  if (refresh) {
    fetch.headers.push_back("Cache-Control: no-cache");
    fetch.headers.push_back("Pragma: no-cache");
  }
  return DocumentFetch::fetch(fetch, stop);
}

// Takes the place of a real download in load(), which then fails at the family's history without
// touching the network.
ToolchainChangelogLoader::Download ToolchainChangelogLoader::offlineDownload() {
  return [](const std::string&, bool, std::stop_token) -> Fetched {
    return std::unexpected(DocumentFetch::Failure{"The Internet connection appears to be offline."});
  };
}

ToolchainChangelogLoader::Failure ToolchainChangelogLoader::failure(const DocumentFetch::Failure& fetch) {
  // Both statuses say the document isn't there, so the service did answer. Every other error, a
  // server's 500 included, is reported as offline.
  if (fetch.status && (*fetch.status == 404 || *fetch.status == 410)) return {Failure::NotFound{}};
  return {Failure::Offline{}};
}

std::expected<ToolchainChangelog::Changes, ToolchainChangelogLoader::Failure> ToolchainChangelogLoader::load(
    const Request& request, bool refresh, const Download& download, const std::string& base, std::stop_token stop) {
  // One stop for every fetch: the caller's, or the family's failure.
  std::stop_source fetches;
  // If the caller has already asked to stop, this runs at once. It is declared after the stop
  // source it uses, so it is gone before that is destroyed.
  std::stop_callback forward(stop, [&] { fetches.request_stop(); });
  const auto& companions = ToolchainChangelog::companionHistories();
  std::optional<Fetched> index, family, builds;
  // Sized up front, because the threads hold references to the elements and growth would leave
  // those dangling.
  std::vector<std::optional<Fetched>> companionBodies(companions.size());
  {
    std::vector<std::jthread> running;
    const auto start = [&](std::optional<Fetched>& slot, std::string url) {
      // Each thread writes its own slot, so no lock is needed, but the shared download must bear
      // being called from several threads at once. The token comes from the common source, not
      // from the jthread's own, so one request reaches all fetches.
      running.emplace_back([&slot, url = std::move(url), &download, refresh, token = fetches.get_token()] {
        slot = download(url, refresh, token);
      });
    };
    // Must be started first: the join below waits for the front thread and then reads this slot.
    start(family, familyURL(base, request.family, request.arch));
    start(index, indexURL(base));
    for (std::size_t i = 0; i < companions.size(); ++i)
      start(companionBodies[i], familyURL(base, companions[i], request.arch));
    start(builds, buildIndexURL(base, request.arch));
    // Waits for the required document alone, so that its failure can cut the others short. The
    // threads still running are joined when the vector goes out of scope.
    running.front().join();
    if (!*family) fetches.request_stop();
  }  // every fetch has ended here
  if (!*family) return std::unexpected(failure(family->error()));
  auto history = ToolchainChangelog::parseFamilyHistory(**family);
  if (!history)
    return std::unexpected(std::visit(
        Overloaded{[](const ToolchainChangelog::Failure::Unsupported& u) { return Failure{Failure::Unsupported{u.schema}}; },
                   [](const ToolchainChangelog::Failure::Malformed& m) { return Failure{Failure::Malformed{m.message}}; }},
        history.error().value));

  // Failure here is tolerated, an unsupported schema included; the history then supplies the label
  // and the latest build.
  std::optional<ToolchainChangelog::Index> serviceIndex;
  if (*index)
    if (auto parsed = ToolchainChangelog::parseIndex(**index)) serviceIndex = std::move(*parsed);
  std::optional<ToolchainChangelog::BuildQualities> qualities;
  if (*builds)
    if (auto parsed = ToolchainChangelog::parseBuildQualities(**builds)) qualities = std::move(*parsed);
  // The family comes first so that its copy of a shared commit is the one kept. It is copied, as
  // label, builds and days are still read below.
  std::vector<ToolchainChangelog::FamilyHistory> histories{*history};
  for (const auto& body : companionBodies)
    if (*body)
      if (auto parsed = ToolchainChangelog::parseFamilyHistory(**body)) histories.push_back(std::move(*parsed));

  // Points into serviceIndex, which must stay unchanged while this is in use.
  const ToolchainChangelog::Index::Arch* arch = nullptr;
  if (serviceIndex)
    if (const auto found = serviceIndex->arches.find(request.arch); found != serviceIndex->arches.end())
      arch = &found->second;
  std::optional<std::string> latest = arch ? std::optional(arch->latest) : std::nullopt;
  // Without an index entry, the first build of the history stands in as the latest; an empty
  // history leaves none.
  if (!arch && !history->builds.empty()) latest = history->builds.front().build;
  const std::optional<std::string> first = arch ? std::optional(arch->first) : std::nullopt;
  std::string label = history->label;
  if (serviceIndex)
    if (const auto found = serviceIndex->families.find(request.family); found != serviceIndex->families.end())
      label = found->second;
  // Needs latest before it is moved below. For "2025-03-01" and 90 days the window starts on
  // "2024-12-01", or on first if that is later. Without a latest build there is no window, and
  // nothing is reported as older than the listing.
  const auto window = latest ? ToolchainChangelog::windowStart(*latest, first, history->historyDays) : std::nullopt;
  return ToolchainChangelog::changes(request.family, std::move(label), histories, qualities, request.installed,
                                     request.offered, std::move(latest), window, request.deviceKeys);
}

}  // namespace quarnel
