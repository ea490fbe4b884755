/*
 * Compares the first captured frame with the first expected one tile by tile, after passing the
 * expected colours through the calibration. compare checks all frame sizes first, because the
 * helpers index every buffer with one common width. measureTile changes nothing shared, so tiles
 * can be measured in any order on several threads; the lists and the median are then built on the
 * calling thread. Second frames, where given, serve only to recognise moving tiles, which are left
 * out of the verdict. markedFrame draws the outcome over a dimmed copy of a capture.
 */
#include "avcapture/FrameComparison.hpp"

#include "support/Json.hpp"
#include "support/WorkSharing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace quarnel {

namespace {

// A rectangle in pixels; w and h fall below tileSide at the right and bottom edges when the frame
// isn't a multiple of it.
struct Tile {
  std::int64_t x0 = 0;
  std::int64_t y0 = 0;
  std::int64_t w = 0;
  std::int64_t h = 0;
};

constexpr std::size_t tileRowBytes = std::size_t(FrameComparison::tileSide) * 3;

// The sum of |a − b| over `bytes` bytes; a whole tile's row has a fixed
// length, which the compiler turns into vector instructions.
template <std::size_t fixed>
std::uint32_t rowDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t bytes = fixed) {
  // Each byte adds at most 255, so 32 bits hold a row of up to 16.8 million bytes. tileDifference
  // adds the rows up in 64 bits.
  std::uint32_t sum = 0;
  // A fixed length of 0 stands for "use bytes", which serves the narrower tiles at the right edge.
  for (std::size_t i = 0; i < (fixed ? fixed : bytes); ++i) {
    const int d = int(a[i]) - int(b[i]);
    sum += std::uint32_t(d < 0 ? -d : d);
  }
  return sum;
}

// The sum of |a − b| over the tile's bytes.
std::int64_t tileDifference(const CapturedFrame& a, const CapturedFrame& b, const Tile& tile, std::int64_t width) {
  std::int64_t sum = 0;
  const std::size_t bytes = std::size_t(tile.w * 3);
  for (std::int64_t y = tile.y0; y < tile.y0 + tile.h; ++y) {
    // Rows lie back to back with three bytes a pixel, so pixel (x, y) starts at byte (y · width +
    // x) · 3.
    const std::size_t start = std::size_t((y * width + tile.x0) * 3);
    sum += bytes == tileRowBytes ? rowDifference<tileRowBytes>(&a.rgb[start], &b.rgb[start])
                                 : rowDifference<0>(&a.rgb[start], &b.rgb[start], bytes);
  }
  return sum;
}

// Whether any byte of the tile differs.
bool tileChanges(const CapturedFrame& a, const CapturedFrame& b, const Tile& tile, std::int64_t width) {
  for (std::int64_t y = tile.y0; y < tile.y0 + tile.h; ++y) {
    const std::size_t start = std::size_t((y * width + tile.x0) * 3);
    if (std::memcmp(&a.rgb[start], &b.rgb[start], std::size_t(tile.w * 3)) != 0) return true;
  }
  return false;
}

struct TileResult {
  FrameComparison::Block block;
  bool animated = false;
};

TileResult measureTile(const std::vector<CapturedFrame>& expected, const std::vector<CapturedFrame>& captured,
                       const ColourCalibration::Predictor& predict, const Tile& tile, std::int64_t width) {
  // Counts channel values, not pixels, so dividing by it gives a mean per channel.
  const double n = double(tile.w * tile.h * 3);
  bool animated = false;
  // Simulated frames carry no noise, so a single changed byte means movement. Two captures of a
  // still picture can differ slightly, so they need a mean above 4: in a tile of 10 × 10 pixels (n
  // = 300) a total of 1200 is still and 1201 is animated.
  if (expected.size() >= 2) animated = tileChanges(expected[0], expected[1], tile, width);
  if (!animated && captured.size() >= 2) animated = double(tileDifference(captured[0], captured[1], tile, width)) / n > 4.0;
  double sum = 0;
  std::int64_t bad = 0;
  for (std::int64_t y = tile.y0; y < tile.y0 + tile.h; ++y) {
    std::size_t at = std::size_t((y * width + tile.x0) * 3);
    for (std::int64_t x = 0; x < tile.w; ++x, at += 3) {
      const std::uint8_t* e = &expected.front().rgb[at];
      const std::uint8_t* c = &captured.front().rgb[at];
      double pixel = 0;
      for (std::size_t channel = 0; channel < 3; ++channel) pixel += std::abs(predict(channel, e) - double(c[channel]));
      // The sum over three channels is compared as a mean: errors of 50, 50 and 50 make the pixel
      // bad, while a total of 144 gives exactly 48 and doesn't.
      if (pixel / 3 > 48) ++bad;
      sum += pixel;
    }
  }
  return {{tile.x0, tile.y0, tile.w, tile.h, sum / n, bad}, animated};
}

// Every byte to 60 %, in blocks of a fixed length that the compiler turns
// into vector instructions.
void dim(std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t block = 64;
  // Multiplying before dividing keeps the precision, and unsigned holds the 765 that a byte can't:
  // 255 becomes 153, and 1 becomes 0.
  const auto dimmed = [](std::uint8_t byte) { return std::uint8_t(3 * unsigned(byte) / 5); };
  std::size_t i = 0;
  for (; i + block <= bytes.size(); i += block)
    for (std::size_t k = 0; k < block; ++k) bytes[i + k] = dimmed(bytes[i + k]);
  // The rest that fills no block: of 150 bytes, 128 go in two blocks and 22 here.
  for (; i < bytes.size(); ++i) bytes[i] = dimmed(bytes[i]);
}

