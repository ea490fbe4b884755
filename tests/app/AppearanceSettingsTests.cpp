/*
 * Checks how the appearance settings load, limit, store and announce their values, and that the
 * colours of the light and dark palettes can be read and follow a change of palette. The fixture's
 * tests build AppearanceSettings over a store in a temporary folder, then compare its getters, the
 * stored keys and the signals counted by spies. The palette tests need no store: they take
 * AppearanceSettings::palette(mode) and either measure its colours with contrastRatio or set it on
 * a window and read the colour a label in it ends up with.
 */
#include "shell/AppearanceSettings.hpp"

#include "build/BuildLook.hpp"
#include "settings/SettingsForm.hpp"
#include "support/StatusColours.hpp"
#include "viewers/waveform/AnalogRangeSheet.hpp"
#include "workspace/WaveformDocument.hpp"

#include "common/TestSupport.hpp"
#include "support/Preferences.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QImage>
#include <QLabel>
#include <QWidget>
#include <QPalette>
#include <QSignalSpy>

#include <cmath>

namespace quarnel {
namespace {

// The folder is declared first because the preferences' path is made from it, and it is also
// removed last. Each test gets a new fixture, so it starts with no stored values.
class AppearanceSettingsTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  Preferences preferences{folder.path() / "settings.json"};
};

// A failure text shown in the light appearance takes the dark one's
// colour as soon as the appearance changes, and back; cleared, it is the
// window's secondary text again.
TEST_F(AppearanceSettingsTest, AToneTextFollowsAChangeOfAppearanceAtOnce) {
  using Mode = AppearanceSettings::Mode;
  // The palette belongs to the application object that all tests of the process share, so it is
  // kept here and put back at the end.
  const QPalette before = qApp->palette();
  qApp->setPalette(AppearanceSettings::palette(Mode::light));
  auto document = std::make_shared<WaveformDocument>(folder.path() / "tb.vcd", std::nullopt);
  AnalogRangeSheet sheet(document, "tb.level");
  // With the automatic range off, "low" is no number for the minimum, and this is what puts a
  // failure text in the footer.
  sheet.automatic()->setChecked(false);
  sheet.minimum()->setText("low");
  QLabel* footer = sheet.footer();
  // Pending events are handled and the label polished before its palette is read, so the colour is
  // the one it would be drawn with after the change.
  const auto shownColour = [&] {
    QApplication::processEvents();
    footer->ensurePolished();
    return footer->palette().color(QPalette::WindowText);
  };
  EXPECT_EQ(shownColour(), StatusColours::of(StatusColours::Tone::failure, AppearanceSettings::palette(Mode::light)));
  // Starts from light, so dark is a real change. The expected colour is worked out from each
  // mode's own palette, which keeps the check valid whatever the system mode resolves to.
  for (const Mode mode : {Mode::dark, Mode::system}) {
    qApp->setPalette(AppearanceSettings::palette(mode));
    EXPECT_EQ(shownColour(), StatusColours::of(StatusColours::Tone::failure, AppearanceSettings::palette(mode)))
        << AppearanceSettings::modeName(mode).toStdString();
  }
  sheet.automatic()->setChecked(true);
  qApp->setPalette(AppearanceSettings::palette(Mode::dark));
  QApplication::processEvents();
  // The role tells which palette entry the footer draws with, and the next check that this entry
  // is the dark palette's; either alone could hold with the wrong colour on screen.
  EXPECT_EQ(footer->foregroundRole(), QPalette::PlaceholderText);
  EXPECT_EQ(footer->palette().color(QPalette::PlaceholderText),
            AppearanceSettings::palette(Mode::dark).color(QPalette::PlaceholderText));
  qApp->setPalette(before);
}

TEST_F(AppearanceSettingsTest, DefaultsWithoutStoredValues) {
  AppearanceSettings settings(preferences, false);
  EXPECT_EQ(settings.mode(), AppearanceSettings::Mode::system);
  EXPECT_EQ(settings.family(), std::nullopt);
  EXPECT_EQ(settings.size(), 13);
}

// Mode and size are raw Json, so a row can hold a value of the wrong type, such as text for the
// size.
struct LoadCase {
  const char* name;
  Json mode;
  Json size;
  AppearanceSettings::Mode expectedMode;
  double expectedSize;
};

class AppearanceLoadTest : public AppearanceSettingsTest, public ::testing::WithParamInterface<LoadCase> {};

// The values are in the store before the settings are made, so this covers loading alone; setSize
// follows other rules and rounds.
TEST_P(AppearanceLoadTest, StoredValuesAreClampedNotRounded) {
  preferences.store().setValue("appearanceMode", GetParam().mode);
  preferences.store().setValue("editorFontSize", GetParam().size);
  AppearanceSettings settings(preferences, false);
  EXPECT_EQ(settings.mode(), GetParam().expectedMode);
  EXPECT_EQ(settings.size(), GetParam().expectedSize);
}

// Sizes are held between 9 and 24: 30 loads as 24 and 5 as 9, while 12.5 stays as it is. A stored
// 0 counts as no choice and gives 13, not the lower limit 9, and so does text. Mode names must
// match in case, so "Dark" falls back to system. The row names become parts of the test names and
// must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Table, AppearanceLoadTest,
    ::testing::Values(LoadCase{"tooLarge", "dark", 30, AppearanceSettings::Mode::dark, 24},
                      LoadCase{"tooSmall", "light", 5, AppearanceSettings::Mode::light, 9},
                      LoadCase{"half", "light", 12.5, AppearanceSettings::Mode::light, 12.5},
                      LoadCase{"zeroIsDefault", "system", 0, AppearanceSettings::Mode::system, 13},
                      LoadCase{"capitalModeIsSystem", "Dark", "big", AppearanceSettings::Mode::system, 13}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored 12.5 loads unrounded, so one step up makes 13.5, which is rounded to 14 before it is
// kept and written.
TEST_F(AppearanceSettingsTest, SizesAreRoundedWhenAssigned) {
  preferences.store().setValue("editorFontSize", 12.5);
  AppearanceSettings settings(preferences, false);
  QSignalSpy posted(&settings, &AppearanceSettings::editorFontDidChange);
  settings.increaseSize();  // 13.5 rounds away from zero
  EXPECT_EQ(settings.size(), 14);
  EXPECT_EQ(preferences.get<double>("editorFontSize", 0), 14);
  EXPECT_EQ(posted.count(), 1);

  // The signal counts changes of the size in force, not calls: 30 is held to 24 and posts the
  // second, the step at the top posts none, 8 becomes 9 for the third, and the reset to 13 posts
  // the fourth.
  settings.setSize(30);
  EXPECT_EQ(settings.size(), 24);
  settings.increaseSize();  // at the top: nothing changes
  EXPECT_EQ(posted.count(), 2);
  settings.setSize(8);
  EXPECT_EQ(settings.size(), 9);
  settings.resetSize();
  EXPECT_EQ(settings.size(), 13);
  EXPECT_EQ(posted.count(), 4);
}

// Setting the same family twice posts once. Clearing it takes the key out of the store, so a later
// load finds no value instead of an empty name.
TEST_F(AppearanceSettingsTest, FamilyChangesPostOnceAndNilRemovesTheKey) {
  AppearanceSettings settings(preferences, false);
  QSignalSpy posted(&settings, &AppearanceSettings::editorFontDidChange);
  settings.setFamily(QString("DejaVu Sans Mono"));
  settings.setFamily(QString("DejaVu Sans Mono"));
  EXPECT_EQ(posted.count(), 1);
  EXPECT_EQ(preferences.get<std::string>("editorFontFamily"), "DejaVu Sans Mono");
  settings.setFamily(std::nullopt);
  EXPECT_EQ(posted.count(), 2);
  EXPECT_EQ(preferences.store().value("editorFontFamily"), std::nullopt);
}

// The stored name is kept even though no such font exists; only the font made from it differs. The
// console's bold font is one point smaller than the editor's, here 15 for 16.
TEST_F(AppearanceSettingsTest, AFamilyThatIsNotInstalledFallsBackToTheMonospacedFont) {
  preferences.store().setValue("editorFontFamily", "No Such Font Family");
  preferences.store().setValue("editorFontSize", 16);
  AppearanceSettings settings(preferences, false);
  EXPECT_EQ(settings.family(), QString("No Such Font Family"));  // still shown as chosen
  const QFont font = settings.editorFont();
  EXPECT_NE(font.family(), "No Such Font Family");
  EXPECT_EQ(font.pointSizeF(), 16);
  EXPECT_EQ(settings.consoleBoldFont().pointSizeF(), 15);
  EXPECT_TRUE(settings.consoleBoldFont().bold());
}

// The store starts empty, so finding "system" in it shows that setMode writes even when the mode
// stays the same, while modeChanged is sent for a real change only. Settings made with false as
// the second argument leave the application's palette as it was, even when set to dark.
TEST_F(AppearanceSettingsTest, SameModeIsStillWrittenAndTestsLeaveTheAppAlone) {
  AppearanceSettings settings(preferences, false);
  const QPalette before = qApp->palette();
  QSignalSpy changed(&settings, &AppearanceSettings::modeChanged);
  settings.setMode(AppearanceSettings::Mode::system);
  EXPECT_EQ(preferences.get<std::string>("appearanceMode"), "system");
  EXPECT_EQ(changed.count(), 0);
  settings.setMode(AppearanceSettings::Mode::dark);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(qApp->palette(), before);
  // The shared settings under tests use a store of their own.
  EXPECT_EQ(AppearanceSettings::shared().mode(), AppearanceSettings::Mode::system);
}

// WCAG's relative luminance and contrast, a colour with alpha first laid
// over the background it is drawn on.
double relativeLuminance(const QColor& c) {
  // Turns a stored channel from 0 to 1 into linear light. The three weights below add up to 1, so
  // black gives 0 and white 1.
  const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The background is taken as opaque. Black at alpha 0.5 on white is first mixed to a grey of 0.5,
// whose luminance is about 0.214, so the ratio is 1.05 / 0.264, or about 3.98; measured without
// its alpha it would pass as 21. The lighter colour is put on top of the fraction, so the result
// is at least 1 whichever is lighter.
double contrastRatio(QColor text, const QColor& background) {
  const double a = text.alphaF();
  text = QColor::fromRgbF(float(text.redF() * a + background.redF() * (1 - a)),
                          float(text.greenF() * a + background.greenF() * (1 - a)),
                          float(text.blueF() * a + background.blueF() * (1 - a)));
  const double l1 = relativeLuminance(text), l2 = relativeLuminance(background);
  return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05);
}

// Checks 17 colours on three backgrounds in two modes, 102 pairs in all. The tones are listed by
// hand, so a new one is covered only once it is added here. Each colour carries a name because the
// failure message is all that tells one pair from another.
TEST(AppearancePalettes, EveryStatusAndSecondaryColourReadsOnTheWindowAndFieldsInBothAppearances) {
  using Mode = AppearanceSettings::Mode;
  using BuildTone = BuildPresentation::Tone;
  using FormTone = SettingsForm::Tone;
  for (const Mode mode : {Mode::light, Mode::dark}) {
    const QPalette palette = AppearanceSettings::palette(mode);
    std::vector<std::pair<std::string, QColor>> colours{
        {"secondary text", palette.color(QPalette::PlaceholderText)}, {"link", palette.color(QPalette::Link)}};
    for (const auto tone : {StatusColours::Tone::success, StatusColours::Tone::warning, StatusColours::Tone::failure,
                            StatusColours::Tone::caution, StatusColours::Tone::progress})
      colours.emplace_back("status tone " + std::to_string(int(tone)), StatusColours::of(tone, palette));
    for (const auto tone : {BuildTone::green, BuildTone::red, BuildTone::orange, BuildTone::secondary, BuildTone::accent,
                            BuildTone::yellow})
      colours.emplace_back("build tone " + std::to_string(int(tone)), toneColor(tone, palette));
    for (const auto tone : {FormTone::secondary, FormTone::warning, FormTone::failure, FormTone::success})
      colours.emplace_back("settings tone " + std::to_string(int(tone)), SettingsForm::colour(tone, palette));
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase}) {
      const QColor background = palette.color(role);
      for (const auto& [name, colour] : colours)
        EXPECT_GE(contrastRatio(colour, background), 4.5)
            << AppearanceSettings::modeName(mode).toStdString() << ": " << name << " " << colour.name().toStdString()
            << " on " << background.name().toStdString();
    }
  }
}

