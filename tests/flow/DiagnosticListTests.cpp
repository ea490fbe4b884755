/*
 * Feeds build diagnostics into a DiagnosticList and checks what comes back: the entries it keeps
 * and the closing notes that count the rest. Small helpers make the inputs, among them messages
 * that differ in their numbers alone and so share one shape. The parameterised suite turns a row
 * of batches into messages, adds them in order, takes the list and compares it with the row's
 * expected counts and closings. The last test reaches the same bounds through
 * ToolLogParser::yosys.
 */
#include "flow/DiagnosticList.hpp"

#include "flow/ToolLogParser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Severity = BuildDiagnostic::Severity;

// Fills the fields by position, so severity, message and tool have to stay first, second and sixth
// in BuildDiagnostic.
BuildDiagnostic warning(std::string message, std::string tool = "yosys") {
  return {Severity::warning, std::move(message), {}, {}, {}, std::move(tool), {}};
}

std::string undrivenBit(int port, int bit) {
  return "Wire top.\\out" + std::to_string(port) + " [" + std::to_string(bit) + "] is used but has no driver.";
}

TEST(DiagnosticList, KeepsEachProblemOnceInTheOrderGiven) {
  DiagnosticList list;
  EXPECT_TRUE(list.add(warning("Replacing memory \\buffer with list of registers.")));
  EXPECT_TRUE(list.add(warning("Identifier `\\x' is implicitly declared.")));
  EXPECT_FALSE(list.add(warning("Replacing memory \\buffer with list of registers.")));
  // The tool is part of a problem's identity: the same message from another tool is kept as a
  // third entry.
  EXPECT_TRUE(list.add(warning("Replacing memory \\buffer with list of registers.", "nextpnr-ice40")));
  const auto kept = std::move(list).take();
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].message, "Replacing memory \\buffer with list of registers.");
  EXPECT_EQ(kept[1].message, "Identifier `\\x' is implicitly declared.");
  EXPECT_EQ(kept[2].tool, "nextpnr-ice40");
}

TEST(DiagnosticList, AWarningForEveryBitKeepsAFewAndCountsTheRest) {
  DiagnosticList list;
  for (int port = 0; port < 2; ++port)
    for (int bit = 0; bit < 4096; ++bit) list.add(warning(undrivenBit(port, bit)));
  // A repeat of one only counted is not counted twice.
  list.add(warning(undrivenBit(1, 4000)));
  list.add(warning("Identifier `\\x' is implicitly declared."));
  const auto kept = std::move(list).take();
  // Both ports share one shape, 2 * 4096 = 8192 messages. Ten are kept and 8182 counted, so the
  // list holds those ten, their closing note and the unrelated warning.
  ASSERT_EQ(kept.size(), DiagnosticList::perShape + 2);
  EXPECT_EQ(kept[0].message, undrivenBit(0, 0));
  // The closing note stands right after the last message kept of its shape, and quotes that one,
  // not the first.
  const auto& closing = kept[DiagnosticList::perShape];
  EXPECT_EQ(closing.message,
            "\u2026 and 8,182 more like \u201c" + undrivenBit(0, DiagnosticList::perShape - 1) + "\u201d, in the log.");
  EXPECT_EQ(closing.severity, Severity::warning);
  EXPECT_EQ(closing.code, Code::listTruncated);
  EXPECT_EQ(kept.back().message, "Identifier `\\x' is implicitly declared.");
}

// Past its limit the list counts new problems by severity, but an error
// takes the place of the last note, else the last warning, kept: the line
// that failed the build is never the one lost.
struct Batch {
  Severity severity;
  int count;
  bool sameShape = false;  ///< one shape for all, else names that differ in letters
  char prefix = 'a';
  int from = 0;
};

// Writes i in base 26 with letters, lowest digit first, after the prefix: 0 gives "aa", 26 gives
// "aab" and 27 gives "abb". Without digits in the name, these messages don't fall into one shape
// as those of undrivenBit do.
std::string batchMessage(const Batch& batch, int i) {
  if (batch.sameShape) return undrivenBit(0, i);
  std::string name(1, batch.prefix);
  for (int n = i; n > 0 || name.size() == 1; n /= 26) name += char('a' + n % 26);
  return "Wire top.\\" + name + " is used but has no driver.";
}

struct PastTheLimit {
  std::string name;
  std::vector<Batch> batches;
  std::array<std::size_t, 3> kept;  ///< by severity: notes, warnings, errors
  std::vector<std::string> closings;
};

class DiagnosticListPastItsLimit : public testing::TestWithParam<PastTheLimit> {};

