// After Add Clock puts a PLL on the iCEBreaker's clock pad, the blocks, a
// core and the logic analyzer added next clock from the PLL's pass-through,
// and the design builds and simulates as pasted from what they offer.
#include "common/TestSupport.hpp"
#include "creation/ShippedBoardProjects.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/fifos/FifoGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "library/CoreLibrary.hpp"
#include "packs/PackLoader.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ShippedTemplateProject.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Callbacks report a failure either as a plain string or as a type with message(). Both become an
// optional text here, so a test can compare any answer with nullopt. The constexpr branch keeps
// message() from being compiled for a string.
template <class Failure>
std::optional<std::string> addClockSentence(const std::optional<Failure>& failure) {
  if (!failure) return std::nullopt;
  if constexpr (std::is_same_v<Failure, std::string>) return *failure;
  else return failure->message();
}

// A file that can't be read gives an empty text, so the search that follows fails its own
// expectation.
std::string addClockFileText(const fs::path& file) {
  auto text = readFile(file);
  return text ? std::move(*text) : std::string();
}

// A project from the Blinky template for a board, and its window's model once loaded.
struct BoardProject {
  // Members are destroyed in reverse order, so the reference to the workspace is let go before the
  // executor and the folder it works with.
  test::TempFolder place;
  ManualExecutor main;
  fs::path folder;
  std::shared_ptr<WorkspaceModel> workspace;

  // The assertions in here return from this method alone, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop as well. The adjust function runs after the default services
  // are set and before the model is made, which lets it replace any of them.
  void open(const std::string& board, const std::function<void(WorkspaceModel::Services&)>& adjust = {}) {
    test::ShippedTemplateProject creator(main, place.path());
    ASSERT_TRUE(creator.loaded());
    creator.model.setBoardID(board);
    const auto made = creator.create();
    ASSERT_TRUE(made) << made.error();
    folder = *made;
    auto services = test::installedToolServices();
    // The boards are loaded once, when the lambda is made, and handed out again at each call.
    services.boards = [boards = test::shippedBoards()] { return boards; };
    if (adjust) adjust(services);
    workspace = WorkspaceModel::create(folder, main, services);
    bool loaded = false;
    workspace->reloadTree([&] { loaded = true; });
    // The wait needs both the callback and a project value, since the callers use the project
    // straight away.
    ASSERT_TRUE(test::pumpUntil(main, [&] { return loaded && workspace->project.get().has_value(); }, 20s));
  }

  /// Add Clock as its sheet does: planned, written, its instance put into the top.
  void addClock(const ClockRequest& request) {
    // The optional tells whether the plan has arrived, and the value inside tells whether planning
    // worked.
    std::optional<ClocksModel::ClockPlan> plan;
    workspace->clocks().calculateClock(request, [&](auto planned) { plan = std::move(planned); });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return plan.has_value(); }, 30s));
    ASSERT_TRUE(*plan) << (*plan).error().message();
    // The order matters: the clock's files are written first, and its instance goes into the top
    // only once that has answered without a failure.
    for (const auto step : {0, 1}) {
      // The outer optional is empty until the callback has run; the inner one is empty when the
      // step succeeded.
      std::optional<std::optional<std::string>> answer;
      const auto done = [&](const auto& failure) { answer = addClockSentence(failure); };
      if (step == 0) workspace->clocks().createClock(request, **plan, done);
      else workspace->clocks().insertClockIntoTop(request, done);
      ASSERT_TRUE(test::pumpUntil(main, [&] { return answer.has_value(); }, 60s));
      ASSERT_EQ(*answer, std::nullopt);
    }
  }

  /// The top written anew and indexed, then the build run to its end.
  void buildWithTop(const std::string& top) {
    ASSERT_TRUE(writeFileAtomically(folder / "src/top.v", top));
    std::optional<bool> indexed;
    workspace->reindex([&] { indexed = true; });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return indexed.has_value(); }, 20s));
    // The call only starts the build; its end shows when isBuilding falls back to false.
    ASSERT_TRUE(workspace->builds().build());
    ASSERT_TRUE(test::pumpUntil(main, [&] { return !workspace->isBuilding.get(); }, 300s));
    // A failed build leaves a run here too, so callers check the status themselves.
    ASSERT_TRUE(workspace->lastRun.get()) << workspace->console.buffer().plainText();
  }
};

