/*
 * Runs short FASM texts through OpenXC7Repair::apply and compares the whole output text and the
 * counters of the result. apply takes the text, a set of segbits keys, an input standard and a
 * QPLL value, the last three optional. The functions that read those inputs from a netlist, from
 * constraint lines and from a segbits text are tested separately, so a change in what they return
 * does not show up in the apply tests.
 */
#include "flow/OpenXC7Repair.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Keys = std::set<std::string>;

TEST(OpenXC7Repair, aTextThatNeedsNothingKeepsItsLines) {
  struct Case {
    std::string in, out;
  };
  // The second case has no final newline: the output gains one, yet changes() stays 0, so a count
  // of 0 does not mean that the text is byte for byte the same.
  for (const auto& c : std::vector<Case>{{"A.B\nC.D\n", "A.B\nC.D\n"}, {"A.B\nC.D", "A.B\nC.D\n"}, {"A.B\n\n", "A.B\n\n"}}) {
    auto r = OpenXC7Repair::apply(c.in, Keys{}, std::nullopt, std::nullopt);
    EXPECT_EQ(r.text, c.out);
    EXPECT_EQ(r.changes(), 0);
  }
}

TEST(OpenXC7Repair, setsQPLLLinesToTheDesignValue) {
  const std::string value = "000011010000000000110000001";  // 27 characters
  const std::string fasm = "GTXE2_COMMON_X0Y0.GTXE2_COMMON.QPLL_CFG[26:0] = 27'b111\n"
                           "GTXE2_COMMON_X0Y1.GTXE2_COMMON.QPLL_CFG[26:0] = 27'b" + value + "\n";
  auto r = OpenXC7Repair::apply(fasm, Keys{}, std::nullopt, value);
  // Both lines end with the value but only the first one held another (111), so the counter covers
  // changed lines, not matching ones.
  EXPECT_EQ(r.qpllLines, 1);
  EXPECT_EQ(r.text, "GTXE2_COMMON_X0Y0.GTXE2_COMMON.QPLL_CFG[26:0] = 27'b" + value + "\n" +
                        "GTXE2_COMMON_X0Y1.GTXE2_COMMON.QPLL_CFG[26:0] = 27'b" + value + "\n");
}

TEST(OpenXC7Repair, readsQPLLValuesOfTheNetlist) {
  auto netlist = [](const std::string& a, const std::string& b) {
    return R"({"modules": {"top": {"cells": {
        "q0": {"type": "GTXE2_COMMON", "parameters": {"QPLL_CFG": ")" + a + R"("}},
        "q1": {"type": "GTXE2_COMMON", "parameters": {"QPLL_CFG": ")" + b + R"("}},
        "l": {"type": "LUT6", "parameters": {"QPLL_CFG": "1"}}}}}})";
  };
  // Equal values collapse in the set, so a size of 1 means that all readable GTXE2_COMMON cells
  // agree. The LUT6 cell carries the same parameter to show that the cell type decides.
  EXPECT_EQ(OpenXC7Repair::qpllConfigs(netlist("0101", "0101")), Keys{"0101"});
  EXPECT_EQ(OpenXC7Repair::qpllConfigs(netlist("0101", "0111")), (Keys{"0101", "0111"}));
  // A value with a digit other than 0 and 1, an empty value and text that is not JSON add nothing
  // and raise no error.
  EXPECT_EQ(OpenXC7Repair::qpllConfigs(netlist("01x1", "")), Keys{});
  EXPECT_EQ(OpenXC7Repair::qpllConfigs("not json"), Keys{});
}

TEST(OpenXC7Repair, readsTheInputStandardAndSegbitsKeys) {
  // Case and braces do not matter: lvcmos18 and {LVCMOS18} count as one standard. Two different
  // standards give none, and so does LVCMOS33 even when it is the only one.
  EXPECT_EQ(OpenXC7Repair::inputStandard({"set_property IOSTANDARD lvcmos18 [get_ports a]",
                                          "set_property -dict { IOSTANDARD {LVCMOS18} } [get_ports b]"}),
            "LVCMOS18");
  EXPECT_FALSE(OpenXC7Repair::inputStandard({"set_property IOSTANDARD LVCMOS18 [get_ports a]",
                                             "set_property IOSTANDARD LVCMOS15 [get_ports b]"}));
  EXPECT_FALSE(OpenXC7Repair::inputStandard({"set_property IOSTANDARD LVCMOS33 [get_ports a]"}));
  // The key is the first word of a line; the bit positions after it, leading blanks, empty lines
  // and a carriage return are dropped.
  EXPECT_EQ(OpenXC7Repair::segbitsKeys("RIOB18.A 00_01 01_02\n\n   RIOB18.B 1_1\r\nRIOB18.C\n"),
            (Keys{"RIOB18.A", "RIOB18.B", "RIOB18.C"}));
}

