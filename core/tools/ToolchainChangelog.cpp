/*
 * Turns the bytes of changelog documents into typed values and works out from them what changed
 * after an installed build. Every parse passes through one gate that refuses anything but a JSON
 * object of a supported schema; after that, optional parts fall back to defaults and unusable list
 * entries are dropped, so a damaged detail seldom costs the document. The comparison runs last: it
 * takes the parsed histories, the device keys and the window's first day as ready inputs. Nothing
 * is kept between calls except constant name lists, and only the lookup of the installed build
 * reads the disk.
 */
#include "tools/ToolchainChangelog.hpp"

#include "support/Date.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"
#include "support/SearchText.hpp"
#include "support/URLText.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace quarnel {

namespace {

using ChangelogFailure = ToolchainChangelog::Failure;

// The typed reads of the changelog documents: a value of another JSON type
// than the one asked for counts as absent.
std::optional<std::string> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Takes whole numbers written as floats too: 2.0 gives 2, while 2.5 and "2" give none.
std::optional<std::int64_t> integerAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  if (found->is_number_integer()) return found->get<std::int64_t>();
  if (found->is_number_float()) {
    const double value = found->get<double>();
    // 9e18 lies below the largest 64-bit integer, about 9.22e18, so the cast can't overflow;
    // without the check it would be undefined for large values.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 9e18) return std::int64_t(value);
  }
  return std::nullopt;
}

// No coercion: 1 or "true" is absent, and the caller's fallback applies.
std::optional<bool> booleanAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_boolean()) return std::nullopt;
  return found->get<bool>();
}

// A text without a scheme is dropped as an address, which leaves the rest of its record usable.
std::optional<std::string> addressAt(const Json& object, const char* key) {
  auto text = textAt(object, key);
  if (!text || !isURLText(*text) || urlScheme(*text).empty()) return std::nullopt;
  return text;
}

// A list counts as absent as a whole when one element has another type.
const Json* objectsAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return nullptr;
  for (const auto& element : *found)
    if (!element.is_object()) return nullptr;
  // The pointer leads into the caller's document and is good only while that lives unchanged. An
  // empty array gives a pointer, not null.
  return &*found;
}

// Unlike objectsAt(), a missing list and an empty one look the same here. One wrong element
// discards the texts already read: ["A", 3] gives an empty list.
std::vector<std::string> textsAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return {};
  std::vector<std::string> texts;
  for (const auto& element : *found) {
    if (!element.is_string()) return {};
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

std::expected<Json, ChangelogFailure> parseObject(std::string_view bytes) {
  auto json = parseJson(bytes);
  // Bytes that don't parse and valid JSON of another kind, such as an array, end in the same
  // message.
  if (!json || !json->is_object()) return std::unexpected(ChangelogFailure{ChangelogFailure::Malformed{"not a JSON object"}});
  // A document without a readable schema is accepted like schema 1; 2 and 2.0 are refused, and the
  // number goes into the failure for the caller to report.
  if (const auto schema = integerAt(*json, "schema"); schema && *schema >= 2)
    return std::unexpected(ChangelogFailure{ChangelogFailure::Unsupported{*schema}});
  // The result is only a part of the local, so without the move the whole document would be
  // copied.
  return std::move(*json);
}

// The sha identifies a commit when changes() merges histories and the subject is its text, so a
// commit lacking either is left out; everything else may be missing.
std::optional<ToolchainChangelog::Commit> parseCommit(const Json& object) {
  auto sha = textAt(object, "sha");
  auto subject = textAt(object, "subject");
  if (!sha || !subject) return std::nullopt;
  return ToolchainChangelog::Commit{.repo = textAt(object, "repo").value_or(""),
                                    .sha = std::move(*sha),
                                    .date = textAt(object, "date").value_or(""),
                                    .author = textAt(object, "author"),
                                    .subject = std::move(*subject),
                                    .url = addressAt(object, "url"),
                                    .devices = textsAt(object, "devices")};
}

// Only the name is required. A commit that can't be read is skipped by itself, but a list holding
// a non-object is ignored whole by objectsAt(). A build left without commits is kept here and
// passed over later in changes().
std::optional<ToolchainChangelog::FamilyHistory::Build> parseHistoryBuild(const Json& object) {
  auto build = textAt(object, "build");
  if (!build) return std::nullopt;
  ToolchainChangelog::FamilyHistory::Build result{.build = std::move(*build), .previous = textAt(object, "previous")};
  if (const Json* commits = objectsAt(object, "commits"))
    for (const auto& commit : *commits)
      if (auto read = parseCommit(commit)) result.commits.push_back(std::move(*read));
  return result;
}

// A commit's date as an internet date-time without a fraction; none for
// anything else, which sorts as the most distant past.
std::optional<Date> commitDate(std::string_view text) {
  // "2025-01-09" has no time part and "2025-01-09T10:00:00.5Z" has a fraction, so both give none
  // before the parser sees them.
  if (text.find('.') != std::string_view::npos || text.find('T') == std::string_view::npos) return std::nullopt;
  return parseISO8601(text);
}

// The prefix rule runs one way: a commit naming "LFE5U" matches the wanted key "LFE5U25F", but a
// commit naming "LFE5U25F" doesn't match the wanted key "LFE5U". Keys under four characters must
// be equal, since a short prefix would match unrelated devices.
bool matchesDevice(const ToolchainChangelog::Commit& commit, const std::vector<std::string>& keys) {
  for (const auto& device : commit.devices) {
    const auto key = ToolchainChangelog::deviceKey(device);
    // An empty key would equal an empty wanted key; deviceKeys() makes none, but the list comes
    // from the caller.
    if (key.empty()) continue;
    for (const auto& wanted : keys)
      if (wanted == key || (key.size() >= 4 && wanted.starts_with(key))) return true;
  }
  return false;
}

// Counts per build: a commit that several histories list for one build is a single item, while the
// same commit under two builds counts twice.
std::int64_t countItems(const ToolchainChangelog::Changes& changes, bool deviceOnly) {
  std::int64_t count = 0;
  for (const auto* list : {&changes.notOffered, &changes.withOffered})
    for (const auto& entry : *list)
      count += std::ranges::count_if(entry.items, [&](const auto& item) { return !deviceOnly || item.affectsDevice; });
  return count;
}

}  // namespace

