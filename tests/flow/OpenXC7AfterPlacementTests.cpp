/*
 * Checks the work done on openXC7's output after placement: repairFASM, which corrects the FASM
 * file on disk, and checkClockRouting, which looks for stray clock connections. The fixture's plan
 * says where the design JSON, the FASM and the constraints lie, and a one-line segbits file says
 * which drive keys are known. Tests write the inputs, run a step, then compare its summary or
 * warning and the files left behind.
 */
#include "flow/OpenXC7AfterPlacement.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const std::string driveLine = "RIOB18_X1Y23.IOB_Y0.LVCMOS18.DRIVE.I8\n";
// The segbits file has no entry for this key, so the line is dropped; driveLine's key is there
// once its tile position _X1Y23 is left out.
const std::string unknownDrive = "RIOB18_X1Y23.IOB_Y1.LVCMOS33.DRIVE.I24\n";

class OpenXC7AfterPlacementTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  BuildPlan plan;
  std::filesystem::path segbits;

  void SetUp() override {
    plan.openXC7Part = "xc7a35tcsg324-1";
    plan.artifacts = {"build", "build/top.json", "build/top.fasm", "build/top.bit", "build/report.json"};
    plan.constraintMerge = BuildPlan::ConstraintMerge{{"pins.xdc"}, "build/top.xdc"};
    segbits = folder.write("db/segbits_riob18.db", "RIOB18.IOB_Y0.LVCMOS18.DRIVE.I8 38_64 39_63\n");
  }
  // Reads the plan and segbits at each call, so a test can change either, or rewrite the files,
  // before calling again.
  OpenXC7AfterPlacement::Repair repair() {
    return OpenXC7AfterPlacement::repairFASM(plan, "build/top.fasm", segbits, folder.path());
  }
};

TEST_F(OpenXC7AfterPlacementTest, repairsTheFileInPlaceAndSummarises) {
  folder.write("build/top.fasm", driveLine + unknownDrive);
  auto r = repair();
  EXPECT_EQ(r.summary,
            "Quarnel repaired openXC7's FASM for the HP banks: 0 conflicting pulldown(s) and 1 unknown drive key(s) "
            "dropped, 0 output-enable inversion bit(s) added, 0 LVCMOS18 input pad(s) set");
  EXPECT_FALSE(r.warning);
  EXPECT_EQ(folder.read("build/top.fasm"), driveLine);
  // The router's own text is kept beside the repaired file, with both lines still in it.
  EXPECT_EQ(folder.read("build/top.unrepaired.fasm"), driveLine + unknownDrive);
}

TEST_F(OpenXC7AfterPlacementTest, aRepairThatCannotBeWrittenLeavesTheRoutersFileWhole) {
  folder.write("build/top.fasm", driveLine + unknownDrive);
  // A folder where the router's copy goes: no file can be written there, not even by root.
  std::filesystem::create_directories(folder.path() / "build/top.unrepaired.fasm/held");
  const auto r = repair();
  EXPECT_FALSE(r.summary);
  EXPECT_TRUE(r.warning);
  EXPECT_EQ(folder.read("build/top.fasm"), driveLine + unknownDrive);
}

TEST_F(OpenXC7AfterPlacementTest, nothingToRepairWritesNothing) {
  // Not even the missing final line feed is added.
  auto file = folder.write("build/top.fasm", driveLine.substr(0, driveLine.size() - 1));
  auto before = std::filesystem::last_write_time(file);
  EXPECT_EQ(repair(), OpenXC7AfterPlacement::Repair{});
  EXPECT_EQ(std::filesystem::last_write_time(file), before);
  EXPECT_EQ(folder.read("build/top.fasm"), driveLine.substr(0, driveLine.size() - 1));
  // A FASM file that doesn't exist gives the same empty result, with no warning.
  EXPECT_EQ(OpenXC7AfterPlacement::repairFASM(plan, "build/missing.fasm", segbits, folder.path()),
            OpenXC7AfterPlacement::Repair{});
}

