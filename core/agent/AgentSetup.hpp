#pragma once
// Whether the claude CLI can be used by the Agent panel, shared by every
// window. The check that stands here until installation and sign-in exist
// resolves the executable and reads its version once, off the main
// executor.

#include "support/Executor.hpp"
#include "support/StoppableTasks.hpp"
#include "support/Observed.hpp"

#include <compare>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class AgentSetup {
 public:
  struct Version {
    int major = 0;
    int minor = 0;
    int patch = 0;
    std::string text() const;
    friend auto operator<=>(const Version&, const Version&) = default;
  };
  struct Checking {
    friend bool operator==(const Checking&, const Checking&) = default;
  };
  struct NotInstalled {
    friend bool operator==(const NotInstalled&, const NotInstalled&) = default;
  };
  struct UnknownVersion {
    friend bool operator==(const UnknownVersion&, const UnknownVersion&) = default;
  };
  struct TooOld {
    Version version;
    friend bool operator==(const TooOld&, const TooOld&) = default;
  };
  struct NotSignedIn {
    friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
  };
  struct Ready {
    std::filesystem::path executable;
    Version version;
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  using Readiness = std::variant<Checking, NotInstalled, UnknownVersion, TooOld, NotSignedIn, Ready>;

  static constexpr Version minimum{2, 1, 207};

  /// Finds the executable to run; none when there is no claude.
  using Resolve = std::function<std::optional<std::filesystem::path>()>;
  /// The executable's "--version" output; none when it cannot run.
  using Probe = std::function<std::optional<std::string>(const std::filesystem::path&, std::stop_token)>;

  AgentSetup(Executor& main, Resolve resolve, Probe probe);
  AgentSetup(const AgentSetup&) = delete;
  AgentSetup& operator=(const AgentSetup&) = delete;

  Observed<Readiness> readiness{Checking{}};
  Observed<bool> hasChecked{false};
  Observed<bool> isChecking{false};

  /// Checks the executable again; a request while a check runs only adds
  /// `done` to the ones told when it ends.
  void refresh(std::function<void()> done = {});
  /// The executable while ready.
  std::optional<std::filesystem::path> readyExecutable() const;
  /// At the application's end: stops a running check and joins it within
  /// `limit`; no result is delivered afterwards. Returns whether it ended.
  bool stopWork(std::chrono::milliseconds limit) { return tasks_.stop(limit); }

  /// The sentence the panel shows instead of the conversation; none when ready.
  static std::optional<std::string> notReadyMessage(const Readiness& readiness);
  /// "2.1.349 (Claude Code)" gives 2.1.349.
  static std::optional<Version> parseVersion(std::string_view output);
  static Readiness judge(const std::optional<std::filesystem::path>& executable,
                         const std::optional<std::string>& versionOutput);

 private:
  Resolve resolve_;
  Probe probe_;
  std::vector<std::function<void()>> waiting_;
  StoppableTasks tasks_;
};

}  // namespace quarnel