TEST(OpenXC7Repair, repairsTheHPBanks) {
  const std::string fasm =
      "RIOI_X43Y9.IOI_OLOGIC0_T1.X\n"
      "RIOI_X43Y9.IOI_OLOGIC1_T1.X\n"
      "RIOI_X43Y9.OLOGIC_Y1.ZINV_T1\n"                                 // already there
      "RIOB18_X1Y23.IOB_Y0.LVCMOS12_LVCMOS15_SSTL12_SSTL135_SSTL15.IN_ONLY\n"
      "RIOB18_X1Y23.IOB_Y0.LVCMOS12_LVCMOS15.IN\n"
      "RIOB18_X1Y23.IOB_Y0.PULLTYPE.NONE\n"
      "RIOB18_X1Y23.IOB_Y0.PULLTYPE.PULLDOWN\n"
      "RIOB18_X1Y25.IOB_Y1.PULLTYPE.PULLDOWN\n"                        // no NONE: stays
      "RIOB18_X1Y23.IOB_Y0.LVCMOS18.DRIVE.I8\n"
      "RIOB18_X1Y23.IOB_Y1.LVCMOS18.DRIVE.I24\n";
  // The key has no tile coordinates: RIOB18_X1Y23.IOB_Y0.LVCMOS18.DRIVE.I8 is looked up as
  // RIOB18.IOB_Y0.LVCMOS18.DRIVE.I8. The I24 line on IOB_Y1 has no such key and goes.
  auto r = OpenXC7Repair::apply(fasm, Keys{"RIOB18.IOB_Y0.LVCMOS18.DRIVE.I8"}, "LVCMOS18", std::nullopt);
  // Kept lines stay in their order and new ones follow at the end. The two input lines of the pad
  // move there too, under names that include LVCMOS18.
  EXPECT_EQ(r.text,
            "RIOI_X43Y9.IOI_OLOGIC0_T1.X\n"
            "RIOI_X43Y9.IOI_OLOGIC1_T1.X\n"
            "RIOI_X43Y9.OLOGIC_Y1.ZINV_T1\n"
            "RIOB18_X1Y23.IOB_Y0.PULLTYPE.NONE\n"
            "RIOB18_X1Y25.IOB_Y1.PULLTYPE.PULLDOWN\n"
            "RIOB18_X1Y23.IOB_Y0.LVCMOS18.DRIVE.I8\n"
            "RIOI_X43Y9.OLOGIC_Y0.ZINV_T1\n"
            "RIOB18_X1Y23.IOB_Y0.LVCMOS12_LVCMOS15_LVCMOS18.IN\n"
            "RIOB18_X1Y23.IOB_Y0.LVCMOS12_LVCMOS15_LVCMOS18_SSTL12_SSTL135_SSTL15.IN_ONLY\n");
  EXPECT_EQ(r.inversionBitsAdded, 1);
  // Two lines were rewritten, but both belong to IOB_Y0 of one tile, so this counts pads.
  EXPECT_EQ(r.lvcmos18Pads, 1);
  EXPECT_EQ(r.pulldownsDropped, 1);
  EXPECT_EQ(r.driveKeysDropped, 1);
  EXPECT_EQ(r.qpllLines, 0);
}

TEST(OpenXC7Repair, withoutASegbitsDatabaseDriveLinesStay) {
  const std::string fasm = "RIOB18_X1Y23.IOB_Y0.LVCMOS18.DRIVE.I8\n";
  EXPECT_EQ(OpenXC7Repair::apply(fasm, std::nullopt, std::nullopt, std::nullopt).text, fasm);
  // An empty set means that no key is known, so the line goes; nullopt above means there is
  // nothing to check against.
  EXPECT_EQ(OpenXC7Repair::apply(fasm, Keys{}, std::nullopt, std::nullopt).driveKeysDropped, 1);
}

TEST(OpenXC7Repair, summary) {
  // The numbers fill the fields by position, so reordering the fields of Result changes what this
  // text says.
  OpenXC7Repair::Result r{"", 0, 1, 2, 0, 1};
  EXPECT_EQ(r.summary(),
            "Quarnel repaired openXC7's FASM for the HP banks: 0 conflicting pulldown(s) and 1 unknown drive key(s) "
            "dropped, 2 output-enable inversion bit(s) added, 0 LVCMOS18 input pad(s) set; 1 transceiver QPLL_CFG "
            "line(s) set to the design's value");
  // With the four HP bank counters at 0 their whole clause is left out, along with the semicolon.
  EXPECT_EQ((OpenXC7Repair::Result{"", 0, 0, 0, 0, 3}).summary(),
            "Quarnel repaired openXC7's FASM 3 transceiver QPLL_CFG line(s) set to the design's value");
}

}  // namespace
}  // namespace quarnel
