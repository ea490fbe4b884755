/*
 * Builds pin reports from hand-made ports, constraint texts, boards and package pin lists, and
 * compares the rows in order. Rows for the ports come first, bit by bit from msb to lsb, followed
 * by rows for constrained names that match no port. Each row has a single status, so where two
 * problems meet the tests also fix which one is shown. Board and package are optional, and the
 * tests pass at most one of them at a time to separate the checks that each makes possible. The
 * last test goes through PinReport::make, which takes its constraints from a project folder.
 */
#include "flow/PinReport.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

using PinStatus = PinReport::Status;
using DesignPort = VerilogStructure::Port;
using PortDirection = DesignPort::Direction;
using ConstraintFormat = ConstraintFormat;
using Pull = BoardSignal::Pull;

DesignPort reportPort(std::string name, std::optional<std::int64_t> msb = {}, std::optional<std::int64_t> lsb = {},
          bool ranged = false) {
  DesignPort p;
  p.name = std::move(name);
  p.direction = PortDirection::output;
  // The text of the range only has to be there. With ranged set and no bounds, the port has a
  // range that nobody could evaluate, which is how w below gets widthUnknown instead of being
  // taken for a single bit.
  if (ranged || msb) p.range = "x";
  p.msb = msb;
  p.lsb = lsb;
  return p;
}

// Reduces a report to names and statuses, so one comparison also catches rows that are missing,
// extra or out of order.
std::vector<std::pair<std::string, PinStatus>> rowStatuses(const PinReport& report) {
  std::vector<std::pair<std::string, PinStatus>> all;
  for (const auto& row : report.rows) all.emplace_back(row.name, row.status);
  return all;
}

TEST(PinReport, RowsForEveryPortBitAndEveryStrayName) {
  const auto report = PinReport::build(
      "top", std::vector<DesignPort>{reportPort("a"), reportPort("b", 1, 0), reportPort("x", 3, 3), reportPort("w", {}, {}, true)},
      {{"a.pcf", "set_io a A1\nset_io x[3] C3\nset_io w[0] D4\nbogus line\n", ConstraintFormat::pcf},
       {"b.pcf", "set_io a B2\n", ConstraintFormat::pcf}},
      nullptr, std::nullopt);
  // A range of one bit, [3:3], makes a row named x without an index, so the constraint on x[3]
  // matches nothing: x stays unassigned and x[3] becomes a stray. In the same way w[0] does not
  // count for w, whose width is unknown.
  EXPECT_EQ(rowStatuses(report), (std::vector<std::pair<std::string, PinStatus>>{{"a", PinStatus::ok},
                                                                           {"b[1]", PinStatus::unassigned},
                                                                           {"b[0]", PinStatus::unassigned},
                                                                           {"x", PinStatus::unassigned},
                                                                           {"w", PinStatus::widthUnknown},
                                                                           {"x[3]", PinStatus::noPort},
                                                                           {"w[0]", PinStatus::noPort}}));
  EXPECT_EQ(report.rows[0].pin, "A1") << "the first file's assignment wins";
  EXPECT_EQ(report.rows[0].file, "a.pcf");
  EXPECT_EQ(report.rows[0].line, 1);
  // Lines that can't be read are listed as file, line number from 1 and text; they make no row and
  // do not stop the reading.
  EXPECT_EQ(report.unreadable, std::vector<std::string>{"a.pcf:4: bogus line"});
  // Seven rows less the one that is ok: unassigned, widthUnknown and noPort all count as problems.
  EXPECT_EQ(PinReport::problemRows(report.rows).size(), 6u);
}

