// The controls the project sheets share: the part rows with their texts,
// the sheets' button row and the file-pattern field.
#include "project/PartFields.hpp"
#include "project/PatternField.hpp"
#include "project/SheetButtons.hpp"

#include "app/QtInUSEnglish.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace quarnel {
namespace {

FamilyDescriptor sheetFamily(std::string id, std::vector<DeviceAxis> axes, std::optional<BuildFlow> flow = std::nullopt) {
  FamilyDescriptor f;
  f.id = id;
  f.displayName = "Family " + id;
  f.axes = std::move(axes);
  f.flow = flow;
  return f;
}

// Gives every device 1,024 LUT4 and 30 BRAM blocks, so that a known device has resources to show
// and the resources row can be checked.
DeviceEntry sheetDevice(std::string family, std::string id, std::vector<std::string> packages,
                   std::vector<std::string> speeds = {}) {
  DeviceEntry d;
  d.family = std::move(family);
  d.id = id;
  d.displayName = "Device " + id;
  d.packages = std::move(packages);
  d.speedGrades = std::move(speeds);
  d.resources.lut4 = 1024;
  d.resources.bramBlocks = 30;
  return d;
}

// Two families with packages, one without, and a Vivado family whose
// device builds with openXC7 in one package.
DeviceDatabase sheetDatabase() {
  DeviceDatabase db;
  db.families = {sheetFamily("alpha", {DeviceAxis::device, DeviceAxis::package}),
                 sheetFamily("beta", {DeviceAxis::device, DeviceAxis::package}), sheetFamily("gamma", {DeviceAxis::device}),
                 sheetFamily("xc", {DeviceAxis::device, DeviceAxis::package, DeviceAxis::speed}, BuildFlow::vivado)};
  db.devices = {sheetDevice("alpha", "a1", {"p1", "p2"}), sheetDevice("alpha", "a2", {}), sheetDevice("beta", "b1", {"p9", "p2"}),
                sheetDevice("beta", "b2", {"p2"}), sheetDevice("gamma", "g1", {}), sheetDevice("xc", "x1", {"csg324", "fgg484"}, {"1", "2"})};
  // back() is x1 only while it stays the last entry of the list above. The package is in capitals
  // here and in small letters in the device's own list, so the two match only if case is ignored.
  db.devices.back().openXC7Packages = std::vector<std::string>{"CSG324"};
  // Set by hand so that the results don't depend on the computer running the tests.
  db.hostRunsOpenXC7 = true;
  return db;
}

// Chooses an entry by its data, as a user would. QComboBox emits activated for user actions only,
// not for setCurrentIndex, so the signal is sent by hand; without it the target wouldn't change.
void chooseIn(QComboBox* box, const QString& value) {
  const int index = box->findData(value);
  ASSERT_GE(index, 0) << value.toStdString();
  box->setCurrentIndex(index);
  Q_EMIT box->activated(index);
}

// PartFields with plain members behind its bindings, so a test can read what a choice stored or
// set a value and call refresh(). The bindings capture this, so the object has to stay where it
// was made; its QWidget member already rules out copying.
struct PartRows {
  DeviceDatabase db = sheetDatabase();
  DeviceTarget target{"alpha", "a1", "p2", std::nullopt};
  std::optional<BuildFlow> buildWith;
  QWidget widget;
  QFormLayout* form = new QFormLayout(&widget);
  PartFields* fields;
  // Without the argument the binding stays empty and the Build With row has nowhere to store a
  // choice, which keeps it hidden.
  explicit PartRows(bool withBuildWith = false) {
    std::optional<PartFields::Binding<std::optional<BuildFlow>>> binding;
    if (withBuildWith)
      binding = PartFields::Binding<std::optional<BuildFlow>>{[this] { return buildWith; },
                                                              [this](std::optional<BuildFlow> f) { buildWith = f; }};
    fields = new PartFields(form, db, {[this] { return target; }, [this](DeviceTarget t) { target = t; }}, binding);
  }
};

TEST(PartFields, ChoicesAreResolvedAgainstTheDatabase) {
  PartRows rows;
  // Another family moves to its first device and keeps a package it offers.
  chooseIn(rows.fields->familyBox(), "beta");
  // The start is alpha, a1, p2. beta's first device b1 offers p9 and p2, so p2 is kept although p9
  // comes first.
  EXPECT_EQ(rows.target, (DeviceTarget{"beta", "b1", "p2", std::nullopt}));
  // A device's own choice keeps the package where the device has it too.
  chooseIn(rows.fields->deviceBox(), "b2");
  EXPECT_EQ(rows.target.package, "p2");
  // Going back to alpha selects its first device a1, so the p1 chosen next is one of that device's
  // packages.
  chooseIn(rows.fields->familyBox(), "alpha");
  chooseIn(rows.fields->packageBox(), "p1");
  EXPECT_EQ(rows.target, (DeviceTarget{"alpha", "a1", "p1", std::nullopt}));
  // A device without packages leaves none and no options.
  chooseIn(rows.fields->deviceBox(), "a2");
  EXPECT_EQ(rows.target.package, std::nullopt);
  EXPECT_EQ(rows.fields->packageBox()->count(), 0);
  // The row stays visible though it is empty: whether it shows depends on the family's axes, not
  // on the device's packages.
  EXPECT_TRUE(rows.fields->isShown(rows.fields->packageBox()));
  // A family without the package axis hides the row and clears the package.
  chooseIn(rows.fields->familyBox(), "gamma");
  EXPECT_EQ(rows.target, (DeviceTarget{"gamma", "g1", std::nullopt, std::nullopt}));
  EXPECT_FALSE(rows.fields->isShown(rows.fields->packageBox()));
  EXPECT_FALSE(rows.fields->isShown(rows.fields->speedBox()));
  EXPECT_TRUE(rows.fields->isShown(rows.fields->resourcesLabel()));
}

TEST(PartFields, UnknownTargetShowsWhatItCan) {
  PartRows rows;
  // The bindings don't announce changes, so after setting the target directly a test has to call
  // refresh().
  rows.target = {"alpha", "nope", std::nullopt, std::nullopt};
  rows.fields->refresh();
  // The unknown device selects nothing, but alpha's two devices are still offered. The target
  // isn't silently moved to one of them.
  EXPECT_EQ(rows.fields->deviceBox()->currentIndex(), -1);
  EXPECT_EQ(rows.fields->deviceBox()->count(), 2);
  EXPECT_FALSE(rows.fields->isShown(rows.fields->resourcesLabel()));
  rows.target = {"unknown", "x", std::nullopt, std::nullopt};
  rows.fields->refresh();
  // An unknown family has no devices to list and no axes to show rows for.
  EXPECT_EQ(rows.fields->deviceBox()->count(), 0);
  EXPECT_FALSE(rows.fields->isShown(rows.fields->packageBox()));
  chooseIn(rows.fields->familyBox(), "alpha");  // repairs it
  EXPECT_EQ(rows.target.device, "a1");
}

TEST(PartFields, BuildWithChoiceAndEffectiveFlow) {
  {
    PartRows rows(true);
    rows.target = {"xc", "x1", "csg324", "1"};
    rows.fields->refresh();
    EXPECT_TRUE(rows.fields->isShown(rows.fields->buildWithBox()));
    EXPECT_EQ(rows.fields->buildWithBox()->currentIndex(), 0);
    // No flow is stored, yet the result is openXC7: the host runs it and it carries this package,
    // so it comes before the family's own Vivado flow.
    EXPECT_EQ(rows.fields->effectiveFlow(), BuildFlow::openXC7);
    rows.fields->buildWithBox()->setCurrentIndex(1);
    Q_EMIT rows.fields->buildWithBox()->activated(1);
    EXPECT_EQ(rows.buildWith, BuildFlow::vivado);
    EXPECT_EQ(rows.fields->effectiveFlow(), BuildFlow::vivado);
    rows.buildWith = BuildFlow::openXC7;  // shows as openXC7, stored as none when chosen again
    rows.fields->refresh();
    EXPECT_EQ(rows.fields->buildWithBox()->currentIndex(), 0);
    // Index 0 is already current. Sending activated alone imitates a user picking the same entry
    // again, which stores nullopt, the default, instead of openXC7.
    Q_EMIT rows.fields->buildWithBox()->activated(0);
    EXPECT_EQ(rows.buildWith, std::nullopt);
    // A package openXC7 doesn't carry: no choice, Vivado.
    chooseIn(rows.fields->packageBox(), "fgg484");
    EXPECT_FALSE(rows.fields->isShown(rows.fields->buildWithBox()));
    EXPECT_EQ(rows.fields->effectiveFlow(), BuildFlow::vivado);
  }
  PartRows withoutBinding;
  withoutBinding.target = {"xc", "x1", "csg324", "1"};
  withoutBinding.fields->refresh();
  EXPECT_FALSE(withoutBinding.fields->isShown(withoutBinding.fields->buildWithBox()));
  // A hidden choice doesn't change the outcome: the flow is still worked out from the target and
  // the database.
  EXPECT_EQ(withoutBinding.fields->effectiveFlow(), BuildFlow::openXC7);
  // There is no refresh() here, so the flow is worked out from the database at the time of the
  // call and not remembered.
  withoutBinding.db.hostRunsOpenXC7 = false;
  EXPECT_EQ(withoutBinding.fields->effectiveFlow(), BuildFlow::vivado);
}

using PartFieldTexts = test::QtInUSEnglish;

// The fixture matters for the commas in the expected numbers, which depend on the language in use.
TEST_F(PartFieldTexts, ResourcesAndSummaries) {
  DeviceResources resources;
  resources.bramBlocks = 30;
  // Kinds of resources that weren't set are left out of the line, not shown as zero.
  EXPECT_EQ(PartFields::resourcesLine(resources), "30 BRAM");
  resources.lut4 = 1024;
  resources.lut6 = 20800;
  resources.cpe = 20480;
  resources.dsp = 8;
  resources.spramKbit = 1024;
  resources.pll = 1;
  // LUT and CPE counts are grouped by thousands but the SPRAM size isn't: the same 1024 appears as
  // "1,024 LUT4" and "1024 kbit SPRAM".
  EXPECT_EQ(PartFields::resourcesLine(resources),
            "1,024 LUT4 · 20,800 LUT6 · 20,480 CPE · 30 BRAM · 8 DSP · 1024 kbit SPRAM · 1 PLL");

  const auto db = sheetDatabase();
  EXPECT_EQ(PartFields::summary({"alpha", "a1", std::nullopt, std::nullopt}, &db), "Family alpha · Device a1");
  EXPECT_EQ(PartFields::summary({"xc", "x1", "csg324", "1"}, &db), "Family xc · Device x1 · csg324 · 1");
  // An unknown device is shown by its id. An empty package still counts as a part, so the text
  // ends in a separator, while nullopt adds nothing.
  EXPECT_EQ(PartFields::summary({"alpha", "zz", "", std::nullopt}, &db), "Family alpha · zz · ");
  // Without a database the ids take the place of the display names.
  EXPECT_EQ(PartFields::summary({"alpha", "a1", std::nullopt, std::nullopt}, nullptr), "alpha · a1");
}

// A dialog with the button row and a counter for each of its two actions. The dialog is declared
// first because the row is created with it as parent, and the dialog deletes the row.
struct ButtonsSheet {
  QDialog dialog;
  int confirmed = 0;
  int cancelled = 0;
  SheetButtons* buttons = new SheetButtons("Set Up", [this] { ++confirmed; }, [this] { ++cancelled; }, &dialog);
  ButtonsSheet() {
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(buttons);
    dialog.resize(520, 80);
    dialog.show();
    // Makes the dialog the active window, so that the key events sent to it are handled as they
    // would be for a user.
    QApplication::setActiveWindow(&dialog);
  }
};

TEST(SheetButtons, ConfirmOnlyWhenAllowedAndCancelAlways) {
  ButtonsSheet sheet;
  EXPECT_TRUE(sheet.buttons->problemLabel()->isHidden());
  sheet.buttons->setCanConfirm(false);
  QTest::mouseClick(sheet.buttons->confirmButton(), Qt::LeftButton);
  // Return has to respect the disabled button too, not just the mouse.
  QTest::keyClick(&sheet.dialog, Qt::Key_Return);
  EXPECT_EQ(sheet.confirmed, 0);
  sheet.buttons->setCanConfirm(true);
  QTest::keyClick(&sheet.dialog, Qt::Key_Return);
  EXPECT_EQ(sheet.confirmed, 1);
  QTest::keyClick(&sheet.dialog, Qt::Key_Escape);
  QTest::mouseClick(sheet.buttons->cancelButton(), Qt::LeftButton);
  // Escape and the Cancel button run the same action, once each.
  EXPECT_EQ(sheet.cancelled, 2);
  // A plain QDialog hides itself on Escape. Here the key only calls the action, which in this test
  // closes nothing.
  EXPECT_TRUE(sheet.dialog.isVisible());  // the sheet's own cancel decides
}

TEST(SheetButtons, LongProblemShowsTwoLines) {
  ButtonsSheet sheet;
  // Six copies of the sentence are far too long for two lines at the dialog's width of 520.
  sheet.buttons->setProblem(QString("A file named blink.quarnel already exists in the folder. ").repeated(6));
  const auto shown = sheet.buttons->shownProblem();
  // One line break means two lines. The ellipsis checked next stands for the text that was left
  // out before the end.
  EXPECT_EQ(shown.count('\n'), 1);
  EXPECT_TRUE(shown.contains(QChar(0x2026)));
  EXPECT_TRUE(shown.endsWith("in the folder.")) << "its end stays, as a status line's reason does";
  sheet.buttons->setProblem("Short.");
  EXPECT_EQ(sheet.buttons->shownProblem(), "Short.");
  sheet.buttons->setProblem(std::nullopt);
  EXPECT_TRUE(sheet.buttons->problemLabel()->isHidden());
}

TEST(PatternField, EditsGoStraightToTheCallersText) {
  QString text = "src/**/*.v";
  // The field works on the caller's string through a getter and a setter, so the string has to
  // live as long as the field is used.
  PatternField field("Sources", [&] { return text; }, [&](const QString& t) { text = t; });
  field.show();
  auto* editor = field.editor();
  EXPECT_EQ(editor->toPlainText(), "src/**/*.v");
  EXPECT_EQ(editor->accessibleName(), "Sources");
  // Every line of a list of up to six shows; a longer one scrolls.
  const auto shownLines = [&] {
    // The new height takes effect once the pending layout events have run. Whole-number division
    // then drops the part of a line left over by margins.
    QApplication::processEvents();
    return editor->viewport()->height() / editor->fontMetrics().lineSpacing();
  };
  // A single pattern still gets two lines of height, the smallest the field becomes.
  EXPECT_EQ(shownLines(), 2);
  text = "src/a.v\nsrc/b.v\nsrc/c.v\nsrc/d.v\nsrc/e.v";
  // The field can't notice a change made to the string itself, so refresh() reads it again and
  // adjusts the height.
  field.refresh();
  EXPECT_EQ(shownLines(), 5);
  EXPECT_FALSE(editor->verticalScrollBar()->isVisible());
  text += "\nsrc/f.v\nsrc/g.v\nsrc/h.v";
  field.refresh();
  // Eight lines now, two more than fit, so the height stops at six and the scroll bar appears.
  EXPECT_EQ(shownLines(), 6);
  EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
  text = "src/**/*.v";
  field.refresh();
  // The caret goes to the end first, so that Return starts a new line after the existing pattern
  // instead of splitting it.
  editor->moveCursor(QTextCursor::End);
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "lib/*.v");
  // The string changed while typing, without a call to refresh() or any confirmation.
  EXPECT_EQ(text, "src/**/*.v\nlib/*.v");
  text = "other";
  field.refresh();
  EXPECT_EQ(editor->toPlainText(), "other");
}

}  // namespace
}  // namespace quarnel
