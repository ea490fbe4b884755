/*
 * Puts image ROM problems, settings and sizes into words. failureText explains why a picture
 * couldn't be converted and falls back on caseText for the rarer decoder failures, while issueText
 * explains what is wrong with a request's settings. The remaining functions name formats and
 * transparency modes and sum up converted contents. Each result depends on the arguments alone,
 * and limits quoted in the messages are written out as text, so they must be kept in step with the
 * code that applies them.
 */
#include "generation/images/ImageText.hpp"

#include "generation/memories/ROMFailures.hpp"
#include "support/QuotedName.hpp"

#include <fmt/format.h>

namespace quarnel {

// Gives the case's name with its values, such as tooLarge(width: 20000, height: 10). The final
// else takes whatever alternative isn't tested above it, so a new failure case needs a branch of
// its own or it would read as truncated.
std::string ImageText::caseText(const PNGDecoder::Failure& failure) {
  using F = PNGDecoder::Failure;
  return std::visit(
      [](const auto& c) -> std::string {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, F::BadChecksum>) return "badChecksum(chunk: " + quotedPayload(c.chunk) + ")";
        else if constexpr (std::is_same_v<T, F::BadHeader>) return "badHeader(" + quotedPayload(c.text) + ")";
        else if constexpr (std::is_same_v<T, F::MissingChunk>) return "missingChunk(" + quotedPayload(c.text) + ")";
        else if constexpr (std::is_same_v<T, F::BadData>) return "badData(" + quotedPayload(c.text) + ")";
        else if constexpr (std::is_same_v<T, F::Unsupported>) return "unsupported(" + quotedPayload(c.text) + ")";
        else if constexpr (std::is_same_v<T, F::TooLarge>)
          return fmt::format("tooLarge(width: {}, height: {})", c.width, c.height);
        else if constexpr (std::is_same_v<T, F::NotPNG>) return "notPNG";
        else return "truncated";
      },
      failure.value);
}

std::string ImageText::failureText(std::string_view name, std::string_view source, const ImageConverter::Problem& problem) {
  using P = ImageConverter::Problem;
  // Every message follows this prefix on the same line, which is why the branches start with the
  // source or a lower-case word.
  const std::string start = fmt::format("Image {}: ", quotedName(name));
  return start + std::visit(
                     [&](const auto& found) -> std::string {
                       using T = std::decay_t<decltype(found)>;
                       // filesOf and writeFiles also use this case for a bad module name and for a
                       // failed write, so the text isn't always about reading the picture.
                       if constexpr (std::is_same_v<T, P::Unreadable>) {
                         return unreadableSourceText(source, found.text,
                                                     "another in Project Settings ▸ Blocks ▸ Images");
                       } else if constexpr (std::is_same_v<T, P::NotAPNG>) {
                         // Two decoder failures get advice of their own: a picture that is too
                         // large, where the size is shown, and a file that is no PNG, which can be
                         // converted by adding it again. The rest share one sentence, with the
                         // exact case in brackets for whoever has to look into it.
                         const auto& failure = found.failure.value;
                         if (const auto* large = std::get_if<PNGDecoder::Failure::TooLarge>(&failure))
                           return fmt::format("{} is {} × {} pixels, more than Quarnel reads (16,384 on a side).",
                                              source, large->width, large->height);
                         if (std::holds_alternative<PNGDecoder::Failure::NotPNG>(failure))
                           return fmt::format("{} isn't a PNG file. Save it as PNG, or add it again through Project "
                                              "▸ Add Image ROM…, which converts other formats.",
                                              source);
                         return fmt::format("{} is a damaged or unusual PNG ({}). Save it again from an image editor.",
                                            source, caseText(found.failure));
                       } else if constexpr (std::is_same_v<T, P::FrameSizeMismatch>)
                         return fmt::format("{} is {} × {} pixels, not a whole number of {} × {} frames. Change the "
                                            "frame size, or the image.",
                                            source, found.width, found.height, found.frameWidth, found.frameHeight);
                       else if constexpr (std::is_same_v<T, P::TooLarge>)
                         return fmt::format("{} has {} pixels, more than a ROM holds (1,048,576). Make the image "
                                            "smaller.",
                                            source, found.pixels);
                       else
                         return fmt::format("the crop reaches outside {}, which is {} × {} pixels. Choose the part "
                                            "again in Project Settings ▸ Blocks ▸ Images.",
                                            source, found.width, found.height);
                     },
                     problem.value);
}

