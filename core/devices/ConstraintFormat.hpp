#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

namespace quarnel {

/// The pin-constraint file formats; each one's name is its file extension.
enum class ConstraintFormat { pcf, lpf, cst, ccf, xdc, qsf };

constexpr auto jsonNames(ConstraintFormat) {
  using P = std::pair<ConstraintFormat, std::string_view>;
  return std::array{P{ConstraintFormat::pcf, "pcf"}, P{ConstraintFormat::lpf, "lpf"},
                    P{ConstraintFormat::cst, "cst"}, P{ConstraintFormat::ccf, "ccf"},
                    P{ConstraintFormat::xdc, "xdc"}, P{ConstraintFormat::qsf, "qsf"}};
}

inline constexpr std::array allConstraintFormats{ConstraintFormat::pcf, ConstraintFormat::lpf,
                                                 ConstraintFormat::cst, ConstraintFormat::ccf,
                                                 ConstraintFormat::xdc, ConstraintFormat::qsf};

/// The file extension of a format, without the dot.
constexpr std::string_view fileExtension(ConstraintFormat format) {
  for (const auto& [f, name] : jsonNames(ConstraintFormat{}))
    if (f == format) return name;
  return {};
}

/// The format of a file extension (without the dot): an exact match of
/// the lower-case text; any other text, "sdc" among them, gives none.
constexpr std::optional<ConstraintFormat> constraintFormatFromExtension(std::string_view extension) {
  for (const auto& [f, name] : jsonNames(ConstraintFormat{}))
    if (name == extension) return f;
  return std::nullopt;
}

}  // namespace quarnel
