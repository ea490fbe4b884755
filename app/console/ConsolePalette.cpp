#include "console/ConsolePalette.hpp"

#include <QApplication>
#include <QPalette>

namespace quarnel {

ConsolePalette ConsolePalette::current() {
  const QPalette palette = QApplication::palette();
  ConsolePalette result;
  result.label = palette.color(QPalette::Text);
  result.textBackground = palette.color(QPalette::Base);
  result.isDark = result.textBackground.lightnessF() < 0.5;
  return result;
}

QColor ConsolePalette::color(ConsoleTheme::Named named) const {
  using enum ConsoleTheme::Named;
  // The system colours of both appearances: brighter shades on dark.
  const auto pick = [this](QRgb light, QRgb dark) { return QColor::fromRgb(isDark ? dark : light); };
  switch (named) {
    case label: return this->label;
    case secondaryLabel: {
      QColor dim = this->label;
      dim.setAlphaF(0.55f);
      return dim;
    }
    case textBackground: return this->textBackground;
    case red: return pick(0xFFD70015, 0xFFFF453A);
    case green: return pick(0xFF248A3D, 0xFF30D158);
    case orange: return pick(0xFFC93400, 0xFFFF9F0A);
    case blue: return pick(0xFF0040DD, 0xFF0A84FF);
    case purple: return pick(0xFF8944AB, 0xFFBF5AF2);
    case pink: return pick(0xFFD30F45, 0xFFFF375F);
    case teal: return pick(0xFF0071A4, 0xFF40C8E0);
    case cyan: return pick(0xFF0071A4, 0xFF64D2FF);
  }
  return this->label;
}

QColor ConsolePalette::color(const ConsoleColor& value) const {
  const auto themed = ConsoleTheme::color(value);
  if (const auto* named = std::get_if<ConsoleTheme::Named>(&themed)) return color(*named);
  const auto& rgb = std::get<ConsoleColor::Rgb>(themed);
  return QColor(rgb.red, rgb.green, rgb.blue);
}

QTextCharFormat ConsolePalette::format(const ConsoleStyle& style) const {
  QTextCharFormat format;
  if (style.isBold) format.setFontWeight(QFont::Bold);
  if (style.isItalic) format.setFontItalic(true);
  if (style.isUnderlined) format.setFontUnderline(true);
  std::optional<QColor> foreground;
  std::optional<QColor> background;
  if (style.foreground) foreground = color(*style.foreground);
  if (style.background) {
    background = color(*style.background);
    background->setAlphaF(0.3f);
  }
  if (style.isInverse) {
    QColor back = foreground.value_or(label);
    back.setAlphaF(1);
    background = back;
    foreground = textBackground;
  }
  if (style.isDim) {
    QColor dim = foreground.value_or(label);
    dim.setAlphaF(0.6f);
    foreground = dim;
  }
  if (foreground) {
    format.setForeground(*foreground);
    format.setProperty(explicitColorProperty, true);
  }
  if (background) format.setBackground(*background);
  return format;
}

QColor ConsolePalette::lineColor(ConsoleTheme::Severity severity) const {
  switch (severity) {
    case ConsoleTheme::Severity::error: return color(ConsoleTheme::Named::red);
    case ConsoleTheme::Severity::warning: return color(ConsoleTheme::Named::orange);
    case ConsoleTheme::Severity::none: return {};
  }
  return {};
}

}  // namespace quarnel
