/*
 * Checks the rows made from a workspace's project, pins and serial models, and the symbol picked
 * for a path. The first test sets model state through a fixture, then calls ProjectRows::of again
 * after each change and compares badges and active flags. The second needs no model, as fileSymbol
 * works from a path and a folder flag alone.
 */
#include "workspace/ProjectRows.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include "common/PseudoTerminal.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Badge = ProjectRows::Badge;
using ProjectRowsBadgeStyle = ProjectRows::BadgeStyle;

// Rows are checked by position: 0 project, 1 pins, 2 analyzer, 4 serial port, 5 virtual inputs, 6
// programmer. A row without a badge still takes its place, so the indexes hold throughout.
TEST(ProjectRows, BadgesOnlyForWhatIsSwitchedOnAndCounted) {
  test::WorkspaceFixture fixture;
  auto& model = *fixture.model;
  EXPECT_TRUE(ProjectRows::of(model, model.pins(), model.serialModel()).empty()) << "no project, no section";

  ProjectFile file;
  file.project.name = "blinky";
  file.project.target = {"ice40", "no-such-device"};
  file.project.logicAnalyzer.emplace();
  file.project.logicAnalyzer->probes = {{"a"}, {"b"}};  // probes, but switched off
  file.project.virtualInputs.emplace();
  file.project.virtualInputs->enabled = true;
  file.project.virtualInputs->inputs = {{"x", {}}};
  file.project.programmer.emplace();
  model.project.set(file);
  model.pins().pinReport.set(PinReport{"top", {{.name = "clk", .pin = "35"}}, {}});
  auto rows = ProjectRows::of(model, model.pins(), model.serialModel());
  // Must stop the test on failure, since the checks below index up to 6.
  ASSERT_EQ(rows.size(), 7u);
  EXPECT_EQ(rows[0].title, "blinky");
  EXPECT_EQ(rows[0].badge, (Badge{"no-such-device", ProjectRowsBadgeStyle::secondary})) << "an unknown device shows its id";
  EXPECT_EQ(rows[1].badge, std::nullopt) << "every pin ok";
  EXPECT_EQ(rows[2].badge, std::nullopt) << "analyzer switched off";
  EXPECT_EQ(rows[5].badge, (Badge{"1", ProjectRowsBadgeStyle::secondary}));
  EXPECT_EQ(rows[6].badge, (Badge{"SRAM", ProjectRowsBadgeStyle::secondary})) << "no target reads SRAM";

  file.project.programmer->target = ProgrammingTarget::flash;
  file.project.logicAnalyzer->enabled = true;
  model.project.set(file);
  // Both pins have a problem, one unassigned and one sharing its pin, so row 1 counts 2 as a
  // warning. Row 2's 2 is the probes a and b, now switched on.
  model.pins().pinReport.set(PinReport{"top",
                                {{.name = "clk", .status = PinReport::Status::unassigned},
                                 {.name = "led", .pin = "1", .status = PinReport::Status::sharedPin}},
                                {}});
  // The analyzer is shown first, so its row would stay active if the pin planner didn't replace
  // it.
  model.showPanel(WorkspaceModel::Panel::logicAnalyzer);
  model.showPanel(WorkspaceModel::Panel::pinPlanner);
  rows = ProjectRows::of(model, model.pins(), model.serialModel());
  EXPECT_EQ(rows[1].badge, (Badge{"2", ProjectRowsBadgeStyle::warning}));
  EXPECT_EQ(rows[2].badge, (Badge{"2", ProjectRowsBadgeStyle::secondary}));
  EXPECT_EQ(rows[6].badge, (Badge{"Flash", ProjectRowsBadgeStyle::secondary}));
  EXPECT_TRUE(rows[1].isActive);
  EXPECT_FALSE(rows[2].isActive) << "showing the pins turned the analyzer off";

  EXPECT_EQ(rows[4].badge, std::nullopt) << "no serial port open";
  // Stands in for a device and has to outlive the open port.
  test::PseudoTerminal uart;
  ASSERT_TRUE(model.serialModel().serial->open(uart.path));
  EXPECT_EQ(ProjectRows::of(model, model.pins(), model.serialModel())[4].badge,
            (Badge{"", ProjectRowsBadgeStyle::connected}));
  model.serialModel().serial->suspend();
  EXPECT_EQ(ProjectRows::of(model, model.pins(), model.serialModel())[4].badge, std::nullopt)
      << "given up for programming";
}

TEST(ProjectRows, FileSymbols) {
  EXPECT_EQ(ProjectRows::fileSymbol("/p/src", true), "folder");
  EXPECT_EQ(ProjectRows::fileSymbol("/p/a.quarnel", false), "cpu");
  EXPECT_EQ(ProjectRows::fileSymbol("/p/a.vintrop", false), "cpu");
  // Unlike this one, the .JSON below still matches in capitals.
  EXPECT_EQ(ProjectRows::fileSymbol("/p/a.QUARNEL", false), "doc") << "the project extension counts its case";
  EXPECT_EQ(ProjectRows::fileSymbol("/p/net.JSON", false), "point.3.connected.trianglepath.dotted");
  EXPECT_EQ(ProjectRows::fileSymbol("/p/top.sv", false), "chevron.left.forwardslash.chevron.right");
  EXPECT_EQ(ProjectRows::fileSymbol("/p/pins.pcf", false), "mappin.and.ellipse");
  EXPECT_EQ(ProjectRows::fileSymbol("/p/run.ys", false), "terminal");
  EXPECT_EQ(ProjectRows::fileSymbol("/p/notes.txt", false), "doc");
}

}  // namespace
}  // namespace quarnel
