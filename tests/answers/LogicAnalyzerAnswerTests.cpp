// What the analyzer tools answer: the trigger and problem sentences, the
// window and cost lines, and the summary of a capture around its trigger.
#include "answers/LogicAnalyzerAnswer.hpp"

#include "answers/AnswerEncoding.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Condition = LogicAnalyzerSettings::Trigger::Condition;
using Issue = LogicAnalyzerSettings::Issue;
using Radix = ValueFormat::Radix;

TEST(LogicAnalyzerAnswer, TriggerProblemWindowAndCostTexts) {
  // The value is written in decimal: 0x12c is 1*256 + 2*16 + 12 = 300. A condition without a
  // value, as in the next line, ends the sentence after the condition.
  EXPECT_EQ(AgentSummary::triggerText({"state", Condition::equals, 0x12c}), "state equals 300");
  EXPECT_EQ(AgentSummary::triggerText({"u_uart.rx", Condition::falling, std::nullopt}), "u_uart.rx falling");

  struct Case {
    Issue issue;
    std::string text;
  };
  // Each row pairs one kind of issue with its whole sentence. The numbers sit just beyond a rule:
  // 32 is below the smallest depth of 64, while 1000 is within the range but lies between 512 and
  // 1024.
  for (const auto& [issue, text] : std::vector<Case>{
           {{Issue::DepthOutOfRange{32}}, "32 samples is outside 64\u202665536."},
           {{Issue::DepthNotPowerOfTwo{1000}}, "The number of samples must be a power of two (1000 isn't)."},
           {{Issue::UnknownProbe{"u_x.y"}}, "There is no signal u_x.y in the design (paths from the top: u_counter.count)."},
           {{Issue::JTAGPinsInUse{{"p1", "p2"}}}, "The design already uses p1, p2: pick other pins for the JTAG adapter."},
           {{Issue::UARTPinsInUse{{"uart_tx"}}}, "The design already uses uart_tx, which the analyzer's UART needs."},
           {{Issue::UnknownJTAGPin{"p9"}}, "p9 isn't a signal of the board."},
           {{Issue::UnknownUARTPin{"p9"}}, "p9 isn't a signal of the board."},
           {{Issue::NotEnoughBlockRAM{40, 30}}, "The samples need 40 block RAMs, the part has 30: fewer bits or samples."}})
    EXPECT_EQ(AgentSummary::analyzerProblemText(issue), text);

  LogicAnalyzerSettings settings;
  // Untouched settings take 1024 samples, one for each clock: 1024 / 100 MHz = 10.24 µs.
  EXPECT_EQ(AgentSummary::analyzerWindowText(settings, 100e6), "1024 samples cover 10.24 \u00B5s");
  settings.sampleEvery = 100;
  // Keeping one sample in 100 stretches the window a hundredfold, and the unit moves from µs to ms
  // with it.
  EXPECT_EQ(AgentSummary::analyzerWindowText(settings, 100e6), "1024 samples cover 1.024 ms");
  settings.sampleEvery = 0;
  EXPECT_EQ(AgentSummary::analyzerWindowText(settings, 100e6), "1024 samples cover 10.24 \u00B5s") << "0 counts as 1";
  EXPECT_EQ(AgentSummary::analyzerWindowText(settings, std::nullopt), std::nullopt) << "no board clock";
  settings.storeWhen = LogicAnalyzerSettings::Trigger{"valid", Condition::rising, std::nullopt};
  // A storage condition leaves uneven gaps between samples, so no duration is given even though
  // the clock is known.
  EXPECT_EQ(AgentSummary::analyzerWindowText(settings, 100e6),
            "only samples meeting storeWhen are stored: the capture has sample numbers, not times");

  // The pair is the blocks needed, then the blocks the part has.
  EXPECT_EQ(AgentSummary::analyzerCostText(24, 1024, {2, 30}), "24 bits \u00D7 1024 samples: 2 of 30 block RAMs");
  // The text carries a sign in both directions and leaves out the third value of each row, so 5280
  // and 8 appear nowhere.
  EXPECT_EQ(AgentSummary::measuredCostTexts({{"LUT4", 412, 5280}, {"DSP", -1, 8}}),
            (std::vector<std::string>{"LUT4 +412", "DSP -1"}));
}

