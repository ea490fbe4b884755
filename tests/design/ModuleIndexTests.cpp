/*
 * Checks the index that maps files to their scanned modules and answers questions about modules,
 * ports and signals. An index is filled from disk by indexFile and addIncludedFiles, or from text
 * by update, which the tests without a temporary folder use. Queries then work on declarations
 * grouped by module name, and signal lookups walk from a top module down through its instances,
 * carrying parameter values along. Where a name is declared more than once, path order decides,
 * not the order of filling.
 */
#include "design/ModuleIndex.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ModuleIndex, IndexesReadableFilesOnly) {
  test::TempFolder folder;
  const auto good = folder.write("src/good.v", "module good(input a); endmodule");
  const auto enc = folder.write("src/ip.vp", "`pragma protect begin_protected\nmodule ip; endmodule");
  // The explicit length of 10 keeps the trailing NUL byte in the string; without it the literal
  // would end after the semicolon and the file would be ordinary text.
  const auto binary = folder.write("src/bin.v", std::string("module x;\0", 10));
  const auto index = ModuleIndex::indexFile({folder.path() / "missing.v", good, enc, binary});
  EXPECT_EQ(index.files.size(), 2u);
  EXPECT_TRUE(index.files.contains(good));
  const auto inputs = index.declarationsByFileName({"SB_IO"});
  // A module that follows the protect marker is listed with its file, so a design that uses ip can
  // be told where it comes from.
  EXPECT_EQ(inputs.encryptedFiles, (std::map<std::string, std::filesystem::path>{{"ip", enc}}));
  EXPECT_EQ(inputs.primitiveNames, (std::set<std::string>{"SB_IO"}));
  EXPECT_EQ(inputs.declarations.size(), 2u);
}

TEST(ModuleIndex, IncludedFilesJoinTheirIncludersButNothingOutsideTheProject) {
  test::TempFolder folder;
  // From p/rtl the third include leads to secret.v beside p. That file is really written below, so
  // what keeps it out is the project folder passed as the limit, not a failed lookup.
  const auto cpu = folder.write("p/rtl/cpu.v", "`include \"alu.v\"\n`include \"shared/regs.v\"\n"
                                               "`include \"../../secret.v\"\nmodule cpu; alu a(); regs r(); endmodule\n");
  const auto alu = folder.write("p/rtl/alu.v", "`include \"bits.vh\"\nmodule alu; endmodule\n");
  const auto bits = folder.write("p/inc/bits.vh", "module bits; endmodule\n");
  const auto regs = folder.write("p/lib/shared/regs.v", "module regs; endmodule\n");
  folder.write("secret.v", "module secret; endmodule\n");
  auto index = ModuleIndex::indexFile({cpu});
  index.addIncludedFiles({folder.path() / "p/lib", folder.path() / "p/inc"}, folder.path() / "p");
  // Filled in the order of the map, which sorts by path: inc, lib, then rtl. It says nothing about
  // the order in which the includes were found.
  std::vector<std::filesystem::path> files;
  for (const auto& [file, structure] : index.files) files.push_back(file);
  // Found beside the includer, in an include folder, and through an included file.
  EXPECT_EQ(files, (std::vector<std::filesystem::path>{bits, regs, alu, cpu}));
}

TEST(ModuleIndex, IncompleteScansNeverReplaceCompleteOnes) {
  ModuleIndex index;
  index.update("a.v", u"module a; endmodule");
  // Text cut off in the middle of a module, as while typing, must not wipe out the modules known
  // from the last complete scan.
  index.update("a.v", u"module a; wire");
  EXPECT_TRUE(index.files.at("a.v").isComplete);
  EXPECT_EQ(index.files.at("a.v").modules.size(), 1u);
  index.update("a.v", u"module b; endmodule");
  EXPECT_EQ(index.files.at("a.v").modules.at(0).name, "b");
  index.update("n.v", u"module n;");
  // With no complete scan to protect, the newer incomplete one wins, so a file that was never
  // complete still follows its text.
  index.update("n.v", u"module n2;");
  EXPECT_EQ(index.files.at("n.v").modules.at(0).name, "n2");
}

TEST(ModuleIndex, DeclarationsAndPortsFollowPathOrder) {
  ModuleIndex index;
  index.update("/p/b.v", u"module m(input x); endmodule");
  // Added after b.v but expected before it, and its two declarations of m keep their order within
  // the file.
  index.update("/p/a.v", u"module m(input y, z); endmodule module m(); endmodule module other; endmodule");
  const auto declarations = index.declarationsByModule();
  const auto& m = declarations.at("m");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].file, "/p/a.v");
  EXPECT_EQ(m[1].file, "/p/a.v");
  EXPECT_EQ(m[2].file, "/p/b.v");
  // The first declaration in path order answers: a.v's m has y and z, so 2, not the 1 port of b.v
  // or the 0 of the second m.
  EXPECT_EQ(index.ports("m")->size(), 2u);
  EXPECT_EQ(index.ports("nope"), std::nullopt);
  // Module names are case-sensitive, and an unknown one gives nullopt rather than an empty list,
  // which would mean a module without ports.
  EXPECT_EQ(index.ports("M"), std::nullopt);
}

TEST(ModuleIndex, InstantiationTemplate) {
  EXPECT_EQ(ModuleIndex::instantiationTemplate("uart_rx", {"clk", "rx"}, "u_rx", "top.v"),
            "// uart_rx: created by Quarnel from the instance u_rx in top.v.\n"
            "// Check each port's direction and width.\n"
            "\n"
            "module uart_rx (\n"
            "    input wire clk,\n"
            "    input wire rx\n"
            ");\n"
            "\n"
            "endmodule\n");
  // Without ports the brackets stay, on lines of their own, so the text is still a valid module.
  EXPECT_EQ(ModuleIndex::instantiationTemplate("e", {}, "u", "t.v"),
            "// e: created by Quarnel from the instance u in t.v.\n// Check each port's direction and width.\n\n"
            "module e (\n);\n\nendmodule\n");
}


