/*
 * Reduces text to comparable keys with ICU. Each function decodes UTF-8 to UTF-16, works through
 * it by code point and encodes what it kept. Folding falls back to plain ASCII lower-casing when
 * ICU's normalizer fails, so a search still works then, only less loosely.
 */
#include "support/SearchText.hpp"

#include "support/Graphemes.hpp"
#include "support/TextCompare.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace quarnel {

std::string foldedForSearch(std::string_view text) {
  // ASCII folds to its small letters, whatever the normalization: without
  // ICU's tables for the few texts a window folds at start.
  if (isASCII(text)) return asciiLower(text);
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
    // NFKD has split an accented letter into its base and its marks, "é" into "e" and a combining
    // acute, so dropping the marks leaves "e".
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
    // A code point beyond the 16-bit range takes two units; stepping by one would land in the
    // middle of its pair.
    i += U16_LENGTH(c);
  }
  std::string out;
  kept.toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

bool containsFolded(std::string_view text, std::string_view part) {
  // A part that folds to nothing, such as an empty one, is found in every text.
  return foldedForSearch(text).find(foldedForSearch(part)) != std::string::npos;
}

std::string upperLettersAndNumbers(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  unicode.toUpper(icu::Locale::getRoot());
  icu::UnicodeString kept;
  for (int32_t i = 0; i < unicode.length();) {
    const UChar32 c = unicode.char32At(i);
    // The numeric value also admits characters such as "½", which are no decimal digits.
    if (u_isalpha(c) || u_getNumericValue(c) != U_NO_NUMERIC_VALUE) kept.append(c);
    i += U16_LENGTH(c);
  }
  std::string out;
  kept.toUTF8String(out);
  return out;
}

NumericCount numericCharacters(std::string_view text) {
  NumericCount count;
  const auto bounds = graphemeBounds(text);
  // Neighbouring bounds enclose one character. Adding to `i` instead of subtracting from size()
  // keeps an empty list from wrapping around.
  for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
    ++count.characters;
    const auto piece = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(piece.data(), int32_t(piece.size())));
    if (unicode.length() > 0 && u_getNumericValue(unicode.char32At(0)) != U_NO_NUMERIC_VALUE) ++count.numeric;
  }
  return count;
}

}  // namespace quarnel
