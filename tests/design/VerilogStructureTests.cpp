/*
 * Parses short Verilog texts with VerilogStructure::parseText and checks the plain data that comes
 * back: modules with their parameters, ports, signals and instances, and the file's macros. Two
 * questions run through the tests: what is recorded for sound source, and what survives when the
 * source is cut off, encrypted or malformed. Instances and signals carry context from around them,
 * such as the enclosing block, a conditional region or an earlier macro definition. isClosed
 * speaks for one module, isComplete for the whole text.
 */
#include "design/VerilogStructure.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using VS = VerilogStructure;
using Direction = VS::Port::Direction;

VS parse(std::string_view text) { return VS::parseText(text); }

TEST(VerilogStructure, AnsiHeaderWithParameters) {
  const auto s = parse("module top #(parameter W = 8) (input wire clk, input [W-1:0] d, output reg [W-1:0] q);\n"
                       "endmodule");
  EXPECT_TRUE(s.isComplete);
  ASSERT_EQ(s.modules.size(), 1u);
  const auto& m = s.modules[0];
  EXPECT_EQ(m.name, "top");
  EXPECT_TRUE(m.isClosed);
  EXPECT_EQ(m.parameters, (std::map<std::string, std::int64_t>{{"W", 8}}));
  // A parameter's expression keeps the source spacing, here the blank after =, while a port's
  // range below is put together again with single spaces between its parts.
  EXPECT_EQ(m.parameterExpressions, (std::vector<VS::ParameterExpression>{{"W", " 8"}}));
  // With W = 8, W - 1 : 0 gives the bounds 7 and 0. The last flag is true for q alone, the port
  // declared reg.
  EXPECT_EQ(m.ports, (std::vector<VS::Port>{
                         {"clk", Direction::input, {}, {}, {}, 1, false, false},
                         {"d", Direction::input, "W - 1 : 0", 7, 0, 1, false, false},
                         {"q", Direction::output, "W - 1 : 0", 7, 0, 1, false, true}}));
}

TEST(VerilogStructure, NonAnsiPortsAndSignals) {
  // The later reg declaration of b sets the flag on the existing port and adds no signal of that
  // name.
  auto s = parse("module m(a, b); input a; output [3:0] b; reg [3:0] b; endmodule");
  ASSERT_EQ(s.modules.size(), 1u);
  EXPECT_EQ(s.modules[0].ports[1], (VS::Port{"b", Direction::output, "3 : 0", 3, 0, 1, false, true}));
  EXPECT_TRUE(s.modules[0].signals.empty());

  // integer, genvar and the function's own reg yield no signals. The unnamed begin inside g1 has
  // no name to give, so v is listed under g1; after endgenerate the block is empty again.
  s = parse("module m; wire [7:0] x, y; reg [7:0] mem [0:3]; integer i; genvar k;\n"
            "function f; reg t; begin end endfunction\n"
            "generate if (G) begin : g1 wire w; begin wire v; end end endgenerate\nwire after; endmodule");
  std::vector<std::tuple<std::string, std::string, std::optional<std::string>, bool>> got;
  for (const auto& sig : s.modules[0].signals) got.emplace_back(sig.name, sig.kind, sig.block, sig.isMemory);
  EXPECT_EQ(got, (decltype(got){{"x", "wire", {}, false},
                                {"y", "wire", {}, false},
                                {"mem", "reg", {}, true},
                                {"w", "wire", "g1", false},
                                {"v", "wire", "g1", false},
                                {"after", "wire", {}, false}}));
}

TEST(VerilogStructure, ParametersResolveInOrder) {
  // Values are worked out in source order: A needs B before B is known, so it gets an expression
  // but no value. AW is $clog2(16) = 4, which gives a the bounds 3 and 0. The module is copied
  // out, as the parse result is a temporary.
  auto m = parse("module m; parameter A = B + 1, B = 2; localparam D = 16; localparam AW = $clog2(D);\n"
                 "wire [AW-1:0] a; wire [8] b; wire [0] c; wire [N] d; wire [7:0] e; wire [:5] f; endmodule")
               .modules.at(0);
  EXPECT_EQ(m.parameters, (std::map<std::string, std::int64_t>{{"B", 2}, {"D", 16}, {"AW", 4}}));
  EXPECT_EQ(m.parameterExpressions.size(), 4u);
  // [8] is read as a size and gives 7 and 0; a size of 0 gives no bounds, nor does the unknown N.
  // [:5] has no left side and yields neither bound.
  const std::vector<std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>> bounds = {
      {3, 0}, {7, 0}, {{}, {}}, {{}, {}}, {7, 0}, {{}, {}}};
  ASSERT_EQ(m.signals.size(), bounds.size());
  for (std::size_t i = 0; i < bounds.size(); ++i)
    EXPECT_EQ(std::pair(m.signals[i].msb, m.signals[i].lsb), bounds[i]) << m.signals[i].name;
  // With the right side missing, the left one is still evaluated, unlike the reverse case [:5]
  // above.
  EXPECT_EQ(VS::evaluateRange("W : ", {{"W", 3}}), (VS::Range{3, {}}));
}

