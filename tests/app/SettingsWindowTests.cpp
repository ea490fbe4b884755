// The settings window and its panes, driven as a user would on the
// offscreen platform.
#include "settings/AgentSettingsView.hpp"
#include "settings/AppearanceSettingsView.hpp"
#include "settings/RemoteHostSection.hpp"
#include "settings/SettingsWindow.hpp"
#include "settings/ToolRow.hpp"
#include "settings/ToolchainSettingsView.hpp"

#include "agent/AgentSettings.hpp"
#include "app/ReviewImage.hpp"
#include "agent/AgentSetup.hpp"
#include "agenthost/AgentHost.hpp"
#include "common/PackageFixtures.hpp"
#include "common/TestSupport.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/Application.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "shell/RecentFolders.hpp"
#include "window/WelcomeView.hpp"
#include "workspace/AppIndexRefresher.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <atomic>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Gives each test a settings file of its own. The shared toolchain and agent models stay the
// application's, so a change a test makes to them reaches the tests that follow.
class SettingsWindowTest : public ::testing::Test {
 protected:
  // A shown window starts version probes and the CLI check on the
  // application's shared models; they end before the process does.
  void TearDown() override {
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return Application::toolchains().probing().empty() && !Application::agentSetup().isChecking.get(); }, 20000));
  }

  // Stands before preferences, whose file path is built from it.
  test::TempFolder folder;
  Preferences preferences{folder.path() / "settings.json"};
};

TEST_F(SettingsWindowTest, OpensOnTheStoredTabOrOnToolchains) {
  // None of the three is a tab's stored name letter for letter: one is empty, one has a capital,
  // one lacks its last letter. Each falls back to Toolchains instead of to the nearest match.
  for (const char* stored : {"", "Packages", "toolchain"}) {
    preferences.set(SettingsWindow::tabKey, std::string(stored));
    SettingsWindow window(preferences);
    EXPECT_EQ(window.tab(), SettingsTab::toolchains) << stored;
  }
  preferences.set(SettingsWindow::tabKey, std::string("appearance"));
  SettingsWindow window(preferences);
  EXPECT_EQ(window.tab(), SettingsTab::appearance);
  EXPECT_EQ(window.size(), QSize(680, 560));
  EXPECT_EQ(window.tabs()->tabText(0), "Toolchains");
  EXPECT_EQ(window.tabs()->tabText(3), "Appearance");
}

TEST_F(SettingsWindowTest, AnOpenWindowFollowsTheStoredTabAndStoresTheChosenOne) {
  SettingsWindow window(preferences);
  window.show();
  // Written to the store behind the window's back: an open window has to watch the value, not read
  // it just once.
  preferences.set(SettingsWindow::tabKey, std::string(SettingsWindow::rawValue(SettingsTab::packages)));
  EXPECT_EQ(window.tab(), SettingsTab::packages);
  // The other direction. Index 2 is the agent tab, between packages and appearance.
  window.tabs()->setCurrentIndex(2);
  EXPECT_EQ(preferences.get<std::string>(SettingsWindow::tabKey), "agent");
}

// Other views open the one window on a tab of their choice.
TEST_F(SettingsWindowTest, OpeningOnATabStoresItAndKeepsOneWindow) {
  auto& first = SettingsWindow::openOn(SettingsTab::agent);
  EXPECT_EQ(first.tab(), SettingsTab::agent);
  // openOn serves the whole application, so it stores in the shared preferences and not in this
  // fixture's.
  EXPECT_EQ(Preferences::shared().get<std::string>(SettingsWindow::tabKey), "agent");
  auto& second = SettingsWindow::openOn(SettingsTab::appearance);
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.tab(), SettingsTab::appearance);
  EXPECT_TRUE(second.isVisible());
  second.close();  // deleted when closed; the next opening makes it anew
  QTest::qWait(0);
  // Qt holds deferred deletions back until control returns to an event loop. A test has none
  // running beneath it, so they are sent by hand; otherwise current() could still return the
  // closed window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(SettingsWindow::current(), nullptr);
  // The tab outlives the window because it was stored, so the new window opens where the old one
  // stood.
  EXPECT_EQ(SettingsWindow::open().tab(), SettingsTab::appearance);
  SettingsWindow::current()->close();
}

// Settings stands in front of the window it was asked from, and closes
// with Escape and with Ctrl+W as a dialog does.
TEST_F(SettingsWindowTest, StandsOverTheAskingWindowAndClosesWithEscapeAndCtrlW) {
  QWidget project;
  project.resize(400, 300);
  project.show();
  project.activateWindow();
  // Settings takes the active window as the one it was asked from, so the project window has to be
  // active first.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&project));
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    // Closing deletes the window. A QPointer turns null by itself then, where a plain pointer
    // would dangle.
    QPointer<SettingsWindow> window = &SettingsWindow::open();
    ASSERT_TRUE(window->windowHandle());
    EXPECT_EQ(window->windowHandle()->transientParent(), project.windowHandle())
        << "in front of the window it was asked from";
    EXPECT_EQ(window->parentWidget(), nullptr) << "and not closed with it";
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }));
    // The keys go to the native window, as a real keyboard's do, and not to a widget picked by the
    // test.
    QTest::keySequence(window->windowHandle(), keys);
    // The window may already be deleted here, so the pointer is tested before visibility.
    EXPECT_FALSE(window && window->isVisible()) << keys.toString().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SettingsWindow::current(), nullptr);
    // The next round opens Settings again and needs the project window active for the same reason
    // as the first.
    project.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &project; }));
  }
}

