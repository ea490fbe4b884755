#include "support/LinkColour.hpp"

#include "support/PaletteFollower.hpp"

#include <QLabel>
#include <QTextBrowser>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

constexpr const char* htmlProperty = "quarnelLinkHTML";
constexpr double readableContrast = 4.5;

double luminance(const QColor& colour) {
  const auto channel = [](double value) {
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

QString linkStyle(const QColor& colour) { return QStringLiteral("a { color: %1; }").arg(colour.name()); }

// Sets the text again whenever the widget's palette changes; the text is
// kept on the widget, so that a later setText replaces what is followed.
template <typename Widget, typename Show>
void keep(Widget* widget, const QString& html, Show show) {
  const bool followed = widget->property(htmlProperty).isValid();
  widget->setProperty(htmlProperty, html);
  if (followed) return show(widget);
  PaletteFollower::follow(widget, [widget, show] { show(widget); });
}

}  // namespace

double LinkColour::contrast(const QColor& a, const QColor& b) {
  const double first = luminance(a);
  const double second = luminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Towards black on a light background and towards white on a dark one, in
// small steps of lightness, so that the hue stays the palette's.
QColor LinkColour::on(const QColor& link, const QColor& background) {
  QColor colour = link;
  const bool darken = luminance(background) > 0.18;
  for (int step = 0; step < 40 && contrast(colour, background) < readableContrast; ++step)
    colour = darken ? colour.darker(110) : colour.lighter(112);
  if (contrast(colour, background) < readableContrast) return darken ? QColor(Qt::black) : QColor(Qt::white);
  return colour;
}

QColor LinkColour::of(const QWidget* widget) {
  const QWidget* filled = widget;
  while (filled && !filled->autoFillBackground() && !filled->isWindow()) filled = filled->parentWidget();
  const QWidget* shown = filled ? filled : widget;
  return on(widget->palette().color(QPalette::Link), shown->palette().color(shown->backgroundRole()));
}

QString LinkColour::styleSheet(const QPalette& palette, QPalette::ColorRole background) {
  return linkStyle(on(palette.color(QPalette::Link), palette.color(background)));
}

void LinkColour::setText(QLabel* label, const QString& html) {
  keep(label, html, [](QLabel* shown) {
    shown->setText(QStringLiteral("<style>%1</style>").arg(linkStyle(of(shown))) +
                   shown->property(htmlProperty).toString());
  });
}

void LinkColour::setHtml(QTextBrowser* browser, const QString& html) {
  keep(browser, html, [](QTextBrowser* shown) {
    // Its field is drawn in Base; the viewport's palette may follow later.
    shown->document()->setDefaultStyleSheet(styleSheet(shown->palette(), QPalette::Base));
    shown->setHtml(shown->property(htmlProperty).toString());
  });
}

}  // namespace quarnel
