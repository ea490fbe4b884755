// The waveform_compare answer: alignOn texts, alignments in words, and the
// verdict with each pair's first difference in ns.
#include "answers/AnswerEncoding.hpp"
#include "answers/WaveformComparisonAnswer.hpp"
#include "simulation/VCDParser.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using Alignment = WaveformComparison::Alignment;
using Condition = WaveformComparison::TriggerCondition;

// Each text goes through parseAlignOn and back through alignmentText, so a case pins both the
// parse and the wording: " count = 0x12C " loses its spaces and comes back in decimal as "count =
// 300".
TEST(AgentWaveformComparison, ReadsAlignOnTexts) {
  struct Case {
    std::string text;
    std::optional<std::string> words;  ///< none: the text doesn't fit
  };
  // A blank text falls back to "start". Edge words are case sensitive, and a condition needs both
  // a name and a number, so "=5", "count=" and "count=abc" yield nothing.
  const Case cases[] = {
      {"   ", "start"},          {"start", "start"},         {" count = 0x12C ", "count = 300"},
      {"tick rising", "tick rising"}, {"tick  falling", "tick falling"}, {"tick change", "tick change"},
      {"tick Rising", std::nullopt}, {"tick equals", std::nullopt},  {"a b c", std::nullopt},
      {"=5", std::nullopt},         {"count=", std::nullopt},       {"count=abc", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto alignment = parseAlignOn(c.text);
    EXPECT_EQ(alignment ? std::optional(alignmentText(*alignment)) : std::nullopt, c.words) << c.text;
  }
  // These alignments are built by hand since no text above produces them; a condition without a
  // value is worded without one.
  EXPECT_EQ(alignmentText(Alignment{Alignment::Times{1, 0}}), "given times");
  EXPECT_EQ(alignmentText(Alignment{Alignment::Condition{"s", Condition::notEquals, 4}}), "s \u2260 4");
  EXPECT_EQ(alignmentText(Alignment{Alignment::Condition{"s", Condition::equals, std::nullopt}}), "s equals");
}

TEST(AgentWaveformComparison, VerdictAndFirstDifferences) {
  const std::string header = "$timescale 10ps $end\n$scope module top $end\n$var wire 1 ! bit $end\n"
                             "$var reg 12 \" bus $end\n$upscope $end\n$enddefinitions $end\n";
  // With a 10 ps timescale #3 is 30 ps, which is 0.03 ns and so exactly sample 1 at the step
  // requested below. There a and b differ in both signals at once: 1 against 0, and 0xAAA against
  // 0xAAB.
  const auto a = VCDParser::parse(header + "#0\n0!\nb0 \"\n#3\n1!\nb101010101010 \"\n#6\nx!\n", 1 << 20).value();
  const auto b = VCDParser::parse(header + "#0\n0!\nb0 \"\n#3\n0!\nb101010101011 \"\n#6\n1!\n", 1 << 20).value();
  WaveformComparison::Request request;
  request.aStepNs = request.bStepNs = 0.03;
  const auto compared = WaveformComparison::compare(a, b, request).value();
  const auto summary = waveformComparison(compared, a, b, "a.vcd", "b.vcd", "start", ValueFormat::Radix::hex);
  EXPECT_EQ(summary.verdict, "different");
  EXPECT_EQ(summary.aStepNs, 0.03);
  EXPECT_EQ(summary.alignment, "start: a at 0 ns, b at 0 ns");
  ASSERT_EQ(summary.signals.size(), 2u);
  EXPECT_EQ(answerText(summary.signals[0].firstDifference).value(),
            R"({"a":"1","aNs":0.03,"b":"0","bNs":0.03,"sample":1})");
  EXPECT_EQ(summary.signals[1].firstDifference->a, "AAA");
  EXPECT_EQ(summary.firstDifference, summary.signals[0]) << "the earlier pair on a tie";
  // A recording compared with itself has no difference and no unmatched signal, and the encoded
  // answer then leaves those keys out.
  const auto same = WaveformComparison::compare(a, a, {}).value();
  const auto alike = waveformComparison(same, a, a, "a.vcd", "a.vcd", "start", ValueFormat::Radix::unsigned_);
  EXPECT_EQ(alike.verdict, "same");
  EXPECT_FALSE(answerText(alike).value().contains("firstDifference"));
  EXPECT_FALSE(answerText(alike).value().contains("unmatched"));
}

}  // namespace
}  // namespace quarnel::AgentSummary
