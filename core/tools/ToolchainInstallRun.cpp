/*
 * Moves one install through idle, running and failed. `start` hands the installer to a worker,
 * whose progress and result return to the main thread and go through `set`, while `stop_` carries
 * a cancel the other way. Both returning paths hold a weak reference to `alive_`, so they do
 * nothing once the run is destroyed.
 */
#include "tools/ToolchainInstallRun.hpp"

namespace quarnel {

ToolchainInstallRun::ToolchainInstallRun(Executor& mainThread, std::function<void()> changed,
                                         std::function<void()> ended)
    : mainThread_(mainThread), changed_(std::move(changed)), ended_(std::move(ended)) {}

ToolchainInstallRun::~ToolchainInstallRun() {
  if (stop_) stop_->request_stop();
}

void ToolchainInstallRun::set(State state) {
  if (state_ == state) return;
  state_ = std::move(state);
  if (changed_) changed_();
}

void ToolchainInstallRun::start(const PackageIndex::ToolchainRelease& release, const ToolchainPackage& package,
                                const ToolchainStore& store, StoppableTasks& tasks) {
  if (isRunning()) return;
  set(Running{ToolchainInstaller::Downloading{0, release.download.size}});
  stop_ = std::make_shared<std::stop_source>();
  // Called on the worker, so it only posts; `this` is not used until `alive` has been checked on
  // the main thread.
  auto progress = [&main = mainThread_, alive = std::weak_ptr(alive_), this](const ToolchainInstaller::Phase& phase) {
    main.post([alive, phase, this] {
      // A report that arrives after the end changes nothing.
      if (alive.lock() && isRunning()) set(Running{phase});
    });
  };
  tasks.start(
      [install = install, release, package, store, progress, own = stop_](std::stop_token stop) {
        // Links the tasks' stop to this run's source, so `cancel`, the destructor and a stop of
        // all tasks reach the installer through one token.
        std::stop_callback forward(stop, [own] { own->request_stop(); });
        return install(release, package, store, progress, own->get_token());
      },
      [this, alive = std::weak_ptr(alive_)](std::expected<InstalledToolchain, ToolchainInstaller::Failure> result) {
        if (!alive.lock()) return;
        stop_.reset();
        // A cancelled install is no failure to show, so it ends idle like a successful one.
        if (result || std::holds_alternative<ToolchainInstaller::Failure::Cancelled>(result.error().value))
          set(Idle{});
        else
          set(Failed{result.error()});
        if (ended_) ended_();
      });
}

// Only asks: the state stays Running until the installer returns.
void ToolchainInstallRun::cancel() {
  if (stop_) stop_->request_stop();
}

void ToolchainInstallRun::dismiss() {
  if (std::holds_alternative<Failed>(state_)) set(Idle{});
}

void ToolchainInstallRun::fail(ToolchainInstaller::Failure failure) { set(Failed{std::move(failure)}); }

std::string ToolchainInstallRun::text(const State& state) {
  if (const auto* running = std::get_if<Running>(&state)) return ToolchainInstaller::phaseText(running->phase);
  if (const auto* failed = std::get_if<Failed>(&state)) return failed->failure.message();
  return {};
}

}  // namespace quarnel
