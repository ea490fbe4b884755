/*
 * Maps a terminal colour to a named or fixed one, and sorts a line of tool output into error,
 * warning or neither by its wording. Both answers depend on the argument alone, with no state kept
 * between calls.
 */
#include "tools/ConsoleTheme.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quarnel {

namespace {

using Named = ConsoleTheme::Named;

constexpr std::array<Named, 16> palette{
    Named::label, Named::red,   Named::green,  Named::orange, Named::blue,           Named::purple,
    Named::teal,  Named::label, Named::secondaryLabel, Named::red, Named::green, Named::orange,
    Named::blue,  Named::pink,  Named::cyan,   Named::label};

std::uint8_t cubeLevel(int level) { return level == 0 ? 0 : std::uint8_t(level * 40 + 55); }

bool startsWithAny(std::string_view body, std::initializer_list<std::string_view> prefixes) {
  return std::ranges::any_of(prefixes, [body](std::string_view prefix) { return body.starts_with(prefix); });
}

// yosys writes the findings of its front ends as "file.v:12: Warning: ..."
// and "file.v:12: ERROR: ...": a marker right after a file name and a line.
bool afterFileAndLine(std::string_view body, std::string_view marker) {
  // A marker without a line number before it doesn't end the search; a later one may still match.
  for (std::size_t at = body.find(marker); at != std::string_view::npos; at = body.find(marker, at + 1)) {
    std::size_t digits = at;
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(body[digits - 1]))) --digits;
    // At least one character must precede the colon: "a.v:12: ERROR:" matches, ":12: ERROR:"
    // doesn't.
    if (digits < at && digits >= 2 && body[digits - 1] == ':') return true;
  }
  return false;
}

}  // namespace

ConsoleTheme::Color ConsoleTheme::color(const ConsoleColor& color) {
  if (const auto* rgb = std::get_if<ConsoleColor::Rgb>(&color.value)) return *rgb;
  const int index = std::get<ConsoleColor::Indexed>(color.value).index;
  if (index < 16) return palette[std::size_t(index)];
  if (index < 232) {
    const int k = index - 16;
    // Base-6 digits of k, red first: index 208 gives k = 192, digits 5, 2, 0, so the colour is
    // 255, 135, 0.
    return ConsoleColor::Rgb{cubeLevel(k / 36), cubeLevel(k / 6 % 6), cubeLevel(k % 6)};
  }
  // Runs from 8 at index 232 to 238 at 255, so it fits a byte.
  const auto grey = std::uint8_t((index - 232) * 10 + 8);
  return ConsoleColor::Rgb{grey, grey, grey};
}

ConsoleTheme::Severity ConsoleTheme::severity(std::string_view line) {
  const auto start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) return Severity::none;
  const std::string_view body = line.substr(start);
  // Errors are tested first, so a line that matches both lists is an error.
  if (startsWithAny(body, {"ERROR:", "Error:", "error:", "FATAL", "%Error"}) ||
      body.find(": error:") != std::string_view::npos || afterFileAndLine(body, ": ERROR:"))
    return Severity::error;
  if (startsWithAny(body, {"WARNING:", "Warning:", "warning:", "%Warning"}) ||
      body.find(": warning:") != std::string_view::npos || afterFileAndLine(body, ": Warning:"))
    return Severity::warning;
  return Severity::none;
}

}  // namespace quarnel
