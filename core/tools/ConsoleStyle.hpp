#pragma once
// How a piece of console text is drawn, as terminal escape sequences set it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace quarnel {

struct ConsoleColor {
  /// 0–7 the standard colours, 8–15 their bright forms, 16–255 the rest of
  /// the 256-colour palette.
  struct Indexed {
    std::uint8_t index = 0;
    friend bool operator==(const Indexed&, const Indexed&) = default;
  };
  struct Rgb {
    std::uint8_t red = 0, green = 0, blue = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
  };
  std::variant<Indexed, Rgb> value;
  friend bool operator==(const ConsoleColor&, const ConsoleColor&) = default;
};

struct ConsoleStyle {
  std::optional<ConsoleColor> foreground;  ///< absent: the console's default
  std::optional<ConsoleColor> background;  ///< absent: none
  bool isBold = false;
  bool isDim = false;
  bool isItalic = false;
  bool isUnderlined = false;
  bool isInverse = false;

  static ConsoleStyle plain() { return {}; }
  friend bool operator==(const ConsoleStyle&, const ConsoleStyle&) = default;
};

/// A stretch of console text in one style.
struct ConsoleRun {
  std::string text;
  ConsoleStyle style;
  friend bool operator==(const ConsoleRun&, const ConsoleRun&) = default;
};

}  // namespace quarnel

template <>
struct std::hash<quarnel::ConsoleColor> {
  std::size_t operator()(const quarnel::ConsoleColor& color) const noexcept;
};
template <>
struct std::hash<quarnel::ConsoleStyle> {
  std::size_t operator()(const quarnel::ConsoleStyle& style) const noexcept;
};
template <>
struct std::hash<quarnel::ConsoleRun> {
  std::size_t operator()(const quarnel::ConsoleRun& run) const noexcept;
};
