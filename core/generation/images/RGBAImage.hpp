#pragma once

#include <cstdint>
#include <vector>

namespace quarnel {

/// A decoded picture: 8 bits each of red, green, blue and alpha per pixel,
/// row by row; pixel (x, y) starts at byte (y × width + x) × 4.
struct RGBAImage {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::vector<std::uint8_t> pixels;

  friend bool operator==(const RGBAImage&, const RGBAImage&) = default;
};

}  // namespace quarnel