// As drawn: a caption that was secondary and turns to a warning or a
// failure reads at 4.5:1 on its window in both appearances.
TEST(AppearancePalettes, ToneCaptionsAsDrawnReachTheContrastOfTheirColour) {
  using Mode = AppearanceSettings::Mode;
  for (const Mode mode : {Mode::light, Mode::dark})
    for (const auto tone : {SettingsForm::Tone::warning, SettingsForm::Tone::failure, SettingsForm::Tone::success}) {
      QWidget window;
      window.setPalette(AppearanceSettings::palette(mode));
      // Full blocks at a large size fill whole pixels with the text colour; thin strokes would be
      // mostly blended edges with less contrast than the colour itself. The caption starts as
      // secondary so that setTone has an earlier tone to replace.
      auto* label = SettingsForm::caption("\u2588\u2588\u2588", SettingsForm::Tone::secondary, &window);
      QFont big = label->font();
      big.setPointSize(30);
      label->setFont(big);
      SettingsForm::setTone(label, tone);
      // No layout sizes this label, so it has to grow to the larger font itself before it is
      // grabbed, or the blocks could be cut off.
      label->adjustSize();
      const QImage drawn = label->grab().toImage();
      const QColor background = window.palette().color(QPalette::Window);
      // Starts at 1, the ratio of a colour with itself, so a picture without any visible text
      // fails. The best pixel counts, as that is where the text colour is drawn in full.
      double strongest = 1;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
          strongest = std::max(strongest, contrastRatio(drawn.pixelColor(x, y), background));
      EXPECT_GE(strongest, 4.5) << AppearanceSettings::modeName(mode).toStdString() << " tone " << int(tone);
    }
}

