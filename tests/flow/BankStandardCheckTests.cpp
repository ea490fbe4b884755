/*
 * Checks that pins in one FPGA bank asking for different I/O standards are reported. The first
 * tests hand constraint text straight to BankStandards::check with a small pin table. The fixture
 * tests go through BankStandardCheck::check, which works out from a build plan which constraint
 * files to read under a temporary folder. Each of them writes its files and adjusts the plan
 * before it calls run(), which passes the plan as it then stands. Mixed banks come back as
 * conflicts, and whatever kept the check from reading its input comes back as notes.
 */
#include "flow/BankStandardCheck.hpp"
#include "flow/BankStandards.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Bank 34 has six pins so that one standard can have more uses than a message names; bank 15 gives
// a second bank to order against it.
std::vector<PackagePins::Pin> bankPins() {
  return {{"H5", "34"}, {"J5", "34"}, {"K5", "34"}, {"L5", "34"}, {"M5", "34"}, {"N5", "34"},
          {"A1", "15"}, {"A2", "15"}};
}

// The closing newline lets calls be joined, each adding exactly one to the line numbers the tests
// expect.
std::string xdcLine(const std::string& port, const std::string& pin, const std::string& standard) {
  return "set_property -dict {PACKAGE_PIN " + pin + " IOSTANDARD " + standard + "} [get_ports " + port + "]\n";
}

TEST(BankStandards, mixedVoltagesInOneBankGiveOneErrorAtTheFirstOddUse) {
  std::string text = "# pins\n\n\n\n\n" + xdcLine("led", "H5", "LVCMOS33") + xdcLine("btn", "J5", "LVCMOS18");
  auto d = BankStandards::check({{"top.xdc", text}}, ConstraintFormat::xdc, bankPins(), "nextpnr-xilinx");
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].message,
            "Bank 34 mixes I/O standards: LVCMOS33 (led on H5); LVCMOS18 (btn on J5). A bank runs at one "
            "voltage, so its pins need the same standard.");
  EXPECT_EQ(d[0].file, "top.xdc");
  EXPECT_EQ(d[0].line, 7);
  EXPECT_EQ(d[0].tool, "nextpnr-xilinx");
  EXPECT_EQ(d[0].severity, BuildDiagnostic::Severity::error);
  EXPECT_EQ(d[0].code, BuildDiagnostic::Code::bankStandardConflict);
}

// LVCMOS33 and LVTTL both run at 3.3 V, so an XDC bank may hold the two, while the same pair in
// LPF text counts as a mix.
TEST(BankStandards, sameVoltageStandardsShareAnXdcBankOnly) {
  std::string text = xdcLine("a", "H5", "LVCMOS33") + xdcLine("b", "J5", "LVTTL");
  EXPECT_TRUE(BankStandards::check({{"a.xdc", text}}, ConstraintFormat::xdc, bankPins(), "t").empty());
  std::string lpf = "LOCATE COMP \"a\" SITE \"H5\";\nIOBUF PORT \"a\" IO_TYPE=LVCMOS33;\n"
                    "LOCATE COMP \"b\" SITE \"J5\";\nIOBUF PORT \"b\" IO_TYPE=LVTTL;\n";
  EXPECT_EQ(BankStandards::check({{"a.lpf", lpf}}, ConstraintFormat::lpf, bankPins(), "t").size(), 1u);
}

// Pins and standards match in either case, but the message keeps the pin as written (a1) and puts
// the standard in capitals. Bank 15 comes first because x is on the first line. Z9 is in no bank
// and nostd has no standard, so neither adds a diagnostic.
TEST(BankStandards, namesThreeUsesPerStandardAndOrdersBanksByFirstUse) {
  std::string text = xdcLine("x", "a1", "lvcmos33") + xdcLine("y", "A2", "LVCMOS25");
  for (auto [port, pin] : {std::pair{"p0", "H5"}, {"p1", "J5"}, {"p2", "K5"}, {"p3", "L5"}, {"p4", "M5"}})
    text += xdcLine(port, pin, "LVCMOS33");
  text += xdcLine("q", "N5", "LVCMOS25") + xdcLine("nopin", "Z9", "LVCMOS18") +
          "set_property PACKAGE_PIN H5 [get_ports nostd]\n";
  auto d = BankStandards::check({{"a.xdc", text}}, ConstraintFormat::xdc, bankPins(), "t");
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].message.substr(0, 55), "Bank 15 mixes I/O standards: LVCMOS33 (x on a1); LVCMOS");
  EXPECT_NE(d[1].message.find("LVCMOS33 (p0 on H5, p1 on J5, p2 on K5); LVCMOS25 (q on N5)."), std::string::npos);
}

class BankStandardCheckTest : public ::testing::Test {
 protected:
  test::TempFolder folder;
  BuildPlan plan;
  DeviceTarget target{"xilinx7", "xc7a35t", "csg324", "1"};
  PackagePins pins;
  const std::string conflict = xdcLine("led", "H5", "LVCMOS33") + xdcLine("btn", "J5", "LVCMOS18");

