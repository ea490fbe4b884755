/*
 * Checks how boards are described to the agent: signal names are shortened into ranges, signals
 * are gathered into groups, and both go into the board list and the details of one board. The
 * range rule is tested alone with a table of names, then through the groups, whose text uses it.
 * Small builders supply signals and a board with predictable pins, so the expected answers can be
 * written out in full. The JSON is compared too, because fields without a value must be left out
 * of it.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/BoardAnswers.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct CompressionCase {
  std::string name;
  std::vector<std::string> names;
  std::vector<std::string> expected;
};

class AgentSignalNames : public testing::TestWithParam<CompressionCase> {};

TEST_P(AgentSignalNames, CompressRunsThatClimbByOne) {
  EXPECT_EQ(compressSignalNames(GetParam().names), GetParam().expected);
}

// Two neighbours are enough for a range, as b[2..3] shows, but the base must match and each index
// must be one more than the last. Falling or repeated indices stay as they are, and so do names
// without a whole number in the brackets. In largestIndex, adding one to the highest 64-bit value
// would overflow. A sum that wrapped round would join it to the lowest value.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentSignalNames,
    testing::Values(
        CompressionCase{"climbing", {"d[0]", "d[1]", "d[2]", "d[3]", "d[4]", "d[5]", "d[6]", "d[7]"}, {"d[0..7]"}},
        CompressionCase{"falling", {"d[3]", "d[2]", "d[1]"}, {"d[3]", "d[2]", "d[1]"}},
        CompressionCase{"gapAndPlainName", {"led[0]", "led[1]", "led[2]", "btn", "led[4]"}, {"led[0..2]", "btn", "led[4]"}},
        CompressionCase{"baseChanges", {"a[1]", "b[2]", "b[3]"}, {"a[1]", "b[2..3]"}},
        CompressionCase{"repeatedIndex", {"x[1]", "x[1]"}, {"x[1]", "x[1]"}},
        CompressionCase{"notIndexed", {"x[]", "x[y]", "x[1", "x[+]"}, {"x[]", "x[y]", "x[1", "x[+]"}},
        CompressionCase{"signedAndNested", {"mem[3][1]", "mem[3][2]", "n[-1]", "n[+0]"}, {"mem[3][1..2]", "n[-1..0]"}},
        CompressionCase{"largestIndex",
                        {"w[9223372036854775807]", "w[-9223372036854775808]"},
                        {"w[9223372036854775807]", "w[-9223372036854775808]"}}),
    [](const auto& info) { return info.param.name; });

// The pin is the name with a P in front, so led gets Pled and a test can tell which signal a pin
// came from.
BoardSignal signal(std::string name, std::optional<std::string> group, std::optional<bool> activeLow) {
  BoardSignal s;
  s.name = std::move(name);
  s.pin = "P" + s.name;
  s.group = std::move(group);
  s.activeLow = activeLow;
  return s;
}

// Signals are gathered even when others stand between them. An unset activeLow and false count as
// the same, so led[0] and led[1] share a group, while led[2] is active low and gets its own.
TEST(AgentBoards, GroupByGroupAndActiveLowInOrderOfFirstSignal) {
  const std::vector<BoardSignal> signals{signal("led[0]", "LEDs", std::nullopt), signal("btn", "Buttons", true),
                                         signal("led[1]", "LEDs", false), signal("tx", std::nullopt, std::nullopt),
                                         signal("led[2]", "LEDs", true), signal("rts", std::nullopt, true)};
  const auto groups = signalGroups(signals);
  EXPECT_EQ(groups, (std::vector<SignalGroup>{{"LEDs", "led[0..1]", std::nullopt},
                                              {"Buttons", "btn", true},
                                              {std::nullopt, "tx", std::nullopt},
                                              {"LEDs", "led[2]", true},
                                              {std::nullopt, "rts", true}}));
  EXPECT_EQ(answerText(groups[2]).value(), R"({"signals":"tx"})");
}

BoardDefinition board() {
  BoardDefinition b;
  b.id = "icestick";
  b.name = "iCEstick";
  b.vendor = "Lattice";
  b.target = {"ice40", "hx1k", std::nullopt, std::nullopt};
  b.clocks = {{"clk", "21", 12.0, std::nullopt, std::nullopt}};
  b.signals = {signal("clk", std::nullopt, std::nullopt), signal("led", "LEDs", std::nullopt)};
  return b;
}

// The board names clk both as a clock on pin 21 and as a signal on pin Pclk. The clock's pin wins,
// and clk is listed once.
TEST(AgentBoards, DetailListsEveryPinOnceWithTheClockFirst) {
  auto b = board();
  b.programmer = ProgrammerSettings{};
  b.programmer->tool = "iceprog";
  const auto detail = boardDetail(b, nullptr);
  EXPECT_EQ(detail.pins, (std::map<std::string, std::string>{{"clk", "21"}, {"led", "Pled"}}));
  EXPECT_EQ(detail.programmer, "iceprog");
  b.programmer->args = {"-d", "i:0x0403:0x6010"};
  EXPECT_EQ(boardDetail(b, nullptr).programmer, "iceprog -d i:0x0403:0x6010");
  EXPECT_EQ(answerText(detail.board).value(),
            R"({"clocks":[{"mhz":12,"name":"clk","pin":"21"}],"id":"icestick","name":"iCEstick",)"
            R"("signals":[{"signals":"clk"},{"group":"LEDs","signals":"led"}]})");
  // Decoding the written answer must give back an equal value, so no field is lost on the way.
  EXPECT_EQ(decodeJson<BoardDetail>(answerJson(detail).value()).value(), detail);
}

// A package is added to the part only when there is one, and the speed is left out even when it is
// set.
TEST(AgentBoards, ListNamesThePartWithoutSpeedOrMissingPackage) {
  auto withPackage = board();
  withPackage.target.package = "tq144";
  withPackage.target.speed = "1";
  const auto list = boardList({{board()}, {withPackage}});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].part, "ice40/hx1k");
  EXPECT_EQ(list[1].part, "ice40/hx1k/tq144");
}

}  // namespace
}  // namespace quarnel::AgentSummary
