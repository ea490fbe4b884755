/*
 * Checks how a testbench and its sources become a SimulationPlan. The chosen module runs through
 * the whole plan: it is the root given to iverilog, it names the executable, and the run step
 * hands that executable to vvp. Paths are made relative to the project root where they lie inside
 * it, so the tests that depend on links or on differently spelled paths write real files. Others
 * use made-up paths and look at the source text, the refusals or the safe naming of the
 * executable.
 */
#include "simulation/SimulationPlan.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using PlanFailure = SimulationPlan::Failure;

// A module named like the file wins; otherwise the one that no other module instantiates is taken.
// In the second case a is not instantiated either, so without the file name the choice would be
// ambiguous. In the cycle each module is instantiated by the other, no root is left, and both are
// reported. Interfaces are never candidates.
TEST(SimulationPlan, ChoosesTheTestbenchModule) {
  const struct {
    std::string_view name, source, file;
    std::expected<std::string, PlanFailure> expected;
  } cases[] = {
      {"one", "module counter_tb; endmodule", "sim/x.v", "counter_tb"},
      {"named like file", "module a; endmodule\nmodule counter_tb; endmodule", "sim/counter_tb.v", "counter_tb"},
      {"instantiating", "module leaf; endmodule\nmodule top; leaf u(); endmodule", "sim/x.v", "top"},
      {"interfaces only", "interface bus; endinterface", "sim/x.v",
       std::unexpected(PlanFailure{PlanFailure::NoModule{"sim/x.v"}})},
      {"interface ignored", "interface bus; endinterface\nmodule t; endmodule", "sim/x.v", "t"},
      {"two leaves", "module a; endmodule\nmodule b; endmodule", "sim/x.v",
       std::unexpected(PlanFailure{PlanFailure::AmbiguousModule{"sim/x.v", {"a", "b"}}})},
      {"cycle", "module a; b u(); endmodule\nmodule b; a u(); endmodule", "sim/x.v",
       std::unexpected(PlanFailure{PlanFailure::AmbiguousModule{"sim/x.v", {"a", "b"}}})},
  };
  for (const auto& c : cases) EXPECT_EQ(SimulationPlan::testbenchModule(c.source, c.file), c.expected) << c.name;
}

// One module, one file: a simulation model that declares every module of
// a design source (the stand-in of the PLL the build reads) is read in its
// place; a source that declares more than the models keeps its place.
TEST(SimulationPlan, ASimulationModelStandsInForTheSourceDeclaringItsModules) {
  test::TempFolder root;
  const auto top = root.write("top.sv", "module top; pll p(); endmodule\n");
  const auto pll = root.write("pll.sv", "module pll; SB_PLL40_PAD p(); endmodule\n");
  const auto both = root.write("clocks.sv", "module pll; endmodule\nmodule divider; endmodule\n");
  const auto dummy = root.write("dummy-pll.sv", "module pll; endmodule\n");
  const auto flash = root.write("spiflash.v", "module spiflash; endmodule\n");
  using Paths = std::vector<fs::path>;
  // pll.sv goes because dummy-pll.sv declares its one module; the SB_PLL40_PAD inside it is an
  // instance, not a declaration, and doesn't count. The models follow the remaining sources in the
  // order given.
  EXPECT_EQ(SimulationPlan::simulatedFiles({top, pll}, {dummy, flash}), (Paths{top, dummy, flash}));
  // Leaving out clocks.sv would lose divider, which no model declares.
  EXPECT_EQ(SimulationPlan::simulatedFiles({top, both}, {dummy}), (Paths{top, both, dummy}));
  EXPECT_EQ(SimulationPlan::simulatedFiles({top, pll}, {}), (Paths{top, pll}));
}

