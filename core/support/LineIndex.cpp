#include "support/LineIndex.hpp"

#include <algorithm>

namespace quarnel {

LineIndex LineIndex::build(std::u16string_view text) {
  LineIndex index;
  index.length = std::int64_t(text.size());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = text[i];
    if (c == u'\r') {
      if (i + 1 < n && text[i + 1] == u'\n') ++i;
      index.lineStarts.push_back(std::int64_t(i + 1));
    } else if (c == u'\n') {
      index.lineStarts.push_back(std::int64_t(i + 1));
    }
  }
  return index;
}

std::int64_t LineIndex::line(std::int64_t offset) const {
  if (lineStarts.empty()) return -1;
  offset = std::clamp<std::int64_t>(offset, 0, length);
  const auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
  return std::int64_t(it - lineStarts.begin()) - 1;
}

}  // namespace quarnel
