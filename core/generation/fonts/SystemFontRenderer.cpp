/*
 * Turns an installed font into BDF text in three steps: a name is resolved to a font file, a face
 * is opened from it at a pixel size, and the glyphs are placed row by row in one fixed cell. The
 * lookup and the opened face are shared by the measuring, fitting and drawing methods, so they
 * agree on which file a name means. Nothing is cached between calls: each one looks the name up
 * again and releases its handles before it returns. A font that can't be opened gives an empty
 * result, a cell without descent or a BDF with no characters, not an exception.
 */
#include "generation/fonts/SystemFontRenderer.hpp"

#include "support/TextCompare.hpp"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

namespace quarnel {

namespace {

using Cell = SystemFontRenderer::Cell;

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

struct FontFile {
  std::string path;
  int index = 0;
};

// The string fontconfig hands back belongs to the pattern, so the path is copied here before a
// caller destroys it. The index picks a face within a collection file and stays 0 when the pattern
// has none.
std::optional<FontFile> fileOf(FcPattern* pattern) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(pattern, FC_FILE, 0, &file) != FcResultMatch || !file) return std::nullopt;
  int index = 0;
  FcPatternGetInteger(pattern, FC_INDEX, 0, &index);
  return FontFile{reinterpret_cast<const char*>(file), index};
}

/// The first installed font whose `property` is exactly the name.
std::optional<FontFile> listed(const char* property, const std::string& name) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), property, reinterpret_cast<const FcChar8*>(name.c_str()));
  // Listed patterns carry just the properties named here, and fileOf reads both.
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern.get(), objects);
  FcObjectSetDestroy(objects);
  std::optional<FontFile> found;
  if (fonts && fonts->nfont > 0) found = fileOf(fonts->fonts[0]);
  if (fonts) FcFontSetDestroy(fonts);
  return found;
}

/// The regular face of a family; with `exact`, only when the match is
/// that family (fontconfig always matches something).
std::optional<FontFile> matched(const std::string& family, bool exact) {
  Pattern pattern(FcPatternCreate());
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects both substitutions to have been applied to the pattern first.
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match) return std::nullopt;
  if (exact) {
    bool same = false;
    FcChar8* name = nullptr;
    // A font can carry several family names, for instance one per language, so each is compared
    // until one fits or the list ends.
    for (int n = 0; !same && FcPatternGetString(match.get(), FC_FAMILY, n, &name) == FcResultMatch; ++n)
      same = equalIgnoringASCIICase(reinterpret_cast<const char*>(name), family);
    if (!same) return std::nullopt;
  }
  return fileOf(match.get());
}

// The order matters: a full or PostScript name picks one particular face, such as a bold one,
// before the family match settles for the regular face. The monospace match comes last because it
// accepts whatever fontconfig offers.
std::optional<FontFile> lookUp(std::string_view family) {
  if (!FcInit()) return std::nullopt;
  const std::string name(family);
  if (auto font = listed(FC_FULLNAME, name)) return font;
  if (auto font = listed(FC_POSTSCRIPT_NAME, name)) return font;
  if (auto font = matched(name, true)) return font;
  return matched("monospace", false);
}

/// FreeType and one face at a pixel size, released together.
class Face {
 public:
  // Every failure leaves face_ null, which the bool conversion reports; the other methods
  // dereference face_ and need that test first.
  Face(std::string_view family, std::int64_t size) {
    const auto file = lookUp(family);
    if (!file || FT_Init_FreeType(&library_)) return;
    if (FT_New_Face(library_, file->path.c_str(), file->index, &face_)) {
      face_ = nullptr;
      return;
    }
    // A width of 0 means the same as the height. A bitmap-only font without a fitting size fails
    // here, and the face is dropped.
    if (FT_Set_Pixel_Sizes(face_, 0, FT_UInt(std::clamp<std::int64_t>(size, 1, 1024)))) {
      FT_Done_Face(face_);
      face_ = nullptr;
    }
  }
  // The face goes first: releasing the library also destroys the faces it still owns.
  ~Face() {
    if (face_) FT_Done_Face(face_);
    if (library_) FT_Done_FreeType(library_);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  explicit operator bool() const { return face_ != nullptr; }
  // FreeType gives these metrics in 64ths of a pixel, so 912 is 14.25. The descender is negative
  // below the baseline, hence the changed sign in descent().
  double ascent() const { return double(face_->size->metrics.ascender) / 64; }
  double descent() const { return -double(face_->size->metrics.descender) / 64; }
  /// The grey glyph of a character, hinted for a monochrome cell; none
  /// when the font has no glyph for it.
  const FT_GlyphSlotRec* glyph(char32_t code) const {
    // Index 0 is the font's missing-glyph shape, treated as no glyph. The result points into the
    // face's single slot, which the next glyph() or advance() call overwrites, so use it before
    // then.
    const FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(code));
    if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO)) return nullptr;
    if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL)) return nullptr;
    return face_->glyph;
  }
  double advance(char32_t code) const {
    const FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(code));
    if (index == 0 || FT_Load_Glyph(face_, index, FT_LOAD_TARGET_MONO)) return 0;
    return double(face_->glyph->advance.x) / 64;
  }

 private:
  FT_Library library_ = nullptr;
  FT_Face face_ = nullptr;
};

