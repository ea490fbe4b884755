// Project ▸ Project Settings…: each tab's change saved into the project file
// and shown again when the sheet reopens; Save offered only for a valid
// change; flash data rows with their addresses and problems.
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "project/PatternField.hpp"
#include "project/ProjectSettingsSheet.hpp"
#include "project/ProjectSettingsTabBar.hpp"
#include "project/SheetButtons.hpp"
#include "settings/ProjectToolchainChangesSection.hpp"
#include "settings/ToolchainChangesLine.hpp"
#include "shell/Application.hpp"
#include "support/Preferences.hpp"
#include "tools/ToolchainModel.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"
#include "workspace/ProblemsModel.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <set>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The project has no clocks, programmer, frequency or seed, so the tests can tell a saved value
// from one that was there before. Its name and its top module are both "blink", which matters
// where a test replaces one of them in the text.
constexpr std::string_view settingsProject =
    R"({"schema":1,"name":"blink","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"blink",)"
    R"("sources":["src/*.v"],"constraints":["constraints/*.pcf"],)"
    R"("simulation":{"tool":"iverilog","testbenches":["sim/*_tb.v"]}})";

// Opens a real project window on a temporary folder and drives the sheet through its widgets. The
// helpers that contain ASSERT_ leave just themselves on failure, not the test that called them.
class ProjectSettingsSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("blink/blink.quarnel", settingsProject);
    folder.write("blink/src/blink.v", "module blink(input clk, output led); endmodule\n");
    // The size matters to the flash data test: 70,000 bytes is a little more than one block of
    // 65,536, so the file takes up two.
    folder.write("blink/build/data.bin", std::string(70000, 'x'));
    window = std::make_unique<ProjectWindow>(QString::fromStdString((folder.path() / "blink").string()),
                                             ProjectWindows::shared());
    window->show();
    // The project loads while the event loop runs. The tests dereference model().project.get()
    // without checking, so they can't start before it holds a value.
    ASSERT_TRUE(waitFor([&] { return model().project.get().has_value(); }));
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, which may have stopped before the window was made.
    if (window) window->close();
  }
  WorkspaceModel& model() { return window->workspace()->model(); }
  // With a tab this goes through showProjectSettings, as a request for that tab; without one it
  // sets the flag alone, so the sheet has to choose its own tab. The result can be null, hence the
  // ASSERT_TRUE after the calls.
  ProjectSettingsSheet* open(std::optional<ProjectSettingsTab> tab = std::nullopt) {
    if (tab) model().showProjectSettings(*tab);
    else model().isProjectSettingsPresented.set(true);
    return window->workspace()->projectSettings();
  }
  void saveAndWait(ProjectSettingsSheet* sheet) {
    auto* confirm = sheet->buttons()->confirmButton();
    // A click on a disabled button does nothing and the wait below would just time out, so the
    // problem shown by the sheet is reported here instead.
    ASSERT_TRUE(confirm->isEnabled()) << sheet->buttons()->shownProblem().toStdString();
    QTest::mouseClick(confirm, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window->workspace()->projectSettings() == nullptr; }));
  }
  void close(ProjectSettingsSheet* sheet) {
    QTest::mouseClick(sheet->buttons()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !model().isProjectSettingsPresented.get(); }));
  }
  // Selecting everything first makes the typed text replace the old one. Key events are used
  // because QLineEdit::setText doesn't emit textEdited, which typing does.
  static void type(QLineEdit* field, const QString& text) {
    field->selectAll();
    QTest::keyClicks(field, text);
  }

  // Declared before the window so that it is destroyed after it: the project's files outlive the
  // window that has them open.
  test::TempFolder folder;
  std::unique_ptr<ProjectWindow> window;
};

TEST_F(ProjectSettingsSheetTest, SaveIsOfferedOnlyForAValidChange) {
  auto* sheet = open(ProjectSettingsTab::general);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->tabBar()->button(ProjectSettingsTab::blocks)->toolTip(),
            "Clocks, memories, FIFOs, image and font ROMs Quarnel generates");
  auto* confirm = sheet->buttons()->confirmButton();
  EXPECT_FALSE(confirm->isEnabled()) << "nothing changed yet";
  // Number parsers commonly accept "inf", so being parsed isn't enough: the value has to be finite
  // as well.
  type(sheet->field("frequency"), "inf");
  EXPECT_FALSE(confirm->isEnabled());
  EXPECT_EQ(sheet->buttons()->shownProblem(), "The clock frequency must be a positive number in MHz.");
  using Tabs = std::set<ProjectSettingsTab>;
  EXPECT_EQ(sheet->tabBar()->problems(), Tabs{ProjectSettingsTab::build}) << "marked while General is shown";
  // A comma is accepted as the decimal separator.
  type(sheet->field("frequency"), "12,5");
  EXPECT_TRUE(confirm->isEnabled());
  // A lone blank counts as no name.
  type(sheet->field("top"), " ");
  EXPECT_FALSE(confirm->isEnabled());
  // This makes the project use a programmer; the frequency typed next is then a second problem, on
  // another tab than the empty top module.
  type(sheet->findChild<QLineEdit*>("programmerTool"), "openFPGALoader");
  type(sheet->findChild<QLineEdit*>("programmerFrequency"), "fast");
  EXPECT_EQ(sheet->tabBar()->problems(), (Tabs{ProjectSettingsTab::general, ProjectSettingsTab::programmer}));
  // Both tabs are marked but the button row has space for one message, and General's comes before
  // Programmer's.
  EXPECT_EQ(sheet->buttons()->shownProblem(), "Enter the name of the top-level module.") << "the first tab's first";
  QTest::mouseClick(sheet->buttons()->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !model().isProjectSettingsPresented.get(); }));
  EXPECT_EQ(model().project.get()->project.flow.nextpnr.freqMHz, std::nullopt) << "Cancel saves nothing";
}

// Changes settings of several tabs in one sheet, saves them together, and reads them back twice:
// from the model, then from the widgets of a new sheet.
TEST_F(ProjectSettingsSheetTest, EachTabsChangeIsSavedAndShownAgain) {
  auto* sheet = open(ProjectSettingsTab::general);
  ASSERT_TRUE(sheet);
  type(sheet->field("top"), "blinky");
  // Each line of the editor becomes one entry of the saved list.
  sheet->patternField("constraints")->editor()->setPlainText("constraints/*.pcf\nboard/*.pcf");
  type(sheet->field("frequency"), "48");
  // The seed may be negative, unlike the frequency.
  type(sheet->field("seed"), "-3");
  sheet->checkBox("timingAllowFail")->setChecked(true);
  sheet->checkBox("lintStrict")->setChecked(true);
  type(sheet->findChild<QLineEdit*>("programmerTool"), "openFPGALoader");
  // An agent adds a clock while the sheet is open; Save keeps it.
  auto changed = model().project.get()->project;
  // The sheet was opened before this change and knows nothing of it. If Save wrote the project as
  // it was when the sheet opened, the clock would be lost.
  changed.clocks = std::vector<ClockRequest>{ClockRequest{.name = "pll"}};
  bool agentSaved = false;
  model().saveProject(changed, [&](auto) { agentSaved = true; });
  // Waits for the callback and for the model to show the clock, so that the sheet's save surely
  // comes after the agent's.
  ASSERT_TRUE(waitFor([&] { return agentSaved && model().project.get()->project.clocks.has_value(); }));
  saveAndWait(sheet);

  // The sheet's closing doesn't prove that the model holds the new project, so this waits for one
  // of the saved values before the rest are checked.
  ASSERT_TRUE(waitFor([&] { return model().project.get()->project.top == "blinky"; }));
  const auto& saved = model().project.get()->project;
  EXPECT_EQ(saved.constraints, (std::vector<std::string>{"constraints/*.pcf", "board/*.pcf"}));
  EXPECT_EQ(saved.flow.nextpnr.freqMHz, 48.0);
  EXPECT_EQ(saved.flow.nextpnr.seed, -3);
  EXPECT_TRUE(saved.flow.nextpnr.timingAllowFail);
  EXPECT_TRUE(saved.flow.lint.strict);
  ASSERT_TRUE(saved.programmer);
  EXPECT_EQ(saved.programmer->tool, "openFPGALoader");
  ASSERT_TRUE(saved.clocks);
  EXPECT_EQ(saved.clocks->at(0).name, "pll");

  auto* again = open(ProjectSettingsTab::build);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->shownTab(), ProjectSettingsTab::build);
  EXPECT_EQ(again->field("top")->text(), "blinky");
  // The frequency is stored as the number 48.0 and shown without decimals.
  EXPECT_EQ(again->field("frequency")->text(), "48");
  EXPECT_EQ(again->field("seed")->text(), "-3");
  EXPECT_TRUE(again->checkBox("timingAllowFail")->isChecked());
  EXPECT_EQ(again->findChild<QLineEdit*>("programmerTool")->text(), "openFPGALoader");
  // Filling the fields from the saved project must not count as an edit, or Save would be offered
  // at once.
  EXPECT_FALSE(again->buttons()->confirmButton()->isEnabled());
}

// A tab asked for wins, else the one the user last picked, else General;
// only picking a tab is remembered.
TEST_F(ProjectSettingsSheetTest, TheSheetOpensOnTheTabAskedForElseTheOneShownLast) {
  auto& preferences = Preferences::shared();
  const QString key = ProjectSettingsSheet::lastTabKey;
  // A stored tab other than the requested one shows which of the two wins, and later whether
  // anything overwrote it.
  preferences.set(key, std::string("libraries"));
  auto* sheet = open(ProjectSettingsTab::build);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->shownTab(), ProjectSettingsTab::build);
  EXPECT_EQ(sheet->tabBar()->selection(), ProjectSettingsTab::build);
  EXPECT_TRUE(sheet->tabBar()->button(ProjectSettingsTab::build)->isChecked());
  QTest::mouseClick(sheet->tabBar()->button(ProjectSettingsTab::build), Qt::LeftButton);
  close(sheet);
  EXPECT_EQ(preferences.get<std::string>(key), "libraries") << "opening and pressing the shown tab store nothing";

  sheet = open();
  ASSERT_TRUE(sheet);
  // The earlier request for Build is used up: opened without a tab, the sheet goes by the stored
  // "libraries".
  EXPECT_EQ(sheet->shownTab(), ProjectSettingsTab::libraries) << "the window forgets the last request";
  QTest::mouseClick(sheet->tabBar()->button(ProjectSettingsTab::programmer), Qt::LeftButton);
  EXPECT_EQ(sheet->shownTab(), ProjectSettingsTab::programmer);
  EXPECT_EQ(preferences.get<std::string>(key), "programmer");
  close(sheet);

  // A stored name has to match exactly. The capital in "Programmer" and the blank after "build "
  // each make it unknown, and the sheet falls back to General.
  for (const char* stored : {"Programmer", "build "}) {
    preferences.set(key, std::string(stored));
    sheet = open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->shownTab(), ProjectSettingsTab::general) << stored;
    close(sheet);
  }
  // With nothing stored the result is the same as with an unknown name.
  preferences.remove(key);
  sheet = open();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->shownTab(), ProjectSettingsTab::general);
}

// A write refusal's Project Settings… opens the sheet on the setting that
// lets the write through: scrolled into view on its tab, marked and
// focused; another request for the sheet marks nothing.
TEST_F(ProjectSettingsSheetTest, AFixsSettingIsScrolledToAndMarked) {
  // Build is stored as the last tab, so General can be showing only because the fix asked for it.
  Preferences::shared().set(ProjectSettingsSheet::lastTabKey, std::string("build"));
  const ProblemFix fix{ProblemFix::Settings{.tab = ProjectSettingsTab::general, .setting = "testbenchesWriteFolders"}};
  ASSERT_TRUE(model().problems().performFix(fix));
  auto* sheet = window->workspace()->projectSettings();
  ASSERT_TRUE(sheet);
  // Focus and visible regions mean little until the window is on screen, so the checks below wait
  // for that.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
  EXPECT_EQ(sheet->shownTab(), ProjectSettingsTab::general);
  auto* setting = sheet->checkBox("testbenchesWriteFolders");
  EXPECT_EQ(sheet->markedSetting(), setting);
  // Scrolling and focusing may finish after the sheet appears, so both are polled together.
  ASSERT_TRUE(waitFor([&] { return !setting->visibleRegion().isEmpty() && setting->hasFocus(); }))
      << "scrolled to and focused";
  EXPECT_TRUE(setting->autoFillBackground());
  // Compared with the parent's colour for the same role, so the check holds in whatever palette
  // the tests run.
  EXPECT_NE(setting->palette().color(setting->backgroundRole()),
            setting->parentWidget()->palette().color(setting->backgroundRole()))
      << "marked";
  close(sheet);

  // This asks for the same tab as the fix did, but names no setting. A mark left over from the
  // first sheet would show here.
  sheet = open(ProjectSettingsTab::general);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->markedSetting(), nullptr);
  Preferences::shared().remove(ProjectSettingsSheet::lastTabKey);
}

TEST_F(ProjectSettingsSheetTest, TheBuildTabsRowsAndWhenStrictCanChange) {
  auto* sheet = open(ProjectSettingsTab::build);
  ASSERT_TRUE(sheet);
  // Returns a field's label and placeholder. The tab holding the field isn't known here, so every
  // form layout is asked; labelForField returns null for a form without the field, and the cast
  // then skips it.
  const auto row = [&](const char* name) {
    auto* field = sheet->field(name);
    QString label;
    for (auto* form : sheet->findChildren<QFormLayout*>())
      if (auto* shown = qobject_cast<QLabel*>(form->labelForField(field))) label = shown->text();
    return std::pair(label, field->placeholderText());
  };
  using Row = std::pair<QString, QString>;
  EXPECT_EQ(row("yosysArguments"), Row("Yosys Arguments", ""));
  EXPECT_EQ(row("nextpnrArguments"), Row("nextpnr Arguments", ""));
  EXPECT_EQ(row("frequency"), Row("Clock (MHz)", "From the constraints"));
  EXPECT_EQ(row("seed"), Row("Placement Seed", "Default"));
  EXPECT_EQ(sheet->field("top")->placeholderText(), "");
  EXPECT_EQ(sheet->checkBox("timingAllowFail")->text(), "Continue When Timing Fails");

  auto* whileTyping = sheet->checkBox("lintWhileTyping");
  auto* strict = sheet->checkBox("lintStrict");
  EXPECT_EQ(whileTyping->text(), "Check While Typing");
  EXPECT_EQ(strict->text(), "Strict");
  // A box takes clicks on its tick and title only, not on the row's empty end.
  const auto tick = [](QCheckBox* box) { QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2)); };
  EXPECT_TRUE(strict->isEnabled());
  tick(strict);
  tick(whileTyping);
  // Strict depends on Check While Typing: turning that off disables the box but leaves its tick
  // and the stored value, so both are back when it is turned on again.
  EXPECT_FALSE(strict->isEnabled());
  EXPECT_TRUE(strict->isChecked()) << "it shows its last value";
  EXPECT_EQ(sheet->model().lint.get(), (LintSettings{.whileTyping = false, .strict = true}));
  // Strict is disabled now, so this click must change neither the box nor the model.
  tick(strict);
  EXPECT_TRUE(sheet->model().lint->strict) << "a disabled Strict doesn't change";
  tick(whileTyping);
  EXPECT_TRUE(strict->isEnabled());

  EXPECT_FALSE(sheet->configPinsSection()->isVisibleTo(sheet)) << "an iCE40 has no configuration pins to free";
  // Changing the model's target alone is enough for the section to appear; the sheet doesn't have
  // to be reopened.
  sheet->model().target.set({"gowin", "GW1NR-9", "QFN88P", "C6/I5"});
  EXPECT_TRUE(sheet->configPinsSection()->isVisibleTo(sheet));
  EXPECT_EQ(sheet->checkBox("config.mspi")->text(), "MSPI Pins (Configuration Flash)");
}

// Another program rewrote the project file while the sheet was open: Save
// says so in an alert, writes nothing and keeps the edits for another try.
TEST_F(ProjectSettingsSheetTest, AFileChangedOnDiskKeepsTheSheetOpenWithTheAlert) {
  auto* sheet = open(ProjectSettingsTab::general);
  ASSERT_TRUE(sheet);
  type(sheet->field("top"), "blinky");
  const auto file = folder.path() / "blink/blink.quarnel";
  std::string theirs(settingsProject);
  // Searched with its key, because "blink" alone would first match the project's name. The new
  // name has the same length as the old one, so the file's size doesn't give the change away.
  const std::string ours = R"("top":"blink")";
  theirs.replace(theirs.find(ours), ours.size(), R"("top":"other")");
  folder.write("blink/blink.quarnel", theirs);
  // Moves the file's time five seconds ahead, so that the change is visible even where file times
  // are coarse and both writes would share one.
  fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5));
  QTest::mouseClick(sheet->buttons()->confirmButton(), Qt::LeftButton);
  // The alert is there as soon as the click returns, so there is no wait.
  ASSERT_TRUE(sheet->saveAlert());
  EXPECT_EQ(sheet->saveAlert()->text(), "The settings couldn't be saved.");
  EXPECT_EQ(sheet->saveAlert()->informativeText(),
            "The project file was changed by another program. Close the settings and open them again to see the "
            "changes.");
  // The other program's text is untouched, and the same sheet is still open with the typed value
  // in its field.
  EXPECT_EQ(folder.read("blink/blink.quarnel"), theirs);
  EXPECT_EQ(window->workspace()->projectSettings(), sheet);
  EXPECT_EQ(sheet->field("top")->text(), "blinky");
  EXPECT_FALSE(sheet->buttons()->problemLabel()->isVisibleTo(sheet)) << "the alert says it, not the button row";
  sheet->saveAlert()->button(QMessageBox::Ok)->click();
  ASSERT_TRUE(waitFor([&] { return !sheet->saveAlert(); }));
  // Closing the alert puts the sheet back as it was before Save, with its change still unsaved.
  EXPECT_TRUE(sheet->buttons()->confirmButton()->isEnabled()) << "Save can be pressed again";
}

TEST_F(ProjectSettingsSheetTest, FlashDataRowsShowTheirAddressesAndProblems) {
  auto* sheet = open(ProjectSettingsTab::programmer);
  ASSERT_TRUE(sheet);
  // Flash data belongs to a programmer, so the section stays hidden until a tool is named.
  EXPECT_FALSE(sheet->flashDataSection()->isVisibleTo(sheet));
  type(sheet->findChild<QLineEdit*>("programmerTool"), "openFPGALoader");
  EXPECT_TRUE(sheet->flashDataSection()->isVisibleTo(sheet));
  // This file lies outside the project folder. Choosing it adds no row.
  std::optional<fs::path> chosen = fs::path("/etc/hostname");
  // Stands in for the file panel. It captures the variable by reference, so assigning to it below
  // changes what the next press of the button chooses.
  sheet->chooseFlashFile = [&] { return chosen; };
  QTest::mouseClick(sheet->findChild<QPushButton*>("addFlashFile"), Qt::LeftButton);
  EXPECT_TRUE(sheet->model().programmer->flashData.empty());
  chosen = folder.path() / "blink/build/data.bin";
  QTest::mouseClick(sheet->findChild<QPushButton*>("addFlashFile"), Qt::LeftButton);
  ASSERT_EQ(sheet->model().programmer->flashData.size(), 1u);
  // The path is stored relative to the project folder, not as the absolute one that was chosen.
  EXPECT_EQ(sheet->model().programmer->flashData[0].file, "build/data.bin");
  EXPECT_EQ(sheet->model().programmer->flashData[0].offset, "0x100000");
  // The range label's object name ends in the row's id, which is made when the row is added and so
  // has to be read from the model.
  const auto id = QString::fromStdString(sheet->model().programmer->flashData[0].id.lowerText());
  auto* range = sheet->findChild<QLabel*>("flashRange:" + id);
  ASSERT_TRUE(range);
  // The end is that of the last 64 KB block touched, not of the data. 70,000 bytes need two blocks
  // of 0x10000, so the range runs from 0x100000 to 0x100000 + 0x20000 - 1 = 0x11FFFF; the data
  // alone would end at 0x11116F.
  EXPECT_EQ(range->text(), "70,000 bytes \u2192 0x100000\u20130x11FFFF");
  // 0x1234 isn't a multiple of 0x10000, so the data would start in the middle of a block. The
  // footer then carries its message in the colour looked for below.
  type(sheet->findChild<QLineEdit*>("flashOffset"), "0x1234");
  EXPECT_TRUE(sheet->findChild<QLabel*>("flashDataFooter")->text().contains("#FF9500")) << "the block problem shows";
}

// With a managed suite installed, the General tab tells what changed
// since it for the project's chip (offline under tests); a family without
// a changelog leaves the section out.
TEST_F(ProjectSettingsSheetTest, TheGeneralTabShowsTheChangesSinceTheProjectsSuite) {
  auto& toolchains = Application::toolchains();
  // The suite is a folder named after its version in the application's main store. It needs both
  // an executable yosys and the record file written below.
  const auto suite = toolchains.stores().main.root / "2025-01-01";
  test::writeFile(suite / "bin/yosys", "#!/bin/sh\n");
  std::filesystem::permissions(suite / "bin/yosys", std::filesystem::perms::owner_all);
  test::writeFile(suite / InstalledToolchain::recordFileName,
                  R"({"package": "oss-cad-suite", "version": "2025-01-01", "host": "h", "sha256": "s", "source": "u",
                      "installed": "2025-01-01T00:00:00Z"})");
  // The store is read again only after the folder is complete, and before the sheet opens.
  toolchains.refresh();
  auto* sheet = open(ProjectSettingsTab::general);
  ASSERT_TRUE(sheet);
  auto* section = sheet->findChild<ProjectToolchainChangesSection*>("projectToolchainChanges");
  ASSERT_TRUE(section);
  EXPECT_TRUE(section->isVisibleTo(sheet));
  EXPECT_EQ(section->line()->request().installed, "2025-01-01");
  // The project's device is written "hx1k", while the request uses the key in capitals.
  EXPECT_EQ(section->line()->request().deviceKeys.front(), "HX1K");
  EXPECT_TRUE(waitFor([&] { return section->line()->summary()->text().startsWith("The list of changes couldn't be loaded"); }));
  // Called directly with another family, so the section's hiding can be checked without changing
  // the project.
  section->follow(std::nullopt, DeviceTarget{"xc7", "xc7a35t", std::nullopt, std::nullopt});
  EXPECT_FALSE(section->isVisibleTo(sheet));
  // The toolchain model is shared by the whole test process, so the made-up suite is removed and
  // the store read again for the tests that follow.
  std::filesystem::remove_all(suite);
  toolchains.refresh();
}

}  // namespace
}  // namespace quarnel
