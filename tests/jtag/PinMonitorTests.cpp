/*
 * Checks how boundary scan samples become pin readings, hints and recorded changes, and how a BSDL
 * file yields an instruction length and a sample opcode. Samples are made by hand as bit vectors
 * with a capture count and a time in seconds. State folds them into running totals per signal,
 * while Capture keeps only the moments at which a level changed. In both, times are relative to
 * the first sample.
 */
#include "jtag/PinMonitor.hpp"
#include "jtag/PinSource.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Signal = PinMonitor::Signal;
using Hint = PinMonitor::Hint;
using Order = BoundaryRegister::ScanOrder;

Signal signal(std::string name, std::optional<std::int64_t> cell, std::optional<PinPull> pull = std::nullopt) {
  Signal s;
  s.name = std::move(name);
  // A signal without a cell gets pin A0, the same as cell 0, so the tests tell signals apart by
  // name.
  s.pin = "A" + std::to_string(cell.value_or(0));
  s.inputCell = cell;
  s.pull = pull;
  return s;
}

PinMonitor::State state(std::vector<Signal> signals, std::int64_t length, Order order = Order::standard) {
  BoundaryRegister reg;
  reg.length = length;
  reg.order = order;
  return PinMonitor::State::fresh(std::move(signals), reg);
}

std::vector<bool> bitsWith(std::int64_t length, std::vector<std::int64_t> high) {
  std::vector<bool> bits(std::size_t(length), false);
  // The index isn't checked, so each entry of high has to be below length.
  for (auto i : high) bits[std::size_t(i)] = true;
  return bits;
}

TEST(PinMonitorState, FoldsCapturesIntoLevelsTogglesAndHighScans) {
  auto s = state({signal("a", 2), signal("b", 4), signal("none", std::nullopt)}, 10);
  // The first sample starts the run and counts one scan even when it
  // stands for several.
  s.apply(bitsWith(10, {2}), 5, 1.0);
  EXPECT_EQ(s.start, 1.0);
  EXPECT_EQ(s.scans, 1);
  EXPECT_EQ(s.duration, 0);
  EXPECT_EQ(s.readings[0], (PinMonitor::Reading{true, 0, 1, std::nullopt}));
  EXPECT_EQ(s.readings[1].level, false);
  EXPECT_EQ(s.readings[2], PinMonitor::Reading{});
  // Five captures after a high level: four repeats counted first.
  s.apply(bitsWith(10, {4}), 5, 1.5);
  // The first sample counted 1 and this one adds 5. Signal a was high for the first scan and the
  // four repeats, giving 5 high scans; b is high only in the last capture, giving 1. Both changed
  // 0.5 s after the start at 1.0.
  EXPECT_EQ(s.scans, 6);
  EXPECT_EQ(s.readings[0], (PinMonitor::Reading{false, 1, 5, 0.5}));
  EXPECT_EQ(s.readings[1], (PinMonitor::Reading{true, 1, 1, 0.5}));
  // A sample of another length changes nothing, not even the scans.
  const auto before = s;
  s.apply(bitsWith(9, {}), 1, 2.0);
  EXPECT_EQ(s, before);
  EXPECT_EQ(s.reading("b"), &s.readings[1]);
  EXPECT_EQ(s.reading("c"), nullptr);
}

TEST(PinMonitorState, ReversedOrderReadsTheMirroredBit) {
  auto s = state({signal("a", 2)}, 10, Order::reversed);
  // With ten cells, reversed order puts cell 2 at bit 10 - 1 - 2 = 7.
  s.apply(bitsWith(10, {7}), 1, 0);
  EXPECT_EQ(s.readings[0].level, true);
}

