/*
 * Compares a captured frame with an expected one tile by tile and sorts out the tiles that differ
 * and those that are animated. The first frame of each list is the one compared; a second one
 * serves only to find tiles that change by themselves. Expected colours pass through the
 * calibration first, so a colour shift it describes doesn't count as an error. The blocks found
 * can then be outlined on the captured frame.
 */
#include "capture/FrameComparison.hpp"

#include "support/Json.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quarnel {

namespace {

struct Tile {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t w = 0;
  std::int64_t h = 0;
};

// The sum of |a − b| over the tile's bytes.
std::int64_t tileDifference(const CapturedFrame& a, const CapturedFrame& b, const Tile& tile, std::int64_t width) {
  std::int64_t sum = 0;
  for (std::int64_t y = tile.y0; y < tile.y0 + tile.h; ++y) {
    // Pixels lie row by row with three bytes each: at width 100, the pixel at x 2, y 1 starts at
    // byte 306.
    const std::size_t start = std::size_t((y * width + tile.x0) * 3);
    const std::size_t end = start + std::size_t(tile.w * 3);
    for (std::size_t i = start; i < end; ++i) sum += std::abs(int(a.rgb[i]) - int(b.rgb[i]));
  }
  return sum;
}

void outline(CapturedFrame& frame, const FrameComparison::Block& block, std::int64_t thickness,
             std::array<std::uint8_t, 3> colour, std::int64_t width) {
  for (std::int64_t row = block.y; row < block.y + block.height; ++row)
    for (std::int64_t column = block.x; column < block.x + block.width; ++column) {
      // The outline grows inwards, so it stays within its own block. With x 16, width 16 and
      // thickness 3, columns 16 to 18 and 29 to 31 are painted on every row.
      const bool edge = column - block.x < thickness || block.x + block.width - 1 - column < thickness ||
                        row - block.y < thickness || block.y + block.height - 1 - row < thickness;
      if (!edge) continue;
      const std::size_t at = std::size_t((row * width + column) * 3);
      std::copy(colour.begin(), colour.end(), frame.rgb.begin() + std::ptrdiff_t(at));
    }
}

}  // namespace

std::string FrameComparison::Failure::message() const {
  return std::visit([](const auto& failure) { return failure.message(); }, value);
}

std::expected<FrameComparison, FrameComparison::Failure> FrameComparison::compare(
    const std::vector<CapturedFrame>& expected, const std::vector<CapturedFrame>& captured,
    const ColourCalibration& calibration) {
  if (expected.empty() || captured.empty()) return std::unexpected(Failure{Failure::NoFrames{}});
  const CapturedFrame& reference = expected.front();
  // The loops below index the frames with one width and height, so a frame of another size has to
  // be refused here.
  for (const auto* list : {&expected, &captured})
    for (const auto& frame : *list)
      if (frame.width != reference.width || frame.height != reference.height)
        return std::unexpected(Failure{Failure::SizeMismatch{sizeText(reference.width, reference.height),
                                                             sizeText(frame.width, frame.height)}});
  const CapturedFrame& board = captured.front();
  const std::int64_t width = reference.width;
  const std::int64_t height = reference.height;
  // Never applied out of bounds: a calibration that can't be applied
  // compares the colours as they are.
  const auto& rows = calibration.isUsable() ? calibration.rows : ColourCalibration::identity().rows;

  FrameComparison result;
  result.width = width;
  result.height = height;
  std::vector<double> errors;
  for (std::int64_t y0 = 0; y0 < height; y0 += tileSide) {
    for (std::int64_t x0 = 0; x0 < width; x0 += tileSide) {
      const Tile tile{x0, y0, std::min(tileSide, width - x0), std::min(tileSide, height - y0)};
      // Tiles at the right and bottom edges are cut to what is left of the frame. Dividing by the
      // bytes really there keeps their means comparable with those of full tiles.
      const double n = double(tile.w * tile.h * 3);
      bool animated = false;
      // One changed byte between the expected frames is enough. Captured frames need a mean change
      // above 4 per byte, so slight differences between two captures don't count.
      if (expected.size() >= 2) animated = double(tileDifference(expected[0], expected[1], tile, width)) / n > 0;
      if (!animated && captured.size() >= 2)
        animated = double(tileDifference(captured[0], captured[1], tile, width)) / n > 4.0;

      double sum = 0;
      std::int64_t bad = 0;
      for (std::int64_t y = y0; y < y0 + tile.h; ++y) {
        std::size_t at = std::size_t((y * width + x0) * 3);
        for (std::int64_t x = 0; x < tile.w; ++x, at += 3) {
          const std::uint8_t* e = &reference.rgb[at];
          const std::uint8_t* c = &board.rgb[at];
          double pixel = 0;
          for (int channel = 0; channel < 3; ++channel)
            pixel += std::abs(ColourCalibration::predict(rows[channel], e[0], e[1], e[2]) - double(c[channel]));
          // A mean channel error above 48 is a sum above 144: red off by 150 alone makes the pixel
          // bad, while 50, 40 and 40 do not.
          if (pixel / 3 > 48) ++bad;
          sum += pixel;
        }
      }
      const Block block{x0, y0, tile.w, tile.h, sum / n, bad};
      if (animated) {
        // Animated tiles stay out of errors, so they affect neither the median nor the number
        // compared.
        result.animated.push_back(block);
        continue;
      }
      errors.push_back(block.error);
      // The mean catches a shift across the tile; the count catches a small detail, such as 24
      // wrong pixels, that the mean over a large tile would hide.
      if (block.error > 15 || block.pixels >= 24) result.differing.push_back(block);
    }
  }
  std::ranges::stable_sort(result.differing, [](const Block& a, const Block& b) {
    if (a.pixels != b.pixels) return a.pixels > b.pixels;
    return a.error > b.error;
  });
  std::ranges::sort(errors);
  result.compared = std::int64_t(errors.size());
  // An even count takes the upper of the two middle values: 1, 2, 5 and 9 give 5.
  result.medianError = errors.empty() ? 0 : errors[errors.size() / 2];
  return result;
}

// The captured frame must have the size the comparison was made at, because the outlines' byte
// offsets come from the comparison's width and block positions.
CapturedFrame FrameComparison::markedFrame(const FrameComparison& comparison, const CapturedFrame& captured) {
  CapturedFrame marked = captured;
  // Darkens the picture to three fifths, 255 to 153, so that the outlines stand out.
  for (auto& byte : marked.rgb) byte = std::uint8_t(3 * unsigned(byte) / 5);
  for (const auto& block : comparison.animated) outline(marked, block, 1, {150, 150, 150}, comparison.width);
  for (const auto& block : comparison.differing) outline(marked, block, 3, {255, 40, 40}, comparison.width);
  return marked;
}

void writeJson(JsonOut& out, const FrameComparison::Block& block) {
  out.put("x", block.x);
  out.put("y", block.y);
  out.put("width", block.width);
  out.put("height", block.height);
  out.put("error", block.error);
  out.put("pixels", block.pixels);
}

}  // namespace quarnel