std::string ToolchainChangelog::Failure::caseText() const {
  // The namespace must be spelled out, because inside this member the plain name finds the member
  // itself and not the free function.
  return std::visit(Overloaded{[](const Unsupported& u) { return quarnel::caseText("unsupported", u.schema); },
                               [](const Malformed& m) { return quarnel::caseText("malformed", m.message); }},
                    value);
}

std::int64_t ToolchainChangelog::Changes::itemCount() const { return countItems(*this, false); }
std::int64_t ToolchainChangelog::Changes::deviceItemCount() const { return countItems(*this, true); }

const std::vector<std::string>& ToolchainChangelog::changelogFamilies() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const std::vector<std::string> families{"ice40", "ecp5", "machxo2", "gowin", "gatemate"};
  return families;
}

// Compares exactly, case included: "ecp5" is found, "ECP5" isn't.
bool ToolchainChangelog::hasChangelog(std::string_view family) {
  return std::ranges::find(changelogFamilies(), family) != changelogFamilies().end();
}

const std::vector<std::string>& ToolchainChangelog::companionHistories() {
  static const std::vector<std::string> names{"nextpnr-core", "openfpgaloader"};
  return names;
}

// No key is required: an empty object gives an empty index, not a failure.
std::expected<ToolchainChangelog::Index, ToolchainChangelog::Failure> ToolchainChangelog::parseIndex(
    std::string_view bytes) {
  auto object = parseObject(bytes);
  if (!object) return std::unexpected(object.error());
  Index index;
  if (const auto families = object->find("families"); families != object->end() && families->is_object())
    for (const auto& [key, value] : families->items())
      index.families[key] = value.is_object() ? textAt(value, "label").value_or(key) : key;
  if (const auto arches = object->find("arches"); arches != object->end() && arches->is_object())
    for (const auto& [key, value] : arches->items()) {
      if (!value.is_object()) continue;
      auto latest = textAt(value, "latest");
      // The newest build is what the index is consulted for, so an architecture without one is
      // left out and lookups treat it as unknown.
      if (!latest) continue;
      // Must come before the move of latest below. With this fallback windowStart() can't go back
      // past the latest build, unless days is negative.
      auto first = textAt(value, "first").value_or(*latest);
      index.arches[key] = Index::Arch{std::move(*latest), std::move(first)};
    }
  return index;
}

std::expected<ToolchainChangelog::BuildQualities, ToolchainChangelog::Failure>
ToolchainChangelog::parseBuildQualities(std::string_view bytes) {
  auto object = parseObject(bytes);
  if (!object) return std::unexpected(object.error());
  BuildQualities qualities;
  if (const Json* builds = objectsAt(*object, "builds"))
    for (const auto& build : *builds)
      if (auto name = textAt(build, "build")) qualities[*name] = textAt(build, "revision_quality").value_or("log");
  return qualities;
}