// Unlike failureText, these are whole sentences without the ROM's name. The last two cases mirror
// each other: index 0 goes with a palette, a mask or alpha with RGB, which is also how outputs in
// the generator divides them.
std::string ImageText::issueText(const ImageROMRequest::Issue& issue) {
  using I = ImageROMRequest::Issue;
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, I::ThresholdOutOfRange>)
          return fmt::format("The alpha threshold must be 1 to 255, not {}.", found.threshold);
        else if constexpr (std::is_same_v<T, I::FrameSizeInvalid>)
          return "Give the frame size as width and height, both at least 1.";
        else if constexpr (std::is_same_v<T, I::TilesNeedPowerOfTwo>)
          return "Tiles need a width and height of 2, 4, 8, 16 … pixels.";
        else if constexpr (std::is_same_v<T, I::CropInvalid>)
          return "The part to use needs a width and height of at least 1 pixel.";
        else if constexpr (std::is_same_v<T, I::ScaledSizeInvalid>)
          return "Give the scaled size as width and height, both at least 1.";
        else if constexpr (std::is_same_v<T, I::NoSource>) return "Choose a PNG image.";
        else if constexpr (std::is_same_v<T, I::Index0NeedsPalette>) return "Index 0 as transparent needs a palette format.";
        else return "A mask or alpha needs an RGB format; with a palette, use index 0 as transparent.";
      },
      issue.value);
}

// The bits named are those of the colour alone. A mask or alpha comes on top, so RGB 5-6-5 with a
// mask stores 17 bits per pixel. A palette of n bits has 2 to the power n colours, so 4 bits give
// 16.
std::string ImageText::formatName(ImageROMRequest::PixelFormat format) {
  using enum ImageROMRequest::PixelFormat;
  switch (format) {
    case palette1: return "2 Colours (1-Bit Palette)";
    case palette2: return "4 Colours (2-Bit Palette)";
    case palette4: return "16 Colours (4-Bit Palette)";
    case palette8: return "256 Colours (8-Bit Palette)";
    case rgb332: return "RGB 3-3-2 (8 Bits)";
    case rgb444: return "RGB 4-4-4 (12 Bits)";
    case rgb565: return "RGB 5-6-5 (16 Bits)";
    case rgb888: return "RGB 8-8-8 (24 Bits)";
  }
  // Reached only by a value that is none of the enumerators. Having no default in the switch lets
  // a compiler warn when a new format lacks a name.
  return "RGB";
}

// Takes a plain value, so a caller holding an optional must first settle what an empty one means;
// the generator reads it as none.
std::string ImageText::transparencyName(ImageROMRequest::Transparency transparency) {
  using enum ImageROMRequest::Transparency;
  switch (transparency) {
    case none: return "None (Opaque)";
    case index0: return "Index 0 Is Transparent";
    case mask: return "1-Bit Mask";
    case alpha2: return "2-Bit Alpha";
    case alpha4: return "4-Bit Alpha";
    case alpha8: return "8-Bit Alpha";
  }
  return "None (Opaque)";
}

// For example, 4 frames of 16 × 16 at 4 bits give "1024 × 4 bits · 4 frames of 16 × 16". The first
// figure counts pixel words only; the palette and the tile map take memory beyond it.
std::string ImageText::contentsSummary(const ImageConverter::Contents& contents, const ImageROMRequest& request) {
  const std::string base = fmt::format("{} × {} bits", contents.words.size(), contents.wordBits);
  const auto cells = contents.columns * contents.rows;
  // An empty optional isn't equal to true, so a request that leaves tiles unset is described by
  // its frames.
  if (request.tiles == true)
    return fmt::format("{} · {} tiles of {} × {} ({} cells)", base, contents.tileCount, contents.frameWidth,
                       contents.frameHeight, cells);
  if (cells >= 2)
    return fmt::format("{} · {} frames of {} × {}", base, cells, contents.frameWidth, contents.frameHeight);
  return base;
}

}  // namespace quarnel
