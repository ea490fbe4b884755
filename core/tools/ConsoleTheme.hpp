#pragma once
// What the console makes of its text apart from fonts: the colour each
// terminal colour stands for, and whether a line reads as an error or a
// warning. The view maps the named colours to the current appearance.

#include "tools/ConsoleStyle.hpp"

#include <string_view>
#include <variant>

namespace quarnel {

struct ConsoleTheme {
  /// Colours that follow the light or dark appearance.
  enum class Named { label, secondaryLabel, textBackground, red, green, orange, blue, purple, pink, teal, cyan };
  /// A named colour, or a fixed sRGB one (256-colour indices above 15 and RGB values).
  using Color = std::variant<Named, ConsoleColor::Rgb>;
  enum class Severity { none, error, warning };

  static Color color(const ConsoleColor& color);
  /// The severity of one line (its terminator may be included).
  static Severity severity(std::string_view line);
};

}  // namespace quarnel
