#pragma once
// The Agent panel's symbols by name ("hammer", "paperclip", "stop.fill",
// …) as small SVG drawings in a given colour, made once per name, colour
// and size; the project sheets draw theirs with them too.

#include <QColor>
#include <QIcon>
#include <QPixmap>

#include <string_view>

namespace quarnel {

struct AgentSymbols {
  static QPixmap pixmap(std::string_view name, const QColor& colour, int size);
  static QIcon icon(std::string_view name, const QColor& colour, int size = 16);
  /// Whether a drawing exists for the name.
  static bool has(std::string_view name);
};

}  // namespace quarnel
