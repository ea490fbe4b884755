// The Agent pane's installations, managed copies, registration command and
// the per-project .mcp.json, the About window and the Guide window, driven
// offscreen.
#include "settings/AgentSettingsView.hpp"
#include "shell/AboutWindow.hpp"
#include "shell/GuideWindow.hpp"

#include "agent/AgentSettings.hpp"
#include "agent/AgentStoreRecord.hpp"
#include "agent/AgentSetup.hpp"
#include "agenthost/AgentHost.hpp"
#include "common/ScopedValue.hpp"
#include "common/TestSupport.hpp"
#include "shell/Application.hpp"
#include "shell/RecentFolders.hpp"
#include "support/Date.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SettingsStore.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <unicode/locid.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Drives the Agent settings pane, the About window and the guide window through their own widgets,
// then checks the result in the settings file, on disk and in the setup's values. The fixture's
// temporary folder holds the settings store, so a choice made in a pane is written there. In the
// first test a private setup reads that choice back through chosenPath, while the second uses the
// application's shared setup. Checks finish asynchronously, so results are awaited in the Qt event
// loop before they are read. The About and guide tests use no fixture and read the checkout's real
// guide.
class AgentSettingsPaneTest : public ::testing::Test {
 protected:
  // Runs before the fixture's members are destroyed, so a check a test left running on the shared
  // setup has ended before the temporary folder goes. With no check running it returns at once.
  void TearDown() override {
    EXPECT_TRUE(QTest::qWaitFor([] { return !Application::agentSetup().isChecking.get(); }, 20000));
  }
  test::TempFolder folder;
  // Has to stay below folder: members are initialised in declaration order, and this path comes
  // from folder.path().
  SettingsStore store{folder.path() / "settings.json"};
};

TEST_F(AgentSettingsPaneTest, PicksAmongFoundCopiesAndRemovesAManagedOne) {
  const ClaudeLocator::Install native{"/h/.local/bin/claude", "/h/.local/share/claude/versions/2.1.400",
                                      ClaudeLocator::Kind::native, ClaudeVersion{2, 1, 400}};
  // Without a version the menu shows "?", and choosing this copy gives UnknownVersion as
  // readiness.
  const ClaudeLocator::Install other{"/usr/bin/claude", "/usr/bin/claude", ClaudeLocator::Kind::other, std::nullopt};
  const auto managedCopy = folder.path() / "agents/claude-code/2.1.349";
  test::writeFile(managedCopy / "vintrop-agent.json", "{}");
  const auto copyExecutable = test::writeTool(folder, "claude", "echo 2.1.349");
  // The executable is in place from the start, so only the undecodable record keeps this folder
  // from counting as a managed copy.
  fs::copy_file(copyExecutable, managedCopy / "claude");
  // Captured by reference in discover, so it is declared before setup and outlives it. It is
  // flipped only after a check has ended.
  bool withManaged = false;
  AgentSetup setup(QtMainExecutor::shared(), {}, {},
                   {.store = folder.path() / "agents",
                    .discover =
                        [&](const std::vector<AgentInstaller::Installed>& managed, std::stop_token) {
                          // The order matters: with no path stored yet, the first entry becomes
                          // the chosen executable and menu item 0.
                          std::vector<ClaudeLocator::Install> found{native, other};
                          if (withManaged)
                            for (const auto& copy : managed)
                              found.push_back({copy.executable, copy.executable.string(), ClaudeLocator::Kind::managed,
                                               ClaudeVersion{2, 1, 349}});
                          return found;
                        },
                    .chosenPath = [&] { return AgentSettings::load(store).claudePath; }});
  AgentSettingsView pane(setup, Application::agentHost(), store);
  pane.show();
  // Both conditions are needed: isChecking alone is also false before the first check has begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return setup.hasChecked.get() && !setup.isChecking.get(); }, 10000));
  QCoreApplication::processEvents();
  ASSERT_TRUE(pane.installationMenu()->isVisibleTo(&pane));
  ASSERT_EQ(pane.installationMenu()->count(), 2);
  EXPECT_EQ(pane.installationMenu()->itemText(0), "2.1.400 — /h/.local/bin/claude (native installer)");
  EXPECT_EQ(pane.installationMenu()->itemText(1), "? — /usr/bin/claude (other)");
  EXPECT_EQ(setup.chosenExecutable(), fs::path("/h/.local/bin/claude"));

  pane.installationMenu()->setCurrentIndex(1);
  // QComboBox emits activated only for a user's pick, not for setCurrentIndex, so the signal is
  // sent by hand.
  Q_EMIT pane.installationMenu()->activated(1);
  EXPECT_EQ(AgentSettings::load(store).claudePath, "/usr/bin/claude");
  // The choice takes effect through a new check, so the wait is for the new path as well as for
  // the end of checking.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !setup.isChecking.get() && setup.chosenExecutable() == fs::path("/usr/bin/claude"); }, 10000));
  EXPECT_EQ(setup.readiness.get(), (AgentSetup::Readiness{AgentSetup::UnknownVersion{}}));

  // A copy whose record doesn't decode isn't one; with a record, only it
  // is listed, with Remove.
  EXPECT_TRUE(setup.managed.get().empty());
  test::writeFile(managedCopy / "vintrop-agent.json", InstalledAgent::recordText(test::agentStoreRecord("2.1.349")));
  withManaged = true;
  setup.refresh();
  // discover now returns three entries, native, other and the managed copy, yet installs must come
  // down to one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return setup.installs.get().size() == 1; }, 10000));
  QCoreApplication::processEvents();
  auto removes = pane.managedRows()->findChildren<QPushButton*>("removeManaged");
  ASSERT_EQ(removes.size(), 1);
  QTest::mouseClick(removes.front(), Qt::LeftButton);
  // Removal ends asynchronously too; the folder on disk is looked at only once the setup lists no
  // managed copy and is idle.
  ASSERT_TRUE(QTest::qWaitFor([&] { return setup.managed.get().empty() && !setup.isChecking.get(); }, 10000));
  EXPECT_FALSE(fs::exists(managedCopy));
}

