#pragma once
// The remote Linux host that Vivado and Quartus builds run on, for the whole
// application: loaded from the settings at start, stored on every change,
// and checked over ssh only when asked. Lives on the main thread.

#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableTasks.hpp"
#include "tools/RemoteHost.hpp"

#include <functional>
#include <optional>
#include <variant>

namespace quarnel {

class SettingsStore;

class RemoteHostModel {
 public:
  struct Unchecked {
    friend bool operator==(const Unchecked&, const Unchecked&) = default;
  };
  struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
  };
  using CheckState = std::variant<Unchecked, Checking, RemoteHost::Status, RemoteHost::Failure>;
  /// Runs the check of a host; blocks, and ends early on a stop request.
  using Probe = std::function<std::expected<RemoteHost::Status, RemoteHost::Failure>(const RemoteHost&, std::stop_token)>;

  /// Without a store the model neither loads nor stores.
  RemoteHostModel(Executor& mainThread, SettingsStore* store, Probe probe = sshProbe());
  RemoteHostModel(const RemoteHostModel&) = delete;
  RemoteHostModel& operator=(const RemoteHostModel&) = delete;

  Observed<std::optional<RemoteHost>> host;
  Observed<CheckState> checkState{Unchecked{}};

  /// A different host is stored (none removes it) and ends a running check;
  /// an equal one changes nothing at all.
  void setHost(std::optional<RemoteHost> changed);
  /// Checks the host over ssh; nothing without a host or with a host that
  /// fails validation. A newer check ends the older one.
  void check();
  /// At the application's end: ends a running check and joins it within `limit`.
  bool stopWork(std::chrono::milliseconds limit) { return tasks_.stop(limit); }

  /// The probe over the system's ssh.
  static Probe sshProbe();

 private:
  Executor& mainThread_;
  SettingsStore* store_;
  Probe probe_;
  std::optional<std::stop_source> running_;
  std::uint64_t generation_ = 0;
  StoppableTasks tasks_;  // last: joined before the fields its results reach
};

}  // namespace quarnel
