/*
 * Splits text into lines or pieces and trims or joins it. The functions that look for single bytes
 * return views into the caller's text, which must outlive them, while those that handle Unicode
 * white space decode to code points and return strings of their own.
 */
#include "support/TextLines.hpp"

#include "support/Utf8.hpp"

#include <algorithm>

namespace quarnel {

std::vector<TextLine> splitTextLinesWithEndings(std::string_view text) {
  std::vector<TextLine> lines;
  std::size_t start = 0, i = 0;
  // Closes the line [start, i) with a break of the given length and moves both positions past it.
  // For "a\r\nb" the call at i = 1 stores "a" with "\r\n" and continues at 3.
  auto emit = [&](std::size_t breakLength) {
    lines.push_back({text.substr(start, i - start), text.substr(i, breakLength)});
    i += breakLength;
    start = i;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n' || c == '\v' || c == '\f') {
      emit(1);
    } else if (c == '\r') {
      emit(i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1);
    } else if (text.substr(i).starts_with("\u0085")) {
      // NEL takes two bytes in UTF-8, LS and PS three, hence the lengths passed on. Stepping by
      // single bytes cannot match inside a valid character, because the first byte of these
      // sequences is never a continuation byte.
      emit(2);
    } else if (text.substr(i).starts_with("\u2028") || text.substr(i).starts_with("\u2029")) {
      emit(3);
    } else {
      ++i;
    }
  }
  // Added even when nothing is left, so empty text gives one empty line.
  lines.push_back({text.substr(start), {}});
  return lines;
}

std::vector<std::string_view> splitTextLines(std::string_view text, bool keepEmpty) {
  std::vector<std::string_view> lines;
  const auto all = splitTextLinesWithEndings(text);
  for (const auto& line : all)
    if (keepEmpty || !line.text.empty()) lines.push_back(line.text);
  return lines;
}

std::string_view trimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

namespace {

// The tab and the Unicode space separators (category Zs), a fixed set.
bool isBlank(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

bool isSpaceOrBreak(char32_t c) {
  return isBlank(c) || (c >= U'\n' && c <= U'\r') || c == 0x85 || c == 0x2028 || c == 0x2029;
}

std::string trimmedOf(std::string_view text, bool (*drop)(char32_t)) {
  auto scalars = Utf8::decode(text);
  // If every character is dropped, first is already the end and the backward loop stops at once,
  // giving an empty string.
  const auto first = std::ranges::find_if_not(scalars, drop);
  auto last = scalars.end();
  while (last != first && drop(*(last - 1))) --last;
  return Utf8::encode(std::u32string(first, last));
}

}  // namespace

std::string trimmedOfBlanks(std::string_view text) { return trimmedOf(text, isBlank); }

std::string trimmedOfSpace(std::string_view text) { return trimmedOf(text, isSpaceOrBreak); }

std::string joinedText(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (std::size_t i = 0; i < pieces.size(); ++i) text += (i ? std::string(separator) : "") + pieces[i];
  return text;
}

std::vector<std::string_view> splitPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    // A missing separator is clamped to the text's end, so start then becomes size + 1 and the
    // loop ends. "a//b/" visits starts 0, 2, 3 and 5, and the empty pieces at 2 and 5 are skipped.
    const auto end = std::min(text.find(separator, start), text.size());
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

std::vector<std::string> splitAtSpace(std::string_view text) {
  std::vector<std::string> pieces;
  std::u32string piece;
  for (const char32_t c : Utf8::decode(text)) {
    if (!isSpaceOrBreak(c)) {
      piece += c;
    } else if (!piece.empty()) {
      pieces.push_back(Utf8::encode(piece));
      piece.clear();
    }
  }
  // Text that does not end in white space still has its last piece pending here.
  if (!piece.empty()) pieces.push_back(Utf8::encode(piece));
  return pieces;
}

}  // namespace quarnel
