/*
 * Splits text with ICU's character break iterator, or byte by byte when plain ASCII allows it.
 * Count, prefix and cut all build on the list of bounds, which has one entry more than there are
 * clusters.
 */
#include "support/Graphemes.hpp"

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace quarnel {

std::vector<std::size_t> graphemeBounds(std::string_view text) {
  std::vector<std::size_t> bounds;
  // A carriage return rules out the shortcut because CR LF is one cluster: "a\r\n" has the bounds
  // 0, 1, 3.
  if (std::ranges::all_of(text, [](char c) { return (c & 0x80) == 0 && c != '\r'; })) {
    for (std::size_t i = 0; i <= text.size(); ++i) bounds.push_back(i);
    return bounds;
  }
  // Break iterators are not safe for concurrent use: one per thread.
  thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> made(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    return U_FAILURE(status) ? nullptr : std::move(made);
  }();
  UErrorCode status = U_ZERO_ERROR;
  UText* utext = utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status);
  if (iterator && U_SUCCESS(status)) {
    // Over a UTF-8 UText the iterator's positions are byte offsets, so they need no conversion.
    iterator->setText(utext, status);
    for (int32_t b = iterator->first(); U_SUCCESS(status) && b != icu::BreakIterator::DONE; b = iterator->next())
      bounds.push_back(std::size_t(b));
  }
  utext_close(utext);
  // A list that stops short of the end is thrown away whole, as callers rely on the last bound
  // being the size.
  if (U_FAILURE(status) || bounds.empty() || bounds.back() != text.size()) {
    bounds.clear();
    for (std::size_t i = 0; i <= text.size(); ++i) bounds.push_back(i);
  }
  return bounds;
}

std::size_t graphemeCount(std::string_view text) { return graphemeBounds(text).size() - 1; }

std::string_view graphemePrefix(std::string_view text, std::size_t count) {
  const auto bounds = graphemeBounds(text);
  return count + 1 >= bounds.size() ? text : text.substr(0, bounds[count]);
}

std::string graphemeCut(std::string_view text, std::size_t length) {
  const auto bounds = graphemeBounds(text);
  // "abcdef" cut to 4 keeps bounds[3] = 3 bytes, "abc", plus the ellipsis; a length of 0 means no
  // cut.
  if (length == 0 || bounds.size() - 1 <= length) return std::string(text);
  return std::string(text.substr(0, bounds[length - 1])) + "\u2026";
}

}  // namespace quarnel
