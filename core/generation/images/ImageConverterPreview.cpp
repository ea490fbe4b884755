/*
 * Turns ROM words back into pixels, the reverse of the packing in paletteWords, directWords and
 * arrangeFrames. preview finds the word behind each pixel through the frame order and any tile
 * map, and decodeWord splits it by format and transparency mode. Bit layout and frame order have
 * to change on both sides together.
 */
#include "generation/images/ImageConverter.hpp"

#include <algorithm>

namespace quarnel {
namespace {

using Mode = ImageROMRequest::Transparency;

/// An n-bit field widened to 8 bits by repeating its pattern from the top
/// bit, so that all ones stay all ones.
std::uint8_t widened(std::uint64_t field, std::int64_t bits) {
  if (bits >= 8) return std::uint8_t(field);
  unsigned value = 0;
  // The 3-bit field 101 becomes 10110110, or 182. bits must be at least 1, since the index wraps
  // by it.
  for (std::int64_t i = 0; i < 8; ++i) value = value << 1 | unsigned(field >> (bits - 1 - i % bits) & 1);
  return std::uint8_t(value);
}

std::uint64_t fieldOf(std::uint64_t word, std::int64_t low, std::int64_t bits) {
  return word >> low & ((std::uint64_t(1) << bits) - 1);
}

}  // namespace

std::array<std::uint8_t, 4> ImageConverter::decodeWord(
    std::uint64_t word, const ImageROMRequest& request,
    const std::optional<std::vector<std::uint32_t>>& palette) {
  const auto mode = request.transparency.value_or(Mode::none);
  if (ImageROMRequest::isPaletteFormat(request.format)) {
    // A word beyond the palette, or a missing palette, reads as black.
    const std::uint32_t colour = palette && word < palette->size() ? (*palette)[word] : 0;
    return {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour),
            std::uint8_t(mode == Mode::index0 && word == 0 ? 0 : 255)};
  }
  const auto [r, g, b] = ImageROMRequest::channelBits(request.format);
  const auto c = r + g + b;
  std::uint8_t alpha = 255;
  // The alpha field starts right above the colour bits, at bit r + g + b.
  if (mode == Mode::mask) alpha = fieldOf(word, c, 1) ? 255 : 0;
  else if (mode == Mode::alpha2 || mode == Mode::alpha4 || mode == Mode::alpha8) {
    const std::int64_t k = mode == Mode::alpha2 ? 2 : mode == Mode::alpha4 ? 4 : 8;
    alpha = widened(fieldOf(word, c, k), k);
  }
  return {widened(fieldOf(word, g + b, r), r), widened(fieldOf(word, b, g), g), widened(fieldOf(word, 0, b), b),
          alpha};
}

RGBAImage ImageConverter::preview(const Contents& contents, const ImageROMRequest& request) {
  const auto& c = contents;
  RGBAImage image{c.imageWidth, c.imageHeight, {}};
  image.pixels.assign(std::size_t(c.imageWidth * c.imageHeight * 4), 0);
  const auto frameWords = c.frameWidth * c.frameHeight;
  for (std::int64_t i = 0; i < c.rows; ++i)
    for (std::int64_t j = 0; j < c.columns; ++j) {
      const auto cell = i * c.columns + j;
      const auto tile = c.map ? (*c.map)[std::size_t(cell)] : cell;
      for (std::int64_t y = 0; y < c.frameHeight; ++y)
        for (std::int64_t x = 0; x < c.frameWidth; ++x) {
          // With 8 × 8 frames, x 3 and y 1 of tile 2 is word 2 * 64 + 8 + 3 = 139. Pixels whose
          // word lies past the end keep the zero fill, transparent black.
          const auto at = std::size_t(tile * frameWords + y * c.frameWidth + x);
          if (at >= c.words.size()) continue;
          const auto pixel = decodeWord(c.words[at], request, c.palette);
          const auto to = std::size_t(((i * c.frameHeight + y) * c.imageWidth + j * c.frameWidth + x) * 4);
          std::copy(pixel.begin(), pixel.end(), image.pixels.begin() + std::ptrdiff_t(to));
        }
    }
  return image;
}

}  // namespace quarnel
