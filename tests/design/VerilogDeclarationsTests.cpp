/*
 * Checks how Verilog text becomes ports, signals, parameters, instances and clocked blocks. The
 * helpers that work on lexeme positions are called on a context made from a short text, and the
 * rest goes through parseText with whole modules. Broken input matters as much as correct input: a
 * scan has to stop at a sensible place and keep what it could read.
 */
#include "design/VerilogStructure.hpp"
#include "support/TextDocument.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using VS = VerilogStructure;
using Direction = VS::Port::Direction;

// Positions in the resulting context count lexemes, not characters or bytes.
VS::ScanContext context(std::string_view text) { return {VS::preprocess(utf16FromUtf8(text)), 0, {}}; }


TEST(VerilogDeclarations, MatchBracketAndSplit) {
  auto c = context("( a ( b ) c ) x");
  // The outer bracket closes at lexeme 6, and end is the position after it, 7.
  EXPECT_EQ(VS::matchBracket(c, 0).end, 7);
  EXPECT_TRUE(VS::matchBracket(c, 0).found);
  c = context("( a ; b )");
  // A semicolon ends the search, since no bracket of this kind reaches past a statement. end is
  // then the position of the semicolon itself, so the caller can go on from there.
  EXPECT_EQ(VS::matchBracket(c, 0).end, 2);
  EXPECT_FALSE(VS::matchBracket(c, 0).found);
  c = context("( a endmodule");
  EXPECT_EQ(VS::matchBracket(c, 0).end, 2);
  // Brackets of another kind aren't counted: the open round one doesn't hide the square one at 3,
  // so end is 4.
  c = context("[ a ( ] b");
  EXPECT_EQ(VS::matchBracket(c, 0).end, 4);
  // Text that runs out gives the number of lexemes as the end.
  c = context("( a");
  EXPECT_EQ(VS::matchBracket(c, 0).end, 2);
  c = context("a , f ( b , c ) , , d");
  std::vector<std::vector<std::int64_t>> groups;
  // The end of 100 lies far past the last lexeme and is cut to it. The commas inside f ( b , c )
  // don't split, and the empty place between the two commas gives no group.
  for (const auto group : VS::splitTopLevel(c, 0, 100)) {
    groups.emplace_back();
    for (const std::int64_t i : group) groups.back().push_back(i);
  }
  EXPECT_EQ(groups, (std::vector<std::vector<std::int64_t>>{{0}, {2, 3, 4, 5, 6, 7}, {10}}));
}

struct PortCase {
  const char* text;
  // Name, direction, range text and whether the port is a variable, in the order of the header.
  std::vector<std::tuple<std::string, std::optional<Direction>, std::optional<std::string>, bool>> ports;
};

TEST(VerilogDeclarations, HeadersAndBodyPortDeclarations) {
  using enum Direction;
  const std::optional<Direction> none;
  // A name without its own type takes direction, range and kind from the one before, but a new
  // range drops the kind: after logic [7:0] a, the port [3:0] b is no variable. Body declarations
  // add to a header name piece by piece, so a later reg q keeps the range 3 : 0. A name that is
  // never declared, or has an interface type, has no direction.
  const PortCase cases[] = {
      {"module m(input a, b, output [3:0] c, d); endmodule",
       {{"a", input, {}, false}, {"b", input, {}, false}, {"c", output, "3 : 0", false}, {"d", output, "3 : 0", false}}},
      {"module m(input logic [7:0] a, [3:0] b); endmodule", {{"a", input, "7 : 0", true}, {"b", input, "3 : 0", false}}},
      {"module m(output reg [7:0] a, b); endmodule", {{"a", output, "7 : 0", true}, {"b", output, "7 : 0", true}}},
      {"module m(bus_if.master m, input x); endmodule", {{"m", none, {}, false}, {"x", input, {}, false}}},
      {"module m(a, b, c); input a; output reg [1:0] b; endmodule",
       {{"a", input, {}, false}, {"b", output, "1 : 0", true}, {"c", none, {}, false}}},
      {"module m(q); output q; wire [3:0] q; endmodule", {{"q", output, "3 : 0", false}}},
      {"module m(q); output q; wire [3:0] q; reg q; endmodule", {{"q", output, "3 : 0", true}}},
      {"module m(a, b); input [3:0] a, b; endmodule", {{"a", input, "3 : 0", false}, {"b", input, "3 : 0", false}}},
      {"module m(input [W-1:0] d = 0); endmodule", {{"d", input, "W - 1 : 0", false}}},
      {"module m #(parameter W = 1); endmodule", {}},
      {"module m #8 (input a); endmodule", {}},
  };
  for (const auto& c : cases) {
    const auto s = VS::parseText(std::string_view(c.text));
    ASSERT_EQ(s.modules.size(), 1u) << c.text;
    std::vector<std::tuple<std::string, std::optional<Direction>, std::optional<std::string>, bool>> got;
    for (const auto& p : s.modules[0].ports) got.emplace_back(p.name, p.direction, p.range, p.isVariable);
    EXPECT_EQ(got, c.ports) << c.text;
  }
}