// Gives rows a toolchain model with its stores in a temporary folder. Tests provide tools as
// overrides: small files or shell scripts whose content and permissions they control.
class ToolRowTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  ToolchainModel model{QtMainExecutor::shared(), ToolchainStores::inFolder(folder.path() / "Toolchains"),
                       std::nullopt, nullptr, false};

  // Resolves the tool at the moment of the call. A row shows the model as it was then, so set
  // overrides first and make a new row after changing them.
  std::unique_ptr<ToolRow> row(Tool tool) {
    auto made = std::make_unique<ToolRow>(model, tool, model.makeResolver().resolve(executableName(tool)));
    made->show();
    return made;
  }
};

TEST_F(ToolRowTest, AnOverrideThatIsNoExecutableShowsItsNoteAndUseDefaultRemovesIt) {
  // Written without execute permission, which is what makes the override unusable.
  const auto notExecutable = folder.write("yosys-copy", "not a program");
  model.setOverride(notExecutable, "yosys");
  auto r = row(Tool::yosys);
  const auto labels = r->findChildren<QLabel*>();
  // Searches all the row's labels, so the note may move within the row without breaking the test.
  EXPECT_TRUE(std::ranges::any_of(labels, [&](QLabel* label) {
    return label->text().contains(QString::fromStdString(notExecutable.string()) + " isn't an executable file");
  }));
  // A row has this button only for an overridden tool; it is null otherwise.
  ASSERT_TRUE(r->useDefaultButton());
  r->useDefaultButton()->click();
  EXPECT_TRUE(model.overrides().empty());
}

TEST_F(ToolRowTest, ChoosingStoresTheFileAndCancellingChangesNothing) {
  // What the chooser will answer. The lambda below reads it by reference, so an empty value means
  // Cancel now and an assignment changes the next click.
  std::optional<fs::path> answer;
  QString asked;
  // A marker that shows whether the chooser was called at all.
  fs::path opened = "unasked";
  ToolRow::chooseExecutable = [&](QWidget*, const QString& name, const fs::path& current) {
    asked = name;
    opened = current;
    return answer;
  };
  auto r = row(Tool::nextpnrIce40);
  EXPECT_EQ(r->useDefaultButton(), nullptr);
  r->chooseButton()->click();
  EXPECT_EQ(asked, "nextpnr-ice40");
  // The chooser was asked, as the line above proves, and its empty answer left no override behind.
  EXPECT_TRUE(model.overrides().empty());
  answer = "/opt/tools/nextpnr-ice40";
  r->chooseButton()->click();
  // Overrides are kept by the executable's name, the same name the chooser was given.
  EXPECT_EQ(model.overrides().at("nextpnr-ice40"), "/opt/tools/nextpnr-ice40");

  // The chooser opens beside the executable in use.
  const auto fake = folder.write("bin/nextpnr-ice40", "#!/bin/sh\n");
  // The resolver accepts only an executable file, and write() alone doesn't make one.
  fs::permissions(fake, fs::perms::owner_all);
  model.setOverride(fake, "nextpnr-ice40");
  answer.reset();
  // A new row, since r was resolved before this override was set.
  row(Tool::nextpnrIce40)->chooseButton()->click();
  EXPECT_EQ(opened, fake);
}

// A tool without a version option is never asked; one with it shows the
// number its output holds.
TEST_F(ToolRowTest, VersionsAreProbedOnlyForToolsWithAVersionOption) {
  const auto fake = folder.write("bin/icepack", "#!/bin/sh\necho icepack 1\n");
  fs::permissions(fake, fs::perms::owner_all);
  const auto yosys = folder.write("bin/yosys", "#!/bin/sh\necho 'Yosys 0.47+61 (git sha1 abc)'\n");
  fs::permissions(yosys, fs::perms::owner_all);
  model.setOverride(fake, "icepack");
  model.setOverride(yosys, "yosys");
  // This row is made first and alone, so an empty probing() right after it means that it started
  // no probe.
  auto packer = row(Tool::icepack);
  EXPECT_EQ(packer->versionLabel(), nullptr);
  EXPECT_TRUE(model.probing().empty());
  auto synthesis = row(Tool::yosys);
  ASSERT_TRUE(synthesis->versionLabel());
  // The script runs in the background. Versions are stored by the executable's path, not by the
  // tool's name.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.versions().contains(yosys); }, 10000));
  // The version has arrived in the model; the row is told to read it again.
  synthesis->updateVersion(model.makeResolver());
  // Only the number is kept: "Yosys 0.47+61 (git sha1 abc)" becomes 0.47+61, with its suffix.
  EXPECT_EQ(synthesis->versionLabel()->text(), "0.47+61");
  // Asked once more at the end, after another tool's probe has had time to run through.
  EXPECT_FALSE(model.versions().contains(fake));
}

