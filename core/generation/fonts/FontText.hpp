#pragma once
// What the font ROM generator says to the user: the sentence of each
// problem of a font and of each issue of a request, the names of the
// character sets, the line of missing characters, and the glyph sheet the
// font ROM sheet previews. The sheet, the settings section and the
// workspace's write failures share them.

#include "generators/FontROMRequest.hpp"
#include "generation/fonts/BundledFont.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/images/RGBAImage.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct FontText {
  static std::string failureText(std::string_view name, std::string_view source, const FontConverter::Problem& problem);
  static std::string issueText(const FontROMRequest::Issue& issue);
  static std::string characterSetName(FontROMRequest::Characters characters);
  /// "Not in the font, left empty: é ß." (at most ten shown).
  static std::string missingText(const std::vector<std::uint32_t>& missing);
  /// "<origin>. <licence>: …": what a built-in font's licence asks of a design.
  static std::string licenceNote(const BundledFont& font);
  /// Every glyph in a grid of at most 16 columns, one grey pixel between
  /// cells and around them; lit pixels light grey, unlit dark.
  static RGBAImage glyphSheet(const FontConverter::Contents& contents);
};

}  // namespace quarnel