TEST_P(DiagnosticListPastItsLimit, KeepsErrorsInTheOrderGivenAndCountsTheRest) {
  DiagnosticList list;
  std::vector<std::string> given;
  for (const auto& batch : GetParam().batches)
    for (int i = batch.from; i < batch.from + batch.count; ++i) {
      given.push_back(batchMessage(batch, i));
      list.add({batch.severity, given.back(), {}, {}, {}, "yosys", {}});
    }
  const auto kept = std::move(list).take();
  std::array<std::size_t, 3> counts{};
  // Starts below zero so that the very first message given, at index 0, still counts as later.
  std::array<std::ptrdiff_t, 3> lastAt{-1, -1, -1};
  std::vector<std::string> closings;
  for (const auto& d : kept) {
    // Closing notes were not among the messages given, so they are set apart before the search for
    // a position.
    if (d.code == Code::listTruncated) {
      closings.push_back(d.message);
      continue;
    }
    const auto severity = std::size_t(d.severity);
    ++counts[severity];
    const auto at = std::ranges::find(given, d.message) - given.begin();
    EXPECT_GT(at, lastAt[severity]) << d.message << " is out of the order given";
    lastAt[severity] = at;
  }
  EXPECT_EQ(counts, GetParam().kept);
  EXPECT_EQ(closings, GetParam().closings);
  // The list still tells how many of each the tool reported, a repeat once.
  for (const auto severity : {Severity::info, Severity::warning, Severity::error}) {
    // The set drops repeats. In the first case, warning 506 is given twice, yet 507 are expected:
    // 499 kept and 8 counted.
    std::set<std::string> reported;
    for (const auto& batch : GetParam().batches)
      for (int i = batch.from; batch.severity == severity && i < batch.from + batch.count; ++i)
        reported.insert(batchMessage(batch, i));
    EXPECT_EQ(problemCount(kept, severity), std::int64_t(reported.size())) << jsonName(severity);
  }
}

// The list holds 500 entries. With 490 distinct warnings and 15 of one shape, 10 of the shape are
// kept and 5 counted. Four errors then push out bits 9 to 6, leaving bit 5 as the one quoted and 4
// more warnings to count. Twelve errors push out all ten and two others, so 5 + 10 + 2 = 17 are
// counted together.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiagnosticListPastItsLimit,
    testing::Values(
        PastTheLimit{"AnErrorAfterAFullListOfWarnings",
                     {{Severity::warning, 507}, {Severity::error, 1}, {Severity::warning, 1, false, 'a', 506}},
                     {0, 499, 1},
                     {"\u2026 and 8 more warnings, in the log."}},
        PastTheLimit{"NotesMakeRoomBeforeWarnings",
                     {{Severity::warning, 300}, {Severity::info, 200, false, 'b'}, {Severity::error, 3, false, 'c'}},
                     {197, 300, 3},
                     {"\u2026 and 3 more notes, in the log."}},
        PastTheLimit{"ErrorsPastTheLimitAreCounted", {{Severity::error, 600}}, {0, 0, 500},
                     {"\u2026 and 100 more errors, in the log."}},
        PastTheLimit{"AShapeThatLosesSomeKeepsItsCountAfterItsLastLeft",
                     {{Severity::warning, 490}, {Severity::warning, 15, true}, {Severity::error, 4, false, 'c'}},
                     {0, 496, 4},
                     {"\u2026 and 5 more like \u201c" + undrivenBit(0, 5) + "\u201d, in the log.",
                      "\u2026 and 4 more warnings, in the log."}},
        PastTheLimit{"AShapeThatLosesAllIsCountedWithItsSeverity",
                     {{Severity::warning, 490}, {Severity::warning, 15, true}, {Severity::error, 12, false, 'c'}},
                     {0, 488, 12},
                     {"\u2026 and 17 more warnings, in the log."}}),
    [](const auto& info) { return info.param.name; });

TEST(DiagnosticList, TheSynthesizersReaderKeepsAHundredThousandWarningsBounded) {
  std::string output;
  for (int port = 0; port < 10; ++port)
    for (int bit = 0; bit < 10000; ++bit) output += "Warning: " + undrivenBit(port, bit) + "\n";
  const auto diagnostics = ToolLogParser::yosys(output, "yosys");
  ASSERT_EQ(diagnostics.size(), DiagnosticList::perShape + 1);
  EXPECT_EQ(diagnostics.back().code, Code::listTruncated);
  // Ten kept entries and 99,990 behind the closing note still add up to the number of lines read.
  EXPECT_EQ(problemCount(diagnostics, Severity::warning), 100000);
}

}  // namespace
}  // namespace quarnel