TEST_F(ToolRowTest, AToolNothingProvidesIsNotFound) {
  ToolchainModel empty{QtMainExecutor::shared(), ToolchainStores::inFolder(folder.path() / "T"), std::nullopt, nullptr,
                       false};
  ToolResolver resolver = empty.makeResolver();
  // With both folder lists empty the resolver can't find a gmpack that happens to be installed on
  // this machine.
  resolver.wellKnownFolders.clear();
  resolver.pathFolders.clear();
  ToolRow r(empty, Tool::gmpack, resolver.resolve("gmpack"));
  EXPECT_EQ(r.sourceLine()->text(), "Not found");
  EXPECT_EQ(r.versionLabel(), nullptr);
  EXPECT_EQ(r.useDefaultButton(), nullptr);
}

// Adds to the tool rows' fixture a way to place toolchains in the store and one to read what a
// pane shows.
class ToolchainPaneTest : public ToolRowTest {
 protected:
  // Makes a toolchain out of its record file alone, with no tools inside; that is enough for the
  // store to list it. The model doesn't notice by itself, so call refresh() afterwards. Each
  // version can be installed once, as the record's file must not exist yet. A failing ASSERT in
  // here ends this function, not the calling test.
  void install(std::string_view version) {
    const auto& store = model.stores().main;
    InstalledToolchain::Record record{"oss-cad-suite", std::string(version), std::string(ToolchainStores::hostTriple()),
                                      "ab", "https://example.com", *parseISO8601("2025-01-07T09:30:00Z"), {}};
    fs::create_directories(store.root / version);
    ASSERT_TRUE(createFileExclusively(store.root / version / InstalledToolchain::recordFileName, recordText(record)));
  }

  // The text of the labels that would be seen if the widget were shown. Labels hidden when the
  // pane redraws its rows are passed over, so old text doesn't count.
  static QStringList texts(QWidget* widget) {
    QStringList all;
    for (auto* label : widget->findChildren<QLabel*>())
      if (label->isVisibleTo(widget)) all << label->text();
    return all;
  }
};

TEST_F(ToolchainPaneTest, ListsTheSuitesFourteenToolsAndSaysWhenNothingIsInstalled) {
  ToolchainSettingsView pane(model);
  pane.show();
  // Tools found elsewhere (Debian's, here) are what builds use: the
  // section names them instead of saying there is no toolchain.
  bool anyFound = false;
  // Asks the same resolver as the pane, and only about tools that belong to the suite, so the
  // expectation fits any machine.
  for (const Tool tool : allTools())
    anyFound = anyFound || (isInOSSCADSuite(tool) && model.makeResolver().resolve(executableName(tool)).tool);
  // Exactly one of the two sentences appears: with a tool found, the second; with none, the first.
  EXPECT_EQ(texts(pane.installedSection()).contains("No toolchain installed."), !anyFound);
  EXPECT_EQ(texts(pane.installedSection())
                .contains("No OSS CAD Suite installed. Builds use the tools found on this computer:"),
            anyFound);
  // No index has been applied to this model, so there is no date to name.
  EXPECT_TRUE(texts(pane.installedSection()).contains("From unknown date"));
  ASSERT_EQ(pane.toolRows().size(), 14u);
  EXPECT_EQ(pane.toolRows().front()->objectName(), "toolRow-yosys");
  EXPECT_EQ(pane.toolRows().back()->objectName(), "toolRow-verilator");
}

// The tools in use without a toolchain carry the versions they report.
TEST_F(ToolchainPaneTest, WithoutAToolchainTheToolsInUseAreNamedWithTheirVersions) {
  test::TempFolder bin;
  const auto yosys = bin.write("yosys", "#!/bin/sh\necho 'Yosys 0.23 (git sha1 7ce5011c24b)'\n");
  fs::permissions(yosys, fs::perms::owner_all);
  model.setOverride(yosys, "yosys");
  ToolchainSettingsView pane(model);
  pane.show();
  // Other tools on the machine may be probed as well. Waiting for all of them keeps the list from
  // changing while it is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.versions().contains(yosys) && model.probing().empty(); }, 10000));
  // The section is redrawn from the event loop, so it needs a turn after the last version came in.
  QCoreApplication::processEvents();
  QLabel* inUse = nullptr;
  // Several labels of this name can exist after a redraw; the visible one is wanted.
  for (auto* label : pane.installedSection()->findChildren<QLabel*>("toolsInUse"))
    if (label->isVisibleTo(pane.installedSection())) inUse = label;
  ASSERT_TRUE(inUse);
  // Only the start is compared, because tools found on this machine may follow yosys in the list.
  EXPECT_TRUE(inUse->text().startsWith("yosys 0.23")) << inUse->text().toStdString();
  EXPECT_FALSE(texts(pane.installedSection()).contains("No toolchain installed."));
  pane.resize(680, 700);
  test::saveForReview(&pane, "toolchains-tools-in-use");
}

