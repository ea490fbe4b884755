/*
 * Splits text at a separator character and joins pieces with a separator text; nonEmpty filters
 * what all returns, so both cut alike.
 */
#include "flow/TextPieces.hpp"

namespace quarnel {

std::vector<std::string> TextPieces::all(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    auto end = text.find(separator, start);
    // The rest is a piece even when empty: "a,,b," gives "a", "", "b" and "", and empty text gives
    // one empty piece.
    if (end == std::string_view::npos) {
      pieces.emplace_back(text.substr(start));
      return pieces;
    }
    pieces.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string> TextPieces::nonEmpty(std::string_view text, char separator) {
  auto pieces = all(text, separator);
  std::erase_if(pieces, [](const std::string& p) { return p.empty(); });
  return pieces;
}

std::string TextPieces::join(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i) text += separator;
    text += pieces[i];
  }
  return text;
}

}  // namespace quarnel
