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

#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <class Failure>
std::optional<std::string> addClockSentence(const std::optional<Failure>& failure) {
  if (!failure) return std::nullopt;
  if constexpr (std::is_same_v<Failure, std::string>) return *failure;
  else return failure->message();
}

std::string addClockFileText(const fs::path& file) {
  auto text = readFile(file);
  return text ? std::move(*text) : std::string();
}

// A project from the Blinky template for a board, and its window's model once loaded.
struct BoardProject {
  test::TempFolder place;
  ManualExecutor main;
  fs::path folder;
  std::shared_ptr<WorkspaceModel> workspace;

  void open(const std::string& board, const std::function<void(WorkspaceModel::Services&)>& adjust = {}) {
    test::ShippedTemplateProject creator(main, place.path());
    ASSERT_TRUE(creator.loaded());
    creator.model.setBoardID(board);
    const auto made = creator.create();
    ASSERT_TRUE(made) << made.error();
    folder = *made;
    auto services = test::installedToolServices();
    services.boards = [boards = test::shippedBoards()] { return boards; };
    if (adjust) adjust(services);
    workspace = WorkspaceModel::create(folder, main, services);
    bool loaded = false;
    workspace->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(test::pumpUntil(main, [&] { return loaded && workspace->project.get().has_value(); }, 20s));
  }
};

TEST(AddClockRealTools, BlocksACoreAndTheAnalyzerAddedAfterAPadPLLBuildFirstTimeAndSimulate) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "iverilog", "vvp", "git");
  BoardProject project;
  const auto cores = PackLoader::load(resourcesFolder() / "packs" / "quarnel.cores");
  ASSERT_TRUE(cores);
  ASSERT_NO_FATAL_FAILURE(project.open("1bitsquared.icebreaker", [&](WorkspaceModel::Services& services) {
    services.coreLibrary = [library = std::make_shared<const CoreLibrary>(CoreLibrary::build({*cores}))] {
      return library;
    };
  }));
  auto& main = project.main;
  const fs::path folder = project.folder;
  auto& workspace = project.workspace;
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
  EXPECT_EQ(clock, "pll_48m_clk1") << "the pass-through keeps the design's 12 MHz";
  std::vector<std::string> menu;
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
  EXPECT_EQ((*secondPlan)->primitive, "SB_PLL40_CORE");
  ASSERT_TRUE((*secondPlan)->padChoice);
  EXPECT_EQ((*secondPlan)->padChoice->message(),
            "The input clock is pll_48m_clk1, an output of pll_48m, so the PLL takes it from the fabric (the CORE form).");

  auto fifo = workspace->memories().newFifoRequest(8);
  ASSERT_EQ(done([&](auto answer) { workspace->memories().addFifo(fifo, answer); }), std::nullopt);
  auto memory = workspace->memories().newMemoryRequest(MemoryRequest::Kind::singlePort, 8, 256);
  ASSERT_EQ(done([&](auto answer) { workspace->memories().addMemory(memory, answer); }), std::nullopt);
  std::optional<CoreAddOutcome> added;
  workspace->projectCores().addCore("debouncer", std::nullopt, std::nullopt, [&](auto outcome) { added = outcome; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return added.has_value(); }, 30s));
  const auto* core = std::get_if<AddedCore>(&added->result);
  ASSERT_TRUE(core);
  EXPECT_NE(core->snippet.find("(pll_48m_clk1)"), std::string::npos) << core->snippet;

  // The instance texts, pasted as offered before the top's endmodule, and
  // their inputs connected so that synthesis keeps what they clock.
  auto instances = FifoGenerator::instanceText(fifo, clock, "1'b0") + "\n" +
                   MemoryGenerator::instanceSnippet(memory, clock) + "\n" + core->snippet;
  EXPECT_EQ(instances.find("(clk)"), std::string::npos) << instances;
  instances += "assign " + fifo.name + "_wr_en = pattern[0];\nassign " + fifo.name + "_rd_en = pattern[1];\n" +
               "assign " + fifo.name + "_wr_data = count[7:0];\nassign in = pattern[2];\n";
  for (const auto& port : MemoryGenerator::portNames(memory))
    if (port.kind != MemoryGenerator::Port::Kind::clock && port.name != "dout")
      instances += "assign " + memory.name + "_" + port.name + " = count[" +
                   std::to_string(port.kind == MemoryGenerator::Port::Kind::address ? memory.addressBits() - 1
                                  : port.kind == MemoryGenerator::Port::Kind::data  ? 7
                                                                                    : 0) +
                   ":0];\n";
  auto top = addClockFileText(folder / "src/top.v");
  const auto end = top.rfind("endmodule");
  ASSERT_NE(end, std::string::npos);
  top.insert(end, instances + "\n");
  ASSERT_TRUE(writeFileAtomically(folder / "src/top.v", top));
  std::optional<bool> indexed;
  workspace->reindex([&] { indexed = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return indexed.has_value(); }, 20s));

  // The analyzer samples on the design's clock by default, over two PMOD pins.
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{fifo.name + "_rd_data"}, {memory.name + "_dout"}, {"u_debouncer.out"}};
  settings.transport = LogicAnalyzerSettings::Transport::uartPins;
  ASSERT_EQ(done([&](auto answer) { workspace->logicAnalyzer().saveLogicAnalyzerSettings(settings, answer); }),
            std::nullopt);
  EXPECT_TRUE(workspace->logicAnalyzer().laSettingsIssues().empty());

  const auto idle = [&] { return !workspace->isBuilding.get() && !workspace->isSimulating.get(); };
  ASSERT_TRUE(workspace->builds().build());
  ASSERT_TRUE(test::pumpUntil(main, idle, 300s));
  ASSERT_TRUE(workspace->lastRun.get()) << workspace->console.buffer().plainText();
  const auto& run = workspace->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << workspace->console.buffer().plainText();
  ASSERT_TRUE(run.logicAnalyzer.has_value());
  EXPECT_TRUE(fs::exists(folder / run.bitstreamPath(false).value_or("-")));
  const auto wrapper = addClockFileText(folder / "build/la/quarnel_la_top.v");
  EXPECT_NE(wrapper.find(".clk(quarnel_la_clk), .probes("), std::string::npos) << wrapper;
  EXPECT_NE(wrapper.find(".CLK_HZ(12000000)"), std::string::npos) << wrapper;

  ASSERT_TRUE(workspace->simulation().simulate("sim/top_tb.v"));
  ASSERT_TRUE(test::pumpUntil(main, idle, 120s));
  ASSERT_TRUE(workspace->lastSimulation.get());
  EXPECT_EQ(workspace->lastSimulation->value().status, SimulationRun::Status::passed)
      << workspace->console.buffer().plainText();
}

