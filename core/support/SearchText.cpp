#include "support/SearchText.hpp"

#include "support/TextCompare.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quarnel {

std::string foldedForSearch(std::string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
  if (U_FAILURE(status) || !nfkd) return asciiLower(text);
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  unicode.foldCase();
  const icu::UnicodeString decomposed = nfkd->normalize(unicode, status);
  if (U_FAILURE(status)) return asciiLower(text);
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    i += U16_LENGTH(c);
  }
  std::string out;
  kept.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool containsFolded(std::string_view text, std::string_view part) {
  return foldedForSearch(text).find(foldedForSearch(part)) != std::string::npos;
}

}  // namespace quarnel