TEST(PinReport, BoardAndPackageChecks) {
  BoardDefinition board;
  // The clock and the signal clk2 share P1, so that the lookup by pin has two candidates. P9 and
  // Z9 are on no board entry.
  board.clocks = {BoardClock{.name = "clk", .pin = "P1", .ioStandard = "LVCMOS33"}};
  board.signals = {BoardSignal{.name = "led", .pin = "P2", .label = "red", .pull = Pull::up},
                   BoardSignal{.name = "clk2", .pin = "P1"}};
  const std::string pcf = "set_io a P1\nset_io b P9\nset_io c P2\nset_io d P2\nset_io e Z9\n";
  const std::vector<DesignPort> ports{reportPort("a"), reportPort("b"), reportPort("c"), reportPort("d")};
  const auto withBoard = PinReport::build("top", ports, {{"p.pcf", pcf, ConstraintFormat::pcf}}, &board, std::nullopt);
  // Both ports on P2 are marked, not just the second. e sits on Z9, which the board lacks too, but
  // having no port outranks that.
  EXPECT_EQ(rowStatuses(withBoard), (std::vector<std::pair<std::string, PinStatus>>{{"a", PinStatus::ok},
                                                                             {"b", PinStatus::notOnBoard},
                                                                             {"c", PinStatus::sharedPin},
                                                                             {"d", PinStatus::sharedPin},
                                                                             {"e", PinStatus::noPort}}));
  EXPECT_EQ(withBoard.rows[0].boardSignal, "clk") << "the clock's name comes first";
  // The settings hold the I/O standard first and the pull second; what the board entry does not
  // state stays empty.
  EXPECT_EQ(withBoard.rows[0].boardSettings, (PinOptions::Settings{"LVCMOS33", {}, {}}));
  EXPECT_EQ(withBoard.rows[2].boardLabel, "red");
  EXPECT_EQ(withBoard.rows[2].boardSettings, (PinOptions::Settings{{}, Pull::up, {}}));

  // Each pin is given as name, bank, functions and, in the fifth place, its half of a differential
  // pair. The function names are what the two flags checked below depend on.
  const std::vector<PackagePins::Pin> package{{"P1", "0", std::vector<std::string>{"GBIN"}, {}, {}},
                                              {"P2", "0", std::vector<std::string>{"CDONE"}, {}, {}},
                                              {"P9", "1", std::vector<std::string>{"MGTPTXP0"}, {}, {}}};
  const auto withPackage = PinReport::build("top", ports, {{"p.pcf", pcf, ConstraintFormat::pcf}}, nullptr, package);
  EXPECT_EQ(withPackage.rows[0].status, PinStatus::ok);
  EXPECT_EQ(withPackage.rows[1].bank, "1");
  // MGTPTXP0 makes P9 a transceiver pin and CDONE makes P2 a configuration pin, while GBIN on P1
  // sets no configuration flag.
  EXPECT_TRUE(withPackage.rows[1].isTransceiverPin);
  EXPECT_TRUE(withPackage.rows[2].isConfigurationPin);
  EXPECT_FALSE(withPackage.rows[0].isConfigurationPin);
  // Here e is a port, so its pin is looked at: Z9 is not among the package's three pins. The text
  // has no final newline and its only line is still read.
  const auto stray = PinReport::build("top", {{reportPort("e")}}, {{"p.pcf", "set_io e Z9", ConstraintFormat::pcf}}, nullptr, package);
  EXPECT_EQ(stray.rows[0].status, PinStatus::notInPackage);
  const auto unchecked = PinReport::build("top", {{reportPort("e")}}, {{"p.pcf", "set_io e Z9", ConstraintFormat::pcf}}, nullptr, {});
  EXPECT_EQ(unchecked.rows[0].status, PinStatus::ok) << "without board and package nothing is checked";
}

// A file written from a board lists every board signal; a port placed on
// one of their pins under its own name shares the pin with nothing.
TEST(PinReport, LinesForNamesThatAreNoPortTakeNoPin) {
  // btn is a single bit, so btn[0] and btn[1] name no port. If they took their pins all the same,
  // btn would share 10 with btn[0] and led would share 20 with btn[1].
  const std::string pcf = "set_io -nowarn btn[0] 10\nset_io -nowarn btn[1] 20\nset_io btn 10\nset_io led 20\n";
  const auto report = PinReport::build("top", std::vector<DesignPort>{reportPort("btn"), reportPort("led")},
                                       {{"p.pcf", pcf, ConstraintFormat::pcf}}, nullptr, std::nullopt);
  EXPECT_EQ(rowStatuses(report), (std::vector<std::pair<std::string, PinStatus>>{{"btn", PinStatus::ok},
                                                                           {"led", PinStatus::ok},
                                                                           {"btn[0]", PinStatus::noPort},
                                                                           {"btn[1]", PinStatus::noPort}}));
}

