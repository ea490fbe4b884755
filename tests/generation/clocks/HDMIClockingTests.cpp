// The 1080p60 HDMI clock plan of a 7-series board.
#include "generation/clocks/HDMIClocking.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Describes the one board for which a plan exists; the refusal tests below start from it and spoil
// a single piece at a time.
BoardDefinition hdmiBoard(std::string family = "xilinx7", double clockMHz = 100) {
  BoardDefinition board;
  board.id = "v.hdmi";
  board.target = {std::move(family), "xc7a35t", "csg324", std::nullopt};
  board.clocks = {BoardClock{.name = "clk", .pin = "E3", .frequencyMHz = clockMHz}};
  board.signals = {BoardSignal{.name = "hdmi_clk_p", .pin = "L1"}};
  return board;
}

PackagePins pins() {
  PackagePins table;
  table.devices["xc7a35t"]["csg324"] = {{"E3", "35", {}, {}, {}}, {"L1", "35", {}, {}, {}}};
  return table;
}

// Looks sites up by part, then by bank, so the "35" here has to match the bank that pins() gives
// L1, the HDMI clock's pin.
XilinxClockSites sites() {
  XilinxClockSites table;
  table.devices["xc7a35t"]["35"] = {"MMCME2_ADV_X1Y0", "MMCME2_ADV_X1Y0/MMCME2_ADV"};
  return table;
}

TEST(HDMIClocking, PlanAndValues) {
  const auto table = pins();
  const auto clockSites = sites();
  const auto plan = HDMIClocking::plan(hdmiBoard(), &table, &clockSites);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->pass.primitive, XilinxClocking::Primitive::pll);
  EXPECT_EQ(plan->mmcm.primitive, XilinxClocking::Primitive::mmcm);
  EXPECT_EQ(plan->bank, "35");
  EXPECT_TRUE(plan->overBufferRating);  // a -1 Artix's BUFIO is rated below 742.5 MHz
  const auto values = HDMIClocking::values(*plan);
  EXPECT_EQ(values.size(), 13u);
  EXPECT_EQ(values.at("HDMI_CLKIN_PERIOD"), "10.000");
  // The serial clock runs at five times the pixel clock: 5 × 148.5 = 742.5 MHz.
  EXPECT_EQ(values.at("HDMI_SERIAL_MHZ"), "742.500");
  EXPECT_EQ(values.at("HDMI_PIXEL_MHZ"), "148.500");
  // One serial period is 1000 / 742.5 = 1.3468 ns, so half of it is 0.6734 ns, cut to three
  // decimals.
  EXPECT_EQ(values.at("HDMI_SERIAL_HALF_NS"), "0.673");
  EXPECT_EQ(values.at("HDMI_MMCM_SITE"), "MMCME2_ADV_X1Y0");
  EXPECT_EQ(HDMIClocking::threeDecimals(0.6734), "0.673");
}

TEST(HDMIClocking, NoPlanWithoutEveryPiece) {
  const auto table = pins();
  const auto clockSites = sites();
  EXPECT_FALSE(HDMIClocking::plan(hdmiBoard("ecp5"), &table, &clockSites));
  EXPECT_FALSE(HDMIClocking::plan(hdmiBoard(), nullptr, &clockSites));
  EXPECT_FALSE(HDMIClocking::plan(hdmiBoard(), &table, nullptr));
  auto noClk = hdmiBoard();
  noClk.clocks.clear();
  EXPECT_FALSE(HDMIClocking::plan(noClk, &table, &clockSites));
  auto otherPin = hdmiBoard();
  otherPin.signals.front().pin = "Z9";
  EXPECT_FALSE(HDMIClocking::plan(otherPin, &table, &clockSites));
  // Entry 1 is L1's row in pins(). Moving it to bank 14 leaves the pin known, but sites() has no
  // MMCM for that bank, so the plan fails at a later lookup than it does for the unknown pin Z9.
  auto otherBank = pins();
  otherBank.devices["xc7a35t"]["csg324"][1].bank = "14";
  EXPECT_FALSE(HDMIClocking::plan(hdmiBoard(), &otherBank, &clockSites));
}

}  // namespace
}  // namespace quarnel
