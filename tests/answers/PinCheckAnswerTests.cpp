// The pin_check answer: problems as codes with their place, capped; placed
// pins with their settings; what is still free, on the board or, without
// one, in the package; and what the family's constraints can set.
#include "answers/AnswerEncoding.hpp"
#include "answers/PinCheckAnswer.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using PinStatus = PinReport::Status;

// A row with no file, line or settings; tests that need them set them afterwards. Leaving out the
// pin stands for a port that isn't placed.
PinReport::Row pinRow(std::string name, std::optional<std::string> pin, PinStatus status = PinStatus::ok) {
  PinReport::Row row;
  row.name = std::move(name);
  row.pin = std::move(pin);
  row.status = status;
  return row;
}

TEST(AgentPinCheck, ProblemsAreCappedAndCounted) {
  // Each case is the number of problems, how many are listed and how many are counted as more. At
  // 40 the list is full but the count stays absent; 41 gives 40 and 1.
  for (const auto& [problems, listed, more] :
       std::vector<std::tuple<int, std::size_t, std::optional<std::int64_t>>>{{0, 0, {}}, {40, 40, {}}, {41, 40, 1}}) {
    PinReport report;
    report.rows.push_back(pinRow("clk", "21"));
    for (int i = 0; i < problems; ++i)
      report.rows.push_back(pinRow("d[" + std::to_string(i) + "]", std::nullopt, PinStatus::unassigned));
    const auto check = pinCheck(report, std::nullopt, nullptr, std::nullopt, std::nullopt);
    EXPECT_EQ(check.problems.size(), listed) << problems;
    EXPECT_EQ(check.moreProblems, more) << problems;
    // The placed clock is counted by itself, apart from the unassigned ports and whatever the cap
    // does to them.
    EXPECT_EQ(check.placed, 1) << problems;
  }
}

TEST(AgentPinCheck, PortsLeftOutOfTheRowsAreANote) {
  PinReport report;
  report.top = "wide";
  report.rows.push_back(pinRow("clk", "21"));
  // With nothing left out the notes are absent, not an empty list.
  EXPECT_EQ(pinCheck(report, std::nullopt, nullptr, std::nullopt, std::nullopt).notes, std::nullopt);
  report.leftOut = PinReport::LeftOut{655361, 10, {"bus1", "bus2", "bus3"}};
  const auto check = pinCheck(report, std::nullopt, nullptr, std::nullopt, std::nullopt);
  // The expected text comes from leftOutText itself, so this checks that it is the one note, not
  // how it is worded. The ports left out don't raise the placed count.
  EXPECT_EQ(check.notes, std::vector{PinReport::leftOutText(report.top, *report.leftOut)});
  EXPECT_EQ(check.placed, 1);
}

TEST(AgentPinCheck, PlacesFreePinsAndSettings) {
  PinReport report;
  report.top = "top";
  auto shared = pinRow("a", "1", PinStatus::sharedPin);
  shared.settings = {.ioStandard = std::nullopt, .pull = BoardSignal::Pull::floating, .drive = 8};
  shared.file = "top.pcf";
  // Two ports share pin 1, and pin 2 is held by a constraint whose port doesn't exist. All three
  // rows are problems, but just the first two are placed pins.
  report.rows = {shared, pinRow("b", "1", PinStatus::sharedPin), pinRow("gone", "2", PinStatus::noPort)};
  report.rows.back().file = "top.pcf";
  report.rows.back().line = 3;
  // One line more than the ten that the answer lists.
  report.unreadable = std::vector<std::string>(11, "top.pcf:9: set_io");
  const std::vector<PackagePins::Pin> package{
      {.pin = "1", .bank = "0"}, {.pin = "2", .bank = "0"}, {.pin = "3", .bank = "1"},
      {.pin = "4", .bank = "1", .functions = std::vector<std::string>{"GBIN"}},
      {.pin = "5", .bank = "2", .functions = std::vector<std::string>{"CDONE", "SPI_SO"}}};
  const auto check = pinCheck(report, std::nullopt, nullptr, ConstraintFormat::pcf, package);
  ASSERT_EQ(check.problems.size(), 3u);
  // The place is as exact as the row allows: the file alone, the file with its line, or nothing
  // when the row names no file.
  EXPECT_EQ(check.problems[0].at, "top.pcf");
  EXPECT_EQ(check.problems[2].at, "top.pcf:3");
  EXPECT_EQ(check.problems[1].at, std::nullopt);
  ASSERT_TRUE(check.pins);
  ASSERT_EQ(check.pins->size(), 2u) << "a shared pin is placed too; a constraint of no port is not";
  // A floating pull is told as "none", which differs from the absent pull of the next pin, where
  // nothing was set.
  EXPECT_EQ(check.pins->at(0).pull, "none");
  EXPECT_EQ(check.pins->at(0).drive, 8);
  EXPECT_EQ(check.pins->at(1).pull, std::nullopt);
  // Pin 2 isn't free even though its constraint has no port, so bank 0 disappears entirely. Pin 4
  // is listed without its GBIN function, while pin 5 carries its functions in brackets.
  EXPECT_EQ(check.freePins, (std::map<std::string, std::vector<std::string>>{
                                {"1", {"3", "4"}}, {"2", {"5 (CDONE, SPI_SO)"}}}));
  EXPECT_EQ(check.freeSignals, std::nullopt);
  // For this format the one choice offered is a pull of "up".
  EXPECT_EQ(check.settings, (PinSettingChoices{{}, {"up"}, {}}));
  ASSERT_TRUE(check.unreadable);
  EXPECT_EQ(check.unreadable->size(), 10u);

  // With a board, its free signals by group and never the package's pins.
  BoardDefinition board;
  // The first signal sits on pin 1, which the report uses, so the second alone is free. It has no
  // group and is filed under "Other".
  board.signals = {{.name = "led", .pin = "1", .group = "LEDs"}, {.name = "btn", .pin = "9"}};
  const auto onBoard = pinCheck(report, "Stick", &board, std::nullopt, package);
  EXPECT_EQ(onBoard.board, "Stick");
  EXPECT_EQ(onBoard.freeSignals, (std::map<std::string, std::vector<std::string>>{{"Other", {"btn"}}}));
  EXPECT_EQ(onBoard.freePins, std::nullopt);
  // This call names no constraint format, so there are no settings to offer.
  EXPECT_EQ(onBoard.settings, std::nullopt);

  const auto json = answerJson(check);
  ASSERT_TRUE(json);
  EXPECT_EQ((*json)["problems"][2]["status"], "noPort");
  EXPECT_FALSE(json->contains("notes"));
}

}  // namespace
}  // namespace quarnel::AgentSummary
