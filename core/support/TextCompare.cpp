#include "support/TextCompare.hpp"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <memory>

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

}  // namespace quarnel