/// `count` samples of a one-bit lane that toggles, an 8-bit lane holding
/// 0x41 every fourth sample (0x42 otherwise) and a 12-bit lane holding i,
/// three bytes a sample.
LACapture toggling(std::int64_t count, std::int64_t trigger) {
  LACapture capture;
  // A lane is a name, its lowest bit and its width: bit 0, bits 1 to 8 and bits 9 to 20. These 21
  // bits are why a sample takes three bytes.
  capture.layout.lanes = {{"clk_div", 0, 1}, {"letter", 1, 8}, {"wide", 9, 12}};
  capture.layout.clock = "clk";
  capture.layout.clockHz = 100'000'000;
  capture.bytesPerSample = 3;
  // The index is stored unchecked, which lets a test place the trigger outside the samples.
  capture.triggerIndex = trigger;
  for (std::int64_t i = 0; i < count; ++i) {
    // The sum binds tighter than the shift, and the shift tighter than the or, so each lane is
    // complete before it moves to its place. Sample 8 gives 0 | 0x41 << 1 | 8 << 9 = 0x1082.
    const std::uint32_t word = std::uint32_t(i % 2) | std::uint32_t(0x41 + (i % 4 == 0 ? 0 : 1)) << 1 | std::uint32_t(i) << 9;
    // The lowest byte goes first: 0x1082 is stored as 82, 10, 00.
    for (int b = 0; b < 3; ++b) capture.data.push_back(std::uint8_t(word >> (8 * b)));
  }
  return capture;
}

TEST(LogicAnalyzerAnswer, ACaptureIsSummedUpAroundItsTrigger) {
  // Sample 8 is even and a multiple of four, so at the trigger the lanes hold 0, 0x41 and 8. The 4
  // is the number of samples shown on either side.
  const auto summary = AgentSummary::captureSummary(toggling(64, 8), "build/.reports/la/c.vcd", 4, Radix::hex);
  EXPECT_EQ(summary.samples, 64);
  EXPECT_EQ(summary.trigger, "at once");
  EXPECT_EQ(summary.samplePeriodNs, 10.0);
  ASSERT_EQ(summary.probes.size(), 3u);
  const auto& bit = summary.probes[0];
  // 64 samples have 63 neighbouring pairs, and each pair differs.
  EXPECT_EQ(bit.changes, 63) << "a lane that toggles every sample";
  EXPECT_EQ(bit.atTrigger, "0") << "one bit shows its bit whatever the radix";
  EXPECT_EQ(bit.aroundTrigger, (std::vector<std::string>{"-4: 0", "-3: 1", "-2: 0", "-1: 1", "0: 0", "1: 1", "2: 0",
                                                          "3: 1", "4: 0"}));
  EXPECT_EQ(summary.probes[1].atTrigger, "41");
  EXPECT_EQ(summary.probes[2].atTrigger, "008") << "12 bits in hex: three digits";

  EXPECT_NE(AgentSummary::captureSummary(toggling(64, 8), "", 4, Radix::ascii).probes[1].atTrigger.find('A'),
            std::string::npos);
  EXPECT_EQ(AgentSummary::captureSummary(toggling(64, 8), "", 4, Radix::unsigned_).probes[1].atTrigger, "65");
  EXPECT_EQ(AgentSummary::captureSummary(toggling(64, 8), "", 4, Radix::ascii).probes[2].atTrigger, "008")
      << "12 bits in ascii fall back to hex";
  // Near the start the window is cut, not shifted: 2 samples before the trigger, the trigger and 4
  // after make 7.
  EXPECT_EQ(AgentSummary::captureSummary(toggling(64, 2), "", 4, Radix::hex).probes[0].aroundTrigger.size(), 7u);
  // With the trigger on the last sample nothing follows it. The window runs from sample 59 to 63,
  // both odd, so both ends read 1.
  const auto last = AgentSummary::captureSummary(toggling(64, 63), "", 4, Radix::hex).probes[0].aroundTrigger;
  EXPECT_EQ(last.front(), "-4: 1");
  EXPECT_EQ(last.back(), "0: 1");
  EXPECT_EQ(last.size(), 5u);

  auto stored = toggling(16, 0);
  // Both a storage condition and a divider are set here, and the condition wins: there is no
  // sample period until it is reset. Then 100 clocks of 10 ns give 1000 ns.
  stored.layout.storeWhen = LogicAnalyzerSettings::Trigger{"clk_div", Condition::rising, std::nullopt};
  stored.layout.sampleEvery = 100;
  const auto storedSummary = AgentSummary::captureSummary(stored, "", 4, Radix::hex);
  EXPECT_EQ(storedSummary.samplePeriodNs, std::nullopt);
  EXPECT_EQ(storedSummary.storedWhen, "clk_div rising");
  stored.layout.storeWhen.reset();
  EXPECT_EQ(AgentSummary::captureSummary(stored, "", 4, Radix::hex).samplePeriodNs, 1000.0);

  // No samples, yet the trigger index is 5. The lanes are still listed, just without values.
  auto empty = toggling(0, 5);
  const auto none = AgentSummary::captureSummary(empty, "", 4, Radix::hex);
  EXPECT_EQ(none.probes[0].atTrigger, "") << "a trigger outside the samples gives no window, and no failure";
  EXPECT_TRUE(none.probes[0].aroundTrigger.empty());

  const auto json = AgentSummary::answerJson(summary);
  ASSERT_TRUE(json);
  // Decoding the JSON must give back an equal summary, so a field lost in either direction fails
  // here.
  EXPECT_EQ(decodeJson<AgentSummary::CaptureSummary>(*json).value(), summary);
}

}  // namespace
}  // namespace quarnel
