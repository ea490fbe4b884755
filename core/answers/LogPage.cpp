/*
 * Cuts a log into lines and shows one page of them. LogLines holds the byte range of each line,
 * made by a Scanner either in one go through split or piece by piece for a large log. pageBytes
 * then tells which bytes a page without a filter needs, and logPage reads the lines from them.
 * Both use pageSpan, so the range loaded and the lines shown agree.
 */
#include "answers/LogPage.hpp"

#include "support/Graphemes.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <array>

namespace quarnel::AgentSummary {

namespace {

// The length of a line end starting at `i`, 0 when none starts there.
std::size_t lineEndAt(std::string_view text, std::size_t i) {
  // The cast matters: where char is signed, the bytes 0xC2 and 0xE2 would be negative and never
  // match their cases. `i` must lie inside the text.
  switch (static_cast<unsigned char>(text[i])) {
    case '\n': case '\v': case '\f': return 1;
    case '\r': return i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
    // 0xC2 and 0xE2 also begin ordinary characters, such as U+00A9 (C2 A9), so the bytes after
    // them decide.
    case 0xC2: return i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
      return i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                     (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)
                 ? 3
                 : 0;
    default: return 0;
  }
}

// Only the text is folded, so the needle must already be in lower case. Letters outside ASCII have
// to match exactly.
bool containsIgnoringCase(std::string_view text, std::string_view lowerNeedle) {
  return std::ranges::search(text, lowerNeedle, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
         }).begin() != text.end();
}

// Returns [first, last) of the page. Of 1000 lines, offset 990 and limit 50 give 990 to 1000. A
// negative offset becomes 0, one past the end gives an empty page, and the limit is held between 1
// and logPageLimit.
std::pair<std::int64_t, std::int64_t> pageSpan(std::int64_t kept, std::int64_t offset, std::int64_t limit) {
  const auto start = std::clamp<std::int64_t>(offset, 0, kept);
  const auto size = std::clamp<std::int64_t>(limit, 1, logPageLimit);
  return {start, std::min(kept, start + size)};
}

}  // namespace

LogLines LogLines::split(std::string_view text) {
  Scanner scanner;
  scanner.scan(text, 0, true);
  return std::move(scanner).finish(text.size());
}

std::uint64_t LogLines::Scanner::scan(std::string_view bytes, std::uint64_t offset, bool last) {
  // The bytes a line end starts with; every other byte is skipped at once.
  static constexpr auto starts = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'\n', '\v', '\f', '\r', '\xC2', '\xE2'}) table[c] = true;
    return table;
  }();
  // A line end is at most three bytes: one starting in the last two may be
  // cut off.
  const std::size_t scanned = last ? bytes.size() : bytes.size() - std::min<std::size_t>(bytes.size(), 2);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t i = 0;
  while (i < scanned) {
    if (!starts[data[i]]) {
      ++i;
      continue;
    }
    const auto end = lineEndAt(bytes, i);
    if (end == 0) {
      ++i;
      continue;
    }
    // Both lists grow together, so index n is the same line in each. lineStart_ outlives the call,
    // which lets a line span several pieces.
    starts_.push_back(lineStart_);
    ends_.push_back(offset + i);
    // This can step past `scanned`: in a piece of 10 bytes that isn't the last, `scanned` is 8,
    // and a CR LF at byte 7 moves `i` to 9. So the return value is built from `i`, and the next
    // piece must start there. A piece of two bytes or fewer makes no progress unless it is the
    // last.
    i += end;
    lineStart_ = offset + i;
  }
  return offset + i;
}

LogLines LogLines::Scanner::finish(std::uint64_t size) && {
  // Adds a last line that has no line end: "a\nb" gives the ranges 0 to 1 and 2 to 3, "a\n" only
  // the first. An empty log has no lines.
  if (lineStart_ < size) {
    starts_.push_back(lineStart_);
    ends_.push_back(size);
  }
  return LogLines{std::move(starts_), std::move(ends_)};
}

std::pair<std::uint64_t, std::uint64_t> pageBytes(const LogLines& lines, std::int64_t offset, std::int64_t limit) {
  const auto [first, last] = pageSpan(lines.count(), offset, limit);
  // An empty page has no last line, and `last - 1` could fall below 0.
  if (first == last) return {0, 0};
  return {lines.starts[std::size_t(first)], lines.ends[std::size_t(last - 1)]};
}

LogPage logPage(const LogLines& lines, std::string_view bytes, std::uint64_t bytesStart, BuildReport::Phase phase,
                std::int64_t offset, std::int64_t limit, const std::optional<std::string>& filter) {
  const auto text = [&](std::size_t line) {
    return bytes.substr(std::size_t(lines.starts[line] - bytesStart), std::size_t(lines.ends[line] - lines.starts[line]));
  };
  LogPage page{phase, lines.count(), std::nullopt, 0, {}, std::nullopt};
  std::vector<std::size_t> kept;
  // An empty filter counts as none.
  const bool filtering = filter && !filter->empty();
  if (filtering) {
    const auto needle = asciiLower(*filter);
    for (std::size_t line = 0; line < lines.starts.size(); ++line)
      if (containsIgnoringCase(text(line), needle)) kept.push_back(line);
    page.matchingLines = std::int64_t(kept.size());
  }
  // With a filter, offset and limit count matching lines, not lines of the log.
  const auto keptCount = filtering ? std::int64_t(kept.size()) : lines.count();
  const auto [first, last] = pageSpan(keptCount, offset, limit);
  for (auto i = first; i < last; ++i) {
    const auto line = filtering ? kept[std::size_t(i)] : std::size_t(i);
    // Only the start of a very long line can be shown; no need to split
    // the rest into characters.
    const auto shown = text(line).substr(0, logLineLength * 64);
    // The number is the line's place in the whole log, from 1, also under a filter: index 41 shows
    // as "42: ". The cut at 300 * 64 = 19200 bytes can split a character, so the text is repaired
    // before graphemes are counted.
    page.lines.push_back(std::to_string(line + 1) + ": " + graphemeCut(Utf8::repaired(shown), logLineLength));
  }
  // The offset actually used, after clamping, not the one asked for. With 1000 lines and pages of
  // 400, nextOffset is 400, then 800, then unset.
  page.offset = first;
  if (last < keptCount) page.nextOffset = last;
  return page;
}

LogPage logPage(std::string_view text, BuildReport::Phase phase, std::int64_t offset, std::int64_t limit,
                const std::optional<std::string>& filter) {
  return logPage(LogLines::split(text), text, 0, phase, offset, limit, filter);
}

void readJson(JsonIn& in, LogPage& value) {
  in.required("phase", value.phase);
  in.required("totalLines", value.totalLines);
  in.optional("matchingLines", value.matchingLines);
  in.required("offset", value.offset);
  in.required("lines", value.lines);
  in.optional("nextOffset", value.nextOffset);
}

void writeJson(JsonOut& out, const LogPage& value) {
  out.put("phase", value.phase);
  out.put("totalLines", value.totalLines);
  out.put("matchingLines", value.matchingLines);
  out.put("offset", value.offset);
  out.put("lines", value.lines);
  out.put("nextOffset", value.nextOffset);
}

}  // namespace quarnel::AgentSummary