TEST_F(AgentSettingsPaneTest, CopiesTheRegistrationCommandAndWritesTheProjectsMCPConfig) {
  AgentSettingsView pane(Application::agentSetup(), Application::agentHost(), store);
  pane.show();
  QString copied;
  // Catches the text in a local string in place of the real copy. The guard is declared after
  // copied, so it goes first and the lambda isn't left with a dead reference.
  const test::ScopedValue copying(AgentSettingsView::copyText,
                                  decltype(AgentSettingsView::copyText)([&](const QString& text) { copied = text; }));
  const test::ScopedValue choosing(RecentFolders::chooseFolder, decltype(RecentFolders::chooseFolder)());
  EXPECT_TRUE(pane.registrationCommand()->text().startsWith("claude mcp add --scope user quarnel -- "));
  // program_device programs once the user confirms: the server's footer says so.
  QStringList footers;
  // The footer is found by how its text begins; the count below makes sure exactly one label
  // matches.
  for (auto* label : pane.findChildren<QLabel*>())
    if (label->text().startsWith("Agents reach Quarnel")) footers << label->text();
  ASSERT_EQ(footers.size(), 1);
  EXPECT_TRUE(footers[0].endsWith("build it and show files, and program the board once you confirm it."))
      << footers[0].toStdString();
  QTest::mouseClick(pane.copyButton(), Qt::LeftButton);
  EXPECT_EQ(copied, pane.registrationCommand()->text());
  EXPECT_EQ(pane.copyButton()->text(), "Copied");

  EXPECT_EQ(pane.projectMenu()->itemText(0), "No project open");
  EXPECT_FALSE(pane.writeMCPConfigButton()->isEnabled());
  const auto project = folder.path() / "blinky";
  test::writeFile(project / "blinky.quarnel", "{}");
  // Stands in for the folder dialog, which would otherwise wait for a user.
  RecentFolders::chooseFolder = [&](QWidget*) { return std::optional(QString::fromStdString(project.string())); };
  QTest::mouseClick(pane.otherFolderButton(), Qt::LeftButton);
  EXPECT_EQ(pane.mcpConfigMessage()->text(), "Wrote .mcp.json in blinky.");
  EXPECT_TRUE(fs::exists(project / ".mcp.json"));
  // The parent of blinky has no .quarnel file of its own, so it is refused although a project lies
  // one level down.
  RecentFolders::chooseFolder = [&](QWidget*) { return std::optional(QString::fromStdString(folder.path().string())); };
  QTest::mouseClick(pane.otherFolderButton(), Qt::LeftButton);
  EXPECT_TRUE(pane.mcpConfigMessage()->text().endsWith(" isn't a Quarnel project (it has no .quarnel file)."));
}

