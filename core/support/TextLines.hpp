#pragma once
// Lines of a text as tools and users write them.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// Splits at LF, VT, FF, CR, CR LF, NEL, LS and PS, keeping or dropping
/// empty lines.
std::vector<std::string_view> splitTextLines(std::string_view text, bool keepEmpty);

/// One line of a text with the break that ends it ("" for the last line).
struct TextLine {
  std::string_view text;
  std::string_view ending;
};
/// The lines of a text at the same breaks, each with its own ending, so
/// that joining them gives the text back byte for byte. A text ending in
/// a break has a last, empty line.
std::vector<TextLine> splitTextLinesWithEndings(std::string_view text);

/// The text without spaces and tabs at both ends.
std::string_view trimmedBlanks(std::string_view text);

/// The text without the tab and the Unicode space separators at both ends
/// (line breaks stay); invalid UTF-8 reads as U+FFFD.
std::string trimmedOfBlanks(std::string_view text);
/// Without white space and line breaks at both ends.
std::string trimmedOfSpace(std::string_view text);
/// The pieces with the separator between each two of them.
std::string joinedText(const std::vector<std::string>& pieces, std::string_view separator);

/// The pieces between separators, the empty ones left out ("a//b/" gives
/// "a", "b").
std::vector<std::string_view> splitPieces(std::string_view text, char separator);
/// The pieces between runs of white space and line breaks, none empty.
std::vector<std::string> splitAtSpace(std::string_view text);

}  // namespace quarnel
