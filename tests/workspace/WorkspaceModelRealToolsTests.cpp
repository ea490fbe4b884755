// The model over nextpnr-ice40's blinky example, built for real with yosys,
// nextpnr-ice40 and icepack, and simulated with iverilog.

#include "workspace/WorkspaceTestSupport.hpp"

#include "flow/AgentSummary.hpp"
#include "flow/BuildController.hpp"
#include "flow/RunHistory.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Prepares one project folder for the whole suite, then opens it in a new WorkspaceModel for each
// test. The suite setup copies the example in, saves a project file, runs the build and then the
// simulation, and leaves the folder and two success flags in static members. SetUp checks those
// before it loads the model, so a test body can count on both the build products and the waveform
// being there. Loading is asynchronous, so tests pump the main executor until the value they need
// has arrived.
const fs::path example = "/usr/share/doc/nextpnr-ice40/examples/blinky";

// The clock toggles every 5 ns, a 10 ns period, so the 200 ns run covers about 20 periods. The
// dump path is relative, which ties the simulation to being started in the project's root.
const char* testbench =
    "`timescale 1ns/1ps\n"
    "module tb;\n"
    "  reg clki = 0;\n"
    "  wire led1, led2, led3, led4, led5;\n"
    "  blinky uut(.clki(clki), .led1(led1), .led2(led2), .led3(led3), .led4(led4), .led5(led5));\n"
    "  always #5 clki = !clki;\n"
    "  initial begin $dumpfile(\"sim/wave.vcd\"); $dumpvars(0, tb); #200 $finish; end\n"
    "endmodule\n";

// The global buffer the example instantiates, for the simulation only.
const char* globalBuffer =
    "module SB_GB(input USER_SIGNAL_TO_GLOBAL_BUFFER, output GLOBAL_BUFFER_OUTPUT);\n"
    "  assign GLOBAL_BUFFER_OUTPUT = USER_SIGNAL_TO_GLOBAL_BUFFER;\n"
    "endmodule\n";

class WorkspaceModelRealTools : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Returning here leaves project_ null and fails nothing yet; SetUp then deals with the missing
    // program or example for each test.
    for (const char* tool : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp"})
      if (!test::hasProgram(tool)) return;
    if (!fs::exists(example / "blinky.v")) return;
    project_ = std::make_unique<test::TempFolder>();
    const fs::path root = project_->path();
    fs::create_directories(root / "src");
    fs::create_directories(root / "constraints");
    fs::copy_file(example / "blinky.v", root / "src" / "blinky.v");
    fs::copy_file(example / "blinky.pcf", root / "constraints" / "blinky.pcf");
    project_->write("sim/blinky_tb.v", testbench);
    project_->write("sim/sb_gb.v", globalBuffer);
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    project.flow.nextpnr.freqMHz = 12.0;
    auto file = ProjectFile::save(project, root / "blinky.quarnel");
    // A failed assertion here leaves only this function. project_ is already set by then but
    // built_ stays false, so each test stops at its own check.
    ASSERT_TRUE(file);
    BuildController controller;
    controller.database = *DeviceDatabase::shared();
    controller.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
    BuildController::Request request;
    request.project = *file;
    built_ = controller.run(request).has_value();

    Runner::Request simulate;
    simulate.executable = "/bin/sh";
    // The compiled simulation goes into build/, so this has to follow the build. The && keeps vvp
    // from running after a failed compile, and -n makes $stop end the simulation instead of
    // waiting at a prompt.
    simulate.arguments = {"-c", "iverilog -o build/tb.vvp sim/sb_gb.v src/blinky.v sim/blinky_tb.v && vvp -n build/tb.vvp"};
    simulate.workingDirectory = root;
    const auto simulated = Runner::run(simulate, [](const Runner::Line&) {});
    simulated_ = simulated && simulated->succeeded();
  }
  static void TearDownTestSuite() { project_.reset(); }

  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
    if (!project_) QUARNEL_MISSING_TOOL(test::notInstalled({(example / "blinky.v").c_str()}));
    ASSERT_TRUE(built_);
    ASSERT_TRUE(simulated_);
    model = WorkspaceModel::create(project_->path(), main);
    bool loaded = false;
    // The callback writes to a local by reference, so SetUp must not return before it has run; the
    // wait below sees to that.
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return loaded; }, std::chrono::seconds(20)));
  }

  // Static, because the build is slow and both tests read the same folder.
  static inline std::unique_ptr<test::TempFolder> project_;
  static inline bool built_ = false;
  static inline bool simulated_ = false;
  // Declared before the model, so it is destroyed after it.
  ManualExecutor main;
  std::shared_ptr<WorkspaceModel> model;
};

TEST_F(WorkspaceModelRealTools, OpensTheExampleWithItsProjectTopFileAndLastRun) {
  ASSERT_TRUE(model->project.get()) << model->projectError.get().value_or("");
  EXPECT_EQ(model->projectFiles->value().sources, std::vector<fs::path>{project_->path() / "src" / "blinky.v"});
  EXPECT_EQ(model->selection.get(), project_->path() / "src" / "blinky.v");
  ASSERT_TRUE(model->document.get());
  EXPECT_EQ(model->document->value().language, Language::verilog);
  // The histories are read beside the reindex that ends the load.
  ASSERT_TRUE(test::pumpUntil(main, [&] { return model->lastRun.get().has_value(); }));
  // The run shown must be the one the history on disk lists first, so the model and a fresh read
  // of the folder agree.
  EXPECT_EQ(model->lastRun.get(), RunHistory::forProject(project_->path()).loadRuns().front());
  EXPECT_FALSE(AgentSummary::latestAnalyzerLayout(RunHistory::forProject(project_->path())))
      << "built without the analyzer";
  // The module comes from indexing the copied source, not from the build.
  EXPECT_TRUE(model->moduleIndex.get()->ports("blinky"));
  model->close();
}

TEST_F(WorkspaceModelRealTools, YosysNetlistAndIverilogDumpOpenInTheirViewers) {
  const fs::path netlist = project_->path() / "build" / "blinky.json";
  ASSERT_TRUE(fs::exists(netlist));
  model->select(netlist);
  // netlist stays null until the viewer exists, so the pointer is tested before its loading state.
  ASSERT_TRUE(test::pumpUntil(main, [&] { return model->netlist.get() && !model->netlist.get()->isLoading(); },
                              std::chrono::seconds(20)));
  EXPECT_FALSE(model->netlist.get()->drawings().empty());

  model->select(project_->path() / "sim" / "wave.vcd");
  ASSERT_TRUE(test::pumpUntil(main, [&] { return model->waveform.get() && !*model->waveform.get()->isLoading; }));
  // Two levels: the first dereference reads the viewer's observable, and what it holds is empty
  // when the dump couldn't be read, in which case the error is printed.
  ASSERT_TRUE(*model->waveform.get()->waveform) << model->waveform.get()->error->value_or("");
  EXPECT_FALSE((*model->waveform.get()->waveform)->variables.empty());
  model->close();
}

}  // namespace
}  // namespace quarnel
