#pragma once
// Fonts installed on this computer drawn into a bitmap font: fontconfig
// lists and matches the families, FreeType draws each character into one
// cell, hinted for monochrome and cut at half grey, and the cells are
// written as BDF 2.1 text, which the font ROM generator reads like any
// other BDF file. No window toolkit takes part, so a ROM is the same in the
// window and for an agent.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct SystemFontRenderer {
  /// A character cell: rows below the baseline are `descent`.
  struct Cell {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t descent = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  /// The installed families, sorted, each once.
  static std::vector<std::string> families();
  /// The file of the font a family (or a full or PostScript name) names;
  /// the system's monospaced font when nothing of that name is installed.
  static std::optional<std::string> fontFile(std::string_view family);

  /// The cell the font takes at a pixel size: its widest advance of M, W,
  /// @ and m (at most 32), ascent plus descent (at most 64).
  static std::optional<Cell> measureCell(std::string_view family, std::int64_t size);
  /// A given cell with the descent the font's proportions put in it.
  static Cell fitCell(std::string_view family, std::int64_t size, std::int64_t width, std::int64_t height);

  /// The characters drawn at the size into the cell (measured when none is
  /// given). Codes that are no Unicode scalar value, and characters the
  /// font has no glyph for, get no record, so a ROM lists them as missing.
  static std::string renderBDF(std::string_view family, std::int64_t size, const std::vector<char32_t>& codes,
                               std::optional<Cell> cell = std::nullopt);

  /// The family as a file-name stem: spaces dropped, and anything but
  /// letters, digits, "-" and "_" made "_" (a family from an agent names
  /// no path).
  static std::string fileStem(std::string_view family);
  /// Whether a BDF's text is one `renderBDF` drew, by the comment it opens
  /// with: its installed font's licence applies, unlike a file the user chose.
  static bool isRendered(std::string_view bdf);
};

}  // namespace quarnel
