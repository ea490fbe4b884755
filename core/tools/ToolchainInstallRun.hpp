#pragma once
// The install of one toolchain package as its model shows it: idle,
// running in a phase, or failed with the installer's failure. The
// toolchain model and each component model hold one; the installer runs
// on a worker thread of the owner's tasks, its progress reaches the main
// thread as separate posts and is dropped once the run has ended.

#include "support/Executor.hpp"
#include "support/StoppableTasks.hpp"
#include "tools/ToolchainInstaller.hpp"

#include <functional>
#include <memory>
#include <stop_token>
#include <variant>

namespace quarnel {

class ToolchainInstallRun {
 public:
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Running {
    ToolchainInstaller::Phase phase;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct Failed {
    ToolchainInstaller::Failure failure;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using State = std::variant<Idle, Running, Failed>;

  /// The installer as the run calls it; tests put a stand-in in its place.
  using Install = std::function<std::expected<InstalledToolchain, ToolchainInstaller::Failure>(
      const PackageIndex::ToolchainRelease&, const ToolchainPackage&, const ToolchainStore&,
      const ToolchainInstaller::Progress&, std::stop_token)>;

  /// `changed` is told of every change of the state, `ended` once a run
  /// has ended (after the state changed), both on the main thread.
  ToolchainInstallRun(Executor& mainThread, std::function<void()> changed, std::function<void()> ended);
  ToolchainInstallRun(const ToolchainInstallRun&) = delete;
  ToolchainInstallRun& operator=(const ToolchainInstallRun&) = delete;
  ~ToolchainInstallRun();

  const State& state() const { return state_; }
  bool isRunning() const { return std::holds_alternative<Running>(state_); }

  /// Starts installing `release` unless a run is under way: running in
  /// `downloading` 0 of the download's size at once.
  void start(const PackageIndex::ToolchainRelease& release, const ToolchainPackage& package, const ToolchainStore& store,
             StoppableTasks& tasks);
  /// Stops the running install; it ends idle.
  void cancel();
  /// Back to idle from a failure.
  void dismiss();
  /// A failure that is not an install's, such as a failed removal.
  void fail(ToolchainInstaller::Failure failure);

  /// The text of a state's line: the phase or the failure's sentence.
  static std::string text(const State& state);

  Install install = [](const auto& release, const auto& package, const auto& store, const auto& progress,
                       std::stop_token stop) {
    return ToolchainInstaller::install(release, package, store, progress, std::move(stop));
  };

 private:
  void set(State state);

  Executor& mainThread_;
  std::function<void()> changed_;
  std::function<void()> ended_;
  State state_ = Idle{};
  std::shared_ptr<std::stop_source> stop_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
};

}  // namespace quarnel
