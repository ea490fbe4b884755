/*
 * Turns a symbol name into an icon: folder and file names use the style's own pictures, names in
 * the glyph table are drawn as text, and an unknown name gets the file picture. Both sorts are
 * kept in static caches. A row's tip is worked out from the two paths alone, without reading the
 * disk.
 */
#include "navigator/NavigatorSymbols.hpp"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <map>

namespace quarnel {

namespace {

QString glyphOf(std::string_view name) {
  static const std::map<std::string_view, const char*> glyphs{
      {"cpu", "\u25A6"},
      {"chevron.left.forwardslash.chevron.right", "</>"},
      {"mappin.and.ellipse", "\u25C9"},
      {"terminal", ">_"},
      {"point.3.connected.trianglepath.dotted", "{ }"},
      {"square.on.square", "\u25EB"},
      {"square.stack.3d.up", "\u25A3"},
      {"lock", "\u26B7"},
      {"questionmark.square.dashed", "?"},
      {"arrow.triangle.2.circlepath", "\u21BB"},
      {"waveform.path.ecg", "\u223F"},
      {"slider.horizontal.3", "\u2261"},
      {"bolt", "\u26A1"},
      {"rectangle.on.rectangle", "\u2750"},
      {"text.word.spacing", "\u21C6"},
      {"doc.on.doc", "\u25A4"},
      {"doc.badge.ellipsis", "\u2026"},
      {"exclamationmark.triangle", "\u26A0"},
      {"list.bullet.indent", "\u2630"},
  };
  const auto found = glyphs.find(name);
  return found == glyphs.end() ? QString() : QString::fromUtf8(found->second);
}

QIcon drawGlyph(const QString& glyph, const QColor& colour) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::TextAntialiasing);
  QFont font = QApplication::font();
  // A single character is drawn at 24 pixels; a longer text such as "</>", whose size is 3, drops
  // to 15 and turns bold, as it has to share the 32-pixel square.
  font.setPixelSize(glyph.size() > 1 ? 15 : 24);
  font.setBold(glyph.size() > 1);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
  return QIcon(pixmap);
}

// The style's folder and file symbols at the sizes a row draws them, made
// once: the style gives each anew at every call, with its 128-pixel picture
// too (64 KB a symbol for rows of 16 pixels).
QIcon standardSymbol(QStyle::StandardPixmap which) {
  static std::map<QStyle::StandardPixmap, QIcon> made;
  auto [found, added] = made.try_emplace(which);
  if (added) {
    const QIcon full = QApplication::style()->standardIcon(which);
    for (const int size : {16, 32}) found->second.addPixmap(full.pixmap(size));
  }
  return found->second;
}

}  // namespace

QIcon navigatorSymbol(std::string_view name) {
  if (name == "folder") return standardSymbol(QStyle::SP_DirIcon);
  if (name == "doc" || name == "doc.text") return standardSymbol(QStyle::SP_FileIcon);
  const QString glyph = glyphOf(name);
  if (glyph.isEmpty()) return standardSymbol(QStyle::SP_FileIcon);
  const QColor colour = QApplication::palette().color(QPalette::Text);
  static QHash<QString, QIcon> made;
  // The colour is part of the key, for example "?#000000" for a black question mark, so after a
  // palette change the next call draws a new icon instead of returning the old one.
  const QString key = glyph + colour.name();
  if (auto found = made.find(key); found != made.end()) return *found;
  return made[key] = drawGlyph(glyph, colour);
}

QString navigatorPathTip(const std::filesystem::path& file, const std::filesystem::path& root) {
  const auto relative = root.empty() ? std::filesystem::path() : file.lexically_relative(root);
  // With root /p, /p/src/a.v gives src/a.v. /q/b.v gives ../q/b.v, whose first part is "..", so it
  // counts as outside and the full path is shown, as it is for an empty root.
  const bool inside = !relative.empty() && *relative.begin() != "..";
  return QString::fromStdString((inside ? relative : file).generic_string());
}

}  // namespace quarnel