TEST(PinReport, BankConflictsAndDifferentialPairs) {
  // L12P and L12N are two halves of one pair. L3P and L4N are a P and an N half of different
  // pairs, though they lie in the same bank. The pins of bank 14 have no pair at all.
  const std::vector<PackagePins::Pin> package{
      {"A1", "34", {}, {}, "L12P"}, {"A2", "34", {}, {}, "L12N"}, {"B1", "35", {}, {}, "L3P"},
      {"B2", "35", {}, {}, "L4N"},  {"C1", "14", {}, {}, {}},     {"C2", "14", {}, {}, {}}, {"C3", "14", {}, {}, {}}};
  // In bank 14, x asks for LVCMOS33 and y for LVCMOS18, which need different supply voltages,
  // while a bank has only one. z sets no standard, so it can't conflict. d_p and d_n use a
  // single-ended standard: their names alone make them a pair to check.
  const std::string xdc =
      "set_property -dict { PACKAGE_PIN A1 IOSTANDARD LVDS_25 } [get_ports {clk_p}]\n"
      "set_property -dict { PACKAGE_PIN A2 IOSTANDARD LVDS_25 } [get_ports {clk_n}]\n"
      "set_property -dict { PACKAGE_PIN B1 IOSTANDARD LVCMOS18 } [get_ports {d_p}]\n"
      "set_property -dict { PACKAGE_PIN B2 IOSTANDARD LVCMOS18 } [get_ports {d_n}]\n"
      "set_property -dict { PACKAGE_PIN C1 IOSTANDARD LVCMOS33 } [get_ports {x}]\n"
      "set_property -dict { PACKAGE_PIN C2 IOSTANDARD LVCMOS18 } [get_ports {y}]\n"
      "set_property PACKAGE_PIN C3 [get_ports {z}]\n"
      "set_property -dict { PACKAGE_PIN C3 IOSTANDARD LVTTL } [get_ports {q}]\n";
  const auto report = PinReport::build(
      "top", std::vector<DesignPort>{reportPort("clk_p"), reportPort("clk_n"), reportPort("d_p"), reportPort("d_n"), reportPort("x"), reportPort("y"), reportPort("z")},
      {{"t.xdc", xdc, ConstraintFormat::xdc}}, nullptr, package);
  EXPECT_EQ(rowStatuses(report), (std::vector<std::pair<std::string, PinStatus>>{{"clk_p", PinStatus::ok},
                                                                          {"clk_n", PinStatus::ok},
                                                                          {"d_p", PinStatus::notAPair},
                                                                          {"d_n", PinStatus::notAPair},
                                                                          {"x", PinStatus::bankConflict},
                                                                          {"y", PinStatus::bankConflict},
                                                                          {"z", PinStatus::ok},
                                                                          {"q", PinStatus::noPort}}))
      << "q names no port, so z alone is on C3";
  // The flag tells whether the name passed in is the positive half.
  EXPECT_EQ(PinReport::partnerName("clk_p"), (std::pair<std::string, bool>{"clk_n", true}));
  // The letter case and the index carry over to the partner's name, so that D_N[3] finds D_P[3].
  EXPECT_EQ(PinReport::partnerName("D_N[3]"), (std::pair<std::string, bool>{"D_P[3]", false}));
  // Only the last suffix is swapped: a_p_n gives a_p_p and keeps the inner _p.
  EXPECT_EQ(PinReport::partnerName("a_p_n")->first, "a_p_p");
  EXPECT_EQ(PinReport::partnerName("clk"), std::nullopt);
  // With an msb below the lsb the names count upwards, still starting at the msb.
  EXPECT_EQ(reportPort("d", 0, 2).bitNames(), (std::vector<std::string>{"d[0]", "d[1]", "d[2]"}));
}

