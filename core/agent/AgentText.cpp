#include "agent/AgentText.hpp"

#include "support/Utf8.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace quarnel {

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
  const auto first = std::ranges::find_if_not(scalars, drop);
  auto last = scalars.end();
  while (last != first && drop(*(last - 1))) --last;
  return Utf8::encode(std::u32string(first, last));
}

}  // namespace

std::string trimmedOfBlanks(std::string_view text) { return trimmedOf(text, isBlank); }

std::string trimmedOfSpace(std::string_view text) { return trimmedOf(text, isSpaceOrBreak); }

std::string lowerCased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

std::vector<std::string_view> nonEmptyLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  auto cut = [&](std::size_t breakLength) {
    if (i > start) lines.push_back(text.substr(start, i - start));
    i += breakLength;
    start = i;
  };
  while (i < text.size()) {
    const auto rest = text.substr(i);
    if (rest[0] == '\n' || rest[0] == '\r' || rest[0] == '\v' || rest[0] == '\f') cut(1);
    else if (rest.starts_with("\xC2\x85")) cut(2);
    else if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9")) cut(3);
    else ++i;
  }
  cut(0);
  return lines;
}

}  // namespace quarnel
