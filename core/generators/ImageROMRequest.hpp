#pragma once

#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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
