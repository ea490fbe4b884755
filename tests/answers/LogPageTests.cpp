// Pages of a log: line ends of every kind, the filter, clamping, cut lines,
// and pages read from only their own bytes of an indexed log.
#include "answers/AnswerEncoding.hpp"
#include "answers/LogPage.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Phase = BuildReport::Phase;

// Every fiftieth line ends in " Error", so 250 lines hold five matches: 50, 100, 150, 200 and 250.
std::string numbered(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "line " + std::to_string(i) + (i % 50 == 0 ? " Error\n" : "\n");
  return text;
}

TEST(AgentLogPage, SplitsAtEveryLineEndAndDropsOnlyTheLastEmptyPiece) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  // A line end closes its line and doesn't open another, so "a\n\n" has two lines, not three. CR
  // LF counts as one end, and the Unicode ends U+0085, U+2028 and U+2029 split as well.
  const Case cases[] = {
      {"", {}},
      {"a\n\n", {"1: a", "2: "}},
      {"a\n\n\n", {"1: a", "2: ", "3: "}},
      {"a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h", {"1: a", "2: b", "3: c", "4: d", "5: e", "6: f", "7: g", "8: h"}},
  };
  for (const auto& c : cases) {
    const auto page = logPage(c.text, Phase::synthesis, 0, 100, std::nullopt);
    EXPECT_EQ(page.lines, c.lines) << c.text;
    EXPECT_EQ(page.totalLines, std::int64_t(c.lines.size()));
    EXPECT_EQ(page.nextOffset, std::nullopt);
  }
}

TEST(AgentLogPage, PagesAndFiltersInTheKeptLines) {
  const auto text = numbered(250);
  struct Case {
    const char* what;
    std::int64_t offset;
    std::int64_t limit;
    std::optional<std::string> grep;
    std::int64_t shownOffset;
    std::size_t count;
    std::string first;
    std::optional<std::int64_t> next;
  };
  const Case cases[] = {
      {"first page", 0, 100, std::nullopt, 0, 100, "1: line 1", 100},
      {"last page", 200, 100, std::nullopt, 200, 50, "201: line 201", std::nullopt},
      {"negative offset", -5, 1, std::nullopt, 0, 1, "1: line 1", 1},
      {"past the end", 999, 100, std::nullopt, 250, 0, "", std::nullopt},
      {"limit 0 is 1", 10, 0, std::nullopt, 10, 1, "11: line 11", 11},
      {"limit above 400", 0, 1000, std::nullopt, 0, 250, "1: line 1", std::nullopt},
      {"filter ignores case", 1, 2, "ERROR", 1, 2, "100: line 100 Error", 3},
      {"empty filter", 0, 1, "", 0, 1, "1: line 1", 1},
  };
  for (const auto& c : cases) {
    const auto page = logPage(text, Phase::placeAndRoute, c.offset, c.limit, c.grep);
    EXPECT_EQ(page.offset, c.shownOffset) << c.what;
    ASSERT_EQ(page.lines.size(), c.count) << c.what;
    // An empty page has no front element to read.
    if (c.count) { EXPECT_EQ(page.lines.front(), c.first) << c.what; }
    EXPECT_EQ(page.nextOffset, c.next) << c.what;
    // An empty filter counts as no filter, so there is no number of matches. totalLines is the
    // whole log either way.
    EXPECT_EQ(page.matchingLines, c.grep && !c.grep->empty() ? std::optional<std::int64_t>(5) : std::nullopt) << c.what;
    EXPECT_EQ(page.totalLines, 250);
  }
}

TEST(AgentLogPage, CutsLongLinesAndRepairsBrokenText) {
  // A line of 300 characters stays whole; one of 301 is cut to 299 and an ellipsis, 300 again,
  // with the line number not counted. The byte 0xff is never valid in UTF-8, so it has to be
  // replaced before the page can be written as JSON.
  const std::string text = std::string(300, 'a') + "\n" + std::string(301, 'b') + "\nbad \xff byte\n";
  const auto page = logPage(text, Phase::simulation, 0, 10, std::nullopt);
  EXPECT_EQ(page.lines[0], "1: " + std::string(300, 'a'));
  EXPECT_EQ(page.lines[1], "2: " + std::string(299, 'b') + "\u2026");
  EXPECT_EQ(page.lines[2], "3: bad \uFFFD byte");
  EXPECT_TRUE(answerText(page).has_value());
}

TEST(AgentLogPage, APageOfAnIndexedLogNeedsOnlyItsOwnBytes) {
  const auto text = numbered(250);
  const auto lines = LogLines::split(text);
  // The range is half open and measured in the whole log. logPage also needs its start, because
  // the index holds positions in the log and not in the excerpt.
  const auto [first, last] = pageBytes(lines, 120, 30);
  const std::string_view bytes = std::string_view(text).substr(first, last - first);
  EXPECT_EQ(logPage(lines, bytes, first, Phase::pack, 120, 30, std::nullopt),
            logPage(text, Phase::pack, 120, 30, std::nullopt));
  // A page past the end needs no bytes, so the range is empty.
  EXPECT_EQ(pageBytes(lines, 300, 10), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
}

// A log indexed piece by piece, cut anywhere (inside CR LF and inside
// three-byte line ends too), gives the lines of the whole text.
TEST(AgentLogPage, IndexingInPiecesFindsTheLinesOfTheWholeText) {
  // The bytes E2 80 before "i" and C2 before the newline begin like U+2028 and U+0085 but aren't
  // completed, so they mustn't split the line. The run of CR and LF before "last" adds three empty
  // lines, which makes 12.
  const std::string text = "a\r\nb\rc\vd\fe\u0085f\u2028g\u2029h\xE2\x80i\xC2\n\r\n\r\rlast";
  const auto whole = LogLines::split(text);
  ASSERT_EQ(whole.count(), 12);
  // The longest line end takes three bytes, so a piece must be at least that long to hold one
  // whole.
  for (std::size_t piece = 3; piece <= 7; ++piece) {
    LogLines::Scanner scanner;
    for (std::uint64_t at = 0; at < text.size();) {
      const auto bytes = std::string_view(text).substr(at, piece);
      // The next piece starts where scan says, not where this one ended, so bytes that may be half
      // a line end can be read again. The last argument tells the scanner that no more text
      // follows.
      at = scanner.scan(bytes, at, at + bytes.size() == text.size());
    }
    // finish uses up the scanner, which is why each piece size gets a new one.
    EXPECT_EQ(std::move(scanner).finish(text.size()), whole) << piece;
  }
}

}  // namespace
}  // namespace quarnel::AgentSummary