// A toned caption follows the appearance: switched to dark, it takes the
// dark appearance's colour of its tone.
TEST(AppearancePalettes, ToneCaptionsFollowAChangeOfAppearance) {
  using Mode = AppearanceSettings::Mode;
  QWidget window;
  window.setPalette(AppearanceSettings::palette(Mode::light));
  auto* label = SettingsForm::caption("Not signed in", SettingsForm::Tone::warning, &window);
  const auto warning = [](Mode mode) {
    return SettingsForm::colour(SettingsForm::Tone::warning, AppearanceSettings::palette(mode)).name();
  };
  // Looks the colour up through the label's own role, so the check holds whichever palette entry a
  // tone uses.
  const auto shown = [&] { return label->palette().color(label->foregroundRole()).name(); };
  EXPECT_EQ(shown(), warning(Mode::light));
  // Only the window's palette is set; the label has to take up the change as its child.
  window.setPalette(AppearanceSettings::palette(Mode::dark));
  EXPECT_EQ(shown(), warning(Mode::dark));
  // Back at secondary, nothing of the warning may stay behind: a colour left in the label's own
  // palette would still show after the next change.
  SettingsForm::setTone(label, SettingsForm::Tone::secondary);
  window.setPalette(AppearanceSettings::palette(Mode::light));
  EXPECT_EQ(shown(), AppearanceSettings::palette(Mode::light).color(QPalette::PlaceholderText).name());
}

// So do the tinted labels of the build, library and project views.
TEST(AppearancePalettes, TintedLabelsFollowAChangeOfAppearance) {
  using Mode = AppearanceSettings::Mode;
  using Tone = BuildPresentation::Tone;
  QWidget window;
  window.setPalette(AppearanceSettings::palette(Mode::dark));
  // Every round begins in dark, switches to light and returns to dark for the next tone's label.
  // The labels belong to the window and are deleted with it.
  for (const Tone tone : {Tone::green, Tone::red, Tone::orange, Tone::accent, Tone::yellow, Tone::secondary}) {
    auto* label = tintedLabel(new QLabel("3 warnings", &window), tone);
    const auto shown = [&] { return label->palette().color(label->foregroundRole()).name(); };
    EXPECT_EQ(shown(), toneColor(tone, AppearanceSettings::palette(Mode::dark)).name()) << int(tone);
    window.setPalette(AppearanceSettings::palette(Mode::light));
    EXPECT_EQ(shown(), toneColor(tone, AppearanceSettings::palette(Mode::light)).name()) << int(tone);
    window.setPalette(AppearanceSettings::palette(Mode::dark));
  }
}

}  // namespace
}  // namespace quarnel