// Fractions round up so that no edge is cut: ascent 14.25 and descent 3.5 give 15 + 4 = 19 rows,
// and an advance of 9.6 gives 10 columns. Characters the font lacks count as 0, and the width is
// at least 1.
Cell measured(const Face& face) {
  const auto ascent = std::int64_t(std::ceil(face.ascent()));
  const auto descent = std::int64_t(std::ceil(face.descent()));
  double advance = 1;
  for (const char32_t c : U"MW@m") advance = std::max(advance, face.advance(c));
  return {std::min<std::int64_t>(std::int64_t(std::ceil(advance)), 32), std::min<std::int64_t>(ascent + descent, 64),
          descent};
}

bool isScalar(char32_t code) { return code < 0xD800 || (code > 0xDFFF && code < 0x110000); }

/// The cell's rows, the leftmost pixel in the top bit of the first byte.
std::vector<std::uint64_t> cellRows(const FT_GlyphSlotRec& glyph, const Cell& cell) {
  std::vector<std::uint64_t> rows(std::size_t(cell.height), 0);
  // Rows are padded to whole bytes: a width of 10 gives 16 bits, so column 0 is bit 15. renderBDF
  // derives its hex digits from the same rounding, and the two must stay in step.
  const auto padded = 8 * ((cell.width + 7) / 8);
  const auto& bitmap = glyph.bitmap;
  const std::int64_t baseline = cell.height - cell.descent;
  for (unsigned r = 0; r < bitmap.rows; ++r) {
    // With 19 rows and a descent of 4 the baseline is 15, so a glyph reaching 10 pixels above it
    // starts at row 5. Whatever falls outside the cell is clipped.
    const std::int64_t y = baseline - glyph.bitmap_top + std::int64_t(r);
    if (y < 0 || y >= cell.height) continue;
    const unsigned char* line = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
    for (unsigned c = 0; c < bitmap.width; ++c) {
      const std::int64_t x = glyph.bitmap_left + std::int64_t(c);
      if (x < 0 || x >= cell.width || x >= 64) continue;
      // A font's embedded bitmap can arrive with eight pixels to a byte despite the grey render
      // mode; otherwise each byte is a coverage value.
      const bool lit = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? (line[c / 8] >> (7 - c % 8)) & 1 : line[c] >= 128;
      if (lit) rows[std::size_t(y)] |= std::uint64_t(1) << (padded - 1 - x);
    }
  }
  return rows;
}

/// The family as it may stand on one line of the BDF text.
std::string oneLine(std::string_view text) {
  // A line break in the name would otherwise start a new BDF line. The unsigned cast keeps UTF-8
  // bytes from counting as negative and being blanked.
  std::string line;
  for (const char c : text) line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? ' ' : c;
  return line;
}

}  // namespace

std::vector<std::string> SystemFontRenderer::families() {
  std::set<std::string> names;
  if (!FcInit()) return {};
  Pattern pattern(FcPatternCreate());
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern.get(), objects);
  FcObjectSetDestroy(objects);
  if (!fonts) return {};
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* name = nullptr;
    // Only a font's first family name is taken; the set drops repeats from faces of one family,
    // and the natural order is applied afterwards.
    if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch && name)
      names.insert(reinterpret_cast<const char*>(name));
  }
  FcFontSetDestroy(fonts);
  std::vector<std::string> sorted(names.begin(), names.end());
  std::ranges::sort(sorted, naturalLess);
  return sorted;
}

