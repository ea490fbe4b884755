#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace quarnel {

/// Chooses a palette for a picture by median cut and gives each opaque
/// pixel its palette index, optionally with Floyd–Steinberg dithering.
/// Deterministic: the same picture always gives the same palette and indices.
class ColourQuantizer {
 public:
  struct Colour {
    int r = 0;
    int g = 0;
    int b = 0;
    friend auto operator<=>(const Colour&, const Colour&) = default;
  };
  /// The pixel count of every colour present.
  using Histogram = std::map<Colour, std::int64_t>;

  static std::int64_t packed(Colour c) { return c.r * 65536 + c.g * 256 + c.b; }
  static std::int64_t luma(Colour c) { return 299 * c.r + 587 * c.g + 114 * c.b; }

  /// At most `count` distinct colours, darkest first (by luma, then packed
  /// value).
  static std::vector<Colour> palette(const Histogram& histogram, std::int64_t count);
  /// The same for the colours of the opaque pixels (none for transparent
  /// ones), counted without building a histogram map.
  static std::vector<Colour> paletteOfPixels(const std::vector<std::optional<Colour>>& pixels,
                                             std::int64_t count);
  /// One index per pixel in row-major order; none for transparent pixels
  /// and for every pixel when the palette is empty.
  static std::vector<std::optional<int>> assign(const std::vector<std::optional<Colour>>& pixels,
                                                std::int64_t width,
                                                const std::vector<Colour>& palette, bool dither);
};

}  // namespace quarnel
