#pragma once

#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

/// The settings of one image ROM: a PNG picture, cut, scaled and quantised
/// into ROM words. Optional fields stay absent when read; the conversion
/// applies their effective values.
struct ImageROMRequest {
  /// Declaration order is the order offered to users and agents; the
  /// first four are palette formats, the rest direct colour.
  enum class PixelFormat { palette1, palette2, palette4, palette8, rgb332, rgb444, rgb565, rgb888 };
  enum class Transparency { none, index0, mask, alpha2, alpha4, alpha8 };
  enum class Scaling { average, nearest };

  /// A rectangle cut from the picture before anything else.
  struct Crop {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const Crop&, const Crop&) = default;
  };

  /// Two optional sides as the request holds them.
  struct Sides {
    std::optional<std::int64_t> width;
    std::optional<std::int64_t> height;
    friend bool operator==(const Sides&, const Sides&) = default;
  };

  struct Issue {
    struct ThresholdOutOfRange {
      std::int64_t threshold = 0;
      friend bool operator==(const ThresholdOutOfRange&, const ThresholdOutOfRange&) = default;
    };
    struct FrameSizeInvalid {
      Sides sides;
      friend bool operator==(const FrameSizeInvalid&, const FrameSizeInvalid&) = default;
    };
    struct TilesNeedPowerOfTwo {
      Sides sides;
      friend bool operator==(const TilesNeedPowerOfTwo&, const TilesNeedPowerOfTwo&) = default;
    };
    struct CropInvalid {
      Crop crop;
      friend bool operator==(const CropInvalid&, const CropInvalid&) = default;
    };
    struct ScaledSizeInvalid {
      Sides sides;
      friend bool operator==(const ScaledSizeInvalid&, const ScaledSizeInvalid&) = default;
    };
    struct NoSource {
      friend bool operator==(const NoSource&, const NoSource&) = default;
    };
    struct Index0NeedsPalette {
      friend bool operator==(const Index0NeedsPalette&, const Index0NeedsPalette&) = default;
    };
    struct AlphaNeedsDirectColour {
      friend bool operator==(const AlphaNeedsDirectColour&,
                             const AlphaNeedsDirectColour&) = default;
    };
    std::variant<ThresholdOutOfRange, FrameSizeInvalid, TilesNeedPowerOfTwo, CropInvalid,
                 ScaledSizeInvalid, NoSource, Index0NeedsPalette, AlphaNeedsDirectColour>
        value;
    /// A plain sentence; the sheet and the agent's answers may word it their
    /// own way.
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  std::string name;    ///< module name and stem of its files
  std::string source;  ///< PNG file, project-relative unless it begins with "/"
  PixelFormat format = PixelFormat::palette1;
  std::optional<Transparency> transparency;    ///< absent: none
  std::optional<std::int64_t> alphaThreshold;  ///< absent: 128
  std::optional<bool> dither;                  ///< absent: off
  std::optional<std::int64_t> frameWidth;      ///< absent with frameHeight: one frame
  std::optional<std::int64_t> frameHeight;
  std::optional<bool> tiles;                ///< absent: off
  std::optional<Crop> crop;                 ///< absent: the whole picture
  std::optional<std::int64_t> scaledWidth;  ///< absent with scaledHeight: no scaling
  std::optional<std::int64_t> scaledHeight;
  std::optional<Scaling> scaling;  ///< absent: average
  /// New ROMs have it: a palette format reads its index a clock before
  /// the palette (one clock of latency more), so that a ROM of many block
  /// RAMs meets the board's clock. Absent (ROMs made before it): the
  /// latency they had.
  std::optional<bool> paletteRegister;

  static bool isPaletteFormat(PixelFormat format) { return format <= PixelFormat::palette8; }
  /// The bits of colour a pixel of the format keeps.
  static std::int64_t colourBits(PixelFormat format);
  /// Red, green and blue bits of a direct format (8 each for the others).
  static std::array<std::int64_t, 3> channelBits(PixelFormat format);
  /// Whether the alpha threshold decides which pixels are opaque.
  static bool usesThreshold(std::optional<Transparency> transparency);
  /// The width of one ROM word: the colour and any transparency bits.
  std::int64_t wordBits() const;
  /// Whether the palette index has a register of its own.
  bool registersIndex() const { return paletteRegister == true && isPaletteFormat(format); }
  /// Clocks from x and y to the colour: 2, one more with tiles and one
  /// more for the index register.
  std::int64_t readLatency() const { return 2 + (tiles == true) + registersIndex(); }
  /// Empty when the request is sound; the module name is checked on adding.
  std::vector<Issue> issues() const;

  friend bool operator==(const ImageROMRequest&, const ImageROMRequest&) = default;
};

constexpr auto jsonNames(ImageROMRequest::PixelFormat) {
  using F = ImageROMRequest::PixelFormat;
  using P = std::pair<F, std::string_view>;
  return std::array{P{F::palette1, "palette1"}, P{F::palette2, "palette2"},
                    P{F::palette4, "palette4"}, P{F::palette8, "palette8"},
                    P{F::rgb332, "rgb332"},     P{F::rgb444, "rgb444"},
                    P{F::rgb565, "rgb565"},     P{F::rgb888, "rgb888"}};
}

constexpr auto jsonNames(ImageROMRequest::Transparency) {
  using T = ImageROMRequest::Transparency;
  using P = std::pair<T, std::string_view>;
  return std::array{P{T::none, "none"},     P{T::index0, "index0"}, P{T::mask, "mask"},
                    P{T::alpha2, "alpha2"}, P{T::alpha4, "alpha4"}, P{T::alpha8, "alpha8"}};
}

constexpr auto jsonNames(ImageROMRequest::Scaling) {
  using S = ImageROMRequest::Scaling;
  using P = std::pair<S, std::string_view>;
  return std::array{P{S::average, "average"}, P{S::nearest, "nearest"}};
}

void readJson(JsonIn& in, ImageROMRequest::Crop& crop);
void writeJson(JsonOut& out, const ImageROMRequest::Crop& crop);
void readJson(JsonIn& in, ImageROMRequest& request);
void writeJson(JsonOut& out, const ImageROMRequest& request);

}  // namespace quarnel
