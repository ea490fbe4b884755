/*
 * Hashes console colours, styles and runs, each from the one beneath: a run mixes its text with
 * its style, a style its two colours with its flags.
 */
#include "tools/ConsoleStyle.hpp"

namespace {
// Order counts: swapping foreground and background generally changes the result.
std::size_t combine(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
std::size_t hashOf(const std::optional<quarnel::ConsoleColor>& color) {
  // Above 0x1ffffff, so no present colour hashes to the value for an absent one.
  return color ? std::hash<quarnel::ConsoleColor>{}(*color) : 0x5bd1e995;
}
}  // namespace

std::size_t std::hash<quarnel::ConsoleColor>::operator()(const quarnel::ConsoleColor& color) const noexcept {
  using quarnel::ConsoleColor;
  if (const auto* indexed = std::get_if<ConsoleColor::Indexed>(&color.value)) return indexed->index;
  const auto& rgb = std::get<ConsoleColor::Rgb>(color.value);
  // Bit 24 keeps RGB apart from indices: blue 5 alone gives 0x1000005, index 5 gives 5.
  return 0x1000000u | (std::size_t(rgb.red) << 16) | (std::size_t(rgb.green) << 8) | rgb.blue;
}

std::size_t std::hash<quarnel::ConsoleStyle>::operator()(const quarnel::ConsoleStyle& style) const noexcept {
  std::size_t flags = std::size_t(style.isBold) | std::size_t(style.isDim) << 1 |
                      std::size_t(style.isItalic) << 2 | std::size_t(style.isUnderlined) << 3 |
                      std::size_t(style.isInverse) << 4;
  return combine(combine(hashOf(style.foreground), hashOf(style.background)), flags);
}

std::size_t std::hash<quarnel::ConsoleRun>::operator()(const quarnel::ConsoleRun& run) const noexcept {
  return combine(std::hash<std::string>{}(run.text), std::hash<quarnel::ConsoleStyle>{}(run.style));
}