// The settings and the welcome view give the resolver's one verdict, once
// the tool has told its version: the build the real-tool tests use is tested.
TEST_F(ToolchainPaneTest, SettingsAndWelcomeShowTheResolversVerdictOnAnOutsideTool) {
  // What the tool prints when asked for its version, and the words both views should then show.
  struct Case {
    const char* reply;
    const char* verdict;
  };
  // Both are custom because they come from an override. Just the version differs: 0.23 counts as
  // tested, 0.47+61 as unsupported.
  for (const auto& c : {Case{"Yosys 0.23 (git sha1 7ce5011c24b)", "Custom \u00b7 Tested"},
                        Case{"Yosys 0.47+61 (git sha1 abc)", "Custom \u00b7 Unsupported version"}}) {
    test::TempFolder bin;
    // The reply stands in single quotes in the script, so it must not contain one itself.
    const auto yosys = bin.write("yosys", fmt::format("#!/bin/sh\necho '{}'\n", c.reply));
    fs::permissions(yosys, fs::perms::owner_all);
    model.setOverride(yosys, "yosys");
    ToolchainSettingsView pane(model);
    pane.show();
    RecentFolders recent(nullptr);
    WelcomeView welcome([](const QString&) {}, model, recent);
    welcome.show();
    // Before the version is known there is no verdict on it, so the wait comes before either view
    // is read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.versions().contains(yosys) && model.probing().empty(); }, 10000));
    QCoreApplication::processEvents();
    const QString verdict = QString::fromUtf8(c.verdict);
    EXPECT_EQ(pane.toolRows().front()->sourceLine()->text(), verdict) << c.reply;
    // The welcome view puts the tool's name and a dash before the same words, which keeps the two
    // views from drifting apart.
    EXPECT_TRUE(welcome.tools()->text().contains("yosys \u2014 " + verdict)) << welcome.tools()->text().toStdString();
  }
}

TEST_F(ToolchainPaneTest, RemovalAsksFirstAndTheListFollowsTheStore) {
  install("2025-01-07");
  install("2025-02-01");
  // install() wrote to the disk directly; this makes the model read its store.
  model.refresh();
  // Matches the second version installed, so one row gets the mark and the other must not.
  model.setRecommended(PackageIndex::ToolchainRelease{"2025-02-01", {}, {}});
  ToolchainSettingsView pane(model);
  pane.show();
  const auto rows = texts(pane.installedSection());
  EXPECT_EQ(rows.filter("(Recommended)").size(), 1) << rows.join("|").toStdString();
  EXPECT_TRUE(rows.contains("OSS CAD Suite 2025-02-01  (Recommended)"));

  QString title;
  bool confirm = false;
  // Answers in place of the question box. It keeps the title, and it returns confirm as it stands
  // at the click, so the same lambda first declines and later agrees.
  ToolchainSettingsView::confirmRemoval = [&](QWidget*, const QString& t, const QString&) {
    title = t;
    return confirm;
  };
  auto removeButtons = [&] { return pane.installedSection()->findChildren<QPushButton*>("removeToolchain"); };
  // The remove buttons that can be seen now. It is called afresh before each use, because a redraw
  // replaces the rows and may leave the old buttons hidden for a while.
  const auto last = [&] {
    auto buttons = removeButtons();
    buttons.removeIf([](QPushButton* b) { return !b->isVisible(); });
    return buttons;
  };
  ASSERT_EQ(last().size(), 2);
  last().back()->click();  // the older version, listed second
  EXPECT_EQ(title, "Remove toolchain 2025-01-07?");
  // Declined, so both versions are still installed although the question was asked.
  EXPECT_EQ(model.installed().size(), 2u);
  confirm = true;
  last().back()->click();
  // Removal runs in the background. The model's list shrinks first and the pane's rows follow,
  // hence two waits.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.installed().size() == 1; }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return last().size() == 1; }, 2000));
  EXPECT_FALSE(fs::exists(model.stores().main.root / "2025-01-07"));
}

TEST_F(ToolchainPaneTest, CheckNowFetchesTheAppIndexAndShowsItsOutcome) {
  // Signs the index the test serves. The refresher below is given the matching key, so it can
  // verify the signature as it would a real one.
  const auto key = test::TestKey::make();
  // The test's web server: texts by URL. It starts empty, so the first check gets a 404 for the
  // index.
  std::map<std::string, std::string> served;
  // Publishes an index with the given time of making, together with the signature of exactly that
  // text. The refresher accepts only a verified index, so the two are always replaced as a pair.
  const auto serve = [&](const std::string& generated) {
    PackageIndex index{generated, {}};
    index.packages.push_back({"oss-cad-suite", "toolchain", {}});
    const auto text = test::indexText(index);
    served = {{"https://update.test/index.json", text}, {"https://update.test/index.json.sig", key.sign(text)}};
  };
  // The first fetch waits until the test has seen the check running: an
  // answer at once would enable the button before it is looked at.
  std::atomic<bool> holding = true;
  AppIndexRefresher refresher(QtMainExecutor::shared(),
                              {.indexURL = "https://update.test/index.json",
                               .cacheFolder = folder.path() / "cache",
                               .resources = folder.path() / "resources",
                               .keys = std::vector{key.key},
                               .fetch = [&](const std::string& url, std::stop_token) -> std::expected<std::string, std::string> {
                                 while (holding) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                                 // Each URL is answered on its own, so the index and its signature
                                 // are separate requests.
                                 if (const auto found = served.find(url); found != served.end()) return found->second;
                                 return std::unexpected("the server answered 404 (Not Found)");
                               },
                               .apply = [&](const VerifiedIndex& index) { model.applyIndex(index.index); }});
  // The pane doesn't know the refresher: it calls this function and hands over done, which reports
  // the outcome back to it.
  ToolchainSettingsView pane(model, nullptr, nullptr, [&](auto done) {
    refresher.check(std::chrono::system_clock::now(), std::move(done));
  });
  pane.show();
  // Rows drawn again show their widgets once the event loop runs.
  const auto checkButton = [&] {
    QCoreApplication::processEvents();
    for (auto* found : pane.installedSection()->findChildren<QPushButton*>("checkIndex"))
      if (found->isVisibleTo(&pane)) return found;
    return static_cast<QPushButton*>(nullptr);
  };
  // The outcome line as shown now, or an empty string while there is none; the waits below use the
  // empty string as "not finished".
  const auto outcome = [&]() -> QString {
    QCoreApplication::processEvents();
    for (auto* label : pane.installedSection()->findChildren<QLabel*>("indexCheckOutcome"))
      if (label->isVisibleTo(&pane)) return label->text();
    return {};
  };
  ASSERT_TRUE(checkButton());
  QTest::mouseClick(checkButton(), Qt::LeftButton);
  EXPECT_FALSE(checkButton()->isEnabled());  // one check at a time
  // Lets the fetch answer, now that the disabled button has been seen.
  holding = false;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !outcome().isEmpty(); }, 10000));
  // Nothing served: the failure in red.
  EXPECT_EQ(outcome(), "The package index couldn't be downloaded: the server answered 404 (Not Found)");
  EXPECT_TRUE(checkButton()->isEnabled());

  // Changed between two checks: the first has shown its outcome, so no fetch is reading the map.
  serve("2025-03-01T08:00:00Z");
  QTest::mouseClick(checkButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome() == "Checked just now."; }, 10000));
  // The time came from the signed text by way of apply and applyIndex, so the whole path from
  // fetch to model worked.
  EXPECT_EQ(model.indexGenerated(), "2025-03-01T08:00:00Z");
  EXPECT_FALSE(texts(pane.installedSection()).contains("From unknown date"));
}