TEST(AddClockRealTools, BlocksACoreAndTheAnalyzerAddedAfterAPadPLLBuildFirstTimeAndSimulate) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "iverilog", "vvp", "git");
  BoardProject project;
  const auto cores = PackLoader::load(resourcesFolder() / "packs" / "quarnel.cores");
  ASSERT_TRUE(cores);
  ASSERT_NO_FATAL_FAILURE(project.open("1bitsquared.icebreaker", [&](WorkspaceModel::Services& services) {
    // The library is built once from the one pack and shared by every call.
    services.coreLibrary = [library = std::make_shared<const CoreLibrary>(CoreLibrary::build({*cores}))] {
      return library;
    };
  }));
  auto& main = project.main;
  const fs::path folder = project.folder;
  auto& workspace = project.workspace;
  // Turns a call that answers later into its answer: it passes a callback to the call and pumps
  // the executor until that has run. If time runs out the result is "no answer", which differs
  // from nullopt and so fails the caller's comparison. It uses EXPECT because ASSERT can't return
  // from a function that gives a value.
  const auto done = [&](auto start) {
    std::optional<std::optional<std::string>> answer;
    start([&](const auto& failure) { answer = addClockSentence(failure); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return answer.has_value(); }, 60s));
    return answer.value_or("no answer");
  };

  // Add Clock as its sheet does: 48 MHz from the board clock's pad, which
  // the PLL then hands on at 12 MHz.
  const auto request = workspace->clocks().newClockRequest(48);
  std::optional<ClocksModel::ClockPlan> plan;
  workspace->clocks().calculateClock(request, [&](auto planned) { plan = std::move(planned); });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return plan.has_value(); }, 30s));
  ASSERT_TRUE(*plan) << (*plan).error().message();
  ASSERT_EQ(done([&](auto answer) { workspace->clocks().createClock(request, **plan, answer); }), std::nullopt);
  ASSERT_EQ(done([&](auto answer) { workspace->clocks().insertClockIntoTop(request, answer); }), std::nullopt);

  const auto clock = workspace->generatedBlocks().instanceClockName();
  EXPECT_EQ(clock, "pll_48m_clk") << "a new instance runs at the 48 MHz the PLL was made for, not the 12 it hands on";
  std::vector<std::string> menu;
  // The menu is a separate question from the default above: it starts with the 12 MHz
  // pass-through, while a new instance gets the 48 MHz output.
  for (const auto& choice : workspace->projectBoard().clockChoices()) menu.push_back(choice.signal);
  ASSERT_FALSE(menu.empty());
  EXPECT_EQ(menu.front(), "pll_48m_clk1");
  EXPECT_EQ(std::ranges::count(menu, "clk"), 0) << "the pad can only drive the PLL";

  // A further Add Clock starts from the pass-through, which it takes in the fabric.
  const auto second = workspace->clocks().newClockRequest(25);
  EXPECT_EQ(second.inputPort, "pll_48m_clk1");
  std::optional<ClocksModel::ClockPlan> secondPlan;
  workspace->clocks().calculateClock(second, [&](auto planned) { secondPlan = std::move(planned); });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return secondPlan.has_value(); }, 30s));
  ASSERT_TRUE(*secondPlan) << (*secondPlan).error().message();
  // A PLL fed by another PLL's output can't use the pad form, so the plan has to name the CORE
  // primitive.
  EXPECT_EQ((*secondPlan)->primitive, "SB_PLL40_CORE");
  ASSERT_TRUE((*secondPlan)->padChoice);
  EXPECT_EQ((*secondPlan)->padChoice->message(),
            "The input clock is pll_48m_clk1, an output of pll_48m, so the PLL takes it from the fabric (the CORE form).");

  auto fifo = workspace->memories().newFifoRequest(8);
  ASSERT_EQ(done([&](auto answer) { workspace->memories().addFifo(fifo, answer); }), std::nullopt);
  auto memory = workspace->memories().newMemoryRequest(MemoryRequest::Kind::singlePort, 8, 256);
  ASSERT_EQ(done([&](auto answer) { workspace->memories().addMemory(memory, answer); }), std::nullopt);
  // Adding a core answers with an outcome and not an optional failure, so the done helper doesn't
  // fit and the wait is written out.
  std::optional<CoreAddOutcome> added;
  workspace->projectCores().addCore("debouncer", std::nullopt, std::nullopt, [&](auto outcome) { added = outcome; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return added.has_value(); }, 30s));
  const auto* core = std::get_if<AddedCore>(&added->result);
  ASSERT_TRUE(core);
  EXPECT_NE(core->snippet.find("(pll_48m_clk)"), std::string::npos) << core->snippet;
  // 0.02 s at 48,000,000 cycles a second is 960,000 cycles; counted at the pad's 12 MHz it would
  // be 240,000.
  EXPECT_NE(core->snippet.find(".STABLE_CLKS (960000)  // 0.02 s at 48 MHz"), std::string::npos)
      << "the count follows the clock the snippet connects\n" << core->snippet;

  // The instance texts, pasted as offered before the top's endmodule, and
  // their inputs connected so that synthesis keeps what they clock.
  auto instances = FifoGenerator::instanceText(fifo, clock, "1'b0") + "\n" +
                   MemoryGenerator::instanceSnippet(memory, clock) + "\n" + core->snippet;
  // None of the offered texts may connect to clk, because the pad can only drive the PLL.
  EXPECT_EQ(instances.find("(clk)"), std::string::npos) << instances;
  instances += "assign " + fifo.name + "_wr_en = pattern[0];\nassign " + fifo.name + "_rd_en = pattern[1];\n" +
               "assign " + fifo.name + "_wr_data = count[7:0];\nassign in = pattern[2];\n";
  // The clock is already connected by the snippet, and dout is an output that a second driver
  // would clash with. The other ports take the low bits of count: with 256 words the address needs
  // 8 bits and gets count[7:0], the data gets count[7:0], and a control gets the single bit
  // count[0:0].
  for (const auto& port : MemoryGenerator::portNames(memory))
    if (port.kind != MemoryGenerator::Port::Kind::clock && port.name != "dout")
      instances += "assign " + memory.name + "_" + port.name + " = count[" +
                   std::to_string(port.kind == MemoryGenerator::Port::Kind::address ? memory.addressBits() - 1
                                  : port.kind == MemoryGenerator::Port::Kind::data  ? 7
                                                                                    : 0) +
                   ":0];\n";
  auto top = addClockFileText(folder / "src/top.v");
  // The search runs from the end, so the text goes into the last module of the file, just before
  // it closes.
  const auto end = top.rfind("endmodule");
  ASSERT_NE(end, std::string::npos);
  top.insert(end, instances + "\n");
  ASSERT_TRUE(writeFileAtomically(folder / "src/top.v", top));
  std::optional<bool> indexed;
  // The probes below name signals from the text just written, so the new index is awaited before
  // they are saved.
  workspace->reindex([&] { indexed = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return indexed.has_value(); }, 20s));

  // The analyzer samples on the design's clock by default, over two PMOD pins.
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  // Two probes are signals of the top itself; the third reaches into the debouncer's instance by a
  // dotted path.
  settings.probes = {{fifo.name + "_rd_data"}, {memory.name + "_dout"}, {"u_debouncer.out"}};
  settings.transport = LogicAnalyzerSettings::Transport::uartPins;
  ASSERT_EQ(done([&](auto answer) { workspace->logicAnalyzer().saveLogicAnalyzerSettings(settings, answer); }),
            std::nullopt);
  EXPECT_TRUE(workspace->logicAnalyzer().laSettingsIssues().empty());

  // One condition serves both waits below, the build's and the simulation's.
  const auto idle = [&] { return !workspace->isBuilding.get() && !workspace->isSimulating.get(); };
  ASSERT_TRUE(workspace->builds().build());
  ASSERT_TRUE(test::pumpUntil(main, idle, 300s));
  ASSERT_TRUE(workspace->lastRun.get()) << workspace->console.buffer().plainText();
  const auto& run = workspace->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << workspace->console.buffer().plainText();
  ASSERT_TRUE(run.logicAnalyzer.has_value());
  // A run without a bitstream path falls back to a name that isn't there, so the expectation fails
  // instead of throwing.
  EXPECT_TRUE(fs::exists(folder / run.bitstreamPath(false).value_or("-")));
  const auto wrapper = addClockFileText(folder / "build/la/quarnel_la_top.v");
  EXPECT_NE(wrapper.find(".clk(quarnel_la_clk), .probes("), std::string::npos) << wrapper;
  // The analyzer is told the PLL's 48 MHz, the rate of the clock it samples on, and not the pad's
  // 12 MHz.
  EXPECT_NE(wrapper.find(".CLK_HZ(48000000)"), std::string::npos) << wrapper;

  // The template's own testbench runs against the changed top, so the PLL and the pasted blocks
  // have to simulate as well as synthesize.
  ASSERT_TRUE(workspace->simulation().simulate("sim/top_tb.v"));
  ASSERT_TRUE(test::pumpUntil(main, idle, 120s));
  ASSERT_TRUE(workspace->lastSimulation.get());
  EXPECT_EQ(workspace->lastSimulation->value().status, SimulationRun::Status::passed)
      << workspace->console.buffer().plainText();
}

