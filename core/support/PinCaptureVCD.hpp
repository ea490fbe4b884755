#pragma once
// The pin monitor's captures as VCD text, and the identifier codes of the
// VCD files the system writes itself (pin captures and analyzer captures):
// short printable codes, one per variable. A pin capture says plainly that
// it comes from a pin-state monitor with a known scan rate, so that nobody
// reads its aliasing as the design's behaviour.

#include "support/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct PinCaptureVCD {
  /// One recorded moment: seconds since the capture's first scan and the
  /// level of every signal, in signal order.
  struct Change {
    double time = 0;
    std::vector<bool> levels;
    friend bool operator==(const Change&, const Change&) = default;
  };

  /// Index 0 is "!", 93 is "~", 94 is "!!", 95 is "\"!": the character
  /// 33 + index mod 94, then the code of index div 94 - 1 when index >= 94.
  static std::string identifierCode(std::int64_t index);
  /// A signal name as a "$var" line writes it: without white space, and
  /// "led [3]" for a name that ends in an index.
  static std::string referenceName(std::string_view name);
  /// round((scans - 1) / duration), halves away from zero; 0 for fewer
  /// than two scans or no duration.
  static std::int64_t scanRate(std::int64_t scans, double duration);
  /// The whole file, timescale 1 µs; `source` says where the scans came
  /// from ("IDCODE 0x…").
  static std::string write(const std::vector<std::string>& names, const std::vector<Change>& changes,
                           std::int64_t scans, double duration, Date date, const std::optional<std::string>& source);
};

}  // namespace quarnel