// No date gives words, and text that isn't a full date and time comes back unchanged, which
// includes the bare date 2025-01-07. A full timestamp is put in the locale's form; since that
// depends on the machine, the test only asks that it differs.
TEST(ToolchainPaneTexts, IndexDatesInTheLocaleOrAsTheyStand) {
  EXPECT_EQ(ToolchainSettingsView::indexDateText(std::nullopt), "unknown date");
  EXPECT_EQ(ToolchainSettingsView::indexDateText("7 January 2025"), "7 January 2025");
  EXPECT_EQ(ToolchainSettingsView::indexDateText("2025-01-07"), "2025-01-07");
  EXPECT_NE(ToolchainSettingsView::indexDateText("2025-01-07T09:30:00Z"), "2025-01-07T09:30:00Z");
}

// Keeps the wait at the end from SettingsWindowTest and adds appearance settings that write to the
// test's own preferences.
class AppearancePaneTest : public SettingsWindowTest {
 protected:
  AppearanceSettings settings{preferences, false};
};

TEST_F(AppearancePaneTest, AStoredFamilyThatIsNotOfferedStillShowsAsTheChoice) {
  settings.setFamily("No Such Mono");
  // The families are passed in, so the menu doesn't depend on the fonts installed here.
  AppearanceSettingsView pane(settings, {"Alpha Mono", "Beta Mono"});
  auto* menu = pane.fontMenu();
  ASSERT_EQ(menu->count(), 5);  // default, separator, two families, the stored one
  EXPECT_EQ(menu->itemText(0), "System Monospaced");
  // The stored family comes after the four fixed entries, at index 4, and is selected although it
  // isn't on offer.
  EXPECT_EQ(menu->currentIndex(), 4);
  EXPECT_EQ(menu->currentText(), "No Such Mono");
  // The preview falls back to a font that exists.
  EXPECT_EQ(pane.preview()->font().family(), settings.editorFont().family());

  menu->setCurrentIndex(0);
  // The pane acts on activated, which setCurrentIndex doesn't emit.
  Q_EMIT menu->activated(0);
  // The default is stored as no family at all, not under the name the menu shows.
  EXPECT_EQ(settings.family(), std::nullopt);
  EXPECT_EQ(menu->count(), 4);  // the stored entry went with the choice
}

TEST_F(AppearancePaneTest, ModeAndSizeControlsDriveTheSettingsAndFollowThem) {
  AppearanceSettingsView pane(settings, {});
  // The buttons' ids in the group are the values of Mode, so a mode leads straight to its button.
  pane.modes()->button(static_cast<int>(AppearanceSettings::Mode::dark))->click();
  EXPECT_EQ(settings.mode(), AppearanceSettings::Mode::dark);
  EXPECT_EQ(preferences.get<std::string>("appearanceMode"), "dark");
  pane.sizeStepper()->stepUp();
  EXPECT_EQ(settings.size(), 14);
  // Changed in the settings, not through the pane: the stepper has to follow from 14 to 15.
  settings.increaseSize();  // the View menu
  EXPECT_EQ(pane.sizeStepper()->value(), 15);
  EXPECT_EQ(pane.sizeStepper()->maximum(), 24);
  EXPECT_EQ(pane.sizeStepper()->minimum(), 9);
  settings.setMode(AppearanceSettings::Mode::light);
  EXPECT_TRUE(pane.modes()->button(static_cast<int>(AppearanceSettings::Mode::light))->isChecked());
}