// An iCEBreaker design of its own, whose port on the clock's pin 35 is CLK:
// Add Clock feeds the PLL from CLK and moves the counter onto the clock it
// hands on; with logic on its 48 MHz output too, the PLL places and nextpnr
// times each output at its own frequency.
TEST(AddClockRealTools, ADesignWhoseClockPortIsCLKGetsAPLLThatPlacesAndIsTimed) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "git");
  BoardProject project;
  ASSERT_NO_FATAL_FAILURE(project.open("1bitsquared.icebreaker"));
  auto& main = project.main;
  auto& workspace = project.workspace;
  const fs::path topFile = project.folder / "src/top.v";
  // The template's testbench and constraints belong to its own top, whose ports differ from those
  // written below, so they go first.
  fs::remove_all(project.folder / "sim");
  for (const auto& entry : fs::directory_iterator(project.folder / "constraints")) fs::remove(entry.path());
  ASSERT_TRUE(writeFileAtomically(project.folder / "constraints/icebreaker.pcf",
                                  "set_io -nowarn CLK 35\nset_io -nowarn LEDR_N 11\nset_io -nowarn LEDG_N 37\n"));
  ASSERT_TRUE(writeFileAtomically(topFile, "module top (\n    input CLK,\n    output LEDR_N,\n    output LEDG_N\n);\n"
                                           "    reg [23:0] counter = 0;\n"
                                           "    always @(posedge CLK) counter <= counter + 1;\n"
                                           "    assign LEDR_N = ~counter[23];\n"
                                           "    assign LEDG_N = 1'b1;\nendmodule\n"));
  // The files changed behind the model's back, so it is reloaded before a clock is asked for; the
  // request's input port then comes from the new top.
  std::optional<bool> reloaded;
  workspace->reloadTree([&] { reloaded = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return reloaded.has_value(); }, 20s));

  const auto request = workspace->clocks().newClockRequest(48);
  ASSERT_EQ(request.inputPort, "CLK");
  // The counter runs on CLK, and a pad that feeds the PLL can't clock it any longer, so adding the
  // clock has to move it.
  EXPECT_TRUE(workspace->clocks().movesTopLogic(request));
  ASSERT_NO_FATAL_FAILURE(project.addClock(request));
  auto top = addClockFileText(topFile);
  // The PLL's input stays on CLK while the counter moves to the 12 MHz pass-through, so it keeps
  // its rate: bit 23 still repeats every 2^24 / 12,000,000, about 1.4 s.
  EXPECT_NE(top.find(".clock_in(CLK),"), std::string::npos) << top;
  EXPECT_NE(top.find("always @(posedge pll_48m_clk1) counter <= counter + 1;"), std::string::npos) << top;

  // Replacing at a position that wasn't found would throw, so the line is looked for first.
  ASSERT_NE(top.find("    assign LEDG_N = 1'b1;\n"), std::string::npos) << top;
  // The 48 MHz output needs logic of its own to be timed. With 26 bits at 48 MHz, bit 25 repeats
  // every 2^26 / 48,000,000, again about 1.4 s.
  top.replace(top.find("    assign LEDG_N = 1'b1;\n"), std::string_view("    assign LEDG_N = 1'b1;\n").size(),
              "    reg [25:0] fast = 0;\n    always @(posedge pll_48m_clk) fast <= fast + 1;\n"
              "    assign LEDG_N = ~fast[25];\n");
  ASSERT_NO_FATAL_FAILURE(project.buildWithTop(top));
  const auto& run = workspace->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << workspace->console.buffer().plainText();
  // The place and route report is the one that holds both the resource counts and the clock timing
  // read below.
  const auto placed = std::ranges::find(run.reports, BuildReport::Phase::placeAndRoute, &BuildReport::phase);
  ASSERT_NE(placed, run.reports.end());
  ASSERT_TRUE(placed->utilization);
  const auto pll = std::ranges::find(*placed->utilization, std::string("ICESTORM_PLL"), &BuildReport::Resource::name);
  ASSERT_NE(pll, placed->utilization->end()) << workspace->console.buffer().plainText();
  // One used of one available: the PLL was placed and not dropped.
  EXPECT_EQ(std::pair(pll->used, pll->available), std::pair(std::int64_t{1}, std::int64_t{1}));
  ASSERT_TRUE(placed->timing);
  std::map<std::string, std::optional<double>> targets;
  for (const auto& clock : placed->timing->clocks) targets[clock.name] = clock.targetMHz;
  // A clock may appear under its own name or with the suffix of a global buffer. The suffix is
  // part of the prefix searched for, so asking for pll_48m_clk doesn't match pll_48m_clk1.
  const auto targetOf = [&](std::string_view wire) -> std::optional<double> {
    for (const auto& [name, target] : targets)
      if (name.starts_with(std::string(wire) + "_$glb_clk") || name == wire) return target;
    return std::nullopt;
  };
  // nextpnr derives each output's period from the PLL's dividers.
  EXPECT_NEAR(targetOf("pll_48m_clk").value_or(0), 48.0, 0.01) << workspace->console.buffer().plainText();
  // A clock that is missing or has no target counts as 0, far outside the tolerance, so it fails
  // here too.
  EXPECT_NEAR(targetOf("pll_48m_clk1").value_or(0), 12.0, 0.01) << workspace->console.buffer().plainText();
}