TEST(VerilogStructure, OpenEndsClearCompleteness) {
  // The second module keyword ends a without closing it. Both are kept, and the one open end makes
  // the whole text incomplete.
  auto s = parse("module a; module b; endmodule");
  ASSERT_EQ(s.modules.size(), 2u);
  EXPECT_FALSE(s.modules[0].isClosed);
  EXPECT_TRUE(s.modules[1].isClosed);
  EXPECT_FALSE(s.isComplete);
  EXPECT_FALSE(parse("module a; wire x;").isComplete);
  EXPECT_FALSE(parse("module a(input x; endmodule").isComplete);
  EXPECT_FALSE(parse("module a(input x) endmodule").isComplete);
  EXPECT_FALSE(parse("module a; foo u (.a(x); endmodule").isComplete);
  // An unclosed parenthesis after if or in an instance's #( ) doesn't count against completeness,
  // in contrast to one in the port connections just above.
  EXPECT_TRUE(parse("module a; always if (x begin end foo #(.W(1) u (); endmodule").isComplete);
  s = parse("");
  EXPECT_TRUE(s.isComplete);
  EXPECT_TRUE(s.modules.empty());
}

TEST(VerilogStructure, ModuleKeywordsAndNames) {
  // A module needs an identifier as its name: 8 isn't one, so nothing is recorded for the first.
  // The lifetime words automatic and static are passed over to reach the name.
  auto s = parse("module 8 x(a); wire w; endmodule\nmodule automatic m; endmodule\nmodule static n; endmodule\n"
                 "macromodule mm; endmodule interface bus; endinterface");
  std::vector<std::pair<std::string, VS::Module::Kind>> got;
  for (const auto& m : s.modules) got.emplace_back(m.name, m.kind);
  EXPECT_EQ(got, (decltype(got){{"m", VS::Module::Kind::module},
                                {"n", VS::Module::Kind::module},
                                {"mm", VS::Module::Kind::module},
                                {"bus", VS::Module::Kind::interface}}));
}

TEST(VerilogStructure, InstancesInBodies) {
  // if (a), case (x) and the assignments stand where an instance could and mustn't be taken for
  // one. That leaves cpu, monitor and two of ram.
  auto s = parse("module top;\n"
                 "  cpu u_cpu (.clk(clk));\n"
                 "`ifdef SIM\n"
                 "  monitor u_mon (.x(x));\n"
                 "`endif\n"
                 "  always @(posedge clk) if (a) b <= c;\n"
                 "  case (x) 1: y = 2; endcase\n"
                 "  assign z = w;\n"
                 "  ram #(.W(8)) r0 (.a(a)), r1 (.a(b));\n"
                 "endmodule");
  ASSERT_EQ(s.modules.size(), 1u);
  const auto& inst = s.modules[0].instances;
  ASSERT_EQ(inst.size(), 4u);
  EXPECT_EQ(inst[0].type, "cpu");
  EXPECT_EQ(inst[0].line, 2);
  EXPECT_FALSE(inst[0].isConditional);
  EXPECT_EQ(inst[1].type, "monitor");
  EXPECT_TRUE(inst[1].isConditional);
  // r1 follows a comma, so it shares the type and the #( ) overrides written once before r0.
  EXPECT_EQ(inst[3].name, "r1");
  EXPECT_EQ(inst[3].parameterOverrides.at("W"), "8");
  EXPECT_TRUE(s.isComplete);
  EXPECT_FALSE(s.isEncrypted);
}

