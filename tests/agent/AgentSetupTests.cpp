/*
 * Drives AgentSetup through checking, signing in and out, and installing and removing copies of
 * Claude Code. The judge tests are plain calls; the others use a ManualExecutor, whose queued work
 * the test runs itself, so results of background work arrive while a loop calls runPending. The
 * fixture puts shell scripts in place of claude and npm, steers them through environment variables
 * and has them log what they were asked. A typical fixture test calls make, then check, starts an
 * action and waits with runUntil before it reads the observable fields.
 */
#include "agent/AgentSetup.hpp"

#include "AgentStoreRecord.hpp"
#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

namespace quarnel {
namespace {

using Check = AgentSetup;

// The version is the first run of three numbers in the text, wherever it stands, so "1.2 then
// 3.0.0" gives 3.0.0. The parts compare as numbers: 10.0.1 is newer than 2.1.207, though it would
// sort before it as text. 2.1.207 itself is the lowest version accepted.
TEST(AgentSetupTest, ReadinessFromTheExecutableAndItsVersion) {
  const std::filesystem::path claude("/usr/bin/claude");
  EXPECT_EQ(Check::judge(std::nullopt, std::nullopt), (Check::Readiness{Check::NotInstalled{}}));
  EXPECT_EQ(Check::judge(claude, std::nullopt), (Check::Readiness{Check::UnknownVersion{}}));
  EXPECT_EQ(Check::judge(claude, "Claude Code"), (Check::Readiness{Check::UnknownVersion{}}));
  EXPECT_EQ(Check::judge(claude, "2.0.5 (Claude Code)"), (Check::Readiness{Check::TooOld{{2, 0, 5}}}));
  EXPECT_EQ(Check::judge(claude, "2.1.206"), (Check::Readiness{Check::TooOld{{2, 1, 206}}}));
  EXPECT_EQ(Check::judge(claude, "2.1.207 (Claude Code)"), (Check::Readiness{Check::Ready{claude, {2, 1, 207}}}));
  EXPECT_EQ(Check::judge(claude, "claude v10.0.1-beta"), (Check::Readiness{Check::Ready{claude, {10, 0, 1}}}));
  EXPECT_EQ(Check::parseVersion("1.2 then 3.0.0"), (Check::Version{3, 0, 0}));
  EXPECT_EQ(Check::parseVersion("2.1"), std::nullopt);
}

TEST(AgentSetupTest, NotReadySentences) {
  EXPECT_EQ(Check::notReadyMessage(Check::TooOld{{2, 0, 5}}),
            "Claude Code 2.0.5 is too old for the agent panel (2.1.207 or newer is needed). Install Quarnel\u2019s "
            "copy, or update yours with \u201Cclaude update\u201D.");
  EXPECT_EQ(Check::notReadyMessage(Check::Checking{}), "Looking for Claude Code\u2026");
  // Ready has no sentence, so a caller can take a missing message to mean that nothing stands in
  // the way.
  EXPECT_EQ(Check::notReadyMessage(Check::Ready{}), std::nullopt);
}

TEST(AgentSetupTest, OneCheckRunsOffTheMainExecutorAndRequestsWhileItRunsJoinIt) {
  ManualExecutor main;
  std::atomic<int> probes = 0;
  // Holds the probe until the test lets go, so the second refresh is certain to arrive while the
  // first check still runs.
  std::atomic<bool> release = false;
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> probedOnMain = false;
  // Declared after the flags its probe refers to, so it is destroyed before they are.
  AgentSetup setup(
      main, [] { return std::optional<std::filesystem::path>("/bin/claude"); },
      [&](const std::filesystem::path&, std::stop_token) {
        probedOnMain = std::this_thread::get_id() == mainThread;
        ++probes;
        while (!release) std::this_thread::yield();
        return std::optional<std::string>("2.1.349 (Claude Code)");
      });
  int told = 0;
  setup.refresh([&] { ++told; });
  setup.refresh([&] { ++told; });
  EXPECT_TRUE(setup.isChecking.get());
  EXPECT_FALSE(setup.hasChecked.get());
  release = true;
  // The outcome is delivered through the main executor, so the loop has to run its queue and not
  // just sleep. It gives up after 2000 rounds of at least 1 ms.
  for (int i = 0; i < 2000 && !setup.hasChecked.get(); ++i) {
    main.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(setup.hasChecked.get());
  EXPECT_FALSE(setup.isChecking.get());
  EXPECT_EQ(probes, 1);
  EXPECT_FALSE(probedOnMain);
  // Both callers are told, although they shared a single probe.
  EXPECT_EQ(told, 2);
  EXPECT_EQ(setup.readyExecutable(), std::filesystem::path("/bin/claude"));
}

// The setup over a stand-in claude that signs in as FAKE_LOGIN says, and a
// stand-in npm that installs a stand-in copy as FAKE_NPM says.
class AgentSetupRunsTest : public ::testing::Test {
 protected:
  AgentSetupRunsTest() {
    // FAKE_LOGIN steers both login and logout, so a case name may mean something for each. The
    // pattern "--version " ends in a space because $2 is empty there. In the code case the script
    // reads one line, logs it and accepts just "abc 1". The wait login sleeps 30 seconds, longer
    // than runUntil waits, so a test that sees it end has seen it cut short.
    claude = test::writeTool(folder, "claude", R"sh(
case "$1 $2" in
"--version ") echo "2.1.349 (Claude Code)" ;;
"auth login")
  echo "Opening your browser..."
  echo "If it did not open, visit: https://claude.ai/oauth/authorize?state=1 then come back"
  case "$FAKE_LOGIN" in
  code) read -r code; printf '%s\n' "$code" > "$FAKE_LOG"; [ "$code" = "abc 1" ] && exit 0
        echo "Invalid code, try again" >&2; echo "still here"; exit 1 ;;
  problem) echo "Error: the server said no"; echo "Login failed: see above" >&2; echo "bye"; exit 1 ;;
  silent) exit 2 ;;
  late) echo "oops, Error: something"; exit 0 ;;
  wait) echo "https://claude.ai/second"; sleep 30 ;;
  esac ;;
