/*
 * Reads bitmap fonts in the BDF and .hex text formats into one cell size and a map from code point
 * to rows of pixels. The file name's extension picks the parser. Both parsers give a glyph one
 * word a row, its lowest cellWidth bits being the pixels with the leftmost highest. BDF glyphs
 * have boxes of their own and are moved into the font's cell, while .hex has no sizes, so the cell
 * is worked out from the commonest glyph length. Malformed lines end the reading with their line
 * number, counted from 1.
 */
#include "generation/fonts/BitmapFontReader.hpp"

#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>

namespace quarnel {

namespace {

using BitmapFontReaderProblem = BitmapFontReader::Problem;
using Font = BitmapFontReader::Font;

/// The text without white space (spaces of every kind and tabs) at either end.
std::string_view trimmed(std::string_view line) {
  // Returns how many bytes to cut, since the wide spaces take two or three bytes in UTF-8; 0 ends
  // the loops below.
  const auto isSpace = [](std::string_view rest, bool front) -> std::size_t {
    if (rest.empty()) return 0;
    if (front ? rest.front() == ' ' || rest.front() == '\t' : rest.back() == ' ' || rest.back() == '\t') return 1;
    // U+00A0 and U+3000 are the wider separators fonts are seen with.
    for (const std::string_view wide : {"\u00A0", "\u3000", "\u2009", "\u202F"})
      if (front ? rest.starts_with(wide) : rest.ends_with(wide)) return wide.size();
    return 0;
  };
  while (const auto n = isSpace(line, true)) line.remove_prefix(n);
  while (const auto n = isSpace(line, false)) line.remove_suffix(n);
  return line;
}

// The whole text must be hexadecimal digits: from_chars stops at the first other character, and
// the comparison with the end then rejects the text. At most 16 digits fit the 64-bit value.
std::optional<std::uint64_t> hexNumber(std::string_view text, std::size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

struct Box {
  std::int64_t width = 0, height = 0, x = 0, y = 0;
};

// No font has boxes near this size; bounding them keeps the placing
// arithmetic from overflowing.
constexpr std::int64_t largestBoxNumber = 65535;

/// A box from its four numbers, none for other counts or outlandish sizes.
std::optional<Box> boxOf(const std::vector<std::int64_t>& n) {
  const auto outlandish = [](std::int64_t v) { return v < -largestBoxNumber || v > largestBoxNumber; };
  if (n.size() != 4 || std::ranges::any_of(n, outlandish)) return std::nullopt;
  return Box{n[0], n[1], n[2], n[3]};
}

// Moves a glyph from its own box into the font's cell, where y is the box's lower edge and rows
// run from the top. For a cell of height 16 at y = −4 and a glyph of height 7 at y = 0, r0 = 12 −
// 7 = 5, so the glyph starts in the sixth row. Pixels outside the cell are dropped.
std::vector<std::uint64_t> placed(const Font& font, const Box& cell, const Box& glyph,
                                  const std::vector<std::uint64_t>& rows) {
  std::vector<std::uint64_t> words(std::size_t(font.cellHeight), 0);
  const auto r0 = (cell.height + cell.y) - (glyph.height + glyph.y);
  const auto c0 = glyph.x - cell.x;
  // A row in the file is filled up to whole bytes on the right, so a 5-pixel row has 8 bits and
  // its first pixel is bit 7, not bit 4.
  const auto paddedBits = 8 * ((glyph.width + 7) / 8);
  // Rows missing from the file stay blank, and rows beyond the glyph's height are ignored.
  for (std::int64_t j = 0; j < std::min<std::int64_t>(glyph.height, std::int64_t(rows.size())); ++j) {
    const auto row = r0 + j;
    if (row < 0 || row >= font.cellHeight) continue;
    for (std::int64_t k = 0; k < glyph.width; ++k) {
      const auto bit = paddedBits - 1 - k;
      if (bit < 0 || bit > 63 || !((rows[std::size_t(j)] >> bit) & 1)) continue;
      const auto column = c0 + k;
      if (column >= 0 && column < font.cellWidth) words[std::size_t(row)] |= std::uint64_t(1) << (font.cellWidth - 1 - column);
    }
  }
  return words;
}

}  // namespace

// Words that aren't whole numbers are passed over, so a line can be given with its keyword:
// "FONTBOUNDINGBOX 8 16 0 -4" gives 8, 16, 0, −4. A leading plus is removed first because
// from_chars doesn't accept one.
std::vector<std::int64_t> BitmapFontReader::integers(std::string_view line) {
  std::vector<std::int64_t> numbers;
  std::size_t start = 0;
  while (start <= line.size()) {
    auto end = line.find(' ', start);
    if (end == std::string_view::npos) end = line.size();
    auto word = line.substr(start, end - start);
    if (word.starts_with('+')) word.remove_prefix(1);
    std::int64_t value = 0;
    const auto [stop, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (!word.empty() && error == std::errc() && stop == word.data() + word.size()) numbers.push_back(value);
    start = end + 1;
  }
  return numbers;
}

BitmapFontReader::Result BitmapFontReader::read(std::string_view text, std::string_view fileName) {
  const auto extension = asciiLower(std::filesystem::path(fileName).extension().string());
  if (extension == ".hex") return parseHex(text);
  if (extension == ".bdf") return parseBDF(text);
  return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::UnknownFormat{}});
}

BitmapFontReader::Result BitmapFontReader::parseBDF(std::string_view text) {
  const auto lines = splitTextLines(text, true);
  Font font;
  std::optional<Box> cell;
  const auto bad = [&](std::size_t i) {
    return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::BadLine{std::int64_t(i + 1), std::string(trimmed(lines[i]))}});
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto line = trimmed(lines[i]);
    if (line.starts_with("FONTBOUNDINGBOX")) {
      const auto box = boxOf(integers(line));
      if (!box || box->width < 1 || box->height < 1) return bad(i);
      if (box->width > 32 || box->height > 64)
        return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::CellTooLarge{box->width, box->height}});
      cell = box;
      font.cellWidth = box->width;
      font.cellHeight = box->height;
      continue;
    }
    if (!line.starts_with("STARTCHAR")) continue;
    if (!cell)
      return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::BadLine{std::int64_t(i + 1), "STARTCHAR before FONTBOUNDINGBOX"}});
    std::optional<std::int64_t> encoding;
    // A glyph without a BBX line takes the font's own box.
    Box glyph = *cell;
    std::vector<std::uint64_t> rows;
    bool bitmap = false;
    // Shares i with the outer loop, which goes on after ENDCHAR. A glyph cut off by the end of the
    // text is still kept with the rows it has.
    for (++i; i < lines.size(); ++i) {
      const auto header = trimmed(lines[i]);
      if (header == "ENDCHAR") break;
      if (bitmap) {
        const auto row = hexNumber(header, 16);
        // After BITMAP each line up to ENDCHAR must be a row, so even a blank one is an error.
        if (!row) return bad(i);
        rows.push_back(*row);
      } else if (header.starts_with("ENCODING")) {
        const auto n = integers(header.substr(8));
        // Only the first number counts: "ENCODING -1 65" gives −1, and the glyph is left out
        // below.
        encoding = n.empty() ? std::nullopt : std::optional(n.front());
      } else if (header.starts_with("BBX")) {
        // A bitmap row holds at most 64 pixels.
        const auto box = boxOf(integers(header.substr(3)));
        if (!box || box->width > 64) return bad(i);
        glyph = *box;
      } else if (header == "BITMAP") {
        bitmap = true;
      }
    }
    // Glyphs without a code point, beyond Unicode's 32 bits or with a
    // negative box hold nothing a ROM can show.
    if (!encoding || *encoding < 0 || *encoding > 0xFFFFFFFF || glyph.width < 0 || glyph.height < 0) continue;
    // A later glyph with the same code point replaces the earlier one.
    font.glyphs[std::uint32_t(*encoding)] = placed(font, *cell, glyph, rows);
  }
  if (!cell || font.glyphs.empty()) return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::NoGlyphs{}});
  return font;
}

