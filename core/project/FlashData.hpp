#pragma once
// The checks of data files written into the configuration flash beside
// the bitstream: whole 64 KB blocks, clear of the bitstream and of each
// other, inside the flash.

#include "devices/FlashDataImage.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct FlashData {
  /// Erasing works on whole blocks of this size.
  static constexpr std::int64_t blockSize = 65536;

  struct Region {
    std::string name;
    std::int64_t offset = 0;
    std::int64_t count = 0;  ///< bytes
    friend bool operator==(const Region&, const Region&) = default;
  };

  struct Issue {
    struct MissingFile { std::string file; friend bool operator==(const MissingFile&, const MissingFile&) = default; };
    struct EmptyFile { std::string file; friend bool operator==(const EmptyFile&, const EmptyFile&) = default; };
    struct NotOnBlock {
      std::string name;
      std::int64_t offset = 0;
      friend bool operator==(const NotOnBlock&, const NotOnBlock&) = default;
    };
    struct OverlapsBitstream {
      std::string name;
      std::int64_t bitstreamEnd = 0;
      friend bool operator==(const OverlapsBitstream&, const OverlapsBitstream&) = default;
    };
    struct Overlaps {
      std::string name;
      std::string otherName;
      friend bool operator==(const Overlaps&, const Overlaps&) = default;
    };
    struct PastFlashEnd {
      std::string name;
      std::int64_t end = 0;
      std::int64_t size = 0;
      friend bool operator==(const PastFlashEnd&, const PastFlashEnd&) = default;
    };
    struct UnsupportedFamily {
      std::optional<std::string> family;
      friend bool operator==(const UnsupportedFamily&, const UnsupportedFamily&) = default;
    };
    struct FlashUnavailable { std::string reason; friend bool operator==(const FlashUnavailable&, const FlashUnavailable&) = default; };
    struct UnsupportedTool { std::string tool; friend bool operator==(const UnsupportedTool&, const UnsupportedTool&) = default; };
    struct NoImages { friend bool operator==(const NoImages&, const NoImages&) = default; };
    struct NoProgrammer { friend bool operator==(const NoProgrammer&, const NoProgrammer&) = default; };

    std::variant<MissingFile, EmptyFile, NotOnBlock, OverlapsBitstream, Overlaps, PastFlashEnd, UnsupportedFamily,
                 FlashUnavailable, UnsupportedTool, NoImages, NoProgrammer>
        value;
    /// One sentence for the user.
    std::string message() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// What writes the images: the board's reason its flash can't be written,
  /// the project's chip family and the programming tool.
  struct Writer {
    std::optional<std::string> flashUnavailable;
    std::optional<std::string> family;
    std::string tool;
  };
  /// Why `images` can't be written: the first of flash unavailable, a
  /// family or tool that writes no flash data, or no images; else each
  /// file's problem (`sizes` in image order, none for a file that isn't a
  /// regular file of the project), then the regions' (`placementIssues`).
  static std::vector<Issue> imageIssues(const Writer& writer, const std::vector<FlashDataImage>& images,
                                        const std::vector<std::optional<std::int64_t>>& sizes,
                                        std::optional<std::int64_t> bitstreamLength);
  /// The image's label, else its file's last path component.
  static std::string imageName(const FlashDataImage& image);

  /// The families whose flash openFPGALoader writes data files into.
  static bool supportsFamily(std::string_view family);
  /// The regions' problems, in region order; a length or size that is
  /// absent is not checked against.
  static std::vector<Issue> placementIssues(const std::vector<Region>& regions, std::optional<std::int64_t> bitstreamLength,
                                  std::optional<std::int64_t> flashSize);
  /// max(count, 1) from `offset`, rounded up to the next block boundary.
  static std::int64_t blockEnd(std::int64_t offset, std::int64_t count);
  /// The whole blocks an image covers: "0x010000–0x01FFFF".
  static std::string blocksText(std::int64_t offset, std::int64_t count);
  /// "0x" and at least six upper-case hexadecimal digits: 0x010000.
  static std::string address(std::int64_t value);
  /// The bytes a Gowin ".fs" text bitstream describes: its 0 and 1 digits
  /// outside comment lines, eight to a byte.
  static std::int64_t fsByteCount(std::string_view text);
  /// The bytes a bitstream file takes at the start of the flash: the bits
  /// of a ".fs" text, else the file as it is.
  static std::int64_t bitstreamBytes(std::string_view data, std::string_view fileName);
};

}  // namespace quarnel
