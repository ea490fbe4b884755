/*
 * Keeps one state per request in `states_`, and an entry in `running_` for as long as a fetch for
 * that request is under way. `load` sets Loading and starts a worker, whose result comes back to
 * `finished`; that stores it, tells the observers and then answers the callers queued by
 * `loadedState`. The stop source made for a load doubles as its identity, so a result counts only
 * while its source is still the registered one. Details of single builds take a separate, simpler
 * path, and the static functions turn a resolved yosys into a request.
 */
#include "tools/ToolchainChangesModel.hpp"

#include "support/URLText.hpp"
#include "tools/ToolchainModel.hpp"
#include "tools/ToolchainStores.hpp"

#include <fmt/format.h>

namespace quarnel {

ToolchainChangesModel::ToolchainChangesModel(Executor& mainThread, ToolchainChangelogLoader::Download download,
                                             std::string base)
    : download_(std::move(download)), base_(std::move(base)), tasks_(mainThread) {}

std::string ToolchainChangesModel::host() const { return urlHostOrText(base_); }

// Null means the request was never loaded. Entries are replaced but not erased, so the pointer
// stays valid, though a forced load changes the state behind it.
const ToolchainChangesModel::State* ToolchainChangesModel::state(const Request& request) const {
  const auto found = states_.find(request);
  return found == states_.end() ? nullptr : &found->second;
}

// Null also while the request is loading or unavailable; `state` tells these apart.
const ToolchainChangelog::Changes* ToolchainChangesModel::changes(const Request& request) const {
  const auto* kept = state(request);
  const auto* loaded = kept ? std::get_if<Loaded>(kept) : nullptr;
  return loaded ? &loaded->changes : nullptr;
}

void ToolchainChangesModel::load(const Request& request, bool force) {
  if (!force && states_.contains(request)) return;
  // A forced load reuses the entry of the load it replaces, so callbacks already in `waiting` are
  // kept and get the newer result.
  auto& running = running_[request];
  if (running.stop) running.stop->request_stop();  // its result is dropped
  running.stop = std::make_shared<std::stop_source>();
  states_[request] = Loading{};
  observers_.notify(Field::states);
  tasks_.start(
      [request, force, download = download_, base = base_, own = running.stop](std::stop_token stop) -> State {
        // The download watches only this load's own source. Passing the tasks' stop on to it lets
        // both a forced reload and `stopWork` end the fetch.
        std::stop_callback forward(stop, [own] { own->request_stop(); });
        auto loaded = ToolchainChangelogLoader::load(request, force, download, base, own->get_token());
        if (!loaded) return Unavailable{loaded.error()};
        return Loaded{std::move(*loaded)};
      },
      [this, request, stop = running.stop](State state) { finished(request, stop, std::move(state)); });
}

void ToolchainChangesModel::finished(const Request& request, const std::shared_ptr<std::stop_source>& stop,
                                     State state) {
  const auto running = running_.find(request);
  if (running == running_.end() || running->second.stop != stop) return;  // a newer load owns the request
  // The callbacks are taken out and the entry erased before anyone is told, so an observer that
  // loads the request again starts with a fresh entry.
  auto waiting = std::move(running->second.waiting);
  running_.erase(running);
  states_[request] = std::move(state);
  observers_.notify(Field::states);
  for (auto& done : waiting) done(states_[request]);
}

void ToolchainChangesModel::loadedState(const Request& request, bool force, std::function<void(const State&)> done) {
  load(request, force);
  // An entry here is either the load just started or one that was already running; in both cases
  // `finished` calls `done` later.
  if (const auto running = running_.find(request); running != running_.end()) {
    running->second.waiting.push_back(std::move(done));
    return;
  }
  if (const auto* kept = state(request)) return done(*kept);
  done(Unavailable{{ToolchainChangelogLoader::Failure::Offline{}}});
}

const ToolchainChangelog::BuildDetail* ToolchainChangesModel::detail(const std::string& build,
                                                                     const std::string& arch) const {
  const auto found = details_.find(arch + "/" + build);
  return found == details_.end() ? nullptr : &found->second;
}

void ToolchainChangesModel::loadDetail(const std::string& build, const std::string& arch) {
  const auto key = arch + "/" + build;
  if (details_.contains(key)) return;
  tasks_.start(
      [url = ToolchainChangelogLoader::buildURL(base_, build, arch), download = download_](
          std::stop_token stop) -> std::optional<ToolchainChangelog::BuildDetail> {
        auto body = download(url, false, stop);
        if (!body) return std::nullopt;
        auto detail = ToolchainChangelog::parseBuildDetail(*body);
        return detail ? std::optional(std::move(*detail)) : std::nullopt;
      },
      [this, key](std::optional<ToolchainChangelog::BuildDetail> detail) {
        // A failed fetch or an unreadable body leaves no entry, so `detail` stays null and a later
        // call fetches again.
        if (!detail) return;
        details_[key] = std::move(*detail);
        observers_.notify(Field::details);
      });
}

std::optional<ToolchainChangesModel::Request> ToolchainChangesModel::requestFor(
    const std::string& family, const ToolResolver::Resolution& yosys, std::optional<std::string> offered,
    std::vector<std::string> deviceKeys) {
  if (!ToolchainChangelog::hasChangelog(family) || !yosys.tool) return std::nullopt;
  const auto& tool = *yosys.tool;
  std::optional<std::pair<std::string, std::string>> build;
  if (const auto* managed = std::get_if<ToolResolver::Source::Managed>(&tool.source.value)) {
    // A managed version whose name gives no build leaves `build` empty, and so yields no request.
    if (auto name = ToolchainChangelog::normalizeBuild(managed->version))
      build = std::pair{std::move(*name), std::string(ToolchainStores::hostArchitecture())};
  } else if (!std::holds_alternative<ToolResolver::Source::Component>(tool.source.value)) {
    // Links are resolved first, so a link to /opt/suite/bin/yosys leads to /opt/suite, two levels
    // above the real file. A path that can't be resolved yields no request.
    std::error_code error;
    const auto real = std::filesystem::canonical(tool.path, error);
    if (!error) build = ToolchainChangelog::installedBuild(real.parent_path().parent_path(), ToolchainStores::hostArchitecture());
  }
  if (!build) return std::nullopt;
  // `build` holds the build name first and the architecture second, while Request takes the
  // architecture before the installed build.
  return Request{family, std::move(build->second), std::move(build->first), std::move(offered), std::move(deviceKeys)};
}

std::optional<ToolchainChangesModel::Request> ToolchainChangesModel::familyRequest(const std::string& family,
                                                                                   const ToolchainModel& toolchains) {
  const auto& recommended = toolchains.recommended();
  return requestFor(family, toolchains.makeResolver().resolve("yosys"),
                    recommended ? std::optional(recommended->version) : std::nullopt, {});
}

std::string ToolchainChangesModel::headline(const ToolchainChangelog::Changes& changes, const std::string& label) {
  const auto count = changes.itemCount();
  if (count == 0) return fmt::format("No changes for {} since your toolchain ({}).", label, changes.installed);
  return fmt::format("{} changes for {} since your toolchain ({}).", count, label, changes.installed);
}

}  // namespace quarnel