TEST(VerilogDeclarations, Signals) {
  const auto s = VS::parseText(std::string_view(
      "module m; wire [7:0] a = 8'h00, b; logic [7:0] m [4] = '{default:0}; wire w = v[0]; reg [7:0] mem [0:3]; endmodule"));
  ASSERT_EQ(s.modules.size(), 1u);
  const auto& sig = s.modules[0].signals;
  // Initial values are skipped: neither the braces after m nor the index in v[0] adds a signal or
  // makes w a memory. A dimension after the name does make one, [4] as well as [0:3].
  ASSERT_EQ(sig.size(), 5u);
  EXPECT_EQ(sig[0].range, "7 : 0");
  EXPECT_EQ(sig[1].name, "b");
  EXPECT_EQ(sig[1].range, "7 : 0");
  EXPECT_EQ(sig[1].msb, 7);
  EXPECT_TRUE(sig[2].isMemory);
  EXPECT_EQ(sig[2].kind, "logic");
  EXPECT_FALSE(sig[3].isMemory);
  EXPECT_TRUE(sig[4].isMemory);
}

TEST(VerilogDeclarations, ParametersAndTheirTexts) {
  auto c = context("parameter A = 1, B = A * 2");
  // Starts at 1, after the word parameter. The last argument is the key under which the pairs
  // wait.
  VS::parseParameters(c, 1, 100, 0);
  EXPECT_EQ(c.pendingParameters[0], (std::vector<std::pair<std::string, std::string>>{
                                        {"A", " 1"}, {"B", " A * 2"}}));
  // Without a value there is nothing to keep, and not even an empty entry may be created for the
  // key.
  for (const char* nothing : {"parameter X", "parameter type T"}) {
    c = context(nothing);
    VS::parseParameters(c, 1, 100, 0);
    EXPECT_TRUE(c.pendingParameters.empty()) << nothing;
  }
  // Types and ranges before a name are passed over. The value text keeps its blanks as the scan
  // joins it, so W gives a blank and 4, and Z gives a minus, a blank and 1.
  c = context("parameter integer W = 4, [7:0] V = 5, Z =-1, type U = logic");
  VS::parseParameters(c, 1, 100, 3);
  EXPECT_EQ(c.pendingParameters[3], (std::vector<std::pair<std::string, std::string>>{
                                        {"W", " 4"}, {"V", " 5"}, {"Z", "- 1"}, {"U", " logic"}}));
}

