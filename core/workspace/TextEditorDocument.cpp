#include "workspace/TextEditorDocument.hpp"

#include <algorithm>

namespace quarnel {

void TextEditorDocument::markSaved(std::int64_t changeCount) {
  if (changeCount == changeCount_) dirty_ = false;
}

void TextEditorDocument::replace(std::int64_t from, std::int64_t count, std::u16string_view with) {
  document_.replace(from, count, with);
  ++changeCount_;
  dirty_ = true;
  edited();
}

void TextEditorDocument::applyFromDisk(std::string_view text) {
  // Only the lines between the common first and last lines change, so
  // the caret, marks and undo history elsewhere stay where they were.
  const std::u16string incoming = utf16FromUtf8(text);
  const std::u16string& current = document_.text();
  const auto [prefixEnd, unused] = std::mismatch(current.begin(), current.end(), incoming.begin(), incoming.end());
  std::int64_t prefix = prefixEnd - current.begin();
  // Back to the start of the line the texts first differ in.
  const std::int64_t line = document_.lines().line(prefix);
  prefix = line < 0 ? 0 : document_.lines().lineStarts[std::size_t(line)];
  std::int64_t suffix = 0;
  const std::int64_t limit = std::int64_t(std::min(current.size(), incoming.size())) - prefix;
  while (suffix < limit && current[current.size() - 1 - std::size_t(suffix)] == incoming[incoming.size() - 1 - std::size_t(suffix)])
    ++suffix;
  // The kept tail starts right after a line break, so whole lines are replaced.
  while (suffix > 0 && std::size_t(suffix) < current.size() && current[current.size() - std::size_t(suffix) - 1] != u'\n')
    --suffix;
  const std::int64_t removed = std::int64_t(current.size()) - prefix - suffix;
  const std::u16string_view added =
      std::u16string_view(incoming).substr(std::size_t(prefix), incoming.size() - std::size_t(prefix) - std::size_t(suffix));
  if (removed != 0 || !added.empty()) document_.replace(prefix, removed, added);
  ++changeCount_;
  markSaved(changeCount_);
}

}  // namespace quarnel
