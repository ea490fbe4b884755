/*
 * Cuts and rescales an RGBA picture as its request asks, and words the conversion problems.
 * prepare validates the crop, cuts, then picks one of the two scalers, so crop coordinates count
 * in pixels of the unscaled picture. crop and the scalers check no bounds and need a rectangle
 * inside the picture and sizes of at least 1. scaleAverage takes its weights from areaWeights and
 * spreads bands of target rows over threads, with scratch space for each thread.
 */
#include "generation/images/ImageConverter.hpp"

#include "generation/images/ChannelRounding.hpp"
#include "support/WorkSharing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace quarnel {
namespace {

// Byte offset of a pixel's red channel, without a range check: at width 10, x 3 and y 2 give (2 *
// 10 + 3) * 4 = 92.
std::size_t at(const RGBAImage& image, std::int64_t x, std::int64_t y) {
  return std::size_t((y * image.width + x) * 4);
}

/// Scaling a smaller picture isn't worth a second thread.
constexpr std::size_t scaledPixelsPerThread = 65536;
constexpr std::int64_t rowsPerBand = 8;

std::uint8_t channelByte(double value) {
  return std::uint8_t(roundedChannel(value));
}

}  // namespace

std::expected<RGBAImage, ImageConverter::Problem> ImageConverter::prepare(
    const RGBAImage& image, const ImageROMRequest& request) {
  // The picture is copied only when it is returned as it is.
  std::optional<RGBAImage> cropped;
  if (const auto& c = request.crop) {
    if (c->width < 1 || c->height < 1 || c->x < 0 || c->y < 0 || c->x + c->width > image.width ||
        c->y + c->height > image.height)
      return std::unexpected(Problem{Problem::CropOutside{image.width, image.height}});
    cropped = crop(image, c->x, c->y, c->width, c->height);
  }
  const RGBAImage& result = cropped ? *cropped : image;
  const auto width = request.scaledWidth, height = request.scaledHeight;
  // A target size counts when both sides are given and at least 1; otherwise, or when it equals
  // the current size, the picture passes through unscaled.
  if (!width || !height || *width < 1 || *height < 1 ||
      (*width == result.width && *height == result.height)) {
    if (cropped) return std::move(*cropped);
    return image;
  }
  // Limits scaled results only; a picture passed through unscaled is measured in convertPrepared.
  if (*width * *height > maximumPixels)
    return std::unexpected(Problem{Problem::TooLarge{*width * *height}});
  if (request.scaling == ImageROMRequest::Scaling::nearest)
    return scaleNearest(result, *width, *height);
  return scaleAverage(result, *width, *height);
}

RGBAImage ImageConverter::crop(const RGBAImage& image, std::int64_t x, std::int64_t y,
                               std::int64_t width, std::int64_t height) {
  RGBAImage out{width, height, std::vector<std::uint8_t>(std::size_t(width * height * 4))};
  for (std::int64_t row = 0; row < height; ++row)
    std::memcpy(out.pixels.data() + at(out, 0, row), image.pixels.data() + at(image, x, y + row),
                std::size_t(width * 4));
  return out;
}

RGBAImage ImageConverter::scaleNearest(const RGBAImage& image, std::int64_t width,
                                       std::int64_t height) {
  RGBAImage out{width, height, std::vector<std::uint8_t>(std::size_t(width * height * 4))};
  for (std::int64_t i = 0; i < height; ++i)
    for (std::int64_t j = 0; j < width; ++j) {
      // The centre of target column j as a share of the width stays below 1, so x cannot reach
      // image.width. From 2 columns to 4 the picks are 0, 0, 1, 1.
      const std::int64_t x = image.width * (2 * j + 1) / (2 * width);
      const std::int64_t y = image.height * (2 * i + 1) / (2 * height);
      std::memcpy(out.pixels.data() + at(out, j, i), image.pixels.data() + at(image, x, y), 4);
    }
  return out;
}

// Measures in units of which a source pixel spans `target` and a target pixel spans `source`, so
// overlaps are exact integers until the division. From 5 to 2, target 0 gets (0, 1), (1, 1), (2,
// 0.5) and target 1 gets (2, 0.5), (3, 1), (4, 1). Each list adds up to source / target, here 2.5,
// which scaleAverage relies on.
std::vector<ImageConverter::Weights> ImageConverter::areaWeights(std::int64_t source,
                                                                 std::int64_t target) {
  std::vector<Weights> weights(static_cast<std::size_t>(target));
  for (std::int64_t i = 0; i < target; ++i) {
    const std::int64_t begin = source * i, end = source * (i + 1);
    for (std::int64_t s = begin / target; s < source && target * s < end; ++s) {
      const std::int64_t overlap = std::min(end, target * (s + 1)) - std::max(begin, target * s);
      if (overlap > 0) weights[std::size_t(i)].emplace_back(s, double(overlap) / double(target));
    }
  }
  return weights;
}

