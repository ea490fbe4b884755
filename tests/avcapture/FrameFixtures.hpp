#pragma once
// Frames for the calibration and comparison tests: a picture of varied
// colours, and what an adapter makes of one.

#include "avcapture/CapturedFrame.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>

namespace quarnel::test {

inline CapturedFrame makeFrame(std::int64_t width, std::int64_t height,
                               const std::function<std::array<std::uint8_t, 3>(std::int64_t, std::int64_t)>& pixel) {
  CapturedFrame frame;
  frame.width = width;
  frame.height = height;
  frame.device = "test";
  frame.rgb.reserve(std::size_t(width * height * 3));
  for (std::int64_t y = 0; y < height; ++y)
    for (std::int64_t x = 0; x < width; ++x) {
      const auto p = pixel(x, y);
      frame.rgb.insert(frame.rgb.end(), p.begin(), p.end());
    }
  return frame;
}

/// Smooth gradients in all three channels: many distinct colours.
inline CapturedFrame gradientFrame(std::int64_t width, std::int64_t height) {
  return makeFrame(width, height, [&](std::int64_t x, std::int64_t y) {
    return std::array<std::uint8_t, 3>{std::uint8_t(20 + 200 * x / width), std::uint8_t(30 + 190 * y / height),
                                       std::uint8_t(40 + (x * 7 + y * 13) % 180)};
  });
}

/// Each pixel through a 3 × 4 colour matrix, then noise of up to ±`noise`.
inline CapturedFrame throughAdapter(const CapturedFrame& frame, const std::array<std::array<double, 4>, 3>& matrix,
                                    int noise = 0, unsigned seed = 1) {
  CapturedFrame out = frame;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> jitter(-noise, noise);
  for (std::size_t i = 0; i + 2 < frame.rgb.size(); i += 3)
    for (int c = 0; c < 3; ++c) {
      const auto& row = matrix[std::size_t(c)];
      const double value =
          row[0] * frame.rgb[i] + row[1] * frame.rgb[i + 1] + row[2] * frame.rgb[i + 2] + row[3] + jitter(random);
      out.rgb[i + std::size_t(c)] = std::uint8_t(std::clamp(std::lround(value), 0L, 255L));
    }
  return out;
}

}  // namespace quarnel::test
