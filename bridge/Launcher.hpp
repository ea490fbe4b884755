#pragma once
// Starting the application in the background: the `Quarnel` executable in
// the bridge's own folder, detached from the bridge (own session, standard
// input and output on /dev/null, no other descriptors), so that the agent's
// pipes are never held by it. Its error output comes to the bridge, which
// keeps the last of it: a start that ends at once (no display, say) is
// answered with its reason. The application inherits an ignored SIGPIPE, so
// it never dies writing to the bridge after the bridge has gone.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quarnel::bridge {

/// A started application as the bridge follows it.
class LaunchedApplication {
 public:
  /// Why it ended, once it has: its exit status or signal with the last
  /// line of its error output; none while it runs.
  std::optional<std::string> ending() const;

  /// The error output's tail kept while the application runs.
  static constexpr std::size_t keptBytes = 4096;

  struct State {
    mutable std::mutex mutex;
    std::string tail;
    std::optional<std::string> ending;
  };
  explicit LaunchedApplication(std::shared_ptr<State> state) : state_(std::move(state)) {}

 private:
  std::shared_ptr<State> state_;
};

/// `Quarnel` beside the running executable (links resolved), or nothing
/// when the bridge's own path is unknown.
std::optional<std::filesystem::path> applicationBesideBridge();
/// Logs "starting <path>" and spawns it; null (with a log line) when there
/// is none or it cannot be started. Its end is logged with its exit status.
std::shared_ptr<LaunchedApplication> launchApplication(const std::optional<std::filesystem::path>& application);

}  // namespace quarnel::bridge
