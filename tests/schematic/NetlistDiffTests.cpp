/*
 * Compares small netlists built in code and checks the changes that NetlistDiff::make(older,
 * newer) lists. latch() builds a fresh netlist at each call, so a test can edit one and compare it
 * with an untouched one. Pins appear in the changes as reference, dot and pin number, and changes
 * to parts come before those to nets.
 */
#include "schematic/NetlistDiff.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Netlist = KiCadNetlist;
using D = NetlistDiff;

// Nets get code 1 unless told otherwise, so the nets of one netlist share it and the comparison
// can't lean on codes to tell them apart.
Netlist::Net net(std::string name, std::vector<std::pair<std::string, std::string>> pins, std::int64_t code = 1) {
  Netlist::Net n{.code = code, .name = std::move(name)};
  for (auto& [reference, pin] : pins) n.nodes.push_back({reference, pin, {}});
  return n;
}

// The nets name parts, such as U3 and R1, that the component list lacks. That is enough here,
// since part changes come from the components and net changes from the nodes.
Netlist latch() {
  Netlist n;
  n.components = {{.reference = "U1", .value = "74LS00"}, {.reference = "R5", .value = "10k"}};
  n.nets = {net("CLK", {{"U3", "14"}, {"U3", "2"}}), net("Net-(R1-Pad2)", {{"R1", "2"}, {"U1", "1"}}),
            net("unconnected-(U3-Pad10)", {{"U3", "10"}})};
  return n;
}

TEST(NetlistDiff, LooksPastWhatDoesNotChangeTheCircuit) {
  EXPECT_TRUE(D::make(latch(), latch()).changes.empty());
  auto moved = latch();
  moved.components[0].sheetPath = "/sub/";
  moved.components[0].description = "other";
  moved.components[0].library = "lib2";
  std::ranges::reverse(moved.components);
  // Reversing three nets leaves the middle one in place: nets[1] is still the R1 net below, while
  // nets[0] is now the unconnected one.
  std::ranges::reverse(moved.nets);
  std::ranges::reverse(moved.nets[1].nodes);
  moved.nets[0].code = 99;
  moved.nets[1].name = "Net-(R1-Pad2x)";  // renamed automatically, same pins
  EXPECT_TRUE(D::make(latch(), moved).changes.empty());
}

// A file may name two nets alike or give two parts one reference: compared
// with itself it is still unchanged, and the nets of one name are one net.
TEST(NetlistDiff, NamesAndReferencesGivenTwiceCompareAsOne) {
  auto twice = latch();
  twice.components.push_back({.reference = "R5", .value = "4k7"});
  twice.nets.push_back(net("", {}));
  twice.nets.push_back(net("", {{"U1", "3"}}));
  twice.nets.push_back(net("CLK", {{"U4", "1"}, {"U3", "2"}}));
  EXPECT_TRUE(D::make(twice, twice).changes.empty());
  // Here CLK has U3.14, U3.2 and U4.1 in one net, the same pins that the two CLK nets above have
  // together. R5 is present only as 10k, so the second R5's 4k7 must not be reported.
  auto joined = latch();
  joined.nets[0].nodes.push_back({"U4", "1", {}});
  EXPECT_EQ(D::make(joined, twice).changes, (std::vector<D::Change>{D::NetAdded{"", {"U1.3"}}}));
  EXPECT_EQ(D::make(twice, joined).changes, (std::vector<D::Change>{D::NetRemoved{"", {"U1.3"}}}));
}

TEST(NetlistDiff, PartsAndNetsInTheirOrderWithTheirTexts) {
  auto edited = latch();
  edited.components[1].value = "4k7";
  edited.components.push_back({.reference = "C1", .value = "100nF"});
  edited.components.erase(edited.components.begin());
  edited.nets[0].nodes.push_back({"U3", "10", {}});   // was unconnected
  // Index 1 is U3.2, because the new pin went to the end; CLK keeps U3.14 and U3.10.
  edited.nets[0].nodes.erase(edited.nets[0].nodes.begin() + 1);
  // With both name and pins changed, nothing ties this net to the old one, so it counts as one net
  // added and one removed.
  edited.nets[1].name = "Net-(R3-Pad1)";             // renamed and grown
  edited.nets[1].nodes.push_back({"C1", "1", {}});
  // The unconnected net goes without a change of its own; the list below has no entry for it.
  edited.nets.pop_back();
  const auto diff = D::make(latch(), edited);
  const std::vector<D::Change> expected{
      D::PartChanged{"R5", "10k", "4k7"},
      D::PartAdded{"C1", "100nF"},
      D::PartRemoved{"U1", "74LS00"},
      D::PinsJoined{"CLK", {"U3.10"}},
      D::PinsLeft{"CLK", {"U3.2"}},
      D::NetAdded{"Net-(R3-Pad1)", {"C1.1", "R1.2", "U1.1"}},
      D::NetRemoved{"Net-(R1-Pad2)", {"R1.2", "U1.1"}},
  };
  EXPECT_EQ(diff.changes, expected);
  EXPECT_EQ(D::texts(diff.changes),
            (std::vector<std::string>{"R5 changed from 10k to 4k7", "C1 100nF added", "U1 74LS00 removed",
                                      "net CLK now also reaches U3.10", "net CLK no longer reaches U3.2",
                                      "net Net-(R3-Pad1) added: C1.1, R1.2, U1.1",
                                      "net Net-(R1-Pad2) removed (was R1.2, U1.1)"}));
}

TEST(NetlistDiff, PinsInNumericOrderAndAnEmptyOlderNetlist) {
  Netlist newer;
  newer.components = {{.reference = "U3", .value = "74HC04"}};
  newer.nets = {net("BUS", {{"U3", "14"}, {"U10", "1"}, {"U3", "2"}, {"U3", "10"}, {"U2", "1"}}),
                net("unconnected-(U3-Pad5)", {{"U3", "5"}})};
  // References and pin numbers sort by their numbers: as plain text, U10 would come before U2, and
  // pin 10 before pin 2. The new unconnected net isn't reported.
  EXPECT_EQ(D::make({}, newer).changes,
            (std::vector<D::Change>{D::PartAdded{"U3", "74HC04"},
                                    D::NetAdded{"BUS", {"U2.1", "U3.2", "U3.10", "U3.14", "U10.1"}}}));
}

}  // namespace
}  // namespace quarnel