// The board's active-low pins under ports named as the board names them, or
// as active-low, are fine; under an active-high name they are to look at.
TEST(PinReport, ActiveLowBoardPinsUnderActiveHighPorts) {
  BoardDefinition board;
  board.signals = {BoardSignal{.name = "led_r_n", .pin = "11", .activeLow = true},
                   BoardSignal{.name = "led[0]", .pin = "26", .activeLow = true},
                   BoardSignal{.name = "btn_n", .pin = "10", .activeLow = true},
                   BoardSignal{.name = "led_g", .pin = "37", .activeLow = false}};
  const std::vector<DesignPort> ports{reportPort("led", 1, 0), reportPort("red_n"), reportPort("button"),
                                      reportPort("green")};
  // led[0] and red_n are both on 11, so both are shared, even though led[0] is also an active-high
  // name on an active-low pin. led[1] is on 26, which the board calls led[0]; the names differ in
  // the index, so it is flagged.
  const auto report = PinReport::build(
      "top", ports,
      {{"p.pcf", "set_io led[0] 11\nset_io led[1] 26\nset_io red_n 11\nset_io button 10\nset_io green 37\n",
        ConstraintFormat::pcf}},
      &board, std::nullopt);
  EXPECT_EQ(rowStatuses(report), (std::vector<std::pair<std::string, PinStatus>>{{"led[1]", PinStatus::activeLow},
                                                                           {"led[0]", PinStatus::sharedPin},
                                                                           {"red_n", PinStatus::sharedPin},
                                                                           {"button", PinStatus::activeLow},
                                                                           {"green", PinStatus::ok}}))
      << "a worse problem comes first; led[1] is not the board's led[0]";
  const auto named = PinReport::build("top", std::vector<DesignPort>{reportPort("led", 1, 0)},
                                      {{"p.pcf", "set_io led[0] 26\n", ConstraintFormat::pcf}}, &board, std::nullopt);
  // Row 1 is led[0], since the rows of [1:0] start with led[1].
  EXPECT_EQ(named.rows[1].status, PinStatus::ok) << "the board's own name: the design was made for it";
  // A final n alone proves nothing: resetn and csn count as active-low, but btn, green, en, pin
  // and din must not. Whoever widens the rule should extend both lists.
  for (const char* low : {"rst_n", "CS_B", "oe_l", "resetn", "n_reset", "nRESET", "we_bar", "csn"})
    EXPECT_TRUE(PinReport::isActiveLowName(low)) << low;
  for (const char* high : {"led", "btn", "green", "en", "pin", "reset", "din"})
    EXPECT_FALSE(PinReport::isActiveLowName(high)) << high;
}

// The bits of all the top's ports together are bounded, not each port's: ports
// are taken in order while their bits fit, the others get no rows, and the
// report says how many bits the top holds and which ports are left out.
struct LeftOutCase {
  const char* name;
  std::vector<DesignPort> ports;
  std::vector<std::string> rows;  ///< the first rows, the first of the left-out ports' bits left out
  // The size of the whole report, including the rows for stray names at its end.
  std::size_t rowCount = 0;
  // Holds the bits of all the ports together, the number of ports left out and the first names
  // among them, three at most in these cases; none when everything fits.
  std::optional<PinReport::LeftOut> leftOut;
};

class PinReportBound : public testing::TestWithParam<LeftOutCase> {};

