#pragma once
// Whether the claude CLI can be used by the Agent panel, shared by every
// window: the check resolves the executable, reads its version and its
// sign-in state off the main executor. The setup also runs the CLI's own
// sign-in and installs Quarnel's copy of the CLI; views follow its
// observed fields and act only through its operations.

#include "agent/AgentInstaller.hpp"
#include "agent/ClaudeLocator.hpp"
#include "agent/ClaudeAuthStatus.hpp"
#include "packages/PackageIndex.hpp"
#include "support/Executor.hpp"
#include "tools/Runner.hpp"
#include "support/StoppableTasks.hpp"
#include "support/Observed.hpp"

#include <compare>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class AgentSetup {
 public:
  using Version = ClaudeVersion;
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
    std::filesystem::path executable;
    friend bool operator==(const NotSignedIn&, const NotSignedIn&) = default;
  };
  struct Ready {
    std::filesystem::path executable;
    Version version;
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  using Readiness = std::variant<Checking, NotInstalled, UnknownVersion, TooOld, NotSignedIn, Ready>;

  static constexpr Version minimum = ClaudeLocator::minimumSupported;

  /// Finds the executable to run; none when there is no claude.
  using Resolve = std::function<std::optional<std::filesystem::path>()>;
  /// The executable's "--version" output; none when it cannot run.
  using Probe = std::function<std::optional<std::string>(const std::filesystem::path&, std::stop_token)>;

  /// The sign-in state; none when the CLI cannot tell.
  using AuthProbe =
      std::function<std::optional<ClaudeAuthStatus>(const std::filesystem::path&, std::stop_token)>;

  struct Options {
    /// Without it the sign-in state is never asked and counts as signed in.
    AuthProbe auth;
    /// The agent store of Quarnel's own copies; none: nothing can be installed.
    std::optional<std::filesystem::path> store;
    std::function<std::optional<std::filesystem::path>()> npm;
    /// Added to the environment of sign-in and install runs.
    std::map<std::string, std::string> environment;
    std::chrono::milliseconds signInLimit = std::chrono::seconds(600);
    std::chrono::milliseconds signOutLimit = std::chrono::seconds(30);
    /// Finds every copy of the CLI, the managed ones given; with it the
    /// check chooses among them (ClaudeLocator::install) instead of asking
    /// `resolve` and `probe`.
    std::function<std::vector<ClaudeLocator::Install>(const std::vector<AgentInstaller::Installed>& managed,
                                                      std::stop_token)>
        discover;
    /// The path the user chose in the settings, read at each check.
    std::function<std::optional<std::string>()> chosenPath;
  };

  struct SignInIdle {
    friend bool operator==(const SignInIdle&, const SignInIdle&) = default;
  };
  struct SignInWaiting {
    std::optional<std::string> url;  ///< the sign-in page once the CLI printed it
    friend bool operator==(const SignInWaiting&, const SignInWaiting&) = default;
  };
  struct SignInFailed {
    std::string message;
    friend bool operator==(const SignInFailed&, const SignInFailed&) = default;
  };
  using SignIn = std::variant<SignInIdle, SignInWaiting, SignInFailed>;

  struct InstallIdle {
    friend bool operator==(const InstallIdle&, const InstallIdle&) = default;
  };
  struct InstallRunning {
    AgentInstaller::Phase phase;
    friend bool operator==(const InstallRunning&, const InstallRunning&) = default;
  };
  struct InstallFailed {
    AgentInstaller::Failure failure;
    friend bool operator==(const InstallFailed&, const InstallFailed&) = default;
  };
  using InstallState = std::variant<InstallIdle, InstallRunning, InstallFailed>;

  /// The release Quarnel offers to install.
  struct Release {
    std::string version;
    std::int64_t size = 0;  ///< 0 when unknown
    friend bool operator==(const Release&, const Release&) = default;
  };

  AgentSetup(Executor& main, Resolve resolve, Probe probe);
  AgentSetup(Executor& main, Resolve resolve, Probe probe, Options options);
  ~AgentSetup();
  AgentSetup(const AgentSetup&) = delete;
  AgentSetup& operator=(const AgentSetup&) = delete;

  Observed<Readiness> readiness{Checking{}};
  Observed<bool> hasChecked{false};
  Observed<bool> isChecking{false};
  Observed<SignIn> signIn{SignInIdle{}};
  /// Which view started the sign-in; only that view shows its sheet.
  Observed<std::optional<std::string>> signInOrigin;
  Observed<bool> isSigningOut{false};
  /// Why the last sign-out failed, in one line; none after a success.
  Observed<std::optional<std::string>> signOutProblem;
  Observed<InstallState> installState{InstallIdle{}};
  Observed<std::optional<Release>> recommended;
  /// Quarnel's own copies, newest first.
  Observed<std::vector<AgentInstaller::Installed>> managed;
  /// The copies the last check found, newest first: only the managed ones
  /// when there is one.
  Observed<std::vector<ClaudeLocator::Install>> installs;

  /// Checks the executable again; a request while a check runs only adds
  /// `done` to the ones told when it ends.
  void refresh(std::function<void()> done = {});
  /// Runs the CLI's "auth login" for the executable found by the last
  /// check; a sign-in already running keeps its origin.
  void startSignIn(std::string origin);
  /// Writes the trimmed code to the running sign-in; a blank code or no
  /// run sends nothing.
  void submitSignInCode(std::string_view code);
  /// Stops the running sign-in (it then ends idle), else clears the state.
  void cancelSignIn();
  bool isSigningIn() const { return login_ != nullptr; }
  /// Runs the CLI's "auth logout" for the executable found by the last
  /// check, then checks again; one at a time.
  void signOut();

  /// The package id of the CLI in the application's package index.
  static constexpr const char* indexPackage = "claude-code";
  /// Takes the CLI release the index recommends for this host; none when
  /// the index offers none.
  void applyPackageIndex(const PackageIndex& index);
  /// The index to read when the install is first offered or started
  /// (readPendingIndex): reading it verifies its signature, which loads
  /// OpenSSL, so a window that offers none never holds it. An index
  /// applied before then replaces it.
  void applyPackageIndexWhenAsked(std::function<std::optional<PackageIndex>()> read);
  /// Reads and applies the index waiting to be read, if one is.
  void readPendingIndex();

  /// An install of the recommended release is due and possible.
  bool canInstall() const;
  /// Starts installing the recommended release when one is due.
  void install();
  /// Cancels the running install; it ends idle.
  void cancelInstall();
  /// Removes a managed copy off the main thread, then checks again; a
  /// failure shows as the install's failure.
  void removeManaged(std::string version);
  bool isInstalling() const { return installStop_ != nullptr; }

  /// The executable found by the last check, whatever its readiness.
  const std::optional<std::filesystem::path>& chosenExecutable() const { return chosen_; }
  /// The executable while ready.
  std::optional<std::filesystem::path> readyExecutable() const;
  /// At the application's end: stops a running check and joins it within
  /// `limit`; no result is delivered afterwards. Returns whether it ended.
  bool stopWork(std::chrono::milliseconds limit) { return tasks_.stop(limit); }

  /// The sentence the panel shows instead of the conversation; none when ready.
  static std::optional<std::string> notReadyMessage(const Readiness& readiness);
  /// Why a message can't be sent yet, short enough to stand beside the
  /// send button; none when ready.
  static std::optional<std::string> sendBlockedReason(const Readiness& readiness);
  /// "2.1.349 (Claude Code)" gives 2.1.349.
  static std::optional<Version> parseVersion(std::string_view output) { return ClaudeVersion::parse(output); }
  static Readiness judge(const std::optional<std::filesystem::path>& executable,
                         const std::optional<std::string>& versionOutput,
                         const std::optional<ClaudeAuthStatus>& auth = std::nullopt);

 private:
  struct Checked {
    Readiness readiness;
    std::optional<std::filesystem::path> executable;
    std::vector<AgentInstaller::Installed> managed;
    std::vector<ClaudeLocator::Install> installs;
    std::optional<ClaudeAuthStatus> auth;
  };
  struct Login {
    explicit Login(Runner::Process process) : process(std::move(process)) {}
    Runner::Process process;
    std::optional<std::string> lastProblem;
  };
  void loginLine(const Runner::Line& line);
  void loginEnded(const Runner::Result& result);
  void installEnded(std::expected<AgentInstaller::Installed, AgentInstaller::Failure> result);

  Executor& main_;
  Resolve resolve_;
  Probe probe_;
  Options options_;
  std::optional<std::filesystem::path> chosen_;
  /// The last sign-in state read, kept while a check can't tell.
  std::optional<ClaudeAuthStatus> auth_;
  std::shared_ptr<Login> login_;
  std::shared_ptr<std::stop_source> installStop_;
  std::shared_ptr<int> alive_ = std::make_shared<int>();
  std::vector<std::function<void()>> waiting_;
  std::function<std::optional<PackageIndex>()> pendingIndex_;
  StoppableTasks tasks_;
};

}  // namespace quarnel