// With Dark chosen the line under the choice still said "System uses the
// standard light look", as if it described the look in force.
TEST_F(AppearancePaneTest, TheLineUnderTheAppearanceDescribesTheChosenMode) {
  using Mode = AppearanceSettings::Mode;
  AppearanceSettingsView pane(settings, {});
  // Nothing has been chosen yet, so System is in force.
  EXPECT_TRUE(pane.lookNote()->text().startsWith("System uses the standard light look"));
  pane.modes()->button(static_cast<int>(Mode::dark))->click();
  EXPECT_EQ(pane.lookNote()->text(), "Dark keeps every window dark, whatever the desktop's colour scheme.");
  // Set from outside this time; the line must follow the settings and not just its own buttons.
  settings.setMode(Mode::light);
  EXPECT_EQ(pane.lookNote()->text(), "Light keeps every window light, whatever the desktop's colour scheme.");
}

// The chosen mode stands out in either appearance: its button is drawn
// in the selection's colours, clearly apart from the others, and the mark
// moves with the choice.
TEST_F(AppearancePaneTest, TheChosenModeStandsOutInTheDarkAppearanceToo) {
  using Mode = AppearanceSettings::Mode;
  // The palette belongs to the whole application, so it is put back at the end for the tests that
  // follow.
  const QPalette before = qApp->palette();
  AppearanceSettingsView pane(settings, {});
  pane.resize(600, 400);
  pane.show();
  const auto button = [&](Mode mode) { return pane.modes()->button(static_cast<int>(mode)); };
  // Beside the title, where the button's face shows.
  const auto face = [&](Mode mode) {
    const QImage image = button(mode)->grab().toImage();
    return image.pixelColor(4, image.height() / 2);
  };
  // The sum of the differences in red, green and blue, from 0 for equal colours to 765 between
  // black and white. Colours 20 apart in each channel give 60, which is just not enough for the
  // check below.
  const auto distance = [](const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
  };
  for (const Mode appearance : {Mode::light, Mode::dark}) {
    qApp->setPalette(AppearanceSettings::palette(appearance));
    const QPalette palette = AppearanceSettings::palette(appearance);
    // Light is never chosen in these rounds, so its button serves as the unmarked one to compare
    // with.
    for (const Mode chosen : {Mode::system, Mode::dark}) {
      button(chosen)->click();
      // The new colours must be in place before the buttons are read and drawn.
      QApplication::processEvents();
      // Names the round in a failure's message, as the same checks run four times.
      const auto name = AppearanceSettings::modeName(appearance).toStdString() + ", " +
                        AppearanceSettings::modeName(chosen).toStdString() + " chosen";
      EXPECT_EQ(button(chosen)->palette().color(QPalette::Button), palette.color(QPalette::Highlight)) << name;
      EXPECT_EQ(button(chosen)->palette().color(QPalette::ButtonText), palette.color(QPalette::HighlightedText)) << name;
      EXPECT_EQ(button(Mode::light)->palette().color(QPalette::Button), palette.color(QPalette::Button)) << name;
      // Checks what is painted, after the lines above checked what the palette says.
      EXPECT_GT(distance(face(chosen), face(Mode::light)), 60) << name;
    }
    // Back to System, so the next appearance doesn't begin with Dark still marked.
    button(Mode::system)->click();
  }
  qApp->setPalette(before);
}

TEST_F(SettingsWindowTest, TheAgentPaneStoresModelEffortPolicyAndTrimmedCommands) {
  // Setup and host are the application's shared ones, but the choices go to the test's own store.
  AgentSettingsView pane(Application::agentSetup(), Application::agentHost(), preferences.store());
  // Picked by the stored value, so the test doesn't depend on the entry's wording or place. The
  // pane stores only on activated, hence the line after each choice.
  pane.modelMenu()->setCurrentIndex(pane.modelMenu()->findData("sonnet"));
  Q_EMIT pane.modelMenu()->activated(pane.modelMenu()->currentIndex());
  pane.effortMenu()->setCurrentIndex(pane.effortMenu()->findData("max"));
  Q_EMIT pane.effortMenu()->activated(pane.effortMenu()->currentIndex());
  pane.editPolicyMenu()->setCurrentIndex(1);
  Q_EMIT pane.editPolicyMenu()->activated(1);
  // Each line is one command. Blanks around it are cut and empty lines dropped, so these four
  // lines store two commands: "git status" and "make test".
  pane.allowlistEditor()->setPlainText("  git status \n\n\tmake test\n");
  auto stored = AgentSettings::load(preferences.store());
  EXPECT_EQ(stored.model, "sonnet");
  EXPECT_EQ(stored.effort, "max");
  EXPECT_EQ(stored.editPolicy, AgentSettings::EditPolicy::autoWithCheckpoint);
  EXPECT_EQ(stored.bashAllowlist, (std::vector<std::string>{"git status", "make test"}));

  // Claude Code's default takes the value out, so the CLI is started without it.
  pane.modelMenu()->setCurrentIndex(0);
  Q_EMIT pane.modelMenu()->activated(0);
  EXPECT_FALSE(preferences.store().value("agent.model"));

  // A second pane over the same store shows the cleaned list and not the text as typed, and puts
  // the stored "max" into words.
  AgentSettingsView again(Application::agentSetup(), Application::agentHost(), preferences.store());
  EXPECT_EQ(again.allowlistEditor()->toPlainText(), "git status\nmake test");
  EXPECT_EQ(again.effortMenu()->currentText(), "Maximum");
}

