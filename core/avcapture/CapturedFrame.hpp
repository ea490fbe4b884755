#pragma once
// One video frame as RGB bytes: from a capture adapter, or decoded from the
// simulation of the design ("simulation").

#include "support/Date.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

struct CapturedFrame {
  std::int64_t width = 0;
  std::int64_t height = 0;
  /// width × height × 3 bytes: rows from the top, red, green, blue.
  std::vector<std::uint8_t> rgb;
  std::string device;
  Date date{};

  struct ColourSummary {
    bool uniform = true;
    std::array<std::uint8_t, 3> colour{};
    std::array<double, 3> meanColour{};
    friend bool operator==(const ColourSummary&, const ColourSummary&) = default;
  };
  /// Whether every pixel has the first pixel's colour, and the mean colour.
  static ColourSummary colourSummary(const CapturedFrame& frame);

  friend bool operator==(const CapturedFrame&, const CapturedFrame&) = default;
};

/// A frame size in pixels, written "1920 × 1080".
struct CaptureSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::string text() const;
  friend auto operator<=>(const CaptureSize&, const CaptureSize&) = default;
};

/// "640 × 480"
std::string sizeText(std::int64_t width, std::int64_t height);

}  // namespace quarnel
