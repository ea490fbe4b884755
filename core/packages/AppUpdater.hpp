#pragma once
// The application's update check: once at launch and from Help ▸ Check for
// Updates…, the feed of the build's channel is asked whether a newer
// release is out; the window tells the user with a link. Development
// builds, tests and previews have no feed and never ask. Main thread;
// the fetch runs on a worker thread.

#include "packages/AppUpdateCheck.hpp"
#include "packages/BuildInfo.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableTasks.hpp"

#include <optional>
#include <string>
#include <variant>

namespace quarnel {

class AppUpdater {
 public:
  struct Unavailable {
    std::string reason;
    friend bool operator==(const Unavailable&, const Unavailable&) = default;
  };
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
  };
  struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
  };
  struct Available {
    AppUpdateCheck::Release release;
    friend bool operator==(const Available&, const Available&) = default;
  };
  struct Failed {
    std::string message;
    friend bool operator==(const Failed&, const Failed&) = default;
  };
  using State = std::variant<Unavailable, Idle, Checking, UpToDate, Available, Failed>;

  static constexpr std::string_view devReason = "Development builds don't update; run a beta or release build.";

  /// `feed`: the appcast to ask, none for a build that isn't updated.
  AppUpdater(Executor& mainThread, std::optional<std::string> feed, std::string runningVersion,
             AppUpdateCheck::Fetcher fetch = &AppUpdateCheck::fetchFeed);
  /// The running build's feed; under tests and previews none.
  static std::optional<std::string> feedOf(const BuildInfo& build, bool testEnvironment);

  Observed<State> state;
  bool canCheck() const { return feed_.has_value() && !std::holds_alternative<Checking>(state.get()); }
  /// Asks the feed unless there is none or a check runs.
  void check();
  bool stopWork(std::chrono::milliseconds limit) { return tasks_.stop(limit); }

 private:
  std::optional<std::string> feed_;
  std::string running_;
  AppUpdateCheck::Fetcher fetch_;
  StoppableTasks tasks_;
};

}  // namespace quarnel