TEST(AboutWindowTest, ShowsTheBuildAndTheWebSite) {
  // The expected dates are in US English form, such as "Mar 1, 2025", so the default locale is set
  // for these lines and put back after them.
  const icu::Locale before = icu::Locale::getDefault();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  // Noon in UTC is the same day in nearly every time zone.
  const auto noon = parseISO8601("2025-03-01T12:00:00Z");
  EXPECT_EQ(AboutWindow::versionLine({BuildInfo::Channel::release, "1.4", "212"}), "Version 1.4 (212)");
  // The commit isn't part of the line; the window shows it as the label's tooltip.
  EXPECT_EQ(AboutWindow::versionLine({BuildInfo::Channel::beta, "1.4", "212", noon, "abc1234"}),
            "Version 1.4 (212) · Beta · Mar 1, 2025");
  EXPECT_EQ(AboutWindow::versionLine({BuildInfo::Channel::release, "1.4", "212", noon}), "Version 1.4 (212) · Mar 1, 2025");
  EXPECT_EQ(AboutWindow::versionLine({BuildInfo::Channel::dev, "0.1.0", "0"}), "Version 0.1.0 (0) · Development");
  // Put back before the window opens, so that its date and the localDateText compared below use
  // the same locale. No ASSERT comes earlier that could return and skip this.
  icu::Locale::setDefault(before, status);
  auto& window = AboutWindow::open();
  EXPECT_EQ(&AboutWindow::open(), &window);  // one window
  // The running build has its date, and its commit in a git tree.
  const auto& build = BuildInfo::current();
  ASSERT_TRUE(build.buildDate);
  EXPECT_EQ(window.versionLabel()->text(), AboutWindow::versionLine(build));
  EXPECT_TRUE(window.versionLabel()->text().endsWith(QString::fromStdString(localDateText(*build.buildDate))));
  EXPECT_EQ(window.versionLabel()->toolTip(),
            build.commit.empty() ? QString() : "Commit " + QString::fromStdString(build.commit));
  EXPECT_TRUE(window.websiteLink()->text().contains(QString::fromStdString(BuildInfo::websiteURL())));
  // A built program's guide is the checkout's; its link opens the guide.
  ASSERT_TRUE(guideFolder());
  EXPECT_TRUE(window.guideLocation()->text().contains(QString::fromStdString(guideFolder()->string())))
      << window.guideLocation()->text().toStdString();
  Q_EMIT window.guideLocation()->linkActivated("guide");
  auto* guide = GuideWindow::open();
  ASSERT_NE(guide, nullptr);
  EXPECT_TRUE(guide->isVisible());
  guide->close();
  window.close();
}

// The guide's pages in the window: the contents first, a link to a page
// opening it in place as Markdown with its picture, Back to the contents.
TEST(GuideWindowTest, FollowsTheGuidesLinksWithTheirPictures) {
  const auto folder = guideFolder();  // the checkout's docs/guide
  ASSERT_TRUE(folder);
  GuideWindow window(*folder);
  EXPECT_EQ(window.windowTitle(), "The guide — Quarnel Guide");
  // Sent as a click on a link would send it, with a relative address that has to be found in the
  // guide's folder.
  Q_EMIT window.browser()->anchorClicked(QUrl("agents.md"));
  EXPECT_EQ(window.windowTitle(), "Agents and the MCP tools — Quarnel Guide");
  // A heading's "# " survives only if the page was loaded as plain text and not as Markdown.
  EXPECT_FALSE(window.browser()->toPlainText().contains("# Agents")) << "shown as plain text";
  const QVariant picture = window.browser()->loadResource(QTextDocument::ImageResource, QUrl("images/agents.png"));
  EXPECT_FALSE(picture.toByteArray().isEmpty()) << "the page's picture isn't found beside it";
  window.browser()->backward();
  EXPECT_EQ(window.windowTitle(), "The guide — Quarnel Guide");
  // The steps above work on a hidden window, but the key sequence below needs a shown and active
  // one.
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keySequence(&window, QKeySequence::Close);
  EXPECT_FALSE(window.isVisible()) << "Ctrl+W doesn't close the guide";
}

}  // namespace
}  // namespace quarnel