RGBAImage ImageConverter::scaleAverage(const RGBAImage& image, std::int64_t width,
                                       std::int64_t height) {
  // Red, green and blue are carried multiplied by alpha, so that
  // transparent pixels add nothing to the colour of an area.
  using Sums = std::array<double, 4>;
  const auto columns = areaWeights(image.width, width);
  const auto rows = areaWeights(image.height, height);
  // The sums of one source row for each target column.
  const auto sumAcross = [&](std::int64_t y, std::vector<Sums>& across) {
    for (std::int64_t j = 0; j < width; ++j) {
      Sums sums{};
      for (const auto& [x, weight] : columns[std::size_t(j)]) {
        const auto* p = image.pixels.data() + at(image, x, y);
        const double alpha = p[3] * weight;
        sums = {sums[0] + p[0] * alpha, sums[1] + p[1] * alpha, sums[2] + p[2] * alpha, sums[3] + alpha};
      }
      across[std::size_t(j)] = sums;
    }
  };
  RGBAImage out{width, height, std::vector<std::uint8_t>(std::size_t(width * height * 4))};
  // The row and column weights of one target pixel multiply out to this total, so the alpha sum
  // divided by it is the mean alpha.
  const double area = double(image.width * image.height) / double(width * height);
  // Target rows are independent, so bands of them are shared out among
  // threads. A source row's sums are made again for each target row it
  // touches (two at most when shrinking), which costs less than keeping
  // them all; the sums of a target row are added in the order of its
  // source rows either way.
  struct Scratch {
    std::vector<Sums> across, row;
    std::int64_t acrossRow = -1;  ///< the source row `across` holds
  };
  const std::size_t threads = threadsFor(image.pixels.size() / 4, scaledPixelsPerThread);
  std::vector<Scratch> scratch(threads);
  // Rounding up keeps the last, shorter band: 20 rows make bands of 8, 8 and 4.
  shareWork(std::size_t((height + rowsPerBand - 1) / rowsPerBand), threads, [&](std::size_t band, std::size_t thread) {
    Scratch& s = scratch[thread];
    s.across.resize(std::size_t(width));
    s.row.resize(std::size_t(width));
    for (auto i = std::int64_t(band) * rowsPerBand; i < std::min(height, std::int64_t(band + 1) * rowsPerBand); ++i) {
      std::ranges::fill(s.row, Sums{});
      for (const auto& [y, weight] : rows[std::size_t(i)]) {
        // From 5 rows to 2, source row 2 ends one target row and starts the next, so its sums are
        // reused. They depend on the source row alone and stay valid into the thread's next band.
        if (s.acrossRow != y) sumAcross(y, s.across), s.acrossRow = y;
        for (std::size_t j = 0; j < s.row.size(); ++j)
          for (std::size_t c = 0; c < 4; ++c) s.row[j][c] += s.across[j][c] * weight;
      }
      for (std::int64_t j = 0; j < width; ++j) {
        const Sums& sums = s.row[std::size_t(j)];
        auto* p = out.pixels.data() + at(out, j, i);
        // Dividing by the alpha sum undoes the multiplication: opaque red averaged with a
        // transparent pixel stays red 255, with alpha 255 / 2 before rounding. An area without
        // alpha becomes transparent black instead of dividing by zero.
        for (std::size_t c = 0; c < 3; ++c) p[c] = sums[3] > 0 ? channelByte(sums[c] / sums[3]) : 0;
        p[3] = channelByte(sums[3] / area);
      }
    }
    return true;
  });
  return out;
}

std::string ImageConverter::Problem::message() const {
  // The last branch takes whatever alternative is left, now CropOutside; a new one with width and
  // height members would get the crop text unless it has its own branch.
  return std::visit(
      [](const auto& p) -> std::string {
        using T = std::decay_t<decltype(p)>;
        if constexpr (std::is_same_v<T, Unreadable>)
          return fmt::format("The picture {} cannot be read.", p.text);
        else if constexpr (std::is_same_v<T, NotAPNG>)
          return p.failure.message();
        else if constexpr (std::is_same_v<T, FrameSizeMismatch>)
          return fmt::format("Frames of {} × {} do not tile the picture of {} × {}.", p.frameWidth,
                             p.frameHeight, p.width, p.height);
        else if constexpr (std::is_same_v<T, TooLarge>)
          return fmt::format("An image ROM holds at most {} pixels, not {}.", maximumPixels,
                             p.pixels);
        else
          return fmt::format("The crop does not lie inside the picture of {} × {}.", p.width,
                             p.height);
      },
      value);
}

}  // namespace quarnel