  void SetUp() override {
    pins.devices["xc7a35t"]["csg324"] = bankPins();
    plan.openXC7Part = "xc7a35tcsg324-1";
    // The file is found through the "xdc=" prefix of the argument, and the reported path is what
    // follows it.
    plan.steps = {{BuildPlan::Phase::synthesis, "yosys", {}},
                  {BuildPlan::Phase::placeAndRoute, "nextpnr-xilinx", {"--chipdb", "x.bin", "--xdc", "xdc=build/top.xdc"}}};
  }
  BankStandardCheck::Outcome run() {
    return BankStandardCheck::check(plan, target, folder.path(), "nextpnr-xilinx", pins);
  }
};

TEST_F(BankStandardCheckTest, readsTheXdcArgumentWithoutAMerge) {
  folder.write("build/top.xdc", conflict);
  const auto outcome = run();
  ASSERT_EQ(outcome.conflicts.size(), 1u);
  EXPECT_EQ(outcome.conflicts[0].file, "build/top.xdc");
  EXPECT_TRUE(outcome.notes.empty());
}

// The conflict spans two inputs and is placed in the one holding the odd use, more.xdc. The merged
// file holds the same conflict, so reading it instead would show up as the wrong file name. An
// input that doesn't exist doesn't stop the others from being read.
TEST_F(BankStandardCheckTest, readsTheMergeInputsNotTheMergedFile) {
  folder.write("build/top.xdc", conflict);
  folder.write("pins.xdc", xdcLine("led", "H5", "LVCMOS33"));
  folder.write("more.xdc", xdcLine("btn", "J5", "LVCMOS18"));
  plan.constraintMerge = BuildPlan::ConstraintMerge{{"missing.xdc", "pins.xdc", "more.xdc"}, "build/top.xdc"};
  const auto outcome = run();
  ASSERT_EQ(outcome.conflicts.size(), 1u);
  EXPECT_EQ(outcome.conflicts[0].file, "more.xdc");
}

TEST_F(BankStandardCheckTest, aCheckThatCannotRunSaysItWasSkipped) {
  folder.write("build/top.xdc", conflict);
  const auto skipped = [](const std::string& message) {
    return BankStandardCheck::Outcome{{}, {{BuildDiagnostic::Severity::warning, message, std::nullopt, std::nullopt,
                                            std::nullopt, "nextpnr-xilinx", std::nullopt}}};
  };
  const auto withoutPins = skipped(BankStandardCheck::skippedWithoutPins("xc7a35tcsg324-1"));
  EXPECT_EQ(BankStandardCheck::check(plan, target, folder.path(), "nextpnr-xilinx", std::nullopt), withoutPins);
  EXPECT_EQ(BankStandardCheck::check(plan, {"xilinx7", "xc7k70t", "fbg484"}, folder.path(), "nextpnr-xilinx", pins),
            withoutPins);
  const auto withoutXDC = skipped(std::string(BankStandardCheck::skippedWithoutXDC));
  auto merged = plan;
  merged.constraintMerge = BuildPlan::ConstraintMerge{{}, "build/top.xdc"};
  EXPECT_EQ(BankStandardCheck::check(merged, target, folder.path(), "nextpnr-xilinx", pins), withoutXDC);
  // Without the "xdc=" prefix the path isn't taken as constraints, though the file exists. The
  // changes to plan add up from here on, so the order of these cases matters.
  plan.steps[1].arguments = {"--xdc", "build/top.xdc"};
  EXPECT_EQ(run(), withoutXDC);
  plan.steps.pop_back();
  EXPECT_EQ(run(), withoutXDC);
  // A plan that isn't openXC7's is never checked, whatever its constraints say.
  plan.openXC7Part.reset();
  // The plan still lacks its place and route step, which gave a note just above; an empty outcome
  // shows that the missing part settles the matter first.
  EXPECT_EQ(run(), BankStandardCheck::Outcome{});
}

TEST_F(BankStandardCheckTest, aLineTheReaderCannotReadIsReported) {
  // The second line names no port. The lines around it are still read and agree on LVCMOS33, so
  // its LVCMOS18 must lead to a note and not to a conflict.
  folder.write("build/top.xdc", xdcLine("led", "H5", "LVCMOS33") + "set_property IOSTANDARD LVCMOS18\n" +
                                    xdcLine("btn", "J5", "LVCMOS33"));
  const auto outcome = run();
  EXPECT_TRUE(outcome.conflicts.empty());
  ASSERT_EQ(outcome.notes.size(), 1u);
  EXPECT_EQ(outcome.notes[0].line, 2);
  EXPECT_EQ(outcome.notes[0].file, "build/top.xdc");
  EXPECT_EQ(outcome.notes[0].message,
            "Line 2 of build/top.xdc couldn't be read, so the bank I/O standard check didn't see the pin or standard "
            "it sets: set_property IOSTANDARD LVCMOS18");
}

TEST_F(BankStandardCheckTest, consistentBanksGiveNothing) {
  folder.write("build/top.xdc", xdcLine("led", "H5", "LVCMOS33") + xdcLine("btn", "J5", "LVCMOS33"));
  EXPECT_EQ(run(), BankStandardCheck::Outcome{});
}

}  // namespace
}  // namespace quarnel
