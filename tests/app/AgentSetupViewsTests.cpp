/*
 * Drives the agent panel, the settings pane and their sign-in and install views over a real
 * AgentSetup whose outside programs are shell scripts in a temporary folder. Each test first calls
 * make(), which builds the setup and a panel over it, with arguments that choose how the scripts
 * behave. Clicks and keys go into the widgets, the setup runs a script, and the tests read back
 * the setup's observable values, the widgets and the log the script wrote. Script runs end on
 * their own time, so their results are awaited with waitFor, while what a click must do at once is
 * checked straight after it.
 */
#include "agent/AgentInstallView.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentTranscriptView.hpp"
#include "agent/ClaudeSignInSheet.hpp"
#include "settings/AgentSettingsView.hpp"

#include "common/TestSupport.hpp"
#include "shell/Application.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "tools/Runner.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// A panel over a setup whose claude is a script: it reports a version, is
// signed in once FAKE_LOG holds a line, and signs in as FAKE_LOGIN says. Its
// npm installs such a script as Quarnel's copy.
class AgentSetupViewsTest : public ::testing::Test {
 protected:
  // Leaves setup and view empty: they depend on the case a test picks, so make() must run before
  // either is used. Both panel models stand on the same project folder and services, which lets a
  // test put two panels over one setup.
  AgentSetupViewsTest() {
    folder.write("proj/top.v", "module top; endmodule\n");
    claude = test::writeTool(folder, "claude", claudeScript);
    // The third argument is the install prefix and the last one the package, cut after its final
    // "@": a package ending in "@2.1.349" puts FAKE_VERSION=2.1.349 at the top of the installed
    // script, which then reports that version. The slow case sleeps before it creates anything, so
    // a cancel finds the run still going.
    npm = test::writeTool(folder, "npm", R"sh(
prefix=$3
for last in "$@"; do :; done
[ "$FAKE_NPM" = slow ] && sleep 30
mkdir -p "$prefix/node_modules/.bin"
{ printf '#!/bin/sh\n'; printf 'FAKE_VERSION=%s\n' "${last##*@}"; cat "$CLAUDE_SCRIPT"; } > "$prefix/node_modules/.bin/claude"
chmod +x "$prefix/node_modules/.bin/claude"
)sh");
    AgentPanelModel::Services services;
    services.main = &QtMainExecutor::shared();
    services.background = &work;
    services.readiness = [] { return std::nullopt; };
    model = AgentPanelModel::create(folder.path() / "proj", services);
    other = AgentPanelModel::create(folder.path() / "proj", services);
  }

  // Matching on "$1 $2" gives a lone --version a trailing space, hence the pattern "--version ".
  // The code case pauses 0.3 s before it prints its address, then blocks until a line arrives on
  // its input and writes that line to the log. As auth status looks at the same file, a finished
  // login is what turns later status checks to signed in.
  static constexpr const char* claudeScript = R"sh(
case "$1 $2" in
"--version ") echo "${FAKE_VERSION:-2.1.349} (Claude Code)" ;;
"auth status") [ -s "$FAKE_LOG" ] && { echo '{"loggedIn":true}'; exit 0; }; echo '{"loggedIn":false}'; exit 1 ;;
"auth login")
  case "$FAKE_LOGIN" in
  code) sleep 0.3; echo "Visit https://claude.ai/oauth/authorize?state=7"; read -r code; printf '%s\n' "$code" > "$FAKE_LOG" ;;
  problem) echo "Login failed: the server said no"; exit 1 ;;
  esac ;;
