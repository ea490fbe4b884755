/*
 * Reads, writes and checks the settings of an image ROM and works out how wide its words are.
 * readJson stores values without range checks, so issues has to be consulted before the settings
 * are relied on. It gathers every problem it finds instead of stopping at the first, and keeps the
 * offending values in the issue so that message can quote them. The bit widths depend only on the
 * pixel format and the transparency, not on the picture.
 */
#include "generators/ImageROMRequest.hpp"

#include "support/TextLines.hpp"

#include <fmt/format.h>

namespace quarnel {

void readJson(JsonIn& in, ImageROMRequest::Crop& crop) {
  // All four values are required, so a crop can't be given in part; their ranges are left to
  // ImageROMRequest::issues.
  in.required("x", crop.x);
  in.required("y", crop.y);
  in.required("width", crop.width);
  in.required("height", crop.height);
}

void writeJson(JsonOut& out, const ImageROMRequest::Crop& crop) {
  out.put("x", crop.x);
  out.put("y", crop.y);
  out.put("width", crop.width);
  out.put("height", crop.height);
}

void readJson(JsonIn& in, ImageROMRequest& request) {
  in.required("name", request.name);
  in.required("source", request.source);
  in.required("format", request.format);
  // From here on a missing key leaves the field absent instead of storing its effective value.
  // Absence carries meaning: without paletteRegister, for instance, readLatency adds no clock for
  // the index.
  in.optional("transparency", request.transparency);
  in.optional("alphaThreshold", request.alphaThreshold);
  in.optional("dither", request.dither);
  in.optional("frameWidth", request.frameWidth);
  in.optional("frameHeight", request.frameHeight);
  in.optional("tiles", request.tiles);
  in.optional("crop", request.crop);
  in.optional("scaledWidth", request.scaledWidth);
  in.optional("scaledHeight", request.scaledHeight);
  in.optional("scaling", request.scaling);
  in.optional("paletteRegister", request.paletteRegister);
}

// The keys must stay the same as those in readJson, or a saved request would not read back equal.
void writeJson(JsonOut& out, const ImageROMRequest& request) {
  out.put("name", request.name);
  out.put("source", request.source);
  out.put("format", request.format);
  out.put("transparency", request.transparency);
  out.put("alphaThreshold", request.alphaThreshold);
  out.put("dither", request.dither);
  out.put("frameWidth", request.frameWidth);
  out.put("frameHeight", request.frameHeight);
  out.put("tiles", request.tiles);
  out.put("crop", request.crop);
  out.put("scaledWidth", request.scaledWidth);
  out.put("scaledHeight", request.scaledHeight);
  out.put("scaling", request.scaling);
  out.put("paletteRegister", request.paletteRegister);
}

namespace {

using ImageROMRequestIssue = ImageROMRequest::Issue;

std::string side(const std::optional<std::int64_t>& value) {
  // A missing side shows as "?", so a frame with only a width reads "320 × ?" in the message.
  return value ? std::to_string(*value) : "?";
}

std::string sides(const ImageROMRequest::Sides& s) {
  return side(s.width) + " × " + side(s.height);
}

/// Both sides or neither, and each present side at least 1.
bool sidesValid(const ImageROMRequest::Sides& s) {
  // Once both sides are known to be present or absent together, testing the width alone is enough
  // before the height is dereferenced below.
  if (s.width.has_value() != s.height.has_value()) return false;
  return !s.width || (*s.width >= 1 && *s.height >= 1);
}

bool tileSide(const std::optional<std::int64_t>& value) {
  // A power of two has a single bit set, so clearing its lowest set bit leaves 0: 8 & 7 is 0, but
  // 12 & 11 is 8. The lower bound is needed as well, because 1 and 0 would pass the bit test.
  return value && *value >= 2 && (*value & (*value - 1)) == 0;
}

}  // namespace

std::int64_t ImageROMRequest::colourBits(PixelFormat format) {
  // For a palette format this is the width of the index, not of the colour it selects: palette4
  // stores 4 bits per pixel.
  switch (format) {
    case PixelFormat::palette1:
      return 1;
    case PixelFormat::palette2:
      return 2;
    case PixelFormat::palette4:
      return 4;
    case PixelFormat::palette8:
    case PixelFormat::rgb332:
      return 8;
    case PixelFormat::rgb444:
      return 12;
    case PixelFormat::rgb565:
      return 16;
    case PixelFormat::rgb888:
      return 24;
  }
  return 0;
}

std::array<std::int64_t, 3> ImageROMRequest::channelBits(PixelFormat format) {
  // For the direct formats the three widths add up to colourBits, as 5 + 6 + 5 = 16 for rgb565, so
  // both functions must change together.
  switch (format) {
    case PixelFormat::rgb332:
      return {3, 3, 2};
    case PixelFormat::rgb444:
      return {4, 4, 4};
    case PixelFormat::rgb565:
      return {5, 6, 5};
    default:
      return {8, 8, 8};
  }
}

bool ImageROMRequest::usesThreshold(std::optional<Transparency> transparency) {
  // An absent transparency equals neither value and gives false, the same as none.
  return transparency == Transparency::index0 || transparency == Transparency::mask;
}

std::int64_t ImageROMRequest::wordBits() const {
  const auto extra = [&]() -> std::int64_t {
    // index0 falls to the default and adds nothing, because it marks transparency with a palette
    // index instead of extra bits. As an example, rgb565 with alpha4 needs 16 + 4 = 20 bits.
    switch (transparency.value_or(Transparency::none)) {
      case Transparency::mask:
        return 1;
      case Transparency::alpha2:
        return 2;
      case Transparency::alpha4:
        return 4;
      case Transparency::alpha8:
        return 8;
      default:
        return 0;
    }
  }();
  return colourBits(format) + extra;
}

std::vector<ImageROMRequestIssue> ImageROMRequest::issues() const {
  std::vector<ImageROMRequestIssue> found;
  if (trimmedOfBlanks(source).empty()) found.push_back({ImageROMRequestIssue::NoSource{}});
  const auto mode = transparency.value_or(Transparency::none);
  // The two rules are opposites: index0 requires a palette format, while a mask or alpha field
  // requires a direct one. At most one of them can fail for a request.
  if (mode == Transparency::index0 && !isPaletteFormat(format))
    found.push_back({ImageROMRequestIssue::Index0NeedsPalette{}});
  else if (mode != Transparency::none && mode != Transparency::index0 && isPaletteFormat(format))
    found.push_back({ImageROMRequestIssue::AlphaNeedsDirectColour{}});
  // Checked whenever a threshold is present, even if the transparency mode doesn't use it.
  if (alphaThreshold && (*alphaThreshold < 1 || *alphaThreshold > 255))
    found.push_back({ImageROMRequestIssue::ThresholdOutOfRange{*alphaThreshold}});
  const Sides frame{frameWidth, frameHeight};
  if (!sidesValid(frame)) found.push_back({ImageROMRequestIssue::FrameSizeInvalid{frame}});
  // Tiles need an explicit frame: with both sides absent the frame check above passes, but
  // tileSide rejects them here. A frame of 0 × 8 with tiles is reported by both checks.
  if (tiles.value_or(false) && !(tileSide(frameWidth) && tileSide(frameHeight)))
    found.push_back({ImageROMRequestIssue::TilesNeedPowerOfTwo{frame}});
  // Only the request is known here, so the crop is not compared with the size of the picture.
  if (crop && (crop->width < 1 || crop->height < 1 || crop->x < 0 || crop->y < 0))
    found.push_back({ImageROMRequestIssue::CropInvalid{*crop}});
  const Sides scaled{scaledWidth, scaledHeight};
  if (!sidesValid(scaled)) found.push_back({ImageROMRequestIssue::ScaledSizeInvalid{scaled}});
  return found;
}

std::string ImageROMRequest::Issue::message() const {
  return std::visit(
      [](const auto& issue) -> std::string {
        using T = std::decay_t<decltype(issue)>;
        // The final else words AlphaNeedsDirectColour, so a new kind of issue needs a branch of
        // its own before it.
        if constexpr (std::is_same_v<T, ThresholdOutOfRange>)
          return fmt::format("The alpha threshold must lie between 1 and 255, not {}.",
                             issue.threshold);
        else if constexpr (std::is_same_v<T, FrameSizeInvalid>)
          return "Give both frame sides, each at least 1 (not " + sides(issue.sides) + ").";
        else if constexpr (std::is_same_v<T, TilesNeedPowerOfTwo>)
          return "Tiles need both frame sides a power of two of at least 2 "
                 "(not " +
                 sides(issue.sides) + ").";
        else if constexpr (std::is_same_v<T, CropInvalid>)
          return fmt::format(
              "The crop {} × {} at ({}, {}) needs a size of at "
              "least 1 and a corner "
              "not below 0.",
              issue.crop.width, issue.crop.height, issue.crop.x, issue.crop.y);
        else if constexpr (std::is_same_v<T, ScaledSizeInvalid>)
          return "Give both scaled sides, each at least 1 (not " + sides(issue.sides) + ").";
        else if constexpr (std::is_same_v<T, NoSource>)
          return "Choose a PNG picture.";
        else if constexpr (std::is_same_v<T, Index0NeedsPalette>)
          return "Transparent index 0 needs a palette format.";
        else
          return "A mask or alpha field needs a direct colour format.";
      },
      value);
}

}  // namespace quarnel
