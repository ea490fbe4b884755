// The signals the analyzer offers where the user picks probes: an
// identifier in a module, the module a source line belongs to, and the
// signals of a hierarchy node.
#include "instruments/LogicAnalyzerSettings.hpp"

#include "support/TextDocument.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Reduces signals to their paths, in the order given, so that order is compared as well.
std::vector<std::string> paths(const std::vector<ModuleIndex::DesignSignal>& signals) {
  std::vector<std::string> list;
  for (const auto& signal : signals) list.push_back(signal.path);
  return list;
}

// Fills in just the id and the type and leaves the other fields at their defaults.
DesignHierarchy::Node node(std::string id, std::string type) {
  DesignHierarchy::Node node;
  node.id = std::move(id);
  node.type = std::move(type);
  return node;
}

// A small design for the hierarchy cases: top holds two instances of stage, each with a
// stage_inner inside, and a flag in a named generate block. "count" is declared in three modules,
// so a lookup has to respect the module, and spare is never instantiated.
struct Design {
  ModuleIndex index;
  Design() {
    index.update("top.v", utf16FromUtf8("module top(input clk);\n"
                                        "  reg [3:0] state;\n"
                                        "  generate if (1) begin : g\n    reg flag;\n  end endgenerate\n"
                                        "  stage u_a(.clk(clk));\n  stage u_b(.clk(clk));\nendmodule\n"));
    index.update("stage.v", utf16FromUtf8("module stage(input clk);\n  reg [7:0] count;\n  reg [7:0] mem [0:3];\n"
                                          "  stage_inner u_in(.clk(clk));\nendmodule\n"
                                          "module stage_inner(input clk);\n  reg count;\nendmodule\n"
                                          "module spare(input clk);\n  reg count;\nendmodule\n"));
  }
};

// The name is looked up in the given module, then listed once for each place where that module
// sits below top. Two instances of stage give two paths, and stage_inner is reached through both.
TEST(LogicAnalyzerProbeCandidates, AnIdentifierIsOfferedInEveryInstanceOfItsModule) {
  const Design d;
  EXPECT_EQ(paths(LogicAnalyzerSettings::signalsNamed("count", "stage", d.index, "top")),
            (std::vector<std::string>{"u_a.count", "u_b.count"}));
  EXPECT_EQ(paths(LogicAnalyzerSettings::signalsNamed("count", "stage_inner", d.index, "top")),
            (std::vector<std::string>{"u_a.u_in.count", "u_b.u_in.count"}));
  // The signal exists in stage, but as an array of words it can't be probed.
  EXPECT_TRUE(LogicAnalyzerSettings::signalsNamed("mem", "stage", d.index, "top").empty()) << "no memories";
  EXPECT_TRUE(LogicAnalyzerSettings::signalsNamed("count", "spare", d.index, "top").empty()) << "never instantiated";
}

// The choice rests on the declaration lines alone: the greatest line that isn't after the asked
// one wins. Where a module ends plays no part, so a line after its endmodule still counts as its
// own.
TEST(LogicAnalyzerProbeCandidates, ALineBelongsToTheModuleDeclaredLastBeforeIt) {
  std::vector<VerilogStructure::Module> modules(3);
  modules[0].name = "a", modules[0].line = 3;
  modules[1].name = "b", modules[1].line = 10;
  modules[2].name = "c", modules[2].line = 10;
  EXPECT_EQ(LogicAnalyzerSettings::enclosingModule(2, modules), std::nullopt) << "before the first module";
  EXPECT_EQ(LogicAnalyzerSettings::enclosingModule(3, modules), "a");
  EXPECT_EQ(LogicAnalyzerSettings::enclosingModule(9, modules), "a") << "between two modules: the earlier";
  EXPECT_EQ(LogicAnalyzerSettings::enclosingModule(40, modules), "b") << "equal lines: the first listed";
}

TEST(LogicAnalyzerProbeCandidates, ANodeOffersTheSignalsItsInstanceOwns) {
  const Design d;
  // The root is the design itself, so its signals need no prefix.
  EXPECT_EQ(LogicAnalyzerSettings::instancePath(node("top", "top")), "");
  // The first segment, naming the top, is dropped, the "#" numbers are cut off and the rest is
  // joined with dots.
  EXPECT_EQ(LogicAnalyzerSettings::instancePath(node("top/u_a#0/u_in#3", "stage_inner")), "u_a.u_in");
  // A generate block is a scope inside the module and not an instance, so its flag belongs to top,
  // while the signals of u_a and u_b don't.
  EXPECT_EQ(paths(LogicAnalyzerSettings::nodeSignals(node("top", "top"), d.index, "top")),
            (std::vector<std::string>{"clk", "state", "g.flag"}))
      << "the top's own and its named block's, nothing deeper";
  // The memory of stage is left out here as well.
  EXPECT_EQ(paths(LogicAnalyzerSettings::nodeSignals(node("top/u_b#1", "stage"), d.index, "top")),
            (std::vector<std::string>{"u_b.clk", "u_b.count"}))
      << "not the inner instance's, which is another module";
  // Both levels of the id go into the prefix, so the same module under u_b would give other paths.
  EXPECT_EQ(paths(LogicAnalyzerSettings::nodeSignals(node("top/u_a#0/u_in#0", "stage_inner"), d.index, "top")),
            (std::vector<std::string>{"u_a.u_in.clk", "u_a.u_in.count"}));
}

}  // namespace
}  // namespace quarnel