TEST_F(OpenXC7AfterPlacementTest, anUnreadableSegbitsFileKeepsTheDriveLinesWithAWarning) {
  // Without segbits no drive key can be called unknown, so both drive lines stay. The repair that
  // doesn't need segbits still runs: the T1 line for OLOGIC0 gains ZINV_T1 on OLOGIC_Y0.
  folder.write("build/top.fasm", driveLine + unknownDrive + "RIOI_X43Y9.IOI_OLOGIC0_T1.X\n");
  segbits = folder.path() / "db/missing.db";
  auto r = repair();
  ASSERT_TRUE(r.warning);
  EXPECT_NE(r.warning->find("missing.db couldn't be read, so the HP-bank drive features were left"), std::string::npos);
  EXPECT_EQ(r.summary,
            "Quarnel repaired openXC7's FASM for the HP banks: 0 conflicting pulldown(s) and 0 unknown drive key(s) "
            "dropped, 1 output-enable inversion bit(s) added, 0 LVCMOS18 input pad(s) set");
  EXPECT_EQ(folder.read("build/top.fasm"),
            driveLine + unknownDrive + "RIOI_X43Y9.IOI_OLOGIC0_T1.X\nRIOI_X43Y9.OLOGIC_Y0.ZINV_T1\n");
}

TEST_F(OpenXC7AfterPlacementTest, takesTheDesignQPLLValueAndTheConstraintStandard) {
  const std::string qpll = "GTXE2_COMMON_X0Y0.GTXE2_COMMON.QPLL_CFG[3:0] = 4'b0000\n";
  // The pad's feature names a group of standards without LVCMOS18; that standard comes from
  // pins.xdc, which the plan lists among its constraints.
  const std::string pad = "RIOB18_X1Y23.IOB_Y0.LVCMOS12_LVCMOS15_SSTL12_SSTL135_SSTL15.IN_ONLY\n";
  folder.write("build/top.fasm", qpll + pad);
  folder.write("pins.xdc", "set_property IOSTANDARD LVCMOS18 [get_ports a]\n");
  // Builds a design with two transceiver cells, each with its own QPLL_CFG, so that agreeing and
  // differing values can both be tried.
  auto cells = [](std::string a, std::string b) {
    return R"({"modules": {"t": {"cells": {"a": {"type": "GTXE2_COMMON", "parameters": {"QPLL_CFG": ")" + a +
           R"("}}, "b": {"type": "GTXE2_COMMON", "parameters": {"QPLL_CFG": ")" + b + R"("}}}}}})";
  };
  folder.write("build/top.json", cells("0101", "0111"));
  auto r = repair();
  EXPECT_NE(r.summary->find("1 LVCMOS18 input pad(s) set"), std::string::npos);
  EXPECT_EQ(r.summary->find("QPLL"), std::string::npos);  // two values: no design value

  folder.write("build/top.fasm", qpll);
  folder.write("build/top.json", cells("0101", "0101"));
  r = repair();
  EXPECT_NE(r.summary->find("1 transceiver QPLL_CFG line(s)"), std::string::npos);
  // Both cells now say 0101, so that single value replaces the zeros in the FASM line.
  EXPECT_EQ(folder.read("build/top.fasm"), "GTXE2_COMMON_X0Y0.GTXE2_COMMON.QPLL_CFG[3:0] = 4'b0101\n");
}

TEST_F(OpenXC7AfterPlacementTest, clockCheckOnlyAfterASuccessfulOpenXC7Placement) {
  // This line feeds a clock wire from GFAN0, and nothing yet tells which net uses it, so it counts
  // as a stray.
  folder.write("build/top.fasm", "INT_L_X2Y10.CLK_L1.GFAN0\n");
  BuildReport report;
  report.phase = BuildReport::Phase::placeAndRoute;
  auto d = OpenXC7AfterPlacement::checkClockRouting(report, plan, folder.path(), "nextpnr-xilinx");
  ASSERT_TRUE(d);  // no routed.json: strays are still reported
  EXPECT_EQ(d->tool, "nextpnr-xilinx");

  // The ground net's ROUTING names the same tile, wire and source, written with slashes instead of
  // dots, so the connection is accounted for and no diagnostic is due.
  folder.write("build/routed.json",
               R"({"modules": {"t": {"netnames": {"$PACKER_GND_NET": {"attributes": {"ROUTING": "INT_L_X2Y10/CLK_L1/GFAN0"}}}}}})");
  EXPECT_FALSE(OpenXC7AfterPlacement::checkClockRouting(report, plan, folder.path(), "t"));
  // Without routed.json the stray would be reported again, so the silence in the next two checks
  // can come only from the failed status and then from the missing openXC7 part.
  std::filesystem::remove(folder.path() / "build/routed.json");

  report.status = BuildReport::Status::failed;
  EXPECT_FALSE(OpenXC7AfterPlacement::checkClockRouting(report, plan, folder.path(), "t"));
  report.status = BuildReport::Status::succeeded;
  plan.openXC7Part.reset();
  EXPECT_FALSE(OpenXC7AfterPlacement::checkClockRouting(report, plan, folder.path(), "t"));
}

}  // namespace
}  // namespace quarnel