BitmapFontReader::Result BitmapFontReader::parseHex(std::string_view text) {
  struct Glyph {
    std::uint32_t code;
    // A view into the line, not a copy, so the text behind it must outlive the glyph list.
    std::string_view bits;
  };
  std::vector<Glyph> glyphs;
  std::map<std::size_t, std::int64_t> lengths;
  const auto lines = splitTextLines(text, true);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto line = trimmed(lines[i]);
    if (line.empty() || line.starts_with('#')) continue;
    // Kept for the error message, as the leading colons are cut from line next.
    const auto whole = line;
    while (line.starts_with(':')) line.remove_prefix(1);
    const auto colon = line.find(':');
    const auto code = colon == std::string_view::npos ? std::nullopt : hexNumber(line.substr(0, colon), 8);
    const auto bits = colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
    const bool hexBits = !bits.empty() && std::ranges::all_of(bits, [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    });
    if (!code || *code > 0xFFFFFFFF || !hexBits)
      return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::BadLine{std::int64_t(i + 1), std::string(whole.substr(0, 40))}});
    glyphs.push_back({std::uint32_t(*code), bits});
    ++lengths[bits.size()];
  }
  if (glyphs.empty()) return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::NoGlyphs{}});
  // The most common length wins; the map's order makes ties go to the shorter.
  const auto length = std::ranges::max_element(lengths, [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  Font font;
  // Other lengths are taken as 16 rows: 96 digits are 384 bits, so 24 a row. 16 digits would make
  // a 4 by 16 cell by that rule, but are read as 8 by 8, two digits a row.
  font.cellWidth = length == 16 ? 8 : length == 32 ? 8 : length == 64 ? 16 : std::int64_t(length / 4);
  font.cellHeight = length == 16 ? 8 : 16;
  if (font.cellWidth < 1 || font.cellWidth > 32)
    return std::unexpected(BitmapFontReaderProblem{BitmapFontReaderProblem::CellTooLarge{font.cellWidth, 16}});
  const auto digits = std::size_t(font.cellWidth / 4);
  for (const auto& glyph : glyphs) {
    // Glyphs of another length don't fit the chosen cell; they are counted in skipped and the
    // reading goes on.
    if (glyph.bits.size() != length) {
      ++font.skipped;
      continue;
    }
    std::vector<std::uint64_t> rows;
    for (std::int64_t k = 0; k < font.cellHeight; ++k) {
      const auto from = std::size_t(k) * digits;
      const auto group = from < glyph.bits.size() ? glyph.bits.substr(from, digits) : std::string_view();
      // The value is there to take: every character was checked to be a hexadecimal digit above,
      // and a cell of at most 32 pixels has at most 8 digits a row.
      rows.push_back(group.empty() ? 0 : *hexNumber(group, 16));
    }
    font.glyphs[glyph.code] = std::move(rows);
  }
  return font;
}

}  // namespace quarnel