"auth logout")
  echo "logout" >> "$FAKE_LOG"
  case "$FAKE_LOGIN" in
  problem) echo "Signing out..."; printf 'Error: no network\n\n  \n' >&2; exit 1 ;;
  silent) exit 3 ;;
  wait) sleep 0.3 ;;
  esac ;;
esac
)sh");
    // The script depends on the argument order: the third is the prefix and the last is the
    // package with its version, from which ${last##*@} leaves 2.1.349. Its arguments are logged
    // before anything else, so the log file tells that npm has started. The wrong case changes the
    // version after package.json is written, so the record says 2.1.349 while the program says
    // 2.1.1.
    npm = test::writeTool(folder, "npm", R"sh(
prefix=$3
for last in "$@"; do :; done
printf '%s\n' "$*" > "$FAKE_LOG"
case "$FAKE_NPM" in
fail) echo "npm error code E404" >&2; echo "npm error 404 Not Found - GET claude-code" >&2
      echo "npm error A complete log of this run can be found in: /x" >&2; exit 1 ;;
slow) sleep 30 ;;
esac
# Like the real package: the program comes in a package per platform, and
# the main package's own program only says that its install script did not run.
mkdir -p "$prefix/node_modules/.bin"
printf '#!/bin/sh\necho "Error: claude native binary not installed."\nexit 1\n' > "$prefix/node_modules/.bin/claude"
chmod +x "$prefix/node_modules/.bin/claude"
version=${last##*@}
[ "$(uname -m)" = aarch64 ] && arch=arm64 || arch=x64
native="$prefix/node_modules/@anthropic-ai/claude-code-linux-$arch"
mkdir -p "$native"
printf '{"name":"@anthropic-ai/claude-code-linux-%s","version":"%s"}\n' "$arch" "$version" > "$native/package.json"
[ "$FAKE_NPM" = wrong ] && version=2.1.1
printf '#!/bin/sh\necho "%s (Claude Code)"\n' "$version" > "$native/claude"
chmod +x "$native/claude"
)sh");
  }

  // Has to come first in a test, as setup is null until then. Calling it again gives a fresh
  // AgentSetup over the same folder, so the store, the scripts and the log carry over.
  void make(std::string login, std::string npmCase = "ok") {
    AgentSetup::Options options{
        .auth = [](const std::filesystem::path&, std::stop_token) { return ClaudeAuthStatus{}; },
        .store = folder.path() / "agents",
        .npm = [this] { return std::optional(npm); },
        .environment = {{"FAKE_LOGIN", login}, {"FAKE_NPM", npmCase}, {"FAKE_LOG", (folder.path() / "log").string()}},
    };
    // The locator names the script's path without looking whether the file is there. Tests that
    // delete the script therefore still get as far as starting it, also on a later check.
    setup = std::make_unique<AgentSetup>(
        main, [this] { return std::optional(claude); },
        [](const std::filesystem::path& executable, std::stop_token stop) {
          return Runner::capture(executable, {"--version"}, stop);
        },
        std::move(options));
  }
  // Waits for both flags, since hasChecked may still be true from an earlier check. A failed
  // ASSERT here leaves this helper, not the test that called it.
  void check() {
    setup->refresh();
    ASSERT_TRUE(runUntil([&] { return setup->hasChecked.get() && !setup->isChecking.get(); }));
  }
  template <class Done>
  bool runUntil(Done done) {
    // Allows 5000 rounds of at least 2 ms, about ten seconds, and asks once more at the end so
    // that a change made in the last round counts.
    for (int i = 0; i < 5000 && !done(); ++i) {
      main.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // A check follows a sign-in, so both have to be over before the next step; otherwise that check
  // would run on into it.
  bool signInEnded() { return !setup->isSigningIn() && !setup->isChecking.get(); }
  // Gives an empty string when no script has written a log yet.
  std::string log() {
    std::ifstream in(folder.path() / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // The order matters at the end of a test: setup is declared last and so destroyed first, while
  // the executor and the folder it works with still exist.
  test::TempFolder folder;
  ManualExecutor main;
  std::filesystem::path claude, npm;
  std::unique_ptr<AgentSetup> setup;
};

TEST_F(AgentSetupRunsTest, SignInFollowsTheRunToItsOutcome) {
  struct Case {
    std::string login;
    AgentSetup::SignIn end;
  };
  // In the problem case the line from the error output wins over the earlier "Error:" line and the
  // later "bye". The silent case prints nothing that looks like a problem, so a general sentence
  // is shown.
  const std::vector<Case> cases{
      {"problem", AgentSetup::SignInFailed{"Login failed: see above"}},
      {"silent", AgentSetup::SignInFailed{"Claude Code couldn't sign in."}},
      {"late", AgentSetup::SignInIdle{}},  // a problem line before success is no failure
  };
  for (const auto& c : cases) {
    make(c.login);
    check();
    ASSERT_TRUE(std::holds_alternative<AgentSetup::NotSignedIn>(setup->readiness.get()));
    setup->startSignIn("panel");
    // The state changes inside startSignIn itself, before any queued work has run.
    EXPECT_EQ(setup->signIn.get(), (AgentSetup::SignIn{AgentSetup::SignInWaiting{}}));
    ASSERT_TRUE(runUntil([&] { return signInEnded(); })) << c.login;
    EXPECT_EQ(setup->signIn.get(), c.end) << c.login;
    // The origin outlives the run, so the place that started it can still be found when a failure
    // is shown.
    EXPECT_EQ(setup->signInOrigin.get(), "panel");
  }
  // Closing a failure clears it.
  setup->signIn.set(AgentSetup::SignInFailed{"x"});
  setup->cancelSignIn();
  EXPECT_EQ(setup->signIn.get(), (AgentSetup::SignIn{AgentSetup::SignInIdle{}}));
}

TEST_F(AgentSetupRunsTest, ACodeIsSentTrimmedAndAnAddressShowsWhileWaiting) {
  make("code");
  setup->startSignIn("panel");
  EXPECT_FALSE(setup->isSigningIn());  // nothing checked yet: no executable to run
  check();
  setup->startSignIn("panel");
  setup->startSignIn("settings");  // a run already going keeps its origin
  EXPECT_EQ(setup->signInOrigin.get(), "panel");
  ASSERT_TRUE(runUntil([&] {
    const auto* waiting = std::get_if<AgentSetup::SignInWaiting>(&setup->signIn.get());
    return waiting && waiting->url;
  }));
  // The address is cut out of its line: the words before and after it are not part of the URL.
  EXPECT_EQ(std::get<AgentSetup::SignInWaiting>(setup->signIn.get()).url, "https://claude.ai/oauth/authorize?state=1");
  // Blank input must not reach the CLI. The script reads a single line, so a blank one would be
  // taken as the code and the sign-in would fail.
  setup->submitSignInCode("  \n ");
  setup->submitSignInCode("  abc 1 \n");
  ASSERT_TRUE(runUntil([&] { return signInEnded(); }));
  EXPECT_EQ(log(), "abc 1\n");
  EXPECT_EQ(setup->signIn.get(), (AgentSetup::SignIn{AgentSetup::SignInIdle{}}));
  setup->submitSignInCode("late");  // after the end: dropped
}

TEST_F(AgentSetupRunsTest, CancellingASignInEndsItIdleAndLeavesNothingRunning) {
  make("wait");
  check();
  setup->startSignIn("panel");
  ASSERT_TRUE(runUntil([&] {
    const auto* waiting = std::get_if<AgentSetup::SignInWaiting>(&setup->signIn.get());
    return waiting && waiting->url;
  }));
  setup->cancelSignIn();
  // Cancelling asks the run to end and returns. isSigningIn stays true until the end has come
  // through the main executor.
  EXPECT_TRUE(setup->isSigningIn());  // the run ends on its own time
  ASSERT_TRUE(runUntil([&] { return !setup->isSigningIn(); }));
  // A cancelled run ends without success too, but it is shown as idle and not as SignInFailed.
  EXPECT_EQ(setup->signIn.get(), (AgentSetup::SignIn{AgentSetup::SignInIdle{}}));
}

TEST_F(AgentSetupRunsTest, ASignInThatCannotStartSaysWhy) {
  make("code");
  check();
  // The check has already accepted this path, so the missing file is first noticed when the
  // process is started.
  std::filesystem::remove(claude);
  setup->startSignIn("panel");
  // Read without runUntil, because a failed start is reported within startSignIn. The system's
  // part of the message varies, so only the beginning is compared.
  const auto* failed = std::get_if<AgentSetup::SignInFailed>(&setup->signIn.get());
  ASSERT_NE(failed, nullptr);
  EXPECT_TRUE(failed->message.starts_with("Claude Code didn't start: ")) << failed->message;
  EXPECT_FALSE(setup->isSigningIn());
}

TEST_F(AgentSetupRunsTest, SignOutReportsAFailureInOneLineAndChecksAgain) {
  struct Case {
    std::string logout;
    std::optional<std::string> problem;
  };
  const std::vector<Case> cases{
      {"code", std::nullopt},
      {"problem", "Error: no network"},  // the last line said, blank lines after it left out
      {"silent", "Claude Code couldn't sign out."},
  };
  for (const auto& c : cases) {
    make(c.logout);
    setup->signOut();  // nothing checked yet: no executable to run
    EXPECT_FALSE(setup->isSigningOut.get());
    check();
    // Puts an old failure in place to show that a new sign-out clears it at the start, before the
    // outcome is known.
    setup->signOutProblem.set("an earlier failure");
    setup->signOut();
    EXPECT_TRUE(setup->isSigningOut.get());
    EXPECT_EQ(setup->signOutProblem.get(), std::nullopt);
    ASSERT_TRUE(runUntil([&] { return !setup->isSigningOut.get(); })) << c.logout;
    EXPECT_EQ(setup->signOutProblem.get(), c.problem) << c.logout;
    // The sign-out is followed by a check of its own; the next round replaces setup, so this one
    // is left to finish.
    ASSERT_TRUE(runUntil([&] { return !setup->isChecking.get(); }));
  }
}

TEST_F(AgentSetupRunsTest, ASecondSignOutWhileOneRunsDoesNothingAndAMissingCLISaysWhy) {
  // The logout sleeps 0.3 seconds here, which leaves the first run going when the second call
  // comes. The log has one "logout" line, so the second call started nothing.
  make("wait");
  check();
  setup->signOut();
  setup->signOut();
  ASSERT_TRUE(runUntil([&] { return !setup->isSigningOut.get(); }));
  EXPECT_EQ(log(), "logout\n");
  EXPECT_EQ(setup->signOutProblem.get(), std::nullopt);

  // Unlike a sign-in that can't start, this failure is waited for with runUntil before it is read.
  std::filesystem::remove(claude);
  setup->signOut();
  ASSERT_TRUE(runUntil([&] { return !setup->isSigningOut.get(); }));
  EXPECT_TRUE(setup->signOutProblem.get().value_or("").starts_with("Claude Code didn't start: "))
      << setup->signOutProblem.get().value_or("");
}

TEST_F(AgentSetupRunsTest, InstallPutsACheckedCopyInTheStoreThatTheNextCheckFinds) {
  make("code");
  EXPECT_FALSE(setup->canInstall());  // no release offered
  // No check has run here: installing needs a recommended release and no claude found beforehand.
  // The second value is the download size, which comes back as the total in Downloading.
  setup->recommended.set(AgentSetup::Release{"2.1.349", 1000});
  ASSERT_TRUE(setup->canInstall());
  // The phases pass too quickly to catch by polling, so an observer collects each state as it is
  // set.
  std::vector<AgentSetup::InstallState> seen;
  auto watch = setup->installState.observe([&] { seen.push_back(setup->installState.get()); });
  setup->install();
  setup->install();  // a second one while it runs changes nothing
  EXPECT_EQ(setup->installState.get(),
            (AgentSetup::InstallState{AgentSetup::InstallRunning{AgentInstaller::Downloading{0, 1000}}}));
  ASSERT_TRUE(runUntil([&] { return !setup->isInstalling() && !setup->isChecking.get(); }));
  EXPECT_EQ(setup->installState.get(), (AgentSetup::InstallState{AgentSetup::InstallIdle{}}));
  EXPECT_TRUE(log().contains("--ignore-scripts")) << log();
  EXPECT_TRUE(log().contains("@anthropic-ai/claude-code@2.1.349")) << log();
  ASSERT_EQ(setup->managed.get().size(), 1u);
  const auto copy = folder.path() / "agents" / "claude-code" / "2.1.349";
  EXPECT_EQ(setup->managed.get().front().executable, copy / "claude");
  // Runs the stored program to show that it is the one from the platform package. The main
  // package's own script prints an error and exits with 1.
  EXPECT_EQ(Runner::capture(copy / "claude", {"--version"}), "2.1.349 (Claude Code)");
  EXPECT_TRUE(std::filesystem::exists(copy / "vintrop-agent.json"));
  EXPECT_TRUE(std::ranges::any_of(seen, [](const auto& s) {
    const auto* running = std::get_if<AgentSetup::InstallRunning>(&s);
    return running && std::holds_alternative<AgentInstaller::Finishing>(running->phase);
  }));
  EXPECT_FALSE(setup->canInstall());  // that version is there now
  // The install works in a folder whose name starts with .staging-, and none may be left in the
  // store.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "agents" / "claude-code"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".staging-"));
}

TEST_F(AgentSetupRunsTest, AnInvalidCopyOfTheVersionIsReplacedByTheInstall) {
  // A record an earlier build wrote, with keys this one needs missing.
  const auto copy = folder.path() / "agents" / "claude-code" / "2.1.349";
  std::filesystem::create_directories(copy);
  test::writeFile(copy / "vintrop-agent.json", R"({"package": "claude-code", "version": "2.1.349"})");
  test::writeFile(copy / "claude", "#!/bin/sh\necho old\n");
  make("code");
  check();
  // A record that lacks needed keys makes the copy count as absent. That is why canInstall is true
  // below, although a folder for this very version exists.
  EXPECT_TRUE(setup->managed.get().empty());
  setup->recommended.set(AgentSetup::Release{"2.1.349", 1000});
  ASSERT_TRUE(setup->canInstall());
  setup->install();
  ASSERT_TRUE(runUntil([&] { return !setup->isInstalling() && !setup->isChecking.get(); }));
  EXPECT_EQ(setup->installState.get(), (AgentSetup::InstallState{AgentSetup::InstallIdle{}}));
  ASSERT_EQ(setup->managed.get().size(), 1u);
  EXPECT_EQ(Runner::capture(copy / "claude", {"--version"}), "2.1.349 (Claude Code)");
  // The old folder must neither block the new one nor stay beside it under another name.
  for (const auto& entry : std::filesystem::directory_iterator(folder.path() / "agents" / "claude-code"))
    EXPECT_EQ(entry.path().filename(), "2.1.349");
}

TEST_F(AgentSetupRunsTest, FailedAndCancelledInstallsLeaveTheStoreAsItWas) {
  struct Case {
    std::string npm;
    std::optional<std::string> failure;  // none: cancelled, ends idle
  };
  // For the fail case the message is the second npm error line without its "npm error " prefix;
  // the bare code before it and the note about the log after it are passed over.
  const std::vector<Case> cases{
      {"fail", "The download failed: 404 Not Found - GET claude-code"},
      {"wrong", "The download doesn\u2019t match the checksum in Quarnel\u2019s index, so it wasn\u2019t installed."},
      {"slow", std::nullopt},
  };
  for (const auto& c : cases) {
    make("code", c.npm);
    setup->recommended.set(AgentSetup::Release{"2.1.349"});
    setup->install();
    if (!c.failure) {
      // npm writes its log first, so once the file exists the cancel reaches an install that is
      // under way.
      ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(folder.path() / "log"); }));
      setup->cancelInstall();
    }
    ASSERT_TRUE(runUntil([&] { return !setup->isInstalling(); })) << c.npm;
    const auto& state = setup->installState.get();
    if (c.failure) {
      const auto* failed = std::get_if<AgentSetup::InstallFailed>(&state);
      ASSERT_NE(failed, nullptr) << c.npm;
      EXPECT_EQ(failed->failure.message(), *c.failure);
    } else {
      EXPECT_EQ(state, (AgentSetup::InstallState{AgentSetup::InstallIdle{}}));
    }
    // is_empty throws when the folder doesn't exist, so the store's folder has to be there and
    // hold nothing, not even staging files.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "agents" / "claude-code")) << c.npm;
    // A failed or cancelled install doesn't use up the offer; the user can try again.
    EXPECT_TRUE(setup->canInstall());
    // A log left from this round would end the wait in the slow case at once, and the cancel might
    // come before npm had started.
    std::filesystem::remove(folder.path() / "log");
  }
}

