/*
 * Lowercases UTF-8 text through ICU with the root locale, so the user's language doesn't change
 * the result.
 */
#include "agent/AgentText.hpp"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quarnel {

std::string lowerCased(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

}  // namespace quarnel
