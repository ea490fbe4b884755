// An imported core folder with a header, a constraints file and a
// testbench builds with yosys and nextpnr-ice40 and simulates with Icarus
// Verilog; so does the starter testbench of the New File sheet.
#include "workspace/BuildModel.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Drives a workspace model through import, build and simulation with the tools installed on the
// machine. SetUp saves a project file, puts a small core in a folder outside the project and then
// loads it. Importing, building and simulating finish after the call that starts them has
// returned, so the tests pump the main loop until a callback has run or the model is idle, and
// then read the result.
class WorkspaceImportRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
    auto project = Project::newProject("Blink", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blink", std::nullopt);
    project.constraints = {"constraints/*.pcf"};
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blink.quarnel"));
    // The module compiles only if widths.vh is found beside it: without the header `WIDTH is
    // undefined. With it, count is 4 bits wide and led is count[3].
    outside.write("blink/rtl/blink.v",
                  "`include \"widths.vh\"\nmodule blink(input clk, output led);\n"
                  "  reg [`WIDTH-1:0] count = 0;\n  always @(posedge clk) count <= count + 1;\n"
                  "  assign led = count[`WIDTH-1];\nendmodule\n");
    outside.write("blink/rtl/widths.vh", "`define WIDTH 4\n");
    outside.write("blink/blink.pcf", "set_io clk 21\nset_io led 99\n");
    // The clock toggles every 5 ns, so it runs 40 periods before PASS is printed at 400 ns. The
    // always block would keep the simulation going for ever without $finish.
    outside.write("blink/tb/blink_tb.v",
                  "`timescale 1ns/1ps\nmodule blink_tb;\n  reg clk = 0;\n  wire led;\n  blink dut(.clk(clk), .led(led));\n"
                  "  always #5 clk = ~clk;\n  initial begin #400; $display(\"PASS\"); $finish; end\nendmodule\n");
    ASSERT_TRUE(fixture.load());
  }
  // Call this after build() or simulate() has started the work: the condition already holds when
  // neither is running.
  bool idle() {
    return test::pumpUntil(
        fixture.main, [&] { return !model.isBuilding.get() && !model.isSimulating.get(); }, std::chrono::seconds(180));
  }
  test::WorkspaceFixture fixture{test::installedToolServices()};
  // Refers into fixture, so it must stay declared after it: members are initialised in declaration
  // order.
  WorkspaceModel& model = *fixture.model;
  test::TempFolder outside;
};

TEST_F(WorkspaceImportRealTools, AnImportedCoreBuildsAndSimulates) {
  model.files().addFiles({outside.path() / "blink"});
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return model.importRequest.get().has_value(); }));
  const std::string pins = (outside.path() / "blink/blink.pcf").string();
  const auto plan = model.files().importPlan(*model.importRequest.get(), {.copy = {{pins, true}}});
  ASSERT_TRUE(plan);
  bool copied = false;
  model.files().copyImport(*plan, [&](std::optional<std::string> failure) {
    EXPECT_FALSE(failure) << *failure;
    copied = true;
  });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return copied; }));
  model.answerImport(ImportOutcome{ImportOutcome::Copied{*plan}});

  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.lastRun.get());
  EXPECT_EQ(model.lastRun->value().status(), BuildReport::Status::succeeded) << model.console.buffer().plainText();
  // The chosen folder's name is kept and its tb/ level dropped: blink/tb/blink_tb.v lands at
  // sim/blink/blink_tb.v.
  ASSERT_TRUE(model.simulation().simulate("sim/blink/blink_tb.v"));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.lastSimulation.get());
  EXPECT_EQ(model.lastSimulation->value().status, SimulationRun::Status::passed) << model.console.buffer().plainText();
}

TEST_F(WorkspaceImportRealTools, TheStarterTestbenchRunsToPass) {
  fixture.folder.write("src/blink.v",
                       "module blink(input clk, input rst_n, output reg [3:0] count);\n"
                       "  always @(posedge clk) count <= rst_n ? count + 1 : 0;\nendmodule\n");
  // SetUp loaded the project before src/blink.v existed, so it is loaded again with the module in
  // place.
  ASSERT_TRUE(fixture.load());
  std::optional<std::expected<fs::path, std::string>> made;
  model.files().createNewFile({NewSourceFile::Kind::testbench, "blink_tb", "sim", "blink", {}},
                      [&](auto result) { made = std::move(result); });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return made.has_value(); }));
  // The outer optional says that the callback ran; the expected inside it says whether the file
  // was made.
  ASSERT_TRUE(*made) << made->error();
  ASSERT_TRUE(model.simulation().simulate("sim/blink_tb.v"));
  ASSERT_TRUE(idle());
  ASSERT_TRUE(model.lastSimulation.get());
  EXPECT_EQ(model.lastSimulation->value().status, SimulationRun::Status::passed) << model.console.buffer().plainText();
}

}  // namespace
}  // namespace quarnel
