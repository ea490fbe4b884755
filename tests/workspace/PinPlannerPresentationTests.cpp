// The pin planner's header and selection: the title, the board line, the
// count of rows to look at over the whole report, the filters and who
// holds each pin.
#include "workspace/PinPlannerPresentation.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Planner = PinPlannerPresentation;
using PlannerStatus = PinReport::Status;

PinReport plannerReport() {
  PinReport r;
  r.top = "top";
  r.rows = {PinReport::Row{.name = "clk", .pin = "35"}, PinReport::Row{.name = "led[0]", .status = PlannerStatus::unassigned},
            PinReport::Row{.name = "led[1]", .pin = "26", .status = PlannerStatus::sharedPin},
            PinReport::Row{.name = "gone", .pin = "26", .status = PlannerStatus::noPort}};
  return r;
}

std::vector<std::string> plannerNames(const std::vector<PinReport::Row>& rows) {
  std::vector<std::string> all;
  for (const auto& row : rows) all.push_back(row.name);
  return all;
}

TEST(PinPlannerPresentation, HeaderTexts) {
  EXPECT_EQ(Planner::title(std::nullopt), "Pins of —");
  EXPECT_EQ(Planner::title(PinReport{}), "Pins of —");
  EXPECT_EQ(Planner::title(plannerReport()), "Pins of top");
  BoardDefinition board;
  board.name = "iCEBreaker";
  EXPECT_EQ(Planner::subtitle(&board), "Board: iCEBreaker");
  EXPECT_EQ(Planner::subtitle(nullptr), "No board: pins are checked against the constraints only.");

  EXPECT_FALSE(Planner::summary(std::nullopt));
  EXPECT_EQ(Planner::summary(plannerReport())->text, "3 to look at");
  EXPECT_EQ(Planner::summary(plannerReport())->tone, PinRowPresentation::Tone::orange);
  PinReport noRows;
  noRows.top = "top";
  EXPECT_EQ(Planner::summary(noRows)->text, "All ports placed") << "no rows, nothing to look at";
  EXPECT_EQ(Planner::summary(noRows)->symbol, "checkmark.circle");
  PinReport placedButWide;
  placedButWide.top = "top";
  placedButWide.leftOut = PinReport::LeftOut{70000, 2, {"a", "b"}};
  EXPECT_EQ(Planner::summary(placedButWide)->text, "2 to look at") << "a port left out of the rows is never placed";
}

// The planner shows "No Top Module" and no rows without a top: the
// constraints' lines for names that are no port aren't counted until then.
TEST(PinPlannerPresentation, NothingToLookAtWithoutATopModule) {
  auto r = plannerReport();
  r.top.reset();
  EXPECT_FALSE(Planner::summary(r));
  EXPECT_EQ(Planner::rowsToLookAt(r, {}), 0u);
}

// The count and the Problems filter are the same rows: one on an
// instrument's pin is placed, and still one to look at.
TEST(PinPlannerPresentation, TheProblemsFilterShowsWhatTheCountCounts) {
  auto r = plannerReport();
  const PinRowPresentation::Users instruments{{"35", "the logic analyzer (la_uart_tx)"}};
  const auto problems = Planner::selectedRows(r, Planner::Filter::problems, instruments);
  EXPECT_EQ(plannerNames(problems), (std::vector<std::string>{"clk", "led[0]", "led[1]", "gone"}));
  EXPECT_EQ(Planner::summary(r, instruments)->text, std::to_string(problems.size()) + " to look at");
  EXPECT_EQ(Planner::rowsToLookAt(r, instruments), problems.size());
}

TEST(PinPlannerPresentation, FiltersUsersAndColumns) {
  const auto r = plannerReport();
  EXPECT_EQ(plannerNames(Planner::selectedRows(r, Planner::Filter::all)), (std::vector<std::string>{"clk", "led[0]", "led[1]", "gone"}));
  EXPECT_EQ(plannerNames(Planner::selectedRows(r, Planner::Filter::unassigned)), std::vector<std::string>{"led[0]"});
  EXPECT_EQ(plannerNames(Planner::selectedRows(r, Planner::Filter::problems)), (std::vector<std::string>{"led[0]", "led[1]", "gone"}));
  EXPECT_EQ(Planner::users(r), (PinRowPresentation::Users{{"35", "clk"}, {"26", "led[1]"}})) << "the first row keeps a pin";

  EXPECT_TRUE(Planner::columns(std::nullopt, false, true, false).packagePicker);
  EXPECT_FALSE(Planner::columns(std::nullopt, false, true, true).packagePicker) << "a board's signals are picked";
  EXPECT_FALSE(Planner::columns(std::nullopt, false, false, false).packagePicker) << "no package data";
  EXPECT_FALSE(Planner::columns(std::nullopt, false, false, false).banks);
}

}  // namespace
}  // namespace quarnel