TEST_F(AgentSetupRunsTest, TheIndexNamesTheReleaseToInstallAndAnIndexWithoutOneTakesItBack) {
  make("code");
  // Wraps package entries in a valid index, so the cases differ just in their packages. The
  // value() call throws if the text doesn't decode, which fails the test.
  const auto index = [](std::string_view packages) {
    return PackageIndex::decode(R"({"schema":1,"name":"Q","generated":"2026-12-18T06:00:00Z","packages":[)" +
                                std::string(packages) + "]}")
        .value();
  };
  setup->applyPackageIndex(index(R"({"id":"claude-code","name":"Claude Code","type":"agent","versions":[
      {"version":"2.1.349","tested":true,
       "download":{"url":"https://example.com/c.tgz","sha256":"ab","size":32770}}]})"));
  EXPECT_EQ(setup->recommended.get(), (AgentSetup::Release{"2.1.349", 32770}));
  setup->applyPackageIndex(index(""));
  EXPECT_EQ(setup->recommended.get(), std::nullopt);
  EXPECT_FALSE(setup->canInstall());
  // An index read when first asked for: once, and never over one applied since.
  int reads = 0;
  // This entry has no "tested" key and is still recommended, so the key isn't required. The
  // counter shows how often the index is really read.
  const auto pending = [&]() -> std::optional<PackageIndex> {
    ++reads;
    return index(R"({"id":"claude-code","name":"Claude Code","type":"agent","versions":[
        {"version":"2.1.350","download":{"url":"https://example.com/c.tgz","sha256":"ab","size":1}}]})");
  };
  setup->applyPackageIndexWhenAsked(pending);
  EXPECT_EQ(reads, 0);
  setup->readPendingIndex();
  // The first call used up the pending index, so the second has nothing to read.
  setup->readPendingIndex();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(setup->recommended.get(), (AgentSetup::Release{"2.1.350", 1}));
  setup->applyPackageIndexWhenAsked(pending);
  // Applying an index directly drops the pending one. Otherwise readPendingIndex would bring
  // 2.1.350 back over the newer, empty index.
  setup->applyPackageIndex(index(""));
  setup->readPendingIndex();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(setup->recommended.get(), std::nullopt);
}

