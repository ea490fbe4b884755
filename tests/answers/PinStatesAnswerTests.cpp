/*
 * Checks how a capture of pin levels over time becomes one state for each signal, with toggles,
 * share of time high and hints. Two helpers build the signals and the capture, and pinStates
 * receives both along with the board, the chip's id and the names asked for. One test covers what
 * is derived from the levels; the other covers choosing signals by name, the cap, and captures
 * with little or nothing in them.
 */
#include "answers/PinStatesAnswer.hpp"

#include "answers/AnswerEncoding.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using AgentSummary::PinState;
using AgentSummary::pinStates;

// The cell is the position of the signal's level in each change, so it must match the order of the
// levels a test writes. Without a cell the signal can't be read.
PinMonitor::Signal signal(std::string name, std::optional<std::int64_t> cell = 0, bool activeLow = false,
                          std::optional<PinPull> pull = std::nullopt) {
  return {.name = std::move(name), .direction = VerilogStructure::Port::Direction::input, .pin = "P1",
          .activeLow = activeLow, .pull = pull, .inputCell = cell};
}

/// A capture of `signals` (all readable) with the given changes.
PinMonitor::Capture capture(std::vector<PinMonitor::Signal> signals, std::vector<PinMonitor::Capture::Change> changes,
                            std::int64_t scans, double duration) {
  PinMonitor::Capture c(signals);
  c.changes = std::move(changes);
  c.scans = scans;
  c.duration = duration;
  return c;
}

TEST(PinStatesAnswer, LevelsTogglesShareHighAndHints) {
  // The levels below follow this order: the second and fourth signals go high at 0.25 s and low
  // again at 0.5 s, and the rest never change.
  const std::vector<PinMonitor::Signal> signals{signal("btn", 0, true, PinPull::up), signal("led", 1),
                                                signal("sw", 2, false, PinPull::up), signal("clk", 3),
                                                signal("down", 4, false, PinPull::down)};
  const auto c = capture(signals,
                         {{0.0, {true, false, false, false, true}},
                          {0.25, {true, true, false, true, true}},
                          {0.5, {true, false, false, false, true}}},
                         100, 1.0);
  const auto answer = pinStates(c, signals, "Board", 0x41113043, {});
  EXPECT_EQ(answer.chip, "0x41113043");
  // 100 scans span 99 intervals in one second. Half of that rate, rounded down, is the 49 Hz in
  // the note.
  EXPECT_EQ(answer.scansPerSecond, 99);
  EXPECT_EQ(answer.seconds, 1.0);
  EXPECT_NE(answer.note.find("about 49 Hz alias"), std::string::npos);
  ASSERT_EQ(answer.signals.size(), 5u);
  // The level is the raw one: an active-low signal that reads 1 isn't active. Its pull-up agrees
  // with the reading, so the hint is just "constant".
  EXPECT_EQ(answer.signals[0], (PinState{.name = "btn", .pin = "P1", .direction = "input", .level = 1, .active = false,
                                         .activeLow = true, .toggles = 0, .hint = "constant"}));
  // High from 0.25 s to 0.5 s of a one-second capture is 25 percent, with one toggle up and one
  // down.
  EXPECT_EQ(answer.signals[1].highPercent, 25);
  EXPECT_EQ(answer.signals[1].toggles, 2);
  EXPECT_FALSE(answer.signals[1].hint);
  EXPECT_FALSE(answer.signals[1].activeLow) << "never written false";
  // A steady level that contradicts the pull gets its own hint instead of "constant": something
  // holds the pin against it.
  EXPECT_EQ(answer.signals[2].hint, "pull-up reads 0");
  EXPECT_FALSE(answer.signals[2].highPercent);
  EXPECT_EQ(answer.signals[4].hint, "pull-down reads 1");
  const auto json = AgentSummary::answerJson(answer).value();
  EXPECT_FALSE(json["signals"][0].contains("highPercent"));
  EXPECT_FALSE(json.contains("unknown"));
}

TEST(PinStatesAnswer, AskedNamesBusesUnknownUnreadableAndTheCap) {
  std::vector<PinMonitor::Signal> signals{signal("led[0]", 0), signal("led[1]", 1), signal("led", 2), signal("leds", 3),
                                          signal("nocell", std::nullopt)};
  // Four levels for five signals, since the one without a cell has none.
  const auto c = capture(signals, {{0.0, {true, true, true, true}}}, 1, 0.0);
  // Names are trimmed and compared without case, and a blank one is ignored instead of being
  // reported as unknown. A bus name brings its bits and a signal of the same name, but not "leds".
  const auto asked = pinStates(c, signals, std::nullopt, std::nullopt, {" LED ", "  ", "nocell", "gone"});
  std::vector<std::string> names;
  for (const auto& s : asked.signals) names.push_back(s.name);
  EXPECT_EQ(names, (std::vector<std::string>{"led[0]", "led[1]", "led"}));
  EXPECT_EQ(asked.unknown, std::vector<std::string>{"gone"});
  EXPECT_EQ(asked.unreadable, std::vector<std::string>{"nocell"});
  // One scan has no interval and the duration is zero, so the rate is 0 and not the result of a
  // division.
  EXPECT_EQ(asked.scansPerSecond, 0);
  EXPECT_NE(asked.note.find("about 0 Hz alias"), std::string::npos);
  EXPECT_FALSE(asked.chip);
  // The start of a name is not enough for a match.
  EXPECT_TRUE(pinStates(c, signals, std::nullopt, std::nullopt, {"le"}).signals.empty());

  std::vector<PinMonitor::Signal> many;
  std::vector<bool> levels;
  for (int i = 0; i < 70; ++i) {
    many.push_back(signal("s" + std::to_string(i), i));
    levels.push_back(false);
  }
  // 70 signals against a cap of 64 leave 6 more, and 1.234 seconds are rounded to two decimals.
  const auto capped = pinStates(capture(many, {{0.0, levels}}, 2, 1.234), many, std::nullopt, std::nullopt, {});
  EXPECT_EQ(capped.signals.size(), 64u);
  EXPECT_EQ(capped.moreSignals, 6);
  EXPECT_EQ(capped.seconds, 1.23);
  // Without any change there are no levels to tell, so no signal is listed.
  EXPECT_TRUE(pinStates(capture(many, {}, 0, 0), many, std::nullopt, std::nullopt, {}).signals.empty());
}

}  // namespace
}  // namespace quarnel