std::expected<ToolchainChangelog::FamilyHistory, ToolchainChangelog::Failure>
ToolchainChangelog::parseFamilyHistory(std::string_view bytes) {
  auto object = parseObject(bytes);
  if (!object) return std::unexpected(object.error());
  auto family = textAt(*object, "family");
  if (!family) return std::unexpected(Failure{Failure::Malformed{"no family"}});
  // The family is copied, not moved, because the label's fallback still reads it.
  FamilyHistory history{.family = *family,
                        .label = textAt(*object, "label").value_or(*family),
                        .historyDays = integerAt(*object, "history_days").value_or(365)};
  // Elements without a build name are skipped and the others keep their order, which the loader
  // relies on when it takes the front one as the newest.
  if (const Json* builds = objectsAt(*object, "builds"))
    for (const auto& build : *builds)
      if (auto read = parseHistoryBuild(build)) history.builds.push_back(std::move(*read));
  return history;
}

std::expected<ToolchainChangelog::BuildDetail, ToolchainChangelog::Failure> ToolchainChangelog::parseBuildDetail(
    std::string_view bytes) {
  auto object = parseObject(bytes);
  if (!object) return std::unexpected(object.error());
  auto build = textAt(*object, "build");
  if (!build) return std::unexpected(Failure{Failure::Malformed{"no build"}});
  const auto quality = textAt(*object, "revision_quality").value_or("log");
  // Exact only if the quality is "log" or absent and the build wasn't assumed; an unknown quality
  // therefore counts as approximate.
  BuildDetail detail{.build = std::move(*build),
                     .approximate = quality != "log" || booleanAt(*object, "assumed_build").value_or(false),
                     .releaseURL = addressAt(*object, "release_url")};
  if (const auto sources = object->find("sources"); sources != object->end() && sources->is_object())
    for (const auto& [name, value] : sources->items()) {
      if (!value.is_object()) continue;
      detail.sources.push_back({.name = name,
                                .rev = textAt(value, "rev"),
                                .method = textAt(value, "method"),
                                .compareURL = addressAt(value, "compare_url"),
                                .note = textAt(value, "note")});
    }
  // Makes the order independent of how the JSON object keeps its keys.
  std::ranges::sort(detail.sources, {}, &BuildDetail::Source::name);
  return detail;
}

std::optional<std::string> ToolchainChangelog::normalizeBuild(std::string_view text) {
  const auto count = numericCharacters(text);
  if (count.characters == 10 && count.numeric == 8) return std::string(text);
  // With the byte size also 8, each character is one byte, so the cuts at 4 and 6 can't split one:
  // "20250109" gives 2025, 01 and 09.
  if (count.characters == 8 && count.numeric == 8 && text.size() == 8)
    return std::string(text.substr(0, 4)) + "-" + std::string(text.substr(4, 2)) + "-" + std::string(text.substr(6));
  return std::nullopt;
}

// The two sources combine: a manifest that names only the architecture still supplies it when the
// version comes from VERSION. A manifest version that doesn't normalize ends in none, without a
// try at VERSION.
std::optional<std::pair<std::string, std::string>> ToolchainChangelog::installedBuild(
    const std::filesystem::path& root, std::string_view hostArchitecture) {
  std::optional<std::string> version, arch;
  if (auto manifest = readFileLimited(root / "share" / "manifest.json", 1 << 20))
    if (auto json = parseJson(*manifest); json && json->is_object())
      if (const auto inner = json->find("version"); inner != json->end() && inner->is_object()) {
        arch = textAt(*inner, "arch");
        version = textAt(*inner, "version");
      }
  if (!version) {
    auto file = readFileLimited(root / "VERSION", 4096);
    if (!file) return std::nullopt;
    const auto first = file->find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::nullopt;
    // A non-blank character was found above, so the search from the end succeeds too: "
    // 20250109\n" has first 1 and last 8, hence length 8.
    version = file->substr(first, file->find_last_not_of(" \t\r\n") - first + 1);
  }
  auto build = normalizeBuild(*version);
  if (!build) return std::nullopt;
  return std::pair{std::move(*build), arch.value_or(std::string(hostArchitecture))};
}

// Both sides of matchesDevice() go through this one form, so a change here moves them together.
std::string ToolchainChangelog::deviceKey(std::string_view text) { return upperLettersAndNumbers(text); }

