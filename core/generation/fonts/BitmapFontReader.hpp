#pragma once
// Bitmap fonts as font ROMs take them: BDF and GNU Unifont .hex text read
// into a cell size and one list of row words per code point.

#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct BitmapFontReader {
  /// Row words: column c (0 at the left) is bit cellWidth - 1 - c, row 0
  /// first; bits from cellWidth up are clear.
  struct Font {
    std::int64_t cellWidth = 0;   ///< 1 to 32
    std::int64_t cellHeight = 0;  ///< 1 to 64
    std::map<std::uint32_t, std::vector<std::uint64_t>> glyphs;
    std::int64_t skipped = 0;  ///< .hex glyphs of another size
    friend bool operator==(const Font&, const Font&) = default;
  };

  struct Problem {
    struct BadLine {
      std::int64_t line = 0;
      std::string text;
      std::string message() const { return "Line " + std::to_string(line) + " of the font is wrong: " + text; }
      friend bool operator==(const BadLine&, const BadLine&) = default;
    };
    struct CellTooLarge {
      std::int64_t width = 0;
      std::int64_t height = 0;
      std::string message() const {
        return "A glyph cell of " + std::to_string(width) + " × " + std::to_string(height) +
               " pixels is larger than 32 × 64.";
      }
      friend bool operator==(const CellTooLarge&, const CellTooLarge&) = default;
    };
    struct NoGlyphs {
      std::string message() const { return "The font has no glyphs."; }
      friend bool operator==(const NoGlyphs&, const NoGlyphs&) = default;
    };
    struct UnknownFormat {
      std::string message() const { return "Fonts are read from .bdf and .hex files only."; }
      friend bool operator==(const UnknownFormat&, const UnknownFormat&) = default;
    };
    std::variant<BadLine, CellTooLarge, NoGlyphs, UnknownFormat> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  using Result = std::expected<Font, Problem>;

  /// The reader the file name's extension picks.
  static Result read(std::string_view text, std::string_view fileName);
  static Result parseBDF(std::string_view text);
  static Result parseHex(std::string_view text);
  /// The decimal integers of a line split at spaces; other words dropped.
  static std::vector<std::int64_t> integers(std::string_view line);
};

}  // namespace quarnel