TEST(SimulationPlan, MakesCompileAndRunSteps) {
  test::TempFolder root;
  const auto tb = root.write("sim/counter_tb.v", "");
  root.write("src/counter.v", "");
  fs::create_directories(root.path() / "other");
  // The second source is the testbench again, spelled with a detour through "..". It must be
  // recognised as the same file, or iverilog would read the module twice.
  const auto plan = SimulationPlan::make(tb, "module counter_tb; counter c(); endmodule",
                                         {root.path() / "src/counter.v", root.path() / "sim/../sim/counter_tb.v"},
                                         root.path(), {"src"}, "iverilog");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->testbench, "sim/counter_tb.v");
  EXPECT_EQ(plan->module, "counter_tb");
  EXPECT_EQ(plan->executable, "build/sim/counter_tb.vvp");
  // The testbench comes first and appears once; each include folder becomes one -I option ahead of
  // the files.
  EXPECT_EQ(plan->compile, (SimulationPlan::Step{"iverilog",
                                                  {"-g2012", "-Isrc", "-s", "counter_tb", "-o", "build/sim/counter_tb.vvp",
                                                   "sim/counter_tb.v", "src/counter.v"}}));
  EXPECT_EQ(plan->run, (SimulationPlan::Step{"vvp", {"-n", "build/sim/counter_tb.vvp"}}));
  // Preprocessing uses the same options and files but names no root module, since -E stops before
  // elaboration.
  EXPECT_EQ(plan->preprocess,
            (SimulationPlan::Step{"iverilog", {"-g2012", "-Isrc", "-E", "-o", "-", "sim/counter_tb.v", "src/counter.v"}}));

  // The executable is named after the module t, not after counter_tb.v. No include folders means
  // no -I option, and a source outside the root keeps its absolute path.
  const auto bare = SimulationPlan::make(tb, "module t; endmodule", {"/elsewhere/lib.v"}, root.path(), {}, "iverilog");
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->compile.arguments, (std::vector<std::string>{"-g2012", "-s", "t", "-o", "build/sim/t.vvp",
                                                               "sim/counter_tb.v", "/elsewhere/lib.v"}));

  // A file named like an option stays a file: "-m…" would load a VPI module.
  const auto dashed = root.write("-mhook_tb.v", "");
  root.write("-y.v", "");
  const auto named = SimulationPlan::make(dashed, "module t; endmodule", {root.path() / "-y.v"}, root.path(), {},
                                          "iverilog");
  ASSERT_TRUE(named);
  // The "./" in front keeps a leading dash from being read as an option, for the testbench and for
  // the sources alike.
  EXPECT_EQ(named->compile.arguments, (std::vector<std::string>{"-g2012", "-s", "t", "-o", "build/sim/t.vvp",
                                                                "./-mhook_tb.v", "./-y.v"}));
}

TEST(SimulationPlan, FollowsLinksToFindTheRelativePath) {
  test::TempFolder folder;
  const auto real = folder.path() / "real";
  folder.write("real/sim/tb.v", "");
  fs::create_directory_symlink(real, folder.path() / "link");
  // The testbench is reached through the link while the root is the real folder. Comparing the
  // paths as written would find no common root, so links have to be resolved first.
  const auto plan = SimulationPlan::make(folder.path() / "link/sim/tb.v", "module tb; endmodule", {}, real, {}, "iverilog");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->testbench, "sim/tb.v");
}

TEST(SimulationPlan, RefusesOtherSimulatorsBeforeParsing) {
  // The empty source declares no module, yet the error names the simulator: that check comes
  // before the text is looked at. The name is compared with its case, so "IVerilog" is refused.
  const auto plan = SimulationPlan::make("/p/tb.v", "", {}, "/p", {}, "IVerilog");
  ASSERT_FALSE(plan);
  EXPECT_EQ(plan.error(), PlanFailure{PlanFailure::UnsupportedSimulator{"IVerilog"}});
  EXPECT_EQ(plan.error().message(), "Quarnel can't run the simulator \u201cIVerilog\u201d yet; it uses iverilog.");
  EXPECT_EQ((PlanFailure{PlanFailure::AmbiguousModule{"t.v", {"a", "b"}}}.message()),
            "t.v declares several modules (a, b); name the file like the testbench module.");
}

TEST(SimulationPlan, EscapedModuleNamesStayInsideTheSimulationFolder) {
  EXPECT_EQ(SimulationPlan::executablePath("counter_tb$1"), "build/sim/counter_tb$1.vvp");
  // Each character that doesn't fit a file name becomes an underscore: the backslash, four dots
  // and two slashes before "etc" make seven. The dollar sign in the line above is kept.
  EXPECT_EQ(SimulationPlan::executablePath("\\../../etc/x"), "build/sim/_______etc_x.vvp");
  // An escaped Verilog name runs up to the next white space, so the slashes and dots belong to the
  // module name, and the space before the semicolon is needed.
  const auto plan = SimulationPlan::make("/p/tb.v", "module \\../../evil ; endmodule", {}, "/p", {}, "iverilog");
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan->executable.find(".."), std::string::npos);
  EXPECT_TRUE(plan->executable.starts_with("build/sim/"));
  // The two slashes are those of "build/sim/"; a third would mean that the module name had opened
  // a subfolder.
  EXPECT_EQ(std::count(plan->executable.begin(), plan->executable.end(), '/'), 2);
}

}  // namespace
}  // namespace quarnel
