#include "support/TextCompare.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>

namespace quarnel {

namespace {

std::unique_ptr<icu::Collator> makeCollator() {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(icu::Locale::getDefault(), status));
  if (U_FAILURE(status) || !collator) return nullptr;
  collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
  collator->setStrength(icu::Collator::TERTIARY);
  return collator;
}

}  // namespace

int naturalCompare(std::string_view a, std::string_view b) {
  // ICU collators are not safe for concurrent use: one per thread.
  thread_local std::unique_ptr<icu::Collator> collator = makeCollator();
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

}  // namespace quarnel
