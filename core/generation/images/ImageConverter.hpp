#pragma once

#include "generators/ImageROMRequest.hpp"
#include "generators/MemoryInitFile.hpp"
#include "generation/images/PNGDecoder.hpp"
#include "generation/images/RGBAImage.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

/// Turns a decoded picture into what its image ROM request asks: cut,
/// scaled, and (in time) quantised into ROM words.
class ImageConverter {
 public:
  struct Problem {
    struct Unreadable {
      std::string text;
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct NotAPNG {
      PNGDecoder::Failure failure;
      friend bool operator==(const NotAPNG&, const NotAPNG&) = default;
    };
    struct FrameSizeMismatch {
      std::int64_t width = 0;
      std::int64_t height = 0;
      std::int64_t frameWidth = 0;
      std::int64_t frameHeight = 0;
      friend bool operator==(const FrameSizeMismatch&, const FrameSizeMismatch&) = default;
    };
    struct TooLarge {
      std::int64_t pixels = 0;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct CropOutside {
      std::int64_t width = 0;
      std::int64_t height = 0;
      friend bool operator==(const CropOutside&, const CropOutside&) = default;
    };
    std::variant<Unreadable, NotAPNG, FrameSizeMismatch, TooLarge, CropOutside> value;

    std::string message() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  /// What an image ROM holds: its words in address order, and the palette
  /// and tile map where the request asks for them.
  struct Contents {
    std::int64_t wordBits = 0;
    std::vector<std::uint64_t> words;
    std::optional<std::vector<std::uint32_t>> palette;
    std::optional<std::vector<std::int64_t>> map;
    std::int64_t imageWidth = 0;
    std::int64_t imageHeight = 0;
    std::int64_t frameWidth = 0;
    std::int64_t frameHeight = 0;
    std::int64_t columns = 0;
    std::int64_t rows = 0;
    std::int64_t tileCount = 0;
    std::int64_t coloursUsed = 0;
    std::int64_t transparentPixels = 0;
    friend bool operator==(const Contents&, const Contents&) = default;
  };

  /// The most pixels an image ROM may hold, after cutting and scaling.
  static constexpr std::int64_t maximumPixels = 1048576;

  /// (source index, covered part in source pixels) for one target index.
  using Weights = std::vector<std::pair<std::int64_t, double>>;

  /// Reads and decodes the request's PNG, then converts it. A path outside
  /// the project is read only when the user chose it.
  /// Reads and decodes the request's PNG, inside the project unless the
  /// user chose it, a regular file of bounded size.
  static std::expected<RGBAImage, Problem> decode(
      const ImageROMRequest& request, const std::filesystem::path& projectFolder,
      MemoryInitFile::Access access = MemoryInitFile::Access::insideProject);
  static std::expected<Contents, Problem> load(
      const ImageROMRequest& request, const std::filesystem::path& projectFolder,
      MemoryInitFile::Access access = MemoryInitFile::Access::insideProject);
  static std::expected<Contents, Problem> convert(const RGBAImage& image,
                                                  const ImageROMRequest& request);
  /// The words of a picture `prepare` already cut and scaled.
  static std::expected<Contents, Problem> convertPrepared(const RGBAImage& prepared,
                                                          const ImageROMRequest& request);

  /// Red, green, blue and alpha of one ROM word as the module puts them
  /// out: fields widened by repeating their bits, colour as stored.
  static std::array<std::uint8_t, 4> decodeWord(std::uint64_t word, const ImageROMRequest& request,
                                                const std::optional<std::vector<std::uint32_t>>& palette);
  /// The picture the ROM holds, frames and tiles put back in place.
  static RGBAImage preview(const Contents& contents, const ImageROMRequest& request);

  /// The crop, then the scaling, of the request; the input when neither
  /// applies.
  static std::expected<RGBAImage, Problem> prepare(const RGBAImage& image,
                                                   const ImageROMRequest& request);
  static RGBAImage crop(const RGBAImage& image, std::int64_t x, std::int64_t y, std::int64_t width,
                        std::int64_t height);
  /// Colour averaged over the opaque share of each area, alpha over all of it.
  static RGBAImage scaleAverage(const RGBAImage& image, std::int64_t width, std::int64_t height);
  /// The source pixel under the centre of each target pixel.
  static RGBAImage scaleNearest(const RGBAImage& image, std::int64_t width, std::int64_t height);
  static std::vector<Weights> areaWeights(std::int64_t source, std::int64_t target);
};

}  // namespace quarnel