TEST(VerilogDeclarations, Instances) {
  const auto one = [](std::string_view body) {
    auto c = context(body);
    return VS::parseInstances(c);
  };
  auto r = one("fifo #(.DEPTH(16), .WIDTH(W + 1)) u_fifo (.clk(clk), .din(d), .*);");
  ASSERT_TRUE(r);
  ASSERT_EQ(r->instances.size(), 1u);
  // The .* adds no port name, as it names none, and the commas inside the brackets split neither
  // list.
  EXPECT_EQ(r->instances[0], (VS::Instance{"fifo", "u_fifo", 1, false, {"clk", "din"},
                                           {{"DEPTH", "16"}, {"WIDTH", "W + 1"}}, std::nullopt,
                                           {{"clk", "clk"}, {"din", "d"}}}));
  r = one("dff u1 (.d(a), .q(b)), u2 (.d(c), .q(d));");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->instances.size(), 2u);
  EXPECT_EQ(r->instances[1].name, "u2");
  r = one("ram #(8) u0 (.a(x));");
  ASSERT_TRUE(r);
  // A value given by position has no parameter name here, so it is left out rather than stored
  // under a made-up one. The same goes for the ports x and y below.
  EXPECT_TRUE(r->instances[0].parameterOverrides.empty());
  r = one("ram #8 u0 (x, y);");
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->instances[0].ports.empty());
  r = one("mux u[3:0] (.a(a));");
  ASSERT_TRUE(r);
  // The range of an instance array isn't part of the name.
  EXPECT_EQ(r->instances[0].name, "u");
  r = one("foo u1 (.a(x), .b(y);");
  ASSERT_TRUE(r);
  // The missing bracket marks the result as incomplete, but the ports read so far are kept.
  EXPECT_FALSE(r->complete);
  EXPECT_EQ(r->instances[0].ports, (std::vector<std::string>{"a", "b"}));
  // An override list that never closes hides where the instance name begins, so there is no result
  // at all. The next two lines look like other statements: a variable of a named type and an
  // assignment.
  EXPECT_FALSE(one("foo #(.W(8) u1 (.a(x));"));
  EXPECT_FALSE(one("state_t s;"));
  EXPECT_FALSE(one("x = y;"));
  auto c = context("m #(.W()) u (.clk);");
  // An empty override stays in the map with an empty text, so it can be told from a parameter that
  // isn't mentioned.
  EXPECT_EQ(VS::parseOverrides(c, 2, 6), (std::map<std::string, std::string>{{"W", ""}}));
  // The short form .clk, without brackets, still counts as a port.
  EXPECT_EQ(VS::parseInstances(c)->instances[0].ports, (std::vector<std::string>{"clk"}));
}

// An asynchronous reset shares the event control with the clock in either
// order; the clock is the edge that the block's first condition doesn't test.
TEST(VerilogDeclarations, AClockedBlockRunsOnTheEdgeItsResetConditionLeavesOut) {
  const struct {
    const char* block;
    const char* clock;
  } cases[] = {
      {"always @(posedge clk) q <= d;", "clk"},
      {"always @(posedge clk or negedge rst_n) if (!rst_n) q <= 0; else q <= d;", "clk"},
      {"always @(negedge rst_n or posedge clk) if (!rst_n) q <= 0; else q <= d;", "clk"},
      {"always @(posedge rst or posedge CLK) begin if (rst) q <= 0; else q <= d; end", "CLK"},
      {"always @(posedge rst, posedge clk) begin : named if (rst == 1'b1) q <= 0; else q <= d; end", "clk"},
      {"always_ff @(negedge arst_n or posedge clk) begin if (~arst_n) q <= 0; else q <= d; end", "clk"},
      {"always @(posedge a or posedge b) q <= ~q;", "a"},  // nothing tells: the first
  };
  for (const auto& c : cases) {
    // One header declares the signals of all cases. It holds clk and CLK side by side, so a clock
    // name must keep its case to match.
    const auto parsed = VS::parseText(std::string("module m(input clk, CLK, rst, rst_n, arst_n, a, b, d); reg q; ") +
                                      c.block + " endmodule");
    ASSERT_EQ(parsed.modules.size(), 1u);
    ASSERT_EQ(parsed.modules[0].clockedLogic.size(), 1u) << c.block;
    EXPECT_EQ(parsed.modules[0].clockedLogic[0].clock, c.clock) << c.block;
    // q is assigned in both branches of most blocks but must be listed once.
    EXPECT_EQ(parsed.modules[0].clockedLogic[0].assigns, std::vector<std::string>{"q"}) << c.block;
  }
}

}  // namespace
}  // namespace quarnel
