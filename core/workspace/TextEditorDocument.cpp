/*
 * Each change raises a count by which markSaved tells whether the saved text is still the current
 * one.
 */
#include "workspace/TextEditorDocument.hpp"

#include "support/LineDiff.hpp"

namespace quarnel {

void TextEditorDocument::markSaved(std::int64_t changeCount) {
  // Edits made since that save keep the document dirty.
  if (changeCount == changeCount_) dirty_ = false;
}

void TextEditorDocument::replace(std::int64_t from, std::int64_t count, std::u16string_view with) {
  document_.replace(from, count, with);
  ++changeCount_;
  dirty_ = true;
  edited();
}

void TextEditorDocument::applyFromDisk(std::string_view text) {
  // Only the differing line hunks change, so marks elsewhere keep their place.
  const auto edits = LineDiff::edits(document_.text(), utf16FromUtf8(text));
  // Applied back to front, so a replacement doesn't shift the hunks still to come.
  for (auto it = edits.rbegin(); it != edits.rend(); ++it) document_.replace(it->location, it->length, it->replacement);
  ++changeCount_;
  markSaved(changeCount_);
}

}  // namespace quarnel