// Gathers each name the device may go by in a commit. Duplicates stay, as they don't alter a
// match; with neither device nor board the list is empty and no item affects the device.
std::vector<std::string> ToolchainChangelog::deviceKeys(const std::optional<DeviceNames>& device,
                                                        const std::optional<std::string>& board) {
  std::vector<std::string> names;
  if (device) {
    names.push_back(device->id);
    const auto start = device->displayName.find_first_not_of(' ');
    // Takes the first word. If no space follows, find() gives npos and substr() stops at the end
    // of the text.
    if (start != std::string::npos) names.push_back(device->displayName.substr(start, device->displayName.find(' ', start) - start));
    for (const auto& argument : device->pnrArgs)
      if (argument.starts_with("family=")) names.push_back(argument.substr(7));
  }
  if (board) names.push_back(*board);
  std::vector<std::string> keys;
  for (const auto& name : names)
    if (auto key = deviceKey(name); !key.empty()) keys.push_back(std::move(key));
  return keys;
}

// With latest "2025-01-09" and 365 days the start is "2024-01-10", as 2024 has a leap day; a first
// of "2024-06-01" is later and wins. Input that can't be computed with falls back to first, which
// may be none.
std::optional<std::string> ToolchainChangelog::windowStart(std::string_view latest,
                                                           const std::optional<std::string>& first, std::int64_t days) {
  using namespace std::chrono;
  if (latest.size() != 10 || latest[4] != '-' || latest[7] != '-') return first;
  int y = 0;
  unsigned m = 0, d = 0;
  // The copy supplies the terminating zero that sscanf needs and a string_view doesn't promise.
  if (std::sscanf(std::string(latest).c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3) return first;
  const year_month_day date{year{y}, month{m}, day{d}};
  // ok() refuses days such as 2025-02-30, and the bound on days keeps the subtraction and the
  // resulting year in range.
  if (!date.ok() || std::abs(days) > 1'000'000) return first;
  const year_month_day start{sys_days{date} - std::chrono::days{days}};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(start.year()), unsigned(start.month()), unsigned(start.day()));
  if (!first) return std::string(text);
  return std::max(*first, std::string(text));
}

ToolchainChangelog::Changes ToolchainChangelog::changes(std::string family, std::string label,
                                                        const std::vector<FamilyHistory>& histories,
                                                        const std::optional<BuildQualities>& qualities,
                                                        std::string installed, std::optional<std::string> offered,
                                                        std::optional<std::string> latest,
                                                        const std::optional<std::string>& windowStart,
                                                        const std::vector<std::string>& deviceKeys) {
  // Keyed by build, so the same build in several histories becomes one entry, and kept in date
  // order by the key.
  std::map<std::string, std::vector<Item>> items;
  for (const auto& history : histories)
    for (const auto& build : history.builds) {
      if (!(installed < build.build)) continue;
      auto& list = items[build.build];
      for (const auto& commit : build.commits) {
        // Merges within this build only. The first history to list a commit supplies its data and
        // later ones just add their family, so the order of the histories matters.
        const auto seen = std::ranges::find(list, commit.sha, [](const Item& item) { return item.commit.sha; });
        if (seen == list.end()) {
          list.push_back({commit, {history.family}, matchesDevice(commit, deviceKeys)});
        } else if (std::ranges::find(seen->families, history.family) == seen->families.end()) {
          seen->families.push_back(history.family);
        }
      }
    }
  // Worked out before offered is moved from. With installed 2025-01-01 and offered 2025-01-10, the
  // build of 01-10 goes to withOffered and that of 01-15 to notOffered. Without an offered build
  // newer than the installed one, everything goes to notOffered.
  const bool bounded = offered && installed < *offered;
  Changes result{.family = std::move(family),
                 .label = std::move(label),
                 .installed = installed,
                 .offered = std::move(offered),
                 .latest = std::move(latest),
                 .olderNotListed = windowStart && installed < *windowStart};
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    auto& [build, list] = *it;
    if (list.empty()) continue;
    // Commits without a usable date go last; stability keeps equal dates, and the undated ones, in
    // the order of the histories.
    std::ranges::stable_sort(list, [](const Item& a, const Item& b) {
      const auto da = commitDate(a.commit.date), db = commitDate(b.commit.date);
      return da && (!db || *da > *db);
    });
    Entry entry{build, false, std::move(list)};
    // Without qualities, or for a build they don't name, the entry stays marked as exact.
    if (qualities)
      if (const auto quality = qualities->find(build); quality != qualities->end()) entry.approximate = quality->second != "log";
    (bounded && !(*result.offered < build) ? result.withOffered : result.notOffered).push_back(std::move(entry));
  }
  return result;
}

}  // namespace quarnel