esac
)sh";

  void make(std::string login, bool installed = true, std::string npmCase = "ok") {
    AgentSetup::Options options{
        .auth = [env = environment(login, npmCase)](const fs::path& executable, std::stop_token stop) {
          return ClaudeAuthStatus::query(executable, env, stop);
        },
        .store = folder.path() / "agents",
        .npm = [this] { return std::optional(npm); },
        .environment = environment(login, npmCase),
    };
    // The store's path is copied into the lookup because options is moved into the setup by the
    // same call.
    setup = std::make_unique<AgentSetup>(
        QtMainExecutor::shared(),
        [this, installed, store = *options.store]() -> std::optional<fs::path> {
          // An installed copy comes before the script, and with installed false it is the sole way
          // to find a CLI. The lookup thus answers nothing before an install and the new copy
          // after it.
          if (const auto copies = AgentInstaller::installed(store); !copies.empty()) return copies.front().executable;
          if (installed) return claude;
          return std::nullopt;
        },
        [](const fs::path& executable, std::stop_token stop) { return Runner::capture(executable, {"--version"}, stop); },
        std::move(options));
    view = std::make_unique<AgentPanelView>(model, *setup, AgentPanelView::Services{});
    view->resize(360, 700);
    view->show();
    // The first check runs in the background; waiting for it here lets tests read readiness right
    // after make(). A failed assertion leaves make() only, and the test body still goes on.
    ASSERT_TRUE(waitFor([&] { return setup->hasChecked.get() && !setup->isChecking.get(); }));
  }
  std::map<std::string, std::string> environment(const std::string& login, const std::string& npmCase) {
    // Runs see the claude script's body so that npm can copy it.
    const auto body = folder.write("claude-body.sh", claudeScript);
    return {{"FAKE_LOGIN", login},
            {"FAKE_NPM", npmCase},
            {"FAKE_LOG", (folder.path() / "log").string()},
            {"CLAUDE_SCRIPT", body.string()}};
  }
  // A log that was never written reads as an empty string, so "" means that no login has taken a
  // line.
  std::string log() {
    std::ifstream in(folder.path() / "log");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Members are destroyed in reverse order: the view goes before the setup it was built over, the
  // models before the queue they were given, and the folder with the scripts last.
  test::TempFolder folder;
  SerialQueue work{"agent test"};
  fs::path claude, npm;
  std::shared_ptr<AgentPanelModel> model, other;
  std::unique_ptr<AgentSetup> setup;
  std::unique_ptr<AgentPanelView> view;
};

TEST_F(AgentSetupViewsTest, SignInFromThePanelTakesACodeAndTheConversationFollows) {
  make("code");
  ASSERT_TRUE(std::holds_alternative<AgentSetup::NotSignedIn>(setup->readiness.get()));
  EXPECT_TRUE(view->signInButton()->isVisible());
  EXPECT_FALSE(view->installView()->isVisible());
  // Another window's panel over the same setup shows no sheet for this run.
  AgentPanelView otherView(other, *setup, AgentPanelView::Services{});
  otherView.show();

  QTest::mouseClick(view->signInButton(), Qt::LeftButton);
  auto* sheet = view->signInSheet();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(otherView.signInSheet());
  // Relies on the script's pause: directly after the click no address has been printed yet.
  EXPECT_FALSE(sheet->pageLink()->isVisible());
  ASSERT_TRUE(waitFor([&] { return sheet->pageLink()->isVisible(); }));
  EXPECT_TRUE(sheet->pageLink()->text().contains("https://claude.ai/oauth/authorize?state=7"));

  QTest::keyClicks(sheet->codeField(), "   ");
  EXPECT_FALSE(sheet->continueButton()->isEnabled());
  QTest::keyClick(sheet->codeField(), Qt::Key_Return);  // clears, sends nothing
  EXPECT_TRUE(sheet->codeField()->text().isEmpty());
  // Nothing can be awaited when nothing should happen, so this gives a line sent by mistake time
  // to arrive. The script would log even a blank line, as "\n", and the next check would see it.
  QTest::qWait(50);
  EXPECT_EQ(log(), "");
  QTest::keyClicks(sheet->codeField(), " 4F-9 ");
  ASSERT_TRUE(sheet->continueButton()->isEnabled());
  QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !view->signInSheet(); }));
  EXPECT_EQ(log(), "4F-9\n");
  // Readiness has a wait of its own, since the sheet can be gone before the setup holds Ready.
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<AgentSetup::Ready>(setup->readiness.get()); }));
  EXPECT_TRUE(view->transcript()->isVisible());
}