TEST_F(SettingsWindowTest, TheAgentPaneWordsReadinessAndTheServerSwitch) {
  auto& host = Application::agentHost();
  AgentSettingsView pane(Application::agentSetup(), host, preferences.store());
  // Readiness is set by hand and the pane follows, so no particular CLI has to be installed for
  // these texts.
  Application::agentSetup().readiness.set(AgentSetup::TooOld{{2, 1, 3}});
  EXPECT_TRUE(pane.statusLine()->text().contains("Version 2.1.3 is too old; the panel needs 2.1.207 or newer."));
  Application::agentSetup().readiness.set(AgentSetup::NotInstalled{});
  EXPECT_TRUE(pane.statusLine()->text().contains("Claude Code isn't installed."));

  host.isEnabled.set(false);
  EXPECT_FALSE(pane.serverSwitch()->isChecked());
  EXPECT_EQ(pane.serverStatus()->text(), "Off");
  host.isEnabled.set(true);
  host.startError.set("the port is taken");
  EXPECT_EQ(pane.serverStatus()->text(), "⚠ Couldn't start: the port is taken");
  // The start error is still set here: once there is a port, it wins over the error.
  host.port.set(4242);
  EXPECT_EQ(pane.serverStatus()->text(), "✔ Running on port 4242");
  // The host is shared with other tests, so the made-up port and error are taken out again.
  host.port.set(std::nullopt);
  host.startError.set(std::nullopt);
}

// Sign-out is offered while the CLI is ready, asks first, and shows why
// the CLI couldn't sign out.
TEST_F(SettingsWindowTest, TheAgentPaneSignsOutAfterAskingAndShowsAFailure) {
  const auto log = folder.path() / "log";
  const auto claude = test::writeTool(folder, "claude", R"sh(
case "$1 $2" in
"--version ") echo "2.1.349 (Claude Code)" ;;
"auth logout") echo logout >> ")sh" + log.string() + R"sh("; sleep 0.2; echo "Error: the token was revoked" >&2; exit 1 ;;
esac
)sh");
  // A setup of its own, pointed at the script. The version really comes from running it, while the
  // sign-in state is given as signed in, so readiness can reach Ready without an account.
  AgentSetup setup(
      QtMainExecutor::shared(), [&] { return std::optional(claude); },
      [](const fs::path& executable, std::stop_token stop) { return Runner::capture(executable, {"--version"}, stop); },
      {.auth = [](const fs::path&, std::stop_token) { return ClaudeAuthStatus{.signedIn = true}; }});
  AgentSettingsView pane(setup, Application::agentHost(), preferences.store());
  pane.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<AgentSetup::Ready>(setup.readiness.get()); }, 10000));
  ASSERT_TRUE(pane.signOutButton()->isVisible());

  // Cancel signs nothing out.
  QTest::mouseClick(pane.signOutButton(), Qt::LeftButton);
  ASSERT_TRUE(pane.signOutConfirmation());
  EXPECT_EQ(pane.signOutConfirmation()->text(), "Sign out of Claude?");
  EXPECT_EQ(pane.signOutConfirmation()->informativeText(),
            "Claude Code keeps one sign-in for all its uses, so this also signs out Claude Code in Terminal.");
  // The sentence reads as one, not as a thin column: nothing here widens the box.
  const auto* informative = pane.signOutConfirmation()->findChild<QLabel*>("qt_msgbox_informativelabel");
  ASSERT_TRUE(informative);
  // At most three lines high: the narrower the box, the more lines the sentence would need.
  EXPECT_LE(informative->height(), 3 * informative->fontMetrics().lineSpacing());
  QTest::mouseClick(pane.signOutConfirmation()->button(QMessageBox::Cancel), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !pane.signOutConfirmation(); }));
  // The script creates the log only when told to sign out, so no file means it wasn't called.
  EXPECT_FALSE(fs::exists(log));

  QTest::mouseClick(pane.signOutButton(), Qt::LeftButton);
  QAbstractButton* confirm = nullptr;
  // This button is looked up by its text, because it isn't one of the message box's standard
  // buttons as Cancel is.
  for (auto* button : pane.signOutConfirmation()->buttons())
    if (button->text() == "Sign Out") confirm = button;
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton);
  // Looked at without a wait, while the script still sleeps.
  EXPECT_FALSE(pane.signOutButton()->isEnabled()) << "one sign-out at a time";
  ASSERT_TRUE(QTest::qWaitFor([&] { return !setup.isSigningOut.get(); }, 10000));
  // What the CLI wrote to stderr is shown as it stands.
  EXPECT_EQ(pane.signOutProblem()->text(), "Error: the token was revoked");
  EXPECT_TRUE(pane.signOutButton()->isEnabled());
  // Exactly one line: the cancelled question and the disabled button led to no further call.
  EXPECT_EQ(folder.read("log"), "logout\n");
  // A check still running could overwrite the readiness set next.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !setup.isChecking.get(); }, 10000));

  setup.readiness.set(AgentSetup::NotSignedIn{claude});
  EXPECT_FALSE(pane.signOutButton()->isVisible());
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(RemoteHostSectionTest, StatusFollowsTheFieldsAndTheCheck) {
  // Holds the check back until the test has looked at the status in between. Atomic, because the
  // check reads it off the main thread.
  std::atomic<bool> answer = false;
  RemoteHostModel model(QtMainExecutor::shared(), nullptr,
                        [&](const RemoteHost&, std::stop_token stop) -> std::expected<RemoteHost::Status, RemoteHost::Failure> {
                          // The loop also ends when stopped or after 20 seconds, so a test that
                          // fails early doesn't leave it running for good.
                          const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                          while (!answer && !stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                          // Reports a Vivado and no Quartus, which gives the two different status
                          // lines expected below.
                          return RemoteHost::Status{"Vivado v2026.1", std::nullopt, std::nullopt};
                        });
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  RemoteHostSection section(model, layout);
  const QString noHost = "No host: Xilinx and Intel projects can't be built.";
  // The folder is filled in before there is a host, so a user needs to type just the host.
  EXPECT_EQ(section.vivadoField()->text(), RemoteHostSection::defaultVivadoFolder);
  EXPECT_EQ(section.statusLines(), QStringList{noHost});
  EXPECT_FALSE(section.checkButton()->isEnabled());

  // What stands in the two fields, the one status line it gives, and whether the check may be
  // started.
  struct Case {
    QString host;
    QString vivado;
    QString status;
    bool checkable;
  };
  // Both fields are trimmed before they are judged, and the host comes first: with "-oProxy" and
  // "opt" both wrong, the message is about the host. A leading hyphen is refused because ssh would
  // read it as an option.
  const std::vector<Case> cases{
      {"  \t ", "/opt/v", noHost, false},  // blanks are no host, and never the "enter a host" text
      {" -oProxy ", "/opt/v", QString::fromUtf8("\u26A0 \u201C-oProxy\u201D isn't a host name ssh can use."), false},
      {"-oProxy", "opt", QString::fromUtf8("\u26A0 \u201C-oProxy\u201D isn't a host name ssh can use."), false},
      {"me@box", " opt", QString::fromUtf8("\u26A0 The Vivado folder must be a full path, starting with /."), false},
      {"me@box", " /opt/v\t", "Not checked yet.", true},
  };
  for (const auto& c : cases) {
    section.vivadoField()->setText(c.vivado);
    // All but the last character is set, and that one is typed: QLineEdit reports typing with a
    // signal that setText doesn't send. So "me@box" is set as "me@bo" and then gets its x.
    section.hostField()->setText(c.host.chopped(1));
    QTest::keyClicks(section.hostField(), c.host.right(1));  // the status follows typing before any commit
    EXPECT_EQ(section.statusLines(), QStringList{c.status}) << c.host.toStdString();
    EXPECT_EQ(section.checkButton()->isEnabled(), c.checkable) << c.host.toStdString();
  }
  section.hostField()->setFocus();
  // Return commits the fields at once, without the pause that typing waits for.
  QTest::keyClick(section.hostField(), Qt::Key_Return);
  EXPECT_EQ(model.host.get(), (RemoteHost{"me@box", "/opt/v", RemoteHostSection::defaultQuartusFolder}))
      << "trimmed, with the standard work root";

  QTest::mouseClick(section.checkButton(), Qt::LeftButton);
  // The status changes with the click, while the check is still held back by answer.
  EXPECT_EQ(section.statusLines(), QStringList{QString::fromUtf8("Connecting\u2026")});
  EXPECT_FALSE(section.checkButton()->isEnabled());
  answer = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return std::holds_alternative<RemoteHost::Status>(model.checkState.get()); }, 20000));
  EXPECT_EQ(section.statusLines(),
            (QStringList{QString::fromUtf8("\u2714 Vivado v2026.1"), "No Quartus at /opt/altera/25.1std/quartus/bin/quartus_sh"}));

  // Typing commits 0.6 s after the last key, and a new host forgets the check.
  QTest::keyClicks(section.hostField(), "2");
  // Read straight after the key: the field says me@box2 already, the model still me@box.
  EXPECT_EQ(model.host.get()->host, "me@box");
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.host.get()->host == "me@box2"; }, 5000));
  EXPECT_EQ(section.statusLines(), QStringList{"Not checked yet."});
  // Ends the work that may still use this test's locals through the check's references.
  EXPECT_TRUE(model.stopWork(std::chrono::seconds(10)));
}

