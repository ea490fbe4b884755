#include "generation/fonts/FontConverter.hpp"

#include "support/QuotedName.hpp"
#include "support/TextFile.hpp"
#include "support/Utf8.hpp"

namespace quarnel {

std::string FontConverter::Problem::Unreadable::message() const {
  return "The font " + quotedName(text) + " can't be read as UTF-8 text.";
}

std::string FontConverter::Problem::message() const {
  return std::visit([](const auto& problem) { return problem.message(); }, value);
}

std::expected<FontConverter::Contents, FontConverter::Problem> FontConverter::convert(
    const FontROMRequest& request, const std::filesystem::path& projectFolder) {
  const auto path = request.source.starts_with('/') ? std::filesystem::path(request.source)
                                                    : projectFolder / request.source;
  const auto text = TextFile::readLimited(path);
  if (!text || !Utf8::isValid(*text)) return std::unexpected(Problem{Problem::Unreadable{request.source}});
  const auto font = BitmapFontReader::read(*text, request.source);
  if (!font) return std::unexpected(Problem{Problem::Font{font.error()}});
  return rasterize(font->cellWidth, font->cellHeight, font->glyphs, request);
}

std::expected<FontConverter::Contents, FontConverter::Problem> FontConverter::rasterize(
    std::int64_t cellWidth, std::int64_t cellHeight, const std::map<std::uint32_t, std::vector<std::uint64_t>>& glyphs,
    const FontROMRequest& request) {
  Contents contents{cellWidth, cellHeight, request.firstCode(), 0, {}, {}};
  const auto height = std::size_t(std::max<std::int64_t>(cellHeight, 0));
  bool found = false;
  for (const auto& code : request.characterCodes()) {
    ++contents.count;
    const auto glyph = code ? glyphs.find(std::uint32_t(*code)) : glyphs.end();
    if (glyph == glyphs.end()) {
      contents.rows.insert(contents.rows.end(), height, 0);
      if (code && *code != U' ' && *code != U'\u00A0') contents.missing.push_back(std::uint32_t(*code));
      continue;
    }
    found = true;
    // The reader gives every glyph the font's height; a short one is padded.
    for (std::size_t row = 0; row < height; ++row)
      contents.rows.push_back(row < glyph->second.size() ? glyph->second[row] : 0);
  }
  if (!found) return std::unexpected(Problem{Problem::NoCharacters{}});
  return contents;
}

}  // namespace quarnel