// The settings pane offers "Sign In…" while the CLI isn't signed in and
// shows the sheet of its own sign-in only, as the panel does.
TEST_F(AgentSetupViewsTest, SignInFromTheSettingsPaneOpensItsOwnSheet) {
  make("code");
  Preferences preferences{folder.path() / "settings.json"};
  AgentSettingsView pane(*setup, Application::agentHost(), preferences.store());
  pane.show();
  ASSERT_TRUE(pane.signInButton()->isVisible());
  EXPECT_FALSE(pane.signOutButton()->isVisible());

  view->signInButton()->click();
  ASSERT_TRUE(view->signInSheet());
  EXPECT_FALSE(pane.signInSheet());
  // Ends the panel's run before the pane starts one. It never received a code, so the log is still
  // empty and the "4F-9" read below comes from the pane's run.
  setup->cancelSignIn();
  ASSERT_TRUE(waitFor([&] { return !view->signInSheet(); }));

  QTest::mouseClick(pane.signInButton(), Qt::LeftButton);
  auto* sheet = pane.signInSheet();
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(view->signInSheet());
  ASSERT_TRUE(waitFor([&] { return sheet->pageLink()->isVisible(); }));
  QTest::keyClicks(sheet->codeField(), "4F-9");
  QTest::mouseClick(sheet->continueButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !pane.signInSheet(); }));
  EXPECT_EQ(log(), "4F-9\n");
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<AgentSetup::Ready>(setup->readiness.get()); }));
  EXPECT_FALSE(pane.signInButton()->isVisible());
  EXPECT_TRUE(pane.signOutButton()->isVisible());
}

// The problem case prints one line and exits with 1, and that line is the text the sheet must
// show. Try Again keeps the same sheet, so the pointer taken at the start serves until Escape
// closes it.
TEST_F(AgentSetupViewsTest, AFailedSignInShowsWhyTryAgainRunsAgainAndEscapeCloses) {
  make("problem");
  view->signInButton()->click();
  auto* sheet = view->signInSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(waitFor([&] { return sheet->showsFailure(); }));
  EXPECT_EQ(sheet->failureText()->text(), "Login failed: the server said no");
  QTest::keyClick(sheet, Qt::Key_Return);  // Try Again, the default
  // The failure must go as soon as the key is pressed; otherwise the wait below would pass on the
  // first run's failure and prove no second run.
  EXPECT_FALSE(sheet->showsFailure());
  ASSERT_TRUE(waitFor([&] { return sheet->showsFailure(); }));
  QTest::keyClick(sheet, Qt::Key_Escape);  // Close
  EXPECT_FALSE(view->signInSheet());
  EXPECT_EQ(setup->signIn.get(), (AgentSetup::SignIn{AgentSetup::SignInIdle{}}));
}

TEST_F(AgentSetupViewsTest, EscapeWhileWaitingCancelsTheRunAndTheSheetClosesWhenItEnds) {
  make("code");
  view->signInButton()->click();
  auto* sheet = view->signInSheet();
  ASSERT_TRUE(sheet);
  QTest::keyClick(sheet->codeField(), Qt::Key_Escape);
  EXPECT_TRUE(view->signInSheet());  // the run is still ending
  ASSERT_TRUE(waitFor([&] { return !view->signInSheet(); }));
  // A cancelled run ends in idle, not in a failure the sheet would have to show.
  EXPECT_EQ(setup->signIn.get(), (AgentSetup::SignIn{AgentSetup::SignInIdle{}}));
  EXPECT_FALSE(setup->isSigningIn());
}