// A work root set outside the fields (in the stored settings) survives
// every edit of the fields.
TEST(RemoteHostSectionTest, EditingTheFieldsKeepsTheStoredWorkRoot) {
  RemoteHostModel model(QtMainExecutor::shared(), nullptr,
                        [](const RemoteHost&, std::stop_token) -> std::expected<RemoteHost::Status, RemoteHost::Failure> {
                          return RemoteHost::Status{};
                        });
  // The last value is the work root, for which the section has no field. Differing from the
  // standard one, it would show if an edit had reset it.
  model.setHost(RemoteHost{"box", "/opt/v", "/opt/q", "team/builds"});
  QWidget page;
  auto* layout = new QVBoxLayout(&page);
  RemoteHostSection section(model, layout);
  section.hostField()->setFocus();
  // Typed at the end of the stored name, so "box" becomes "box2".
  QTest::keyClicks(section.hostField(), "2");
  QTest::keyClick(section.hostField(), Qt::Key_Return);
  ASSERT_TRUE(model.host.get());
  // Compared as a whole: just the host may have changed, and the folders and the work root come
  // through as stored.
  EXPECT_EQ(*model.host.get(), (RemoteHost{"box2", "/opt/v", "/opt/q", "team/builds"}));
  EXPECT_TRUE(model.stopWork(std::chrono::seconds(10)));
}

}  // namespace
}  // namespace quarnel
