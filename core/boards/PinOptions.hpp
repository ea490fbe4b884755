#pragma once
// What each constraint format can write for one pin: its I/O standards,
// pulls and drive strengths, and the choice made for one pin.

#include "boards/BoardSignal.hpp"
#include "devices/ConstraintFormat.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct PinOptions {
  /// The I/O standard, pull and drive chosen for one pin.
  struct Settings {
    std::optional<std::string> ioStandard;
    std::optional<BoardSignal::Pull> pull;
    std::optional<std::int64_t> drive;  ///< mA
    friend bool operator==(const Settings&, const Settings&) = default;
  };

  std::vector<std::string> ioStandards;  ///< in the order offered; empty: no I/O standard setting
  std::vector<BoardSignal::Pull> pulls;
  std::vector<std::int64_t> drives;  ///< mA

  /// The format's row of the table.
  static const PinOptions& row(ConstraintFormat format);
  /// The settings the options can't express: "ioStandard", "pull=<raw>"
  /// and "drive", in that order. The board's own standard for the pin
  /// (`keptStandard`) passes in any letter case; a floating or absent pull
  /// always passes.
  static std::vector<std::string> unsupported(const Settings& settings, const std::optional<std::string>& keptStandard,
                                              const PinOptions& options);

  friend bool operator==(const PinOptions&, const PinOptions&) = default;
};

}  // namespace quarnel
