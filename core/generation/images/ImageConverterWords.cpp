/*
 * Reads a PNG and packs its pixels into ROM words. load runs decode and then convert, which
 * prepares the picture and hands it to convertPrepared. There the frame grid is checked,
 * paletteWords or directWords fills the words in picture order, and arrangeFrames regroups them.
 * These steps share one Contents, which each of them fills further, so their order matters. Both
 * packers get their pixels through classifyPixels, which applies the transparency mode.
 */
#include "generation/images/ColourQuantizer.hpp"
#include "generation/images/ImageConverter.hpp"

#include "support/Files.hpp"

#include <array>
#include <map>
#include <set>

namespace quarnel {
namespace {

using ImageConverterProblem = ImageConverter::Problem;
using Contents = ImageConverter::Contents;
using Mode = ImageROMRequest::Transparency;
using Colour = ColourQuantizer::Colour;

/// Limits the bytes read for one picture; far above any PNG of a megapixel.
constexpr std::int64_t maxPNGBytes = 64 << 20;

// Adding 127 before dividing by 255 rounds to the nearest value: 200 at alpha 128 gives 25727 /
// 255 = 100. Alpha 255 leaves the channel unchanged.
int premultiplied(int channel, int alpha) {
  return (channel * alpha + 127) / 255;
}

/// A pixel as the transparency mode sees it: its colour when opaque,
/// and the alpha field stored above the colour.
struct Classified {
  std::optional<Colour> colour;
  std::uint64_t alpha = 0;
};

Classified classify(const std::uint8_t* p, const ImageROMRequest& request) {
  const int r = p[0], g = p[1], b = p[2], a = p[3];
  const auto scaled = [&](int widened) {
    return Colour{premultiplied(r, widened), premultiplied(g, widened), premultiplied(b, widened)};
  };
  switch (request.transparency.value_or(Mode::none)) {
    case Mode::none:
      // Without transparency each pixel counts as opaque, blended over black; one with alpha 0 is
      // stored as black and not counted as transparent.
      return {scaled(a), 0};
    case Mode::index0:
    case Mode::mask:
      // At the default threshold, alpha 127 is transparent and 128 is opaque. The colour is kept
      // unmultiplied, as no partial alpha is stored.
      if (a < request.alphaThreshold.value_or(128)) return {};
      return {Colour{r, g, b}, request.transparency == Mode::mask ? 1u : 0u};
    case Mode::alpha2:
    case Mode::alpha4: {
      const int k = request.transparency == Mode::alpha2 ? 2 : 4;
      // Alpha is first rounded to the stored field, and the colour is then multiplied by that
      // field widened to 8 bits, so that colour and alpha agree. In alpha2, alpha 100 gives (300 +
      // 127) / 255 = 1, widened to 85, the same value decodeWord reads back. Alpha up to 42 rounds
      // to 0 and makes the pixel transparent.
      const int field = (a * ((1 << k) - 1) + 127) / 255;
      if (field == 0) return {};
      return {scaled(field * (k == 2 ? 85 : 17)), std::uint64_t(field)};
    }
    case Mode::alpha8:
      if (a == 0) return {};
      return {scaled(a), std::uint64_t(a)};
  }
  return {};
}

// Scales 0 to 255 onto the whole field with rounding: at 5 bits, 200 gives 6327 / 255 = 24 and 255
// gives 31.
std::uint64_t reduced(int value, int bits) {
  return bits == 8 ? std::uint64_t(value) : std::uint64_t((value * ((1 << bits) - 1) + 127) / 255);
}

/// Classifies every pixel in row-major order for `take`, counting the
/// transparent ones.
template <typename Take>
void classifyPixels(const RGBAImage& image, const ImageROMRequest& request, Contents& contents, Take take) {
  for (std::size_t at = 0; at < image.pixels.size(); at += 4) {
    const Classified pixel = classify(image.pixels.data() + at, request);
    if (!pixel.colour) ++contents.transparentPixels;
    // Transparent pixels are passed on too, so that every pixel keeps its place in the words.
    take(pixel);
  }
}

void paletteWords(const RGBAImage& image, const ImageROMRequest& request, Contents& contents) {
  const bool index0 = request.transparency == Mode::index0;
  const std::int64_t entries = std::int64_t(1) << ImageROMRequest::colourBits(request.format);
  std::vector<std::optional<Colour>> colours;
  colours.reserve(image.pixels.size() / 4);
  // All colours are gathered before the first word is made, because an index has no meaning until
  // the whole palette is chosen.
  classifyPixels(image, request, contents, [&](const Classified& pixel) { colours.push_back(pixel.colour); });
  // index0 keeps entry 0 for transparent pixels. A 4-bit format then has 15 colours to choose, and
  // their indices 0 to 14 are stored as 1 to 15.
  const auto palette = ColourQuantizer::paletteOfPixels(colours, index0 ? entries - 1 : entries);
  const auto indices =
      ColourQuantizer::assign(colours, image.width, palette, request.dither.value_or(false));
  contents.words.reserve(indices.size());
  for (const auto& index : indices)
    contents.words.push_back(index ? std::uint64_t(*index + (index0 ? 1 : 0)) : 0);
  // The palette has its full length whatever the picture uses; entries without a colour stay 0 and
  // are left out of coloursUsed.
  contents.palette.emplace(std::size_t(entries), 0);
  for (std::size_t i = 0; i < palette.size(); ++i)
    (*contents.palette)[i + (index0 ? 1 : 0)] = std::uint32_t(ColourQuantizer::packed(palette[i]));
  contents.coloursUsed = std::int64_t(palette.size());
}

void directWords(const RGBAImage& image, const ImageROMRequest& request, Contents& contents) {
  const auto [red, green, blue] = ImageROMRequest::channelBits(request.format);
  const int colourBits = red + green + blue;
  std::set<std::uint64_t> distinct;
  contents.words.reserve(image.pixels.size() / 4);
  classifyPixels(image, request, contents, [&](const Classified& pixel) {
    // Red is on top, then green, blue lowest, with alpha above them: pure red in a 5-6-5 layout is
    // 31 << 11 = 63488. A transparent pixel is the word 0.
    std::uint64_t word = 0;
    if (pixel.colour)
      word = reduced(pixel.colour->r, red) << (green + blue) |
             reduced(pixel.colour->g, green) << blue | reduced(pixel.colour->b, blue) |
             pixel.alpha << colourBits;
    contents.words.push_back(word);
    distinct.insert(word);
  });
  // Whole words are counted, so the same colour with two alpha values counts twice, and the word
  // of transparent pixels counts as well.
  contents.coloursUsed = std::int64_t(distinct.size());
}

/// Reorders row-major words frame by frame and, for tiles, stores each
/// distinct frame once with a map of which tile every cell shows.
void arrangeFrames(const ImageROMRequest& request, Contents& contents) {
  const auto& c = contents;
  const bool tiled = request.tiles.value_or(false);
  if (c.rows == 1 && c.columns == 1 && !tiled) {
    // One frame is the picture itself, already in row-major order.
    contents.tileCount = 1;
    return;
  }
  std::vector<std::uint64_t> ordered;
  ordered.reserve(c.words.size());
  std::map<std::vector<std::uint64_t>, std::int64_t> tiles;
  std::vector<std::int64_t> map;
  for (std::int64_t i = 0; i < c.rows; ++i)
    for (std::int64_t j = 0; j < c.columns; ++j) {
      std::vector<std::uint64_t> frame;
      frame.reserve(std::size_t(c.frameWidth * c.frameHeight));
      for (std::int64_t y = 0; y < c.frameHeight; ++y) {
        // The rows lie inside the words because convertPrepared accepts only frame sizes that
        // divide the picture evenly.
        const auto start =
            c.words.begin() + (i * c.frameHeight + y) * c.imageWidth + j * c.frameWidth;
        frame.insert(frame.end(), start, start + c.frameWidth);
      }
      if (tiled) {
        // The size is taken before the insertion, so a new frame gets the next free number and a
        // repeated one finds its old number. Frames A, B, A give the map 0, 1, 0 and store A and
        // B. Comparing finished words lets frames share a tile when their source colours differ
        // but reduce to the same words.
        const auto [found, added] = tiles.emplace(frame, std::int64_t(tiles.size()));
        map.push_back(found->second);
        if (!added) continue;
      }
      ordered.insert(ordered.end(), frame.begin(), frame.end());
    }
  contents.words = std::move(ordered);
  contents.tileCount = tiled ? std::int64_t(tiles.size()) : c.columns * c.rows;
  if (tiled) contents.map = std::move(map);
}

}  // namespace

std::expected<RGBAImage, ImageConverterProblem> ImageConverter::decode(const ImageROMRequest& request,
                                                         const std::filesystem::path& projectFolder,
                                                         MemoryInitFile::Access access) {
  // A refused location and a failed read give the same problem, naming the source as the request
  // wrote it.
  const auto unreadable = std::unexpected(ImageConverterProblem{ImageConverterProblem::Unreadable{request.source}});
  const auto file = MemoryInitFile::location(request.source, projectFolder, access);
  if (!file) return unreadable;
  const auto bytes = readFileLimited(*file, maxPNGBytes);
  if (!bytes) return unreadable;
  auto image = PNGDecoder::decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
  if (!image) return std::unexpected(ImageConverterProblem{ImageConverterProblem::NotAPNG{image.error()}});
  return std::move(*image);
}

std::expected<Contents, ImageConverterProblem> ImageConverter::load(const ImageROMRequest& request,
                                                      const std::filesystem::path& projectFolder,
                                                      MemoryInitFile::Access access) {
  const auto image = decode(request, projectFolder, access);
  if (!image) return std::unexpected(image.error());
  return convert(*image, request);
}

std::expected<Contents, ImageConverterProblem> ImageConverter::convert(const RGBAImage& picture,
                                                         const ImageROMRequest& request) {
  const auto prepared = prepare(picture, request);
  if (!prepared) return std::unexpected(prepared.error());
  return convertPrepared(*prepared, request);
}

std::expected<Contents, ImageConverterProblem> ImageConverter::convertPrepared(const RGBAImage& image,
                                                                 const ImageROMRequest& request) {
  Contents contents;
  contents.wordBits = request.wordBits();
  contents.imageWidth = image.width;
  contents.imageHeight = image.height;
  contents.frameWidth = request.frameWidth.value_or(image.width);
  contents.frameHeight = request.frameHeight.value_or(image.height);
  // Sizes below 1 are ruled out first, so the remainders never divide by zero. Without a frame
  // size the whole picture is one frame.
  if (contents.frameWidth < 1 || contents.frameHeight < 1 ||
      image.width % contents.frameWidth != 0 || image.height % contents.frameHeight != 0)
    return std::unexpected(ImageConverterProblem{ImageConverterProblem::FrameSizeMismatch{
        image.width, image.height, contents.frameWidth, contents.frameHeight}});
  contents.columns = image.width / contents.frameWidth;
  contents.rows = image.height / contents.frameHeight;
  if (image.width * image.height > maximumPixels)
    return std::unexpected(ImageConverterProblem{ImageConverterProblem::TooLarge{image.width * image.height}});
  if (ImageROMRequest::isPaletteFormat(request.format))
    paletteWords(image, request, contents);
  else
    directWords(image, request, contents);
  // Has to come last: the packing, and any dithering, works on whole picture rows, which are gone
  // once the words are grouped by frame.
  arrangeFrames(request, contents);
  return contents;
}

}  // namespace quarnel