// A defparam sets a parameter of an instance of its module, before or
// after the instance, over the instance's own #( ); a deeper name, one of
// no instance here, or a string that looks like code changes nothing else.
TEST(VerilogStructure, DefparamsSetTheirInstancesParameters) {
  const auto s = parse("module top;\n"
                       "  defparam u_a.W = 8, u_a.NAME = \"x; endmodule\", u_a.inner.D = 2, gone.W = 1;\n"
                       "  sub #(.W(4)) u_a (.a(a));\n"
                       "  sub u_b (.a(b));\n"
                       "  defparam u_b.W = 2 * 3;\n"
                       "  wire after;\n"
                       "endmodule");
  ASSERT_EQ(s.modules.size(), 1u);
  const auto& m = s.modules[0];
  ASSERT_EQ(m.instances.size(), 2u);
  // W is 8 although #(.W(4)) comes later in the source. The string keeps its quotes, and the
  // endmodule within it doesn't end the module.
  EXPECT_EQ(m.instances[0].parameterOverrides,
            (std::map<std::string, std::string>{{"W", "8"}, {"NAME", "\"x; endmodule\""}}));
  // Override values are kept as source text: 2 * 3 isn't worked out to 6.
  EXPECT_EQ(m.instances[1].parameterOverrides, (std::map<std::string, std::string>{{"W", "2 * 3"}}));
  // The signal after the last defparam is still found, so each statement stopped at its own
  // semicolon.
  ASSERT_EQ(m.signals.size(), 1u);
  EXPECT_EQ(m.signals[0].name, "after");
  EXPECT_TRUE(s.isComplete);
}

TEST(VerilogStructure, MacroTypedInstancesTakeTheEarlierDefine) {
  const auto s = parse("`define MEM_IMPL some_ram // the block RAM\n"
                       "`define WIDTH 8\n"
                       "`define WRAP(x) x\n"
                       "`define SPLIT \\\n"
                       "module top;\n"
                       "  `MEM_IMPL #(.W(`WIDTH)) ram (.clk(clk));\n"
                       "  `LATE late (.a(a));\n"
                       "  `WRAP(x) y;\n"
                       "endmodule\n"
                       "`define LATE too_late\n"
                       "`undef MEM_IMPL\n");
  ASSERT_EQ(s.modules.size(), 1u);
  const auto& inst = s.modules[0].instances;
  // `WRAP(x) y; isn't listed as an instance, so only `MEM_IMPL and `LATE remain.
  ASSERT_EQ(inst.size(), 2u);
  EXPECT_EQ(inst[0].type, "some_ram");
  EXPECT_EQ(inst[0].name, "ram");
  EXPECT_EQ(inst[0].ports, (std::vector<std::string>{"clk"}));
  EXPECT_EQ(inst[1].type, "`LATE");  // defined only after its use
  EXPECT_EQ(s.macros, (std::vector<VS::Macro>{{"MEM_IMPL", "some_ram", 1},
                                             {"WIDTH", std::nullopt, 2},
                                             {"WRAP", std::nullopt, 3},
                                             {"SPLIT", std::nullopt, 4},
                                             {"LATE", "too_late", 10},
                                             {"MEM_IMPL", std::nullopt, 11}}));
}

TEST(VerilogStructure, EncryptedSourcesAreStillScanned) {
  // The flag is only a note on the result; the module after the marker is parsed as usual.
  const auto s = parse("`pragma protect begin_protected\nmodule ip(input a); endmodule");
  EXPECT_TRUE(s.isEncrypted);
  ASSERT_EQ(s.modules.size(), 1u);
  EXPECT_EQ(s.modules[0].name, "ip");
}

TEST(VerilogStructure, HalfTypedTextNeverFails) {
  const std::string text = "module m #(parameter W = 8)(input [W-1:0] a, output b);\n"
                           "  sub #(.X(W)) u (.a(a[0]), .b(b));\n  always @(*) begin : blk if (a) b = 1; end\nendmodule";
  // Nothing is compared: a throw or a crash is what fails here. This loop parses each prefix, from
  // the empty text to the whole one, and the next drops one character at a time, as an editor
  // would see the text while it is being typed.
  for (std::size_t n = 0; n <= text.size(); ++n) (void)parse(std::string_view(text).substr(0, n));
  for (std::size_t n = 0; n < text.size(); ++n) (void)parse(std::string(text).erase(n, 1));
}

}  // namespace
}  // namespace quarnel