// The iCEstick's HX1K has one PLL: a second Add Clock is told so before it
// is written, and the build of one written anyway names nextpnr's refusal.
TEST(AddClockRealTools, ASecondClockOnAOnePLLPartIsToldBeforeAndExplainedAfterNextpnrRefusesIt) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "git");
  BoardProject project;
  ASSERT_NO_FATAL_FAILURE(project.open("lattice.icestick"));
  auto& workspace = project.workspace;
  auto& clocks = workspace->clocks();

  const auto first = clocks.newClockRequest(48);
  // No PLL is in the design yet, so there is nothing to tell.
  EXPECT_EQ(clocks.pllsTakenText(first.name), std::nullopt);
  ASSERT_NO_FATAL_FAILURE(project.addClock(first));
  const auto second = clocks.newClockRequest(25);
  EXPECT_EQ(clocks.pllsTakenText(second.name),
            "The iCE40HX1K has 1 PLL, and " + first.name + " holds it: nextpnr can't place another. Give " + first.name +
                " another output instead (edit it, then + Add Output).");
  // The text above only informs: the second clock can still be written and put into the top, which
  // is what brings about nextpnr's refusal.
  ASSERT_NO_FATAL_FAILURE(project.addClock(second));
  // Both clocks clock something, or synthesis drops the unused PLL.
  const fs::path topFile = project.folder / "src/top.v";
  auto top = addClockFileText(topFile);
  // The design's logic moves to the second clock; the pattern runs up to the semicolon, whatever
  // the wire was assigned before.
  top = std::regex_replace(top, std::regex("wire logic_clk = [^;]*;"),
                           "wire logic_clk = " + ClockGenerator::outputWire(second, 0) + ";");
  // The first clock toggles one bit, which is repeated to the width of the LEDs and mixed into
  // them, so that what it drives reaches the pins.
  top = std::regex_replace(top, std::regex("assign led = pattern;"),
                           "reg tick = 1'b0;\n    always @(posedge " + ClockGenerator::outputWire(first, 0) +
                               ") tick <= ~tick;\n    assign led = pattern ^ {LEDS{tick}};");
  // A pattern that matches nothing leaves the text as it was, so this makes sure the LED line was
  // really replaced.
  ASSERT_NE(top.find("{LEDS{tick}}"), std::string::npos) << top;
  // This passes for a failed build as well, since it only needs a run on record; the failure is
  // expected on the next line.
  ASSERT_NO_FATAL_FAILURE(project.buildWithTop(top));
  EXPECT_EQ(workspace->lastRun->value().status(), BuildReport::Status::failed);
  const auto problems = workspace->problems().sortedProblems();
  // The code of a diagnostic is optional, so the one searched for is wrapped the same way.
  const auto refusal = std::ranges::find(problems, std::optional(BuildDiagnostic::Code::pllsUsedUp), &BuildDiagnostic::code);
  ASSERT_NE(refusal, problems.end()) << workspace->console.buffer().plainText();
  EXPECT_EQ(refusal->tool, "nextpnr-ice40");
  const auto explanation = workspace->problems().explainProblem(*refusal);
  ASSERT_TRUE(explanation);
  // The explanation sets the part's one PLL against the two the design asks for, one for each
  // clock added.
  EXPECT_EQ(explanation->headline, "The iCE40HX1K (tq144) has 1 PLL, and the design asks for 2");
}

}  // namespace
}  // namespace quarnel