TEST(PinMonitorState, HintsWaitForTheMinimumsAndFollowThePull) {
  auto s = state({signal("up", 0, PinPull::up), signal("upLow", 1, PinPull::up), signal("down", 2, PinPull::down),
                  signal("keeper", 3, PinPull::keeper), signal("moves", 4), signal("none", std::nullopt, PinPull::up)},
                 8);
  // Cell 4 is high in every other sample, so "moves" toggles and must get no hint. Cells 0 and 2
  // stay high, and 1 and 3 stay low.
  for (int i = 0; i < 99; ++i) s.apply(bitsWith(8, i % 2 ? std::vector<std::int64_t>{0, 2} : std::vector<std::int64_t>{0, 2, 4}), 1, i * 0.01);
  EXPECT_TRUE(s.hints(100, 2.0).empty()) << "99 scans";
  s.apply(bitsWith(8, {0, 2}), 1, 1.9);
  // This is the 100th scan, so only the time is still short. Both limits are inclusive, as the
  // hints appear at exactly 2.0 s.
  EXPECT_TRUE(s.hints(100, 2.0).empty()) << "1.9 s";
  s.apply(bitsWith(8, {0, 2}), 1, 2.0);
  // A level that contradicts the pull gets its own hint in place of NeverToggled. The signal
  // without a cell has no reading and so no hint.
  const std::map<std::string, Hint> expected{{"up", {Hint::NeverToggled{true}}},
                                             {"upLow", {Hint::PullUpReadsLow{}}},
                                             {"down", {Hint::PullDownReadsHigh{}}},
                                             {"keeper", {Hint::NeverToggled{false}}}};
  EXPECT_EQ(s.hints(100, 2.0), expected);
}

TEST(PinMonitorCapture, RecordsChangesRunLengthCodedAndOnlyReadableSignals) {
  PinMonitor::Capture capture({signal("a", 1), signal("none", std::nullopt), signal("b", 3)});
  ASSERT_EQ(capture.names(), (std::vector<std::string>{"a", "b"}));
  capture.record(bitsWith(4, {1}), 7, 10.0, 4, Order::standard);
  capture.record(bitsWith(4, {1}), 3, 10.5, 4, Order::standard);
  // Three bits don't match the length of 4, so this sample is dropped. The first sample counts as
  // one scan whatever its count says, which makes 1 + 3 + 2 = 6.
  capture.record(bitsWith(3, {}), 1, 10.7, 4, Order::standard);
  capture.record(bitsWith(4, {3}), 2, 11.0, 4, Order::standard);
  EXPECT_EQ(capture.changes, (std::vector<PinMonitor::Capture::Change>{{0.0, {true, false}}, {1.0, {false, true}}}));
  EXPECT_EQ(capture.scans, 6);
  EXPECT_EQ(capture.duration, 1.0);
}

TEST(PinSourceRules, IRLengthFromTheIDCODEPatternOrTheTarget) {
  BSDL bsdl;
  bsdl.instructionLength = 8;
  // The X digits cover the four version bits, and the other 28 bits spell 0x1113043. That is why
  // both 0x4 and 0xF in front match below.
  bsdl.idcode = "XXXX0001000100010011000001000011";
  EXPECT_EQ(bsdlIRLength(0x41113043, bsdl, 0), 8);
  EXPECT_EQ(bsdlIRLength(0xF1113043, bsdl, 0), 8) << "version bits";
  EXPECT_EQ(bsdlIRLength(0x41113045, bsdl, 0), std::nullopt);
  EXPECT_EQ(bsdlIRLength(0x51234567, bsdl, 0x01234567), 8) << "the target in its low 28 bits";
  // A SAMPLE with an undecided bit ends the search; the usable SAMPLE/PRELOAD beside it isn't
  // taken instead.
  bsdl.instructions = {{"SAMPLE", {"0001X100"}}, {"SAMPLE/PRELOAD", {"00011100"}}};
  EXPECT_EQ(sampleOpcode(bsdl, 32), std::nullopt) << "SAMPLE with an X";
  bsdl.instructions = {{"SAMPLE/PRELOAD", {"00011100"}}};
  EXPECT_EQ(sampleOpcode(bsdl, 32), 0x1Cu);
  bsdl.instructions = {{"SAMPLE", {std::string(33, '1')}}};
  EXPECT_EQ(sampleOpcode(bsdl, 32), std::nullopt) << "beyond 32 bits";
  EXPECT_EQ(idcodeListText({0x1, 0x12ABCDEF}), "0x00000001, 0x12abcdef");
}

}  // namespace
}  // namespace quarnel
