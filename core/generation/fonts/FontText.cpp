#include "generation/fonts/FontText.hpp"

#include "generation/memories/ROMFailures.hpp"
#include "support/QuotedName.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace {

bool isScalarValue(std::uint32_t code) { return code < 0xD800 || (code > 0xDFFF && code < 0x110000); }

void fill(RGBAImage& image, std::int64_t x, std::int64_t y, std::uint8_t grey) {
  auto* pixel = image.pixels.data() + (y * image.width + x) * 4;
  pixel[0] = pixel[1] = pixel[2] = grey;
  pixel[3] = 255;
}

}  // namespace

std::string FontText::failureText(std::string_view name, std::string_view source, const FontConverter::Problem& problem) {
  using P = FontConverter::Problem;
  using R = BitmapFontReader::Problem;
  const std::string start = fmt::format("Font {}: ", quotedName(name));
  const auto reader = [&](const R& font) -> std::string {
    return std::visit(
        [&](const auto& found) -> std::string {
          using T = std::decay_t<decltype(found)>;
          if constexpr (std::is_same_v<T, R::BadLine>)
            return fmt::format("line {} of {} can't be read ({}).", found.line, shownPath(source), quotedName(found.text));
          else if constexpr (std::is_same_v<T, R::CellTooLarge>)
            return fmt::format("{} has {} × {} cells, more than a font ROM takes (32 × 64).", source, found.width,
                               found.height);
          else if constexpr (std::is_same_v<T, R::NoGlyphs>) return fmt::format("{} holds no glyphs.", source);
          else
            return fmt::format("{} isn't a bitmap font Quarnel reads. Use a BDF or a GNU Unifont .hex file.", source);
        },
        font.value);
  };
  return start + std::visit(
                     [&](const auto& found) -> std::string {
                       using T = std::decay_t<decltype(found)>;
                       if constexpr (std::is_same_v<T, P::Unreadable>)
                         return unreadableSourceText(source, found.text,
                                                     "another font in Project Settings ▸ Blocks ▸ Fonts");
                       else if constexpr (std::is_same_v<T, P::Font>) return reader(found.problem);
                       else return fmt::format("none of the characters is in {}.", source);
                     },
                     problem.value);
}

std::string FontText::issueText(const FontROMRequest::Issue& issue) {
  using I = FontROMRequest::Issue;
  return std::visit(
      [](const auto& found) -> std::string {
        using T = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<T, I::RepeatedCharacter>) return quotedName(found.character) + " is listed twice.";
        else if constexpr (std::is_same_v<T, I::TooManyCharacters>)
          return fmt::format("A font ROM keeps at most 256 characters, not {}.", found.count);
        else if constexpr (std::is_same_v<T, I::NoSource>) return "Choose a font.";
        else if constexpr (std::is_same_v<T, I::CustomTooLong>)
          return fmt::format("The list is {} bytes long; a font ROM keeps at most 256 characters, {} bytes.", found.bytes,
                             FontROMRequest::customBytes);
        else return "List the characters to keep.";
      },
      issue.value);
}

std::string FontText::characterSetName(FontROMRequest::Characters characters) {
  using enum FontROMRequest::Characters;
  switch (characters) {
    case ascii: return "ASCII (32–126)";
    case latin1: return "Latin-1 (32–255)";
    case cp437: return "Code Page 437 (0–255, with Box Drawing)";
    case custom: return "My Own List";
  }
  return "ASCII (32–126)";
}

std::string FontText::missingText(const std::vector<std::uint32_t>& missing) {
  std::string shown;
  for (std::size_t i = 0; i < std::min<std::size_t>(missing.size(), 10); ++i) {
    if (!isScalarValue(missing[i])) continue;
    if (!shown.empty()) shown += ' ';
    Utf8::append(shown, char32_t(missing[i]));
  }
  if (missing.size() <= 10) return "Not in the font, left empty: " + shown + ".";
  return fmt::format("Not in the font, left empty: {} (and {} more).", shown, missing.size() - 10);
}

std::string FontText::licenceNote(const BundledFont& font) {
  if (font.isPublicDomain()) return fmt::format("{}. {}: free to use in any design.", font.origin, font.licence);
  return fmt::format("{}. {}: a design that holds these glyphs passes the licence on; read its terms before you "
                     "share one.",
                     font.origin, font.licence);
}

RGBAImage FontText::glyphSheet(const FontConverter::Contents& contents) {
  const auto w = std::max<std::int64_t>(contents.cellWidth, 0);
  const auto h = std::max<std::int64_t>(contents.cellHeight, 0);
  const auto n = std::max<std::int64_t>(contents.count, 0);
  const auto columns = std::clamp<std::int64_t>(n, 1, 16);
  const auto rows = n == 0 ? 0 : (n + columns - 1) / columns;
  RGBAImage sheet{columns * (w + 1) + 1, rows * (h + 1) + 1, {}};
  sheet.pixels.assign(std::size_t(sheet.width * sheet.height * 4), 0);
  for (std::int64_t i = 0; i < sheet.width * sheet.height; ++i) fill(sheet, i % sheet.width, i / sheet.width, 110);
  for (std::int64_t i = 0; i < n; ++i) {
    const auto left = (i % columns) * (w + 1) + 1;
    const auto top = (i / columns) * (h + 1) + 1;
    for (std::int64_t y = 0; y < h; ++y) {
      const auto at = std::size_t(i * h + y);
      const std::uint64_t word = at < contents.rows.size() ? contents.rows[at] : 0;
      for (std::int64_t x = 0; x < w; ++x) {
        const auto bit = w - 1 - x;
        const bool lit = bit <= 63 && ((word >> bit) & 1);
        fill(sheet, left + x, top + y, lit ? 245 : 28);
      }
    }
  }
  return sheet;
}

}  // namespace quarnel
