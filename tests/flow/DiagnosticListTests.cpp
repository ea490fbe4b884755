#include "flow/DiagnosticList.hpp"

#include "flow/ToolLogParser.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Severity = BuildDiagnostic::Severity;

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
  ASSERT_EQ(kept.size(), DiagnosticList::perShape + 2);
  EXPECT_EQ(kept[0].message, undrivenBit(0, 0));
  const auto& closing = kept[DiagnosticList::perShape];
  EXPECT_EQ(closing.message,
            "\u2026 and 8,182 more like \u201c" + undrivenBit(0, DiagnosticList::perShape - 1) + "\u201d, in the log.");
  EXPECT_EQ(closing.severity, Severity::warning);
  EXPECT_EQ(closing.code, Code::listTruncated);
  EXPECT_EQ(kept.back().message, "Identifier `\\x' is implicitly declared.");
}

TEST(DiagnosticList, PastItsLimitNewProblemsAreCountedBySeverity) {
  DiagnosticList list;
  const auto distinct = [](int i) {
    std::string name;
    for (int n = i; n > 0 || name.empty(); n /= 26) name += char('a' + n % 26);
    return "Wire top.\\" + name + " is used but has no driver.";
  };
  for (int i = 0; i < int(DiagnosticList::limit) + 7; ++i) list.add(warning(distinct(i)));
  list.add({Severity::error, "Module `\\nowhere' is not part of the design.", {}, {}, {}, "yosys", {}});
  const auto kept = std::move(list).take();
  ASSERT_EQ(kept.size(), DiagnosticList::limit + 2);
  EXPECT_EQ(kept[kept.size() - 2].message, "\u2026 and 7 more warnings, in the log.");
  EXPECT_EQ(kept.back().message, "\u2026 and 1 more error, in the log.");
  EXPECT_EQ(kept.back().severity, Severity::error);
}

TEST(DiagnosticList, TheSynthesizersReaderKeepsAHundredThousandWarningsBounded) {
  std::string output;
  for (int port = 0; port < 10; ++port)
    for (int bit = 0; bit < 10000; ++bit) output += "Warning: " + undrivenBit(port, bit) + "\n";
  const auto diagnostics = ToolLogParser::yosys(output, "yosys");
  ASSERT_EQ(diagnostics.size(), DiagnosticList::perShape + 1);
  EXPECT_EQ(diagnostics.back().code, Code::listTruncated);
}

}  // namespace
}  // namespace quarnel
