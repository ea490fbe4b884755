#pragma once
// The Agent panel's symbols by name ("hammer", "paperclip", "stop.fill",
// …) as small SVG drawings in a given colour, made once per name, colour
// and size; the project sheets draw theirs with them too.

#include <QColor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>

#include <functional>
#include <string>
#include <string_view>

class QAbstractButton;
class QLabel;

namespace quarnel {

struct AgentSymbols {
  static QPixmap pixmap(std::string_view name, const QColor& colour, int size);
  static QIcon icon(std::string_view name, const QColor& colour, int size = 16);
  /// The colour a symbol is drawn in, from the palette it is shown with.
  using Ink = std::function<QColor(const QPalette&)>;
  /// The ink of one palette role.
  static Ink role(QPalette::ColorRole role);
  /// Makes the symbol the button's icon (the label's picture) in the ink of
  /// its palette, drawn again whenever the palette changes: an icon made
  /// once would keep the colour of the appearance it was made in.
  static void showIcon(QAbstractButton* button, std::string name, Ink ink, int size = 16);
  static void showPixmap(QLabel* label, std::string name, Ink ink, int size);
  /// Whether a drawing exists for the name.
  static bool has(std::string_view name);
};

}  // namespace quarnel
