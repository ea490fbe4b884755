#include "support/TextCompare.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <string>

namespace quarnel {

namespace {

std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  // The C and POSIX locales map to ICU's "en_US_POSIX", whose order puts
  // every capital before every small letter; names would then be split by
  // case. The root order serves there instead.
  icu::Locale locale = icu::Locale::getDefault();
  if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  if (U_FAILURE(status) || !collator) return nullptr;
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setStrength(icu::Collator::TERTIARY);
  return collator;
}

icu::Collator* threadCollator() {
  // ICU collators are not safe for concurrent use: one per thread.
  thread_local std::unique_ptr<icu::Collator> collator = makeCollator();
  return collator.get();
}

}  // namespace

std::string naturalSortKey(std::string_view text) {
  icu::Collator* collator = threadCollator();
  if (!collator) return std::string(text);
  const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
  std::string key(std::max<std::size_t>(64, text.size() * 4), '\0');
  for (;;) {
    const int32_t length = collator->getSortKey(unicode, reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
    if (length <= 0) return std::string(text);
    if (std::size_t(length) <= key.size()) {
      key.resize(std::size_t(length) - 1);  // without the closing zero byte
      return key;
    }
    key.resize(std::size_t(length));
  }
}

int naturalCompare(std::string_view a, std::string_view b) {
  icu::Collator* collator = threadCollator();
  if (!collator) return a.compare(b);
  UErrorCode status = U_ZERO_ERROR;
  const auto result = collator->compareUTF8(icu::StringPiece(a.data(), int32_t(a.size())),
                                            icu::StringPiece(b.data(), int32_t(b.size())), status);
  if (U_FAILURE(status)) return a.compare(b);
  return result;
}

std::string asciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string asciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && asciiLower(a) == asciiLower(b);
}

int numericCompare(std::string_view a, std::string_view b) {
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (isDigit(a[i]) && isDigit(b[j])) {
      // Leading zeros carry no value; then the longer run is the greater.
      while (i < a.size() && a[i] == '0') ++i;
      while (j < b.size() && b[j] == '0') ++j;
      const std::size_t startA = i, startB = j;
      while (i < a.size() && isDigit(a[i])) ++i;
      while (j < b.size() && isDigit(b[j])) ++j;
      const auto runA = a.substr(startA, i - startA), runB = b.substr(startB, j - startB);
      if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
      if (const int c = runA.compare(runB); c != 0) return c < 0 ? -1 : 1;
    } else {
      if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]) ? -1 : 1;
      ++i;
      ++j;
    }
  }
  if (i < a.size()) return 1;
  if (j < b.size()) return -1;
  return 0;
}

}  // namespace quarnel