// After an install of 2.1.349 the index may recommend an older release
// again: that is no update, only a newer one is.
TEST_F(AgentSetupRunsTest, OnlyAReleaseNewerThanTheNewestCopyIsOffered) {
  make("code");
  // Replaces the fixture's claude in the tools folder, the file the loop below copies into the
  // store.
  test::writeTool(folder, "claude", "echo 2");
  for (const char* version : {"2.1.349", "2.1.90", "2.1.500"}) {
    const auto copy = folder.path() / "agents/claude-code" / version;
    // 2.1.500's record doesn't decode: that copy isn't one.
    const bool broken = version == std::string_view("2.1.500");
    // The record goes first: copy_file doesn't create folders, so the version's folder has to
    // exist by then.
    test::writeFile(copy / "vintrop-agent.json",
                    broken ? "{}" : InstalledAgent::recordText(test::agentStoreRecord(version)));
    std::filesystem::copy_file(folder.path() / "tools/claude", copy / "claude");
  }
  check();
  ASSERT_EQ(setup->managed.get().size(), 2u);
  // The newest copy comes first by number: 349 is above 90, although "2.1.90" would sort higher as
  // text.
  EXPECT_EQ(setup->managed.get().front().version, "2.1.349");
  // The limit is 2.1.349, the newest copy that counts. If the broken 2.1.500 counted, the result
  // for 2.1.1000 would be the same, but the list of two above rules it out.
  for (const auto& [release, offered] : std::vector<std::pair<std::string, bool>>{
           {"2.1.207", false}, {"2.1.349", false}, {"2.1.1000", true}, {"2.2.0", true}}) {
    setup->recommended.set(AgentSetup::Release{release});
    EXPECT_EQ(setup->canInstall(), offered) << release;
  }

  // Removing the newest copy: the folder goes aside first, and the check
  // that follows no longer lists it.
  setup->removeManaged("2.1.349");
  ASSERT_TRUE(runUntil([&] { return setup->managed.get().size() == 1 && !setup->isChecking.get(); }));
  EXPECT_EQ(setup->managed.get().front().version, "2.1.90");
  // A refused removal is reported through installState, the same field that installs use.
  setup->removeManaged("../escape");
  ASSERT_TRUE(runUntil([&] { return std::holds_alternative<AgentSetup::InstallFailed>(setup->installState.get()); }));
}