// The iCEstick's HX1K has one PLL: a second Add Clock is told so before it
// is written, and the build of one written anyway names nextpnr's refusal.
TEST(AddClockRealTools, ASecondClockOnAOnePLLPartIsToldBeforeAndExplainedAfterNextpnrRefusesIt) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "git");
  BoardProject project;
  ASSERT_NO_FATAL_FAILURE(project.open("lattice.icestick"));
  auto& main = project.main;
  auto& workspace = project.workspace;
  auto& clocks = workspace->clocks();
  const auto add = [&](const ClockRequest& request) {
    std::optional<ClocksModel::ClockPlan> plan;
    clocks.calculateClock(request, [&](auto planned) { plan = std::move(planned); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return plan.has_value(); }, 30s));
    ASSERT_TRUE(plan && *plan) << (plan ? (*plan).error().message() : "no plan");
    for (const auto step : {0, 1}) {
      std::optional<std::optional<std::string>> answer;
      const auto done = [&](const auto& failure) { answer = addClockSentence(failure); };
      if (step == 0) clocks.createClock(request, **plan, done);
      else clocks.insertClockIntoTop(request, done);
      EXPECT_TRUE(test::pumpUntil(main, [&] { return answer.has_value(); }, 60s));
      EXPECT_EQ(answer.value_or("no answer"), std::nullopt);
    }
  };

  const auto first = clocks.newClockRequest(48);
  EXPECT_EQ(clocks.pllsTakenText(first.name), std::nullopt);
  ASSERT_NO_FATAL_FAILURE(add(first));
  const auto second = clocks.newClockRequest(25);
  EXPECT_EQ(clocks.pllsTakenText(second.name),
            "The iCE40HX1K has 1 PLL, and " + first.name + " holds it: nextpnr can't place another. Give " + first.name +
                " another output instead (edit it, then + Add Output).");
  ASSERT_NO_FATAL_FAILURE(add(second));
  // Both clocks clock something, or synthesis drops the unused PLL.
  const fs::path topFile = project.folder / "src/top.v";
  auto top = addClockFileText(topFile);
  top = std::regex_replace(top, std::regex("wire logic_clk = [^;]*;"),
                           "wire logic_clk = " + ClockGenerator::outputWire(second, 0) + ";");
  top = std::regex_replace(top, std::regex("assign led = pattern;"),
                           "reg tick = 1'b0;\n    always @(posedge " + ClockGenerator::outputWire(first, 0) +
                               ") tick <= ~tick;\n    assign led = pattern ^ {LEDS{tick}};");
  ASSERT_NE(top.find("{LEDS{tick}}"), std::string::npos) << top;
  ASSERT_TRUE(writeFileAtomically(topFile, top));
  std::optional<bool> indexed;
  workspace->reindex([&] { indexed = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return indexed.has_value(); }, 20s));

  ASSERT_TRUE(workspace->builds().build());
  ASSERT_TRUE(test::pumpUntil(main, [&] { return !workspace->isBuilding.get(); }, 300s));
  ASSERT_TRUE(workspace->lastRun.get()) << workspace->console.buffer().plainText();
  EXPECT_EQ(workspace->lastRun->value().status(), BuildReport::Status::failed);
  const auto problems = workspace->problems().sortedProblems();
  const auto refusal = std::ranges::find(problems, std::optional(BuildDiagnostic::Code::pllsUsedUp), &BuildDiagnostic::code);
  ASSERT_NE(refusal, problems.end()) << workspace->console.buffer().plainText();
  EXPECT_EQ(refusal->tool, "nextpnr-ice40");
  const auto explanation = workspace->problems().explainProblem(*refusal);
  ASSERT_TRUE(explanation);
  EXPECT_EQ(explanation->headline, "The iCE40HX1K (tq144) has 1 PLL, and the design asks for 2");
}

}  // namespace
}  // namespace quarnel