TEST_F(AgentSetupViewsTest, InstallFromTheNotReadyViewEndsInTheConversation) {
  make("code", false);
  fs::create_directories(folder.path() / "log-dir");
  // A log with a line in it makes the copy count as signed in from its first status check, so the
  // install leads to Ready with no sign-in between.
  std::ofstream(folder.path() / "log") << "signed in\n";
  ASSERT_TRUE(std::holds_alternative<AgentSetup::NotInstalled>(setup->readiness.get()));
  EXPECT_FALSE(view->installView()->isVisible());  // nothing offered yet
  // Sets the release by hand, so the offer appears at once. Sizes are decimal: 52'000'000 bytes
  // read as 52 MB.
  setup->recommended.set(AgentSetup::Release{"2.1.349", 52'000'000});
  auto& install = *view->installView();
  ASSERT_TRUE(install.isVisible());
  EXPECT_EQ(install.installButton()->text(), "Install Claude Code 2.1.349");
  EXPECT_TRUE(install.offerText()->text().contains("(52 MB)"));
  QTest::mouseClick(install.installButton(), Qt::LeftButton);
  EXPECT_TRUE(install.progressBar()->isVisible());
  EXPECT_EQ(install.progressLabel()->text().toStdString(), "Downloading Zero KB of 52 MB\u2026");
  ASSERT_TRUE(waitFor([&] { return std::holds_alternative<AgentSetup::Ready>(setup->readiness.get()); }));
  EXPECT_TRUE(view->transcript()->isVisible());
  // The path lies in the store, which shows that the setup now runs the installed copy.
  EXPECT_EQ(setup->readyExecutable(), folder.path() / "agents/claude-code/2.1.349/claude");
  // A newer release is offered as an update.
  setup->recommended.set(AgentSetup::Release{"2.1.400"});
  EXPECT_EQ(install.installButton()->text(), "Update Claude Code to 2.1.400");
}

// The first part sets installState by hand to see how the view draws each state, with no run
// behind it; the last part cancels a real run.
TEST_F(AgentSetupViewsTest, InstallProgressFailureAndCancel) {
  make("code", false, "slow");
  auto& install = *view->installView();
  setup->recommended.set(AgentSetup::Release{"2.1.349"});
  struct Case {
    AgentInstaller::Phase phase;
    int maximum, value;
    std::string text;
  };
  // A maximum of 0 is Qt's busy bar, which has no value to compare, so -1 skips that check. With 3
  // MB received of 2 MB, the bar stops at 1000 of 1000 instead of 1500, while the text keeps both
  // figures.
  const std::vector<Case> cases{
      {AgentInstaller::Downloading{0, 0}, 0, -1, "Downloading Zero KB of Zero KB\u2026"},
      {AgentInstaller::Downloading{3'000'000, 2'000'000}, 1000, 1000, "Downloading 3 MB of 2 MB\u2026"},
      {AgentInstaller::Verifying{}, 0, -1, "Checking the download\u2026"},
      {AgentInstaller::Finishing{}, 0, -1, "Finishing\u2026"},
  };
  for (const auto& c : cases) {
    setup->installState.set(AgentSetup::InstallRunning{c.phase});
    EXPECT_EQ(install.progressBar()->maximum(), c.maximum) << c.text;
    if (c.value >= 0) { EXPECT_EQ(install.progressBar()->value(), c.value) << c.text; }
    EXPECT_EQ(install.progressLabel()->text().toStdString(), c.text);
  }
  setup->installState.set(AgentSetup::InstallFailed{{AgentInstaller::Failure::Mismatch{"1", "2"}}});
  EXPECT_TRUE(install.failureLabel()->isVisible());
  EXPECT_EQ(install.failureLabel()->text().toStdString(),
            "The download doesn\u2019t match the checksum in Quarnel\u2019s index, so it wasn\u2019t installed.");
  QTest::mouseClick(install.dismissButton(), Qt::LeftButton);
  EXPECT_TRUE(install.installButton()->isVisible());

  // A real run of the stand-in npm, cancelled: no failure, nothing left.
  setup->installState.set(AgentSetup::InstallFailed{{AgentInstaller::Failure::Cancelled{}}});
  // Try Again starts a real install of the recommended release, and the slow npm is still asleep
  // when Cancel is clicked.
  QTest::mouseClick(install.tryAgainButton(), Qt::LeftButton);
  ASSERT_TRUE(setup->isInstalling());
  QTest::mouseClick(install.cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !setup->isInstalling(); }));
  EXPECT_EQ(setup->installState.get(), (AgentSetup::InstallState{AgentSetup::InstallIdle{}}));
  // is_empty throws for a path that doesn't exist, so this needs the folder to be there as well as
  // to hold nothing.
  EXPECT_TRUE(fs::is_empty(folder.path() / "agents/claude-code"));
}

}  // namespace
}  // namespace quarnel
