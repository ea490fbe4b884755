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

namespace {

// Whether a line starts at p: right after a LF, or after a CR that no LF follows.
bool startsLine(std::u16string_view text, std::int64_t p) {
  if (p <= 0 || p > std::int64_t(text.size())) return false;
  const char16_t before = text[std::size_t(p - 1)];
  if (before == u'\n') return true;
  return before == u'\r' && (p == std::int64_t(text.size()) || text[std::size_t(p)] != u'\n');
}

}  // namespace

std::pair<std::int64_t, std::int64_t> LineIndex::contentRange(std::int64_t line, std::u16string_view text) const {
  line = std::clamp<std::int64_t>(line, 0, lineCount() - 1);
  const std::int64_t start = lineStarts[std::size_t(line)];
  std::int64_t end = line + 1 < lineCount() ? lineStarts[std::size_t(line + 1)] : length;
  if (end > start && text[std::size_t(end - 1)] == u'\n') --end;
  if (end > start && text[std::size_t(end - 1)] == u'\r') --end;
  return {start, end - start};
}

void LineIndex::apply(std::int64_t from, std::int64_t removed, std::int64_t added, std::u16string_view text) {
  // Whether p starts a line depends on the units at p - 1 and p only, so
  // the starts in [from, end of the edit + 1] are the only ones to decide again.
  const auto first = std::lower_bound(lineStarts.begin() + 1, lineStarts.end(), from);
  const auto last = std::upper_bound(first, lineStarts.end(), from + removed + 1);
  const std::int64_t delta = added - removed;
  std::vector<std::int64_t> fresh;
  const std::int64_t until = std::min<std::int64_t>(from + added + 1, std::int64_t(text.size()));
  for (std::int64_t p = std::max<std::int64_t>(from, 1); p <= until; ++p)
    if (startsLine(text, p)) fresh.push_back(p);
  for (auto it = last; it != lineStarts.end(); ++it) *it += delta;
  const auto at = lineStarts.erase(first, last);
  lineStarts.insert(at, fresh.begin(), fresh.end());
  length = std::int64_t(text.size());
}

}  // namespace quarnel