// Draws inward, so neighbouring blocks don't paint over each other. There is no check against the
// frame: the block has to lie inside it, and width has to be the frame's own.
void outline(CapturedFrame& frame, const FrameComparison::Block& block, std::int64_t thickness,
             std::array<std::uint8_t, 3> colour, std::int64_t width) {
  for (std::int64_t row = block.y; row < block.y + block.height; ++row)
    for (std::int64_t column = block.x; column < block.x + block.width; ++column) {
      // With x = 32, width 16 and thickness 3, columns 32 to 34 and 45 to 47 are edge. A block no
      // wider or higher than twice the thickness is filled completely.
      const bool edge = column - block.x < thickness || block.x + block.width - 1 - column < thickness ||
                        row - block.y < thickness || block.y + block.height - 1 - row < thickness;
      if (!edge) continue;
      const std::size_t at = std::size_t((row * width + column) * 3);
      std::copy(colour.begin(), colour.end(), frame.rgb.begin() + std::ptrdiff_t(at));
    }
}

}  // namespace

std::string FrameComparison::Failure::message() const {
  // Every alternative of the variant needs a message() of its own, or this doesn't compile.
  return std::visit([](const auto& failure) { return failure.message(); }, value);
}

std::expected<FrameComparison, FrameComparison::Failure> FrameComparison::compare(
    const std::vector<CapturedFrame>& expected, const std::vector<CapturedFrame>& captured,
    const ColourCalibration& calibration) {
  if (expected.empty() || captured.empty()) return std::unexpected(Failure{Failure::NoFrames{}});
  const CapturedFrame& reference = expected.front();
  // Second frames are checked too, since the search for movement reads them with the same offsets.
  for (const auto* list : {&expected, &captured})
    for (const auto& frame : *list)
      if (frame.width != reference.width || frame.height != reference.height)
        return std::unexpected(Failure{Failure::SizeMismatch{sizeText(reference.width, reference.height),
                                                             sizeText(frame.width, frame.height)}});
  const std::int64_t width = reference.width;
  const std::int64_t height = reference.height;
  // Never applied out of bounds: a calibration that can't be applied
  // compares the colours as they are.
  const ColourCalibration::Predictor predict(calibration.isUsable() ? calibration : ColourCalibration::identity());
  // Rounds up, so a width one pixel over a multiple of tileSide gets another, one-pixel-wide
  // column.
  const std::int64_t across = (width + tileSide - 1) / tileSide;
  const std::int64_t down = (height + tileSide - 1) / tileSide;
  // Each tile is measured on its own, by whichever thread takes it; the
  // lists are put together in tile order afterwards.
  std::vector<TileResult> tiles(std::size_t(across * down));
  shareWork(tiles.size(), 8, [&](std::size_t index, std::size_t) {
    // Tiles are numbered row by row: with 4 across, index 6 is column 2 of row 1. The operators
    // run from left to right, so the remainder is taken before the multiplication.
    const std::int64_t x0 = std::int64_t(index) % across * tileSide;
    const std::int64_t y0 = std::int64_t(index) / across * tileSide;
    const Tile tile{x0, y0, std::min(tileSide, width - x0), std::min(tileSide, height - y0)};
    tiles[index] = measureTile(expected, captured, predict, tile, width);
    return true;
  });

  FrameComparison result;
  result.width = width;
  result.height = height;
  std::vector<double> errors;
  for (const auto& tile : tiles) {
    // The two sides may have caught a moving area at different moments, so its error says nothing
    // about the adapter and stays out of the median and the compared count.
    if (tile.animated) {
      result.animated.push_back(tile.block);
      continue;
    }
    errors.push_back(tile.block.error);
    // The count catches small, strong faults that the mean hides: 24 pixels off by 100 in each
    // channel of a 1000-pixel tile give a mean of only 2.4.
    if (tile.block.error > 15 || tile.block.pixels >= 24) result.differing.push_back(tile.block);
  }
  // Most bad pixels first, then the larger error. The stable sort leaves full ties in tile order,
  // so equal input gives an equal list.
  std::ranges::stable_sort(result.differing, [](const Block& a, const Block& b) {
    if (a.pixels != b.pixels) return a.pixels > b.pixels;
    return a.error > b.error;
  });
  std::ranges::sort(errors);
  result.compared = std::int64_t(errors.size());
  // For an even number of tiles this is the upper of the two middle values: of four, the third.
  // With every tile animated there is nothing to index, and the median is 0.
  result.medianError = errors.empty() ? 0 : errors[errors.size() / 2];
  return result;
}

CapturedFrame FrameComparison::markedFrame(const FrameComparison& comparison, const CapturedFrame& captured) {
  CapturedFrame marked = captured;
  // Dimmed before the outlines are drawn, so these keep their full brightness.
  dim(marked.rgb);
  for (const auto& block : comparison.animated) outline(marked, block, 1, {150, 150, 150}, comparison.width);
  // A tile is in one of the two lists at most, so no red outline covers a grey one.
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
