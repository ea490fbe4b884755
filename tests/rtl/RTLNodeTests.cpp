/*
 * Checks the static and per-node functions with which RTLNode turns raw netlist text into a box's
 * kind and captions. The table tests feed cell types and parameters straight to static functions,
 * with the input streamed into each failure message so that the failing row can be told. The last
 * test builds nodes by hand and changes one field at a time between expectations, so the order of
 * its statements matters.
 */
#include "rtl/RTLNode.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Kind = RTLNode::Kind;

// Some types fit more than one rule, so reordering the rules changes results: DFF_RAM must be a
// register, not a RAM. ALU54D stays generic although ALU is a carry, so a bare prefix match on ALU
// would be too wide.
TEST(RTLNode, CellKindsFollowTheFirstMatchingRule) {
  const std::pair<std::string_view, Kind> cases[] = {
      {"SB_DFFER", Kind::register_}, {"SB_LUT4", Kind::lut},       {"SB_CARRY", Kind::carry},
      {"SB_RAM40_4K", Kind::ram},    {"SB_IO", Kind::io},          {"CCU2C", Kind::carry},
      {"DP16K", Kind::ram},          {"TRELLIS_IO", Kind::io},     {"BUFG", Kind::io},
      {"IBUF", Kind::io},            {"TRELLIS_FF", Kind::register_}, {"ALU", Kind::carry},
      {"ALU54D", Kind::generic},     {"MUX2_LUT5", Kind::lut},     {"", Kind::generic},
      {"$dff", Kind::register_},     {"$adff", Kind::register_},   {"$mem_v2", Kind::ram},
      {"$lut", Kind::lut},           {"$and", Kind::generic},      {"DFF_RAM", Kind::register_},
      {"FDRE", Kind::register_},     {"$dlatch", Kind::register_}, {"SB_GB_IO", Kind::io},
  };
  for (const auto& [type, kind] : cases) EXPECT_EQ(RTLNode::kindForCellType(type), kind) << type;
}

TEST(RTLNode, DisplayTypesReadParameterisedModules) {
  const std::pair<std::string, std::string> cases[] = {
      {"$paramod\\counter\\WIDTH=s32'00000000000000000000000000001000", "counter (WIDTH=8)"},
      {"$paramod$abc123\\counter", "counter"},
      {"$paramod\\fifo\\DEPTH=32'00000000000000000000000000010000\\NAME=\"q\"", "fifo (DEPTH=16, NAME=\"q\")"},
      {"$paramod\\m\\P=4'1x01", "m (P=4'1x01)"},
      {"\\$paramod\\m\\P=s4'1111", "m (P=-1)"},
      {"$paramod", "$paramod"},
      {"\\mycell", "mycell"},
      {"SB_LUT4", "SB_LUT4"},
  };
  for (const auto& [type, shown] : cases) EXPECT_EQ(RTLNode::displayCellType(type), shown) << type;
}

// The digits must be as many as the width says, so 4'111 stays as it is. 62 ones become 2^62 - 1,
// while 63 digits are kept as text, although their value would still fit a signed 64-bit integer.
TEST(RTLNode, ParametersBecomeDecimalOnlyWhenPlainBinary) {
  const std::pair<std::string, std::string> cases[] = {
      {"A=s4'1111", "A=-1"},
      {"A=4'1111", "A=15"},
      {"A=s32'00000000000000000000000000001000", "A=8"},
      {"A=62'" + std::string(62, '1'), "A=4611686018427387903"},
      {"A=63'" + std::string(63, '1'), "A=63'" + std::string(63, '1')},
      {"A=4'111", "A=4'111"},
      {"A=4'1z11", "A=4'1z11"},
      {"NAME=\"text\"", "NAME=\"text\""},
      {"noequals", "noequals"},
      {"x'1=1", "x'1=1"},
      {"A=w'1", "A=w'1"},
      {"A=0'", "A=0'"},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(RTLNode::formatParameter(text), shown) << text;
}

TEST(RTLNode, LabelsAndSubtitles) {
  RTLNode port{.id = "port:data", .kind = Kind::inputPort, .name = "data", .cellType = "", .width = 8,
               .inputs = {}, .outputs = {}, .frame = {}};
  EXPECT_EQ(port.label(), "data[7:0]");
  EXPECT_EQ(port.subtitle(), "");
  // A single bit shows no range, where width 8 gave [7:0].
  port.width = 1;
  EXPECT_EQ(port.label(), "data");
  RTLNode cell{.id = "cell:$procdff$42", .kind = Kind::register_, .name = "$procdff$42", .cellType = "$dff",
               .width = 1, .inputs = {}, .outputs = {}, .frame = {}};
  EXPECT_EQ(cell.label(), "$dff");
  EXPECT_EQ(cell.subtitle(), "$42");
  // With no number at its end to shorten to, a generated name is shown whole.
  cell.name = "$x";
  EXPECT_EQ(cell.subtitle(), "$x");
  cell.name = "u_core";
  EXPECT_EQ(cell.subtitle(), "u_core");
  cell.name = "u_core.$auto$alumacc.cc:485:replace_alu$17";
  EXPECT_EQ(cell.subtitle(), "u_core.$17") << "the part given in the source, then the generated number";
}

}  // namespace
}  // namespace quarnel
