#include "shell/AppearanceSettings.hpp"

#include "support/Preferences.hpp"
#include "support/TextCompare.hpp"
#include "support/UserFolders.hpp"
#include "support/Uuid.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace quarnel {

namespace {

const QString modeKey = "appearanceMode";
const QString familyKey = "editorFontFamily";
const QString sizeKey = "editorFontSize";

QPalette darkPalette() {
  QPalette p;
  const QColor window(0x2b, 0x2b, 0x2e), base(0x1e, 0x1e, 0x20), text(0xe6, 0xe6, 0xe6);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, base);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, QColor(0xa1, 0xa1, 0xa6));
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3d));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::white);
  p.setColor(QPalette::Light, QColor(0x48, 0x48, 0x4c));
  p.setColor(QPalette::Midlight, QColor(0x3a, 0x3a, 0x3d));
  p.setColor(QPalette::Mid, QColor(0x30, 0x30, 0x33));
  p.setColor(QPalette::Dark, QColor(0x18, 0x18, 0x1a));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Highlight, QColor(0x2f, 0x6f, 0xd6));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Link, QColor(0x6c, 0xa8, 0xff));
  for (auto role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, QColor(0x7a, 0x7a, 0x7e));
  return p;
}

}  // namespace

AppearanceSettings::AppearanceSettings(Preferences& preferences, bool appliesToApp)
    : preferences_(preferences), appliesToApp_(appliesToApp) {
  const auto mode = preferences_.get<std::string>(modeKey, "");
  mode_ = mode == "light" ? Mode::light : mode == "dark" ? Mode::dark : Mode::system;
  if (auto family = preferences_.get<std::string>(familyKey); family && !family->empty())
    family_ = QString::fromStdString(*family);
  const double size = preferences_.get<double>(sizeKey, 0);
  size_ = size == 0 ? defaultSize : std::clamp(size, minimumSize, maximumSize);
}

AppearanceSettings& AppearanceSettings::shared() {
  static AppearanceSettings* settings = [] {
    if (!isTestEnvironment()) return new AppearanceSettings(Preferences::shared(), true);
    // Tests get a store of their own, so that the user's choice and the
    // application's look stay as they are.
    auto file = UserFolders::fromEnvironment().config /
                ("quarnel-test-appearance-" + Uuid::random().upperText() + ".json");
    return new AppearanceSettings(*new Preferences(file), false);
  }();
  return *settings;
}

void AppearanceSettings::setMode(Mode mode) {
  const bool isChange = mode != mode_;
  mode_ = mode;
  preferences_.set(modeKey, modeName(mode).toLower().toStdString());
  if (isChange) Q_EMIT modeChanged();
  apply();
}

void AppearanceSettings::setFamily(std::optional<QString> family) {
  if (family == family_) return;
  family_ = std::move(family);
  if (family_) preferences_.set(familyKey, family_->toStdString());
  else preferences_.remove(familyKey);
  Q_EMIT editorFontDidChange();
}

void AppearanceSettings::setSize(double size) {
  // std::round rounds halves away from zero.
  const double clamped = std::clamp(std::round(size), minimumSize, maximumSize);
  // Assigning a value that rounds back to the current one still counts as
  // a change once, as the stepper and the menu expect.
  if (size == size_ && clamped == size_) return;
  size_ = clamped;
  preferences_.set(sizeKey, size_);
  Q_EMIT editorFontDidChange();
}

void AppearanceSettings::apply() const {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (!appliesToApp_ || !app) return;
  // Qt 6.4 cannot ask the desktop for its colour scheme: "System" is the
  // style's own light palette.
  if (!app->style() || app->style()->name() != "fusion") app->setStyle(QStyleFactory::create("Fusion"));
  app->setPalette(palette(mode_));
  // A style sheet takes the palette's colours when it is applied, and a
  // widget under one isn't given its parent's new palette: each is
  // applied again, in the new colours, and with it the palettes below it.
  for (auto* widget : QApplication::allWidgets())
    if (!widget->styleSheet().isEmpty()) widget->setStyleSheet(widget->styleSheet());
}

QPalette AppearanceSettings::palette(Mode mode) {
  if (mode == Mode::dark) return darkPalette();
  const std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  QPalette light = fusion->standardPalette();
  // The style's half-transparent black reads at under 4:1 on its grey
  // window; secondary text is darker, opaque grey.
  light.setColor(QPalette::PlaceholderText, QColor(0x66, 0x66, 0x6b));
  return light;
}

QFont AppearanceSettings::fontAt(double points, bool bold) const {
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (family_ && QFontDatabase::hasFamily(*family_)) font = QFont(*family_);
  font.setPointSizeF(points);
  font.setWeight(bold ? QFont::Bold : QFont::Normal);
  font.setStyleHint(QFont::Monospace);
  return font;
}

QFont AppearanceSettings::editorFont() const { return fontAt(size_, false); }
QFont AppearanceSettings::consoleFont() const { return fontAt(size_ - 1, false); }

QFont AppearanceSettings::consoleBoldFont() const { return fontAt(size_ - 1, true); }

QStringList AppearanceSettings::monospacedFamilies() {
  QStringList families;
  for (const auto& family : QFontDatabase::families())
    if (!family.startsWith('.') && QFontDatabase::isFixedPitch(family)) families << family;
  std::ranges::sort(families, [](const QString& a, const QString& b) {
    return naturalLess(a.toStdString(), b.toStdString());
  });
  return families;
}

// Qt 6.4 cannot read the desktop's colour scheme, so "System" is the
// style's own light look; its line says so rather than promise more.
QString AppearanceSettings::modeDescription(Mode mode) {
  switch (mode) {
    case Mode::light: return "Light keeps every window light, whatever the desktop's colour scheme.";
    case Mode::dark: return "Dark keeps every window dark, whatever the desktop's colour scheme.";
    case Mode::system: break;
  }
  return "System uses the standard light look; Quarnel can't read the desktop's colour scheme.";
}

QString AppearanceSettings::modeName(Mode mode) {
  switch (mode) {
    case Mode::light: return "Light";
    case Mode::dark: return "Dark";
    case Mode::system: break;
  }
  return "System";
}

}  // namespace quarnel
