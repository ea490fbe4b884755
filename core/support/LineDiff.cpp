/*
 * Finds the lines that differ between two texts, as line hunks or as replacements at offsets in
 * the old text. Lines are views that keep their terminators; hunksOf strips the common start and
 * end and gives the middle to myers, or reports that middle as one hunk when the limit is passed.
 * Edits come out in ascending order, which mapOffset and changedRanges need, as they sum earlier
 * length changes to turn old offsets into new ones.
 */
#include "support/LineDiff.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Hunk = LineDiff::Hunk;

// Lines with their terminators, as views into the text.
template <class Char>
void splitLines(std::basic_string_view<Char> text, std::vector<std::basic_string_view<Char>>& lines) {
  lines.clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "\r\n" pair is one terminator, and so is a lone "\r" or "\n": "a\r\nb" gives "a\r\n" and
    // "b". A text that ends in a terminator gets no empty line after it.
    const bool crlf = text[i] == Char('\r') && i + 1 < text.size() && text[i + 1] == Char('\n');
    if (crlf) ++i;
    if (text[i] == Char('\n') || text[i] == Char('\r')) {
      lines.push_back(text.substr(start, i + 1 - start));
      start = i + 1;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
}

template <class Char>
std::vector<std::basic_string_view<Char>> splitLines(std::basic_string_view<Char> text) {
  std::vector<std::basic_string_view<Char>> lines;
  splitLines(text, lines);
  return lines;
}

// Shortest edit script of a[0, n) and b[0, m) as hunks; false past the limit.
template <class Line>
bool myers(const std::vector<Line>& a, std::size_t a0, std::size_t n, const std::vector<Line>& b, std::size_t b0, std::size_t m, int limit,
           std::vector<Hunk>& hunks) {
  const long max = long(std::min<std::size_t>(n + m, std::size_t(limit)));
  const long offset = max + 1;
  // Holds the furthest x reached on each diagonal k = x - y, at index offset + k. The spare slot
  // at either end lets k - 1 and k + 1 be read at the outermost diagonals.
  std::vector<long> v(std::size_t(2 * max + 3), 0);
  std::vector<std::vector<long>> trace;
  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    // Saves the state before round d for the walk back. Memory grows with the square of the
    // rounds, which limit bounds.
    trace.push_back(v);
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && v[std::size_t(offset + k - 1)] < v[std::size_t(offset + k + 1)]))
                   ? v[std::size_t(offset + k + 1)]
                   : v[std::size_t(offset + k - 1)] + 1;
      long y = x - k;
      while (x < long(n) && y < long(m) && a[a0 + std::size_t(x)] == b[b0 + std::size_t(y)]) ++x, ++y;
      v[std::size_t(offset + k)] = x;
      if (x >= long(n) && y >= long(m)) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;
  // Walk back, marking which old and new lines are kept.
  std::vector<bool> keptOld(n, false), keptNew(m, false);
  long x = long(n), y = long(m);
  for (long d = found; d >= 0 && (x > 0 || y > 0); --d) {
    const auto& vd = trace[std::size_t(d)];
    const long k = x - y;
    // Repeats the forward choice: a round writes only diagonals of its own parity and reads the
    // other, so the copy still holds what was compared. A previous diagonal of k + 1 means a new
    // line was inserted, k - 1 that an old one was removed.
    long prevK = 0;
    if (d == 0) prevK = k;
    else prevK = (k == -d || (k != d && vd[std::size_t(offset + k - 1)] < vd[std::size_t(offset + k + 1)])) ? k + 1 : k - 1;
    const long prevX = d == 0 ? 0 : vd[std::size_t(offset + prevK)];
    const long prevY = prevX - prevK;
    while (x > prevX && y > prevY) keptOld[std::size_t(--x)] = true, keptNew[std::size_t(--y)] = true;
    x = prevX, y = prevY;
  }
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && keptOld[i] && keptNew[j]) {
      ++i, ++j;
      continue;
    }
    Hunk h{a0 + i, a0 + i, b0 + j, b0 + j};
    while (i < n && !keptOld[i]) ++i;
    while (j < m && !keptNew[j]) ++j;
    h.oldTo = a0 + i, h.newTo = b0 + j;
    hunks.push_back(h);
  }
  return true;
}

template <class Line>
std::vector<Hunk> hunksOf(const std::vector<Line>& a, const std::vector<Line>& b, int limit) {
  std::size_t prefix = 0;
  while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
  std::size_t suffix = 0;
  // Subtracting the prefix keeps one line from being matched twice: old "x" against new "x", "x"
  // has prefix 1 and suffix 0, leaving one inserted line.
  while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
         a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
    ++suffix;
  const std::size_t n = a.size() - prefix - suffix, m = b.size() - prefix - suffix;
  if (n == 0 && m == 0) return {};
  std::vector<Hunk> hunks;
  if (!myers(a, prefix, n, b, prefix, m, limit, hunks)) hunks = {{prefix, prefix + n, prefix, prefix + m}};
  return hunks;
}

}  // namespace

std::vector<std::string_view> LineDiff::lines(std::string_view text) { return splitLines(text); }

std::vector<LineDiff::Hunk> LineDiff::hunks(const std::vector<std::string_view>& oldLines,
                                            const std::vector<std::string_view>& newLines, int limit) {
  return hunksOf(oldLines, newLines, limit);
}

std::vector<LineDiff::Edit> LineDiff::edits(std::u16string_view oldText, std::u16string_view newText, int limit) {
  if (oldText == newText) return {};
  // An open file is diffed on every change from disk: the line lists keep
  // their storage between calls instead of faulting in fresh pages.
  static thread_local std::vector<std::u16string_view> a, b;
  // The lists still hold views from the previous call, whose text may be gone, so both must be
  // refilled before use.
  splitLines(oldText, a);
  splitLines(newText, b);
  const auto hunks = hunksOf(a, b, limit);
  // The lines are views into the old text: their offsets are where they start.
  const auto start = [&](std::size_t line) {
    return line < a.size() ? std::int64_t(a[line].data() - oldText.data()) : std::int64_t(oldText.size());
  };
  std::vector<Edit> result;
  for (const Hunk& h : hunks) {
    Edit edit{start(h.oldFrom), start(h.oldTo) - start(h.oldFrom), {}};
    for (std::size_t j = h.newFrom; j < h.newTo; ++j) edit.replacement += b[j];
    result.push_back(std::move(edit));
  }
  return result;
}

std::int64_t LineDiff::mapOffset(std::int64_t offset, const std::vector<Edit>& edits) {
  std::int64_t shift = 0;
  for (const Edit& e : edits) {
    // With 3 units at 4 replaced by 1, offset 6 lies inside and is capped to 5, while offset 10
    // moves to 8. An offset right at a pure insertion moves behind the inserted text.
    if (e.location > offset) break;
    if (e.length > 0 && offset < e.location + e.length)
      return e.location + shift + std::min<std::int64_t>(std::int64_t(e.replacement.size()), offset - e.location);
    shift += std::int64_t(e.replacement.size()) - e.length;
  }
  return offset + shift;
}

std::vector<LineDiff::Range> LineDiff::changedRanges(const std::vector<Edit>& edits) {
  std::vector<Range> ranges;
  std::int64_t shift = 0;
  for (const Edit& e : edits) {
    // The shift covers earlier edits only, so it is updated after this range is stored. A pure
    // deletion yields a range of length 0.
    ranges.push_back({e.location + shift, std::int64_t(e.replacement.size())});
    shift += std::int64_t(e.replacement.size()) - e.length;
  }
  return ranges;
}

}  // namespace quarnel
