/*
 * Turns symbol names into pixmaps and icons by wrapping a stored SVG fragment in a small document,
 * tinting it and rendering it at the screen's pixel density. pixmap() does the work and keeps its
 * results in a cache that lasts as long as the program; icon(), showIcon() and showPixmap() build
 * on it. The two show functions hand PaletteFollower a closure that works out the ink from the
 * widget's palette and sets the picture again. Cache and table are plain statics without a lock,
 * and QPixmap belongs to the GUI thread, so calls belong there too.
 */
#include "agent/AgentSymbols.hpp"

#include "support/PaletteFollower.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

#include <map>

namespace quarnel {

namespace {

// Drawn on a 24 × 24 grid with round 2-unit strokes; "fill" marks shapes
// that are filled instead.
const std::map<std::string_view, const char*>& drawings() {
  // The values are fragments, not whole documents: svgFor() adds the root element and the style.
  // The class "fill" paints a shape without an outline, and "cut" strokes a mark on top of a
  // filled shape, so a "cut" path has to come after the shape it marks. The keys are views of
  // string literals, which live as long as the program.
  static const std::map<std::string_view, const char*> shapes{
      {"hammer", R"(<path d="M14 4l6 6-3 3-6-6zM11 7L3 17l4 4 10-8"/>)"},
      {"cpu", R"(<rect x="6" y="6" width="12" height="12" rx="2"/><path d="M9 2v4M15 2v4M9 18v4M15 18v4M2 9h4M2 15h4M18 9h4M18 15h4"/>)"},
      {"pencil.line", R"(<path d="M4 20l1-5L16 4l4 4L9 19zM3 22h18"/>)"},
      {"doc.badge.plus", R"(<path d="M13 3H6v18h12V8zM13 3v5h5M12 11v6M9 14h6"/>)"},
      {"doc.text", R"(<path d="M13 3H6v18h12V8zM13 3v5h5M9 13h6M9 17h6"/>)"},
      {"apple.terminal", R"(<rect x="3" y="4" width="18" height="16" rx="3"/><path d="M7 9l3 3-3 3M12 15h5"/>)"},
      {"magnifyingglass", R"(<circle cx="10" cy="10" r="6"/><path d="M15 15l6 6"/>)"},
      {"globe", R"(<circle cx="12" cy="12" r="9"/><path d="M3 12h18M12 3c3 3 3 15 0 18M12 3c-3 3-3 15 0 18"/>)"},
      {"person.2", R"(<circle cx="9" cy="8" r="3"/><path d="M3 20c0-4 3-6 6-6s6 2 6 6"/><circle cx="17" cy="9" r="2.5"/><path d="M17 14c2 0 4 2 4 5"/>)"},
      {"person", R"(<circle cx="12" cy="8" r="4"/><path d="M4 21c0-5 4-7 8-7s8 2 8 7"/>)"},
      {"checklist", R"(<path d="M4 6l1.5 1.5L8 5M4 12l1.5 1.5L8 11M4 18l1.5 1.5L8 17M11 6h9M11 12h9M11 18h9"/>)"},
      {"wrench.and.screwdriver", R"(<path d="M14 6a4 4 0 0 0 5 5l-9 9-3-3 9-9a4 4 0 0 0-2-2zM4 4l6 6"/>)"},
      {"hand.raised", R"(<path d="M8 13V5a1.5 1.5 0 0 1 3 0v6V4a1.5 1.5 0 0 1 3 0v7V6a1.5 1.5 0 0 1 3 0v9c0 4-3 7-6 7s-5-2-7-6l-1-3a1.5 1.5 0 0 1 3-1z"/>)"},
      {"info.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.5"/>)"},
      {"exclamationmark.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v6M12 16.5v.5"/>)"},
      {"exclamationmark.triangle", R"(<path d="M12 3l10 18H2zM12 10v5M12 18v.5"/>)"},
      {"exclamationmark.triangle.fill", R"(<path class="fill" d="M12 2l11 20H1z"/><path class="cut" d="M12 9v6M12 18v.5"/>)"},
      {"chevron.right", R"(<path d="M9 5l7 7-7 7"/>)"},
      {"checkmark.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12l3 3 5-6"/>)"},
      {"xmark.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M9 9l6 6M15 9l-6 6"/>)"},
      {"xmark.circle.fill", R"(<circle class="fill" cx="12" cy="12" r="10"/><path class="cut" d="M9 9l6 6M15 9l-6 6"/>)"},
      {"xmark.octagon.fill", R"(<path class="fill" d="M8 2h8l6 6v8l-6 6H8l-6-6V8z"/><path class="cut" d="M9 9l6 6M15 9l-6 6"/>)"},
      {"xmark", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
      {"arrow.up", R"(<path d="M12 20V5M6 11l6-6 6 6"/>)"},
      {"stop.fill", R"(<rect class="fill" x="6" y="6" width="12" height="12" rx="2"/>)"},
      {"paperclip", R"(<path d="M20 11l-8 8a5 5 0 0 1-7-7l9-9a3.5 3.5 0 0 1 5 5l-9 9a2 2 0 0 1-3-3l8-8"/>)"},
      {"list.bullet.clipboard", R"(<rect x="5" y="4" width="14" height="18" rx="2"/><path d="M9 3h6v3H9zM9 11h.5M12 11h4M9 15h.5M12 15h4"/>)"},
      {"sparkles", R"(<path d="M10 3l2 6 6 2-6 2-2 6-2-6-6-2 6-2zM18 14l1 3 3 1-3 1-1 3-1-3-3-1 3-1z"/>)"},
      {"arrow.uturn.backward", R"(<path d="M9 14L4 9l5-5M4 9h11a5 5 0 0 1 0 10h-4"/>)"},
      {"bubble.left", R"(<path d="M4 5h16v11H9l-5 4z"/>)"},
      {"questionmark.bubble", R"(<path d="M4 4h16v12H9l-5 4z"/><path d="M10 8a2 2 0 1 1 3 2c-1 .5-1 1-1 2M12 14v.5"/>)"},
      {"trash", R"(<path d="M4 6h16M9 6V3h6v3M6 6l1 15h10l1-15M10 10v7M14 10v7"/>)"},
      {"checkmark.shield", R"(<path d="M12 2l8 3v6c0 5-4 9-8 11-4-2-8-6-8-11V5z"/><path d="M8 12l3 3 5-6"/>)"},
      {"folder", R"(<path d="M3 6h7l2 2h9v11H3z"/>)"},
      {"circle", R"(<circle cx="12" cy="12" r="7"/>)"},
      {"circle.fill", R"(<circle class="fill" cx="12" cy="12" r="8"/>)"},
      {"circle.dashed", R"(<circle cx="12" cy="12" r="8" stroke-dasharray="3 3"/>)"},
      {"checkmark.circle.fill", R"(<circle class="fill" cx="12" cy="12" r="10"/><path class="cut" d="M8 12l3 3 5-6"/>)"},
      {"exclamationmark.octagon", R"(<path d="M8 2h8l6 6v8l-6 6H8l-6-6V8zM12 7v6M12 16.5v.5"/>)"},
      {"waveform.path.ecg", R"(<path d="M2 12h5l2-6 4 12 2-6h7"/>)"},
      {"record.circle", R"(<circle cx="12" cy="12" r="9"/><circle class="fill" cx="12" cy="12" r="4"/>)"},
      {"ellipsis.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M8 12h.5M12 12h.5M16 12h.5"/>)"},
      {"bolt", R"(<path d="M13 2L5 13h6l-1 9 8-12h-6z"/>)"},
      {"checkmark", R"(<path d="M5 12.5l4.5 4.5L19 7"/>)"},
      {"questionmark.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M9.5 9.5a2.5 2.5 0 1 1 3.6 2.2c-.7.4-1.1 1-1.1 1.8v.5M12 17v.3"/>)"},
      {"exclamationmark.2", R"(<path d="M9 4v11M15 4v11M9 19.5v.3M15 19.5v.3"/>)"},
      {"mappin.and.ellipse", R"(<path d="M12 17s-5-5.4-5-9a5 5 0 0 1 10 0c0 3.6-5 9-5 9z"/><circle cx="12" cy="8" r="1.5"/><ellipse cx="12" cy="19.5" rx="7" ry="2"/>)"},
      {"arrow.clockwise", R"(<path d="M19 12a7 7 0 1 1-2-4.9M19 4v4h-4"/>)"},
      {"arrow.right.circle", R"(<circle cx="12" cy="12" r="9"/><path d="M7.5 12h8.5M12.5 8l4 4-4 4"/>)"},
      {"square.stack.3d.up", R"(<path d="M12 3l8 4-8 4-8-4zM4 11.5l8 4 8-4M4 16l8 4 8-4"/>)"},
      {"books.vertical", R"(<rect x="3" y="4" width="5" height="16" rx="1"/><rect x="9" y="4" width="5" height="16" rx="1"/><path d="M15.5 5.5l3.5-1 3 15-3.5 1z"/>)"},
  };
  return shapes;
}

// HexRgb leaves out the alpha, so it travels separately as the group's opacity: a half-transparent
// black gives the ink #000000 and an opacity of about 0.5. Strokes of class "cut" take the
// palette's Base colour instead of the ink, which makes the mark look like a hole showing the
// background.
QString svgFor(const char* shape, const QColor& colour) {
  const QString ink = colour.name(QColor::HexRgb);
  const QString opacity = QString::number(colour.alphaF());
  return QStringLiteral(
             "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><style>"
             "*{fill:none;stroke:%1;stroke-width:2;stroke-linecap:round;stroke-linejoin:round}"
             ".fill{fill:%1;stroke:none}.cut{stroke:%3}</style><g opacity='%2'>%4</g></svg>")
      .arg(ink, opacity, QApplication::palette().color(QPalette::Base).name(), QString::fromUtf8(shape));
}

}  // namespace

bool AgentSymbols::has(std::string_view name) { return drawings().contains(name); }

// A name without a drawing gives a fully transparent pixmap of the asked size, and that is cached
// as well; has() tells the two cases apart.
QPixmap AgentSymbols::pixmap(std::string_view name, const QColor& colour, int size) {
  static QHash<QString, QPixmap> made;
  const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
  // The scale is part of the key because the same symbol needs more pixels on a denser screen.
  // Opaque black "hammer" at size 16 and scale 2 has the key "hammer|4278190080|16|2"; rgba()
  // includes the alpha, so two strengths of one colour are kept apart.
  const QString key = QStringLiteral("%1|%2|%3|%4")
                          .arg(QString::fromUtf8(name.data(), qsizetype(name.size())))
                          .arg(colour.rgba())
                          .arg(size)
                          .arg(scale);
  if (auto found = made.find(key); found != made.end()) return *found;
  const auto shape = drawings().find(name);
  // The size is in device pixels here: 16 at a scale of 1.5 makes a pixmap of 24 × 24.
  QPixmap pixmap(QSize(size, size) * scale);
  pixmap.fill(Qt::transparent);
  if (shape != drawings().end()) {
    QSvgRenderer renderer(svgFor(shape->second, colour).toUtf8());
    QPainter painter(&pixmap);
    renderer.render(&painter);
  }
  // Set after the drawing, which fills the raw pixels. From here on the 24 pixels of the example
  // count as 16 units, so the symbol keeps its size in a layout and gains sharpness.
  pixmap.setDevicePixelRatio(scale);
  made.insert(key, pixmap);
  return pixmap;
}

QIcon AgentSymbols::icon(std::string_view name, const QColor& colour, int size) {
  return QIcon(pixmap(name, colour, size));
}

namespace {

// The enabled colours: the icon greys a disabled state itself, and a button
// enabled again gets no palette change to draw it anew.
QPalette activeColours(const QWidget& widget) {
  QPalette palette = widget.palette();
  // This changes a copy, so the widget's own palette stays as it is. Afterwards color(role) reads
  // the Active group, even while the widget is disabled.
  palette.setCurrentColorGroup(QPalette::Active);
  return palette;
}

}  // namespace

// The result holds the role, not a colour, and looks the colour up in whatever palette it is
// called with. That is what lets one ink serve before and after a palette change.
AgentSymbols::Ink AgentSymbols::role(QPalette::ColorRole role) {
  return [role](const QPalette& palette) { return palette.color(role); };
}

// The closure owns the name and the ink, since it runs again long after this call has returned.
// The button is held as a bare pointer and is also the object handed to follow().
void AgentSymbols::showIcon(QAbstractButton* button, std::string name, Ink ink, int size) {
  PaletteFollower::follow(button, [button, name = std::move(name), ink = std::move(ink), size] {
    button->setIcon(icon(name, ink(activeColours(*button)), size));
  });
}

void AgentSymbols::showPixmap(QLabel* label, std::string name, Ink ink, int size) {
  PaletteFollower::follow(label, [label, name = std::move(name), ink = std::move(ink), size] {
    label->setPixmap(pixmap(name, ink(activeColours(*label)), size));
  });
}

}  // namespace quarnel
