// A build that leaves out a block the folder's own build reads says so:
// the macros the folder's build of the top gives yosys against those the
// project's Yosys Arguments and the files its build reads define.
#include "flow/LeftOutBlocks.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Strings = std::vector<std::string>;

// A folder whose build gives -DICE40 and -DBOARD=2: top.v's ICE40 block
// holds code, its SPRAM block needs a macro nothing gives.
struct LeftOutFolder {
  test::TempFolder folder;
  Project project = Project::newProject("soc", DeviceTarget{"ice40", "up5k", "sg48"}, ConstraintFormat::pcf, "top",
                                        std::nullopt);
  LeftOutFolder() {
    folder.write("Makefile", "top.json: top.v\n\tyosys -q -DBOARD=2 -s synth.ys\n");
    folder.write("synth.ys", "read_verilog -DICE40 top.v\nsynth_ice40 -top top\n");
    folder.write("top.v", "`include \"defs.vh\"\n"
                          "module top(input clk, output led);\n"
                          "`ifdef ICE40\n"
                          "  SB_IO io();\n"
                          "`endif\n"
                          "`ifdef SPRAM\n"
                          "`ifdef ICE40\n"
                          "  SB_SPRAM256KA ram();\n"
                          "`endif\n"
                          "`endif\n"
                          "  assign led = clk;\n"
                          "endmodule\n");
    folder.write("defs.vh", "// nothing yet\n");
    project.sources = {"top.v"};
  }
  Strings messages() {
    const auto scan = FolderScanner::scan(folder.path());
    EXPECT_TRUE(scan);
    const auto files = ProjectLayout::files(project, folder.path(), *scan);
    EXPECT_TRUE(files);
    Strings found;
    for (const auto& warning : LeftOutBlocks::warnings(project, folder.path(), *files, *scan)) {
      EXPECT_EQ(warning.code, BuildDiagnostic::Code::blockLeftOut);
      EXPECT_EQ(warning.file, "top.v");
      EXPECT_EQ(warning.line, 3);
      found.push_back(warning.message);
    }
    return found;
  }
};

TEST(LeftOutBlocks, AMacroTheFoldersBuildGivesAndTheProjectDoesntIsAWarningOnItsBlocks) {
  LeftOutFolder f;
  const Strings ice40{"The folder's own build gives yosys -DICE40 (synth.ys), which this build doesn't: it leaves out "
                      "what `ifdef ICE40 holds in top.v (lines 3-5). Add -DICE40 to the Yosys Arguments to build it."};
  // BOARD holds no block: only ICE40's is told, and not inside SPRAM's.
  EXPECT_EQ(f.messages(), ice40);
  // Another top's build and a lint give SPRAM, but the build of the project's top doesn't.
  f.folder.write("Makefile", "top.json: top.v\n\tyosys -q -DBOARD=2 -s synth.ys\n"
                             "other.json: top.v\n\tyosys -DSPRAM -p 'read_verilog -DICE40 top.v; synth_ice40 -top other'\n"
                             "lint:\n\tyosys -DSPRAM -p 'read_verilog top.v'\n");
  EXPECT_EQ(f.messages(), ice40);
  // Given in the Yosys Arguments in either form, or defined by a file the build reads: none.
  for (const auto& arguments : {Strings{"-DICE40"}, Strings{"-D", "ICE40=1"}}) {
    f.project.flow.yosys.extraArgs = arguments;
    EXPECT_EQ(f.messages(), Strings{}) << arguments.front();
  }
  f.project.flow.yosys.extraArgs.clear();
  f.folder.write("defs.vh", "`define ICE40\n");
  EXPECT_EQ(f.messages(), Strings{});
  // A folder without build files says nothing.
  f.folder.write("defs.vh", "");
  std::filesystem::remove(f.folder.path() / "Makefile");
  std::filesystem::remove(f.folder.path() / "synth.ys");
  EXPECT_EQ(f.messages(), Strings{});
}

}  // namespace
}  // namespace quarnel