// The check chooses among the copies the locator found, by the path the
// user chose, and reads the sign-in of that one; a status that can't be
// read (a timed-out run) keeps the last one read of the same copy.
TEST(AgentSetupTest, ChoosesAmongFoundCopiesAndKeepsTheSignInWhenACheckCantTell) {
  ManualExecutor main;
  const ClaudeLocator::Install newer{"/a/claude", "/a/claude", ClaudeLocator::Kind::other, ClaudeVersion{2, 1, 400}};
  const ClaudeLocator::Install older{"/b/claude", "/b/claude", ClaudeLocator::Kind::native, ClaudeVersion{2, 1, 300}};
  // The three functions below read these variables anew on each check, so changing one between
  // checks changes what the next check sees.
  std::optional<std::string> chosen;
  std::optional<ClaudeAuthStatus> status = ClaudeAuthStatus{false, std::nullopt, std::nullopt};
  // The locator and the version probe are left empty, because discover supplies the copies
  // together with their versions.
  AgentSetup setup(main, {}, {},
                   {.auth = [&](const std::filesystem::path&, std::stop_token) { return status; },
                    .discover = [&](const auto&, std::stop_token) { return std::vector{newer, older}; },
                    .chosenPath = [&] { return chosen; }});
  const auto check = [&] {
    setup.refresh();
    for (int i = 0; i < 2000 && (setup.isChecking.get() || !setup.hasChecked.get()); ++i) {
      main.runPending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  check();
  EXPECT_EQ(setup.installs.get().size(), 2u);
  // With no path chosen, the first copy in the list is taken.
  EXPECT_EQ(setup.chosenExecutable(), std::filesystem::path("/a/claude"));
  EXPECT_EQ(setup.readiness.get(), (AgentSetup::Readiness{AgentSetup::NotSignedIn{"/a/claude"}}));
  status = std::nullopt;  // the status run timed out
  check();
  EXPECT_EQ(setup.readiness.get(), (AgentSetup::Readiness{AgentSetup::NotSignedIn{"/a/claude"}}));
  // The status still can't be read, and nothing was read for this copy before. The signed-out
  // state of /a/claude must not carry over to it, so it comes out as Ready.
  chosen = "/b/claude";
  check();
  EXPECT_EQ(setup.readiness.get(), (AgentSetup::Readiness{AgentSetup::Ready{"/b/claude", {2, 1, 300}}}));
}

}  // namespace
}  // namespace quarnel