std::optional<std::string> SystemFontRenderer::fontFile(std::string_view family) {
  auto file = lookUp(family);
  return file ? std::optional(file->path) : std::nullopt;
}

std::optional<Cell> SystemFontRenderer::measureCell(std::string_view family, std::int64_t size) {
  const Face face(family, size);
  if (!face) return std::nullopt;
  return measured(face);
}

Cell SystemFontRenderer::fitCell(std::string_view family, std::int64_t size, std::int64_t width, std::int64_t height) {
  const Face face(family, size);
  std::int64_t descent = 0;
  if (face && face.descent() > 0) {
    const double total = face.ascent() + face.descent();
    // With ascent 12 and descent 4 the share is 0.25, so a height of 16 gets 4 rows below the
    // baseline. A font that descends at all gets at least one, but the clamp below leaves a row
    // above it: a height of 1 ends with 0.
    const double share = total > 0 ? face.descent() / total : 0;
    descent = std::max<std::int64_t>(std::int64_t(std::lround(double(height) * share)), 1);
  }
  descent = height < 1 ? 0 : std::min(descent, height - 1);
  return {width, height, descent};
}

std::string SystemFontRenderer::renderBDF(std::string_view family, std::int64_t size,
                                          const std::vector<char32_t>& codes, std::optional<Cell> given) {
  const Face face(family, size);
  const Cell cell = given ? *given : face ? measured(face) : Cell{std::min<std::int64_t>(size, 32), size, 0};
  const auto digits = 2 * ((cell.width + 7) / 8);
  std::string records;
  // CHARS stands before the records and must equal their number, so the records are built first
  // and skipped codes are not counted.
  std::int64_t count = 0;
  for (const char32_t code : codes) {
    // A row is a single 64-bit value, so a wider cell gets no records at all.
    if (!isScalar(code) || !face || cell.width < 1 || cell.height < 1 || cell.width > 64) continue;
    const auto* glyph = face.glyph(code);
    if (!glyph) continue;
    // Every record uses the full cell as its box, shifted down by the descent, so all glyphs share
    // one advance and baseline.
    records += fmt::format("STARTCHAR U+{:04X}\nENCODING {}\nSWIDTH 500 0\nDWIDTH {} 0\nBBX {} {} 0 {}\nBITMAP\n",
                           std::uint32_t(code), std::uint32_t(code), cell.width, cell.width, cell.height,
                           -cell.descent);
    for (const auto row : cellRows(*glyph, cell)) records += fmt::format("{:0{}X}\n", row, digits);
    records += "ENDCHAR\n";
    ++count;
  }
  const auto name = oneLine(family);
  std::string stem;
  for (const char c : name)
    if (c != ' ') stem += c;
  // isRendered recognises the text by its opening up to "from the font ", so change both together.
  return fmt::format(
      "STARTFONT 2.1\nCOMMENT Rendered by Quarnel from the font {} at {} px; its licence applies to these bitmaps.\n"
      "FONT -quarnel-{}-medium-r-normal--{}-{}-75-75-c-{}-iso10646-1\nSIZE {} 75 75\nFONTBOUNDINGBOX {} {} 0 {}\n"
      "STARTPROPERTIES 2\nFONT_ASCENT {}\nFONT_DESCENT {}\nENDPROPERTIES\nCHARS {}\n{}ENDFONT\n",
      name, size, stem, size, size * 10, cell.width * 10, size, cell.width, cell.height, -cell.descent,
      cell.height - cell.descent, cell.descent, count, records);
}

bool SystemFontRenderer::isRendered(std::string_view bdf) {
  return bdf.starts_with("STARTFONT 2.1\nCOMMENT Rendered by Quarnel from the font ");
}

std::string SystemFontRenderer::fileStem(std::string_view family) {
  std::string stem;
  for (const char c : family) {
    if (c == ' ') continue;
    // Each byte is judged alone, so "../x" becomes "___x" and a two-byte "é" becomes "__".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    stem += plain ? c : '_';
  }
  // An empty name, or one of spaces alone, still needs a usable stem.
  return stem.empty() ? "font" : stem;
}

}  // namespace quarnel