TEST_P(PinReportBound, TheTopsPortsTogetherGetAtMostTheBoundsRows) {
  const auto& c = GetParam();
  // Every case has the port clk, but bus3[7] plays a different part in each: a bit of a port with
  // rows, a bit of a port left out, or a stray where there is no bus3.
  const auto report = PinReport::build(
      "top", c.ports, {{"t.pcf", "set_io clk 21\nset_io bus3[7] 22\nset_io nothing 23\n", ConstraintFormat::pcf}}, nullptr, {});
  // Stops here on a wrong size, because the loop and back() below index into the rows.
  ASSERT_EQ(report.rows.size(), c.rowCount);
  for (std::size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(report.rows[i].name, c.rows[i]) << i;
  EXPECT_EQ(report.rows.back().name, "nothing") << "a name of no port is still one; a left-out port's bit isn't";
  EXPECT_EQ(report.leftOut, c.leftOut);
}

// The lowest 64-bit value is written as -most - 1 further down, which does not overflow.
const auto most = std::numeric_limits<std::int64_t>::max();
const std::int64_t limit = DesignPort::bitLimit;
// One is taken off for clk, so clk and four buses of this width fit within the limit, while a
// fifth bus does not.
const std::int64_t quarter = (limit - 1) / 4;

// Makes clk and ten buses of msb + 1 bits each: an msb of 65535 gives 1 + 10 * 65536 = 655361
// bits.
std::vector<DesignPort> tenWideBuses(std::int64_t msb) {
  std::vector<DesignPort> ports{reportPort("clk")};
  for (int i = 1; i <= 10; ++i) ports.push_back(reportPort("bus" + std::to_string(i), msb, 0));
  return ports;
}

// The totals count left-out ports too. huge has 2^40 + 1 bits because both ends of [2^40:0] count;
// clk adds 1 and led 2, hence 2^40 + 4. wide spans 2^64 bits, one more than std::uint64_t can
// hold, so the total stops at its maximum instead of wrapping to a small number that would seem to
// fit. In the last case clk and the limit - 1 bits of d make exactly the limit, which is still
// allowed; the two rows on top are bus3[7] and nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, PinReportBound,
    testing::Values(
        LeftOutCase{"TenPortsOf65536Bits", tenWideBuses(65535), {"clk", "nothing"}, 2,
                    PinReport::LeftOut{655361, 10, {"bus1", "bus2", "bus3"}}},
        // Ten buses of a quarter of the bound: four fit with clk, the fifth
        // would pass it, and so would every one after.
        LeftOutCase{"PortsPastTheBound", tenWideBuses(quarter - 1), {"clk", "bus1[" + std::to_string(quarter - 1) + "]"},
                    std::size_t(1 + 4 * quarter + 1),
                    PinReport::LeftOut{std::uint64_t(1 + 10 * quarter), 6, {"bus5", "bus6", "bus7"}}},
        // A smaller port after one left out still gets its rows.
        LeftOutCase{"ASmallPortAfterAHugeOne",
                    {reportPort("huge", std::int64_t(1) << 40, 0), reportPort("clk"), reportPort("led", 1, 0)},
                    {"clk", "led[1]", "led[0]", "bus3[7]"}, 5,
                    PinReport::LeftOut{(std::uint64_t(1) << 40) + 4, 1, {"huge"}}},
        // Bounds far apart on both sides of 0 are no wider than any.
        LeftOutCase{"BoundsAsFarApartAsTheyGo", {reportPort("clk"), reportPort("wide", most, -most - 1)}, {"clk"}, 3,
                    PinReport::LeftOut{std::numeric_limits<std::uint64_t>::max(), 1, {"wide"}}},
        LeftOutCase{"ExactlyTheBound", {reportPort("clk"), reportPort("d", limit - 2, 0)}, {"clk"}, std::size_t(limit) + 2,
                    std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PinReport, TheLeftOutPortsSentence) {
  // Of the ten ports, three are named and the rest are counted, 10 - 3 = 7. A single port, as
  // below, takes "is" and no count.
  EXPECT_EQ(PinReport::leftOutText("wide", {655361, 10, {"bus1", "bus2", "bus3"}}),
            "The ports of wide hold 655361 bits, more than any package has pins: bus1, bus2, bus3, and 7 other ports "
            "are left out of the pin rows.");
  EXPECT_EQ(PinReport::leftOutText("top", {70000, 1, {"huge"}}),
            "The ports of top hold 70000 bits, more than any package has pins: huge is left out of the pin rows.");
}

TEST(PinReport, MadeFromAProjectFolder) {
  test::TempFolder folder;
  folder.write("src/top.v", "module top(input clk, output [1:0] led); endmodule\n");
  folder.write("constraints/top.pcf", "set_io clk 21\nset_io led[0] 99\n");
  folder.write("constraints/notes.sdc", "create_clock -period 10 [get_ports clk]\n");
  ProjectFile file;
  file.file.url = folder.path() / "p.quarnel";
  file.project.target = {"ice40", "hx1k", "tq144"};
  // Left empty so that the top has to come from the module index.
  file.project.top = "";
  // The pattern also matches notes.sdc, whose clock line must add no row.
  file.project.constraints = {"constraints/*"};
  const auto index = ModuleIndex::indexFile({folder.path() / "src/top.v"});
  const auto report = PinReport::make(file, index, nullptr, nullptr);
  EXPECT_EQ(report.top, "top") << "the top the hierarchy infers";
  // led[0] is ok on pin 99 because neither a board nor a package is passed to check it against.
  EXPECT_EQ(rowStatuses(report), (std::vector<std::pair<std::string, PinStatus>>{
                                  {"clk", PinStatus::ok}, {"led[1]", PinStatus::unassigned}, {"led[0]", PinStatus::ok}}));
  // The path is given relative to the project's folder, although the files were written under an
  // absolute one.
  EXPECT_EQ(report.rows[2].file, "constraints/top.pcf");
  EXPECT_EQ(report.rows[2].line, 2);
  // Unlike the ports of reportPort, which are all outputs, this direction comes from the Verilog
  // source.
  EXPECT_EQ(report.rows[0].direction, PortDirection::input);
}

}  // namespace
}  // namespace quarnel
