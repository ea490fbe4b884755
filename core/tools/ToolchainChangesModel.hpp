#pragma once
// What changed upstream since the toolchain this computer uses, shared by
// the Toolchains pane, the project settings and the agent's
// toolchain_changes: one state per request (loading, loaded, unavailable)
// kept for the application's lifetime, and the details of single builds
// for the components popover. A view that appears loads its request
// without force, so the same request is fetched once; "Check Now" forces.
// Main thread only; loads run on worker threads.

#include "support/Executor.hpp"
#include "support/Observers.hpp"
#include "support/StoppableTasks.hpp"
#include "tools/ToolResolver.hpp"
#include "tools/ToolchainChangelog.hpp"
#include "tools/ToolchainChangelogLoader.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class ToolchainModel;

class ToolchainChangesModel {
 public:
  enum class Field { states, details };

  struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
  };
  struct Loaded {
    ToolchainChangelog::Changes changes;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };
  struct Unavailable {
    ToolchainChangelogLoader::Failure failure;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  using State = std::variant<Loading, Loaded, Unavailable>;
  using Request = ToolchainChangelogLoader::Request;

  /// Fetches from `base` ("…/v1/") through `download`.
  ToolchainChangesModel(Executor& mainThread, ToolchainChangelogLoader::Download download, std::string base);
  ToolchainChangesModel(const ToolchainChangesModel&) = delete;
  ToolchainChangesModel& operator=(const ToolchainChangesModel&) = delete;

  /// The host the changes come from, as the texts name it.
  std::string host() const;

  const State* state(const Request& request) const;
  const ToolchainChangelog::Changes* changes(const Request& request) const;
  /// Without force nothing happens for a request that has a state; with
  /// force a running load is dropped and a new one starts.
  void load(const Request& request, bool force);
  /// Loads as `load` does and tells `done` the state once no load runs for
  /// the request: at once when one is kept.
  void loadedState(const Request& request, bool force, std::function<void(const State&)> done);

  const ToolchainChangelog::BuildDetail* detail(const std::string& build, const std::string& arch) const;
  /// Fetches one build's details unless they are kept; a failure keeps nothing.
  void loadDetail(const std::string& build, const std::string& arch);

  /// The request for what the resolved yosys is, when it comes from an
  /// OSS CAD Suite whose build can be told: a managed version's name, or
  /// the manifest or VERSION of the suite folder above another yosys.
  static std::optional<Request> requestFor(const std::string& family, const ToolResolver::Resolution& yosys,
                                           std::optional<std::string> offered, std::vector<std::string> deviceKeys);
  /// The Toolchains pane's request for a family: the tools as the
  /// settings resolve them, no device.
  static std::optional<Request> familyRequest(const std::string& family, const ToolchainModel& toolchains);
  /// "3 changes for iCE40 since your toolchain (2025-01-09)."
  static std::string headline(const ToolchainChangelog::Changes& changes, const std::string& label);

  /// Stops the loads and joins what ends within `limit`.
  bool stopWork(std::chrono::milliseconds limit) { return tasks_.stop(limit); }

  [[nodiscard]] Observers<Field>::Token observe(Observers<Field>::Observer observer) {
    return observers_.add(std::move(observer));
  }

 private:
  struct Running {
    std::shared_ptr<std::stop_source> stop;
    std::vector<std::function<void(const State&)>> waiting;
  };
  void finished(const Request& request, const std::shared_ptr<std::stop_source>& stop, State state);

  ToolchainChangelogLoader::Download download_;
  std::string base_;
  std::map<Request, State> states_;
  std::map<Request, Running> running_;
  std::map<std::string, ToolchainChangelog::BuildDetail> details_;
  Observers<Field> observers_;
  StoppableTasks tasks_;  // last: joined before the fields its results reach
};

}  // namespace quarnel
