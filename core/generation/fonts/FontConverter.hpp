#pragma once
// A font ROM's contents: the request's characters laid out slot by slot,
// one word per pixel row, from the glyphs of its font file.

#include "generators/FontROMRequest.hpp"
#include "generation/fonts/BitmapFontReader.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct FontConverter {
  struct Contents {
    std::int64_t cellWidth = 0;   ///< bits per word
    std::int64_t cellHeight = 0;  ///< words per slot
    std::int64_t firstCode = 0;
    std::int64_t count = 0;  ///< slots
    /// count × cellHeight words, slot by slot, top row first; the leftmost
    /// pixel is bit cellWidth - 1.
    std::vector<std::uint64_t> rows;
    std::vector<std::uint32_t> missing;  ///< characters the font lacks, in slot order
    friend bool operator==(const Contents&, const Contents&) = default;
  };

  struct Problem {
    /// The font can't be read as UTF-8 text (the request's source), or a
    /// ROM file couldn't be written (the system's description).
    struct Unreadable {
      std::string text;
      std::string message() const;
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct Font {
      BitmapFontReader::Problem problem;
      std::string message() const { return problem.message(); }
      friend bool operator==(const Font&, const Font&) = default;
    };
    struct NoCharacters {
      std::string message() const { return "The font has none of the requested characters."; }
      friend bool operator==(const NoCharacters&, const NoCharacters&) = default;
    };
    std::variant<Unreadable, Font, NoCharacters> value;
    std::string message() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  /// Reads the request's font (absolute when it begins with "/", else
  /// below the project folder) and lays out its characters.
  static std::expected<Contents, Problem> convert(const FontROMRequest& request,
                                                  const std::filesystem::path& projectFolder);
  static std::expected<Contents, Problem> rasterize(std::int64_t cellWidth, std::int64_t cellHeight,
                                                    const std::map<std::uint32_t, std::vector<std::uint64_t>>& glyphs,
                                                    const FontROMRequest& request);
};

}  // namespace quarnel