TEST(ModuleIndex, CollectsSignalsDownTheHierarchy) {
  test::TempFolder folder;
  const auto file = folder.write("top.v",
                                 "module top(input clk, output [7:0] led);\n"
                                 "  wire [3:0] n;\n"
                                 "  leaf u_a(.clk(clk));\n"
                                 "  loop u_loop();\n"
                                 "endmodule\n"
                                 "module leaf(input clk, output q);\n"
                                 "  reg q;\n"
                                 "  reg [7:0] mem [0:3];\n"
                                 "  reg [W-1:0] unknown;\n"
                                 "  generate if (1) begin : g\n"
                                 "    reg [1:0] r;\n"
                                 "  end endgenerate\n"
                                 "endmodule\n"
                                 "module loop(); loop u_again(); wire w; endmodule\n");
  const auto index = ModuleIndex::indexFile({file});
  // Starts at top with an empty path prefix, at depth 0 and with no module yet on the way down.
  // Paths come out with a module's own signals before those of its instances; loop instantiates
  // itself, so its w appears once, as u_loop.w.
  const auto signals = ModuleIndex::collectSignals("top", "", 0, {}, ModuleIndex::signalDepthLimit,
                                                   index.declarationsByModule());
  std::vector<std::string> paths;
  for (const auto& signal : signals) paths.push_back(signal.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"clk", "led", "n", "u_a.clk", "u_a.q", "u_a.mem", "u_a.unknown",
                                             "u_a.g.r", "u_loop.w"}))
      << "a module already on the way down adds nothing";
  // The port q and the later reg q are one signal that carries the facts of both declarations.
  const auto q = index.findSignals("u_a.q", "top");
  ASSERT_TRUE(q.has_value());
  EXPECT_TRUE(q->isPort);
  EXPECT_TRUE(q->isVariable) << "declared again as a reg";
  EXPECT_EQ(q->width, 1);
  EXPECT_EQ(index.findSignals("led", "top")->width, 8);
  EXPECT_TRUE(index.findSignals("u_a.mem", "top")->isMemory);
  // W is declared nowhere in leaf, so the range can't be computed. The signal is still found, and
  // its width is left empty instead of guessed.
  EXPECT_FALSE(index.findSignals("u_a.unknown", "top")->width.has_value());
  // The index of a generate block is dropped, as the scan knows the block g once and not its
  // copies. Text after the closing bracket makes the name invalid instead.
  EXPECT_EQ(index.findSignals("u_a.g[3].r", "top")->path, "u_a.g.r");
  EXPECT_FALSE(index.findSignals("u_a.g[3]x.r", "top").has_value());
  // n is a wire, not an instance or block, so nothing can lie below it.
  EXPECT_FALSE(index.findSignals("n.r", "top").has_value());
  // Reaching the limit already stops the walk: at depth 32 with a limit of 32 not even top's own
  // signals are collected.
  EXPECT_TRUE(ModuleIndex::collectSignals("top", "", 32, {}, 32, index.declarationsByModule()).empty());
}

// A probe on u.count under #(.W(16)) is 16 bits wide, not the default 8.
TEST(ModuleIndex, InstancesTakeTheirParameterValues) {
  ModuleIndex index;
  // The override of v is computed with top's values, N * 4 = 12, before it reaches counter. NOPE
  // names no parameter of counter and has no effect.
  index.update("/p/top.v", u"module top;\n"
                           u"  localparam N = 3;\n"
                           u"  counter #(.W(16)) u();\n"
                           u"  counter plain();\n"
                           u"  counter #(.W(N * 4), .NOPE(1)) v();\n"
                           u"endmodule\n"
                           u"module counter #(parameter W = 8, parameter D = W * 2, parameter L = LATER) ();\n"
                           u"  reg [W-1:0] count;\n"
                           u"  reg [D-1:0] twice;\n"
                           u"  reg [L:0] late;\n"
                           u"  leaf #(.X(W)) deep();\n"
                           u"endmodule\n"
                           u"module leaf #(parameter X = 1) (output [X-1:0] q);\nendmodule\n");
  // Reads through the result without a check, so the path must exist; an unknown width is a
  // different case, a signal found with an empty width.
  const auto widthOf = [&](std::string_view path) { return index.findSignals(path, "top")->width; };
  EXPECT_EQ(widthOf("u.count"), 16);
  EXPECT_EQ(widthOf("u.twice"), 32) << "a default follows the override before it";
  EXPECT_EQ(widthOf("u.deep.q"), 16) << "overrides pass down with their parent's values";
  EXPECT_EQ(widthOf("plain.count"), 8);
  EXPECT_EQ(widthOf("plain.deep.q"), 8);
  EXPECT_EQ(widthOf("v.count"), 12);
  EXPECT_FALSE(widthOf("u.late").has_value()) << "a default naming a later parameter stays unknown";

  const auto declarations = index.declarationsByModule();
  const auto& counter = declarations.at("counter").front().module;
  EXPECT_EQ(counter.parameterValues({}), counter.parameters);
  // D follows the given W, 4 * 2 = 8. L has no known value and is left out, and NOPE is dropped
  // because counter doesn't declare it.
  EXPECT_EQ(counter.parameterValues({{"W", 4}, {"NOPE", 1}}),
            (ConstantExpression::Parameters{{"W", 4}, {"D", 8}}));
}

}  // namespace
}  // namespace quarnel
