// clock_setup on a copy of the iCE40 example and on a new iCEBreaker
// project with icepll, then the build with yosys and nextpnr-ice40: one PLL
// placed, at the planned frequency, beside the board clock.
// fifo_setup and filter_setup with yosys's own cost, their instances in
// the example's top, the build, and the filter's testbench under iverilog.
#include "AgentHostToolsFixture.hpp"
#include "creation/ShippedBoardProjects.hpp"
#include "generation/ToolRun.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AgentHostGeneratorsRealTools : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("icepll", "yosys", "nextpnr-ice40", "icepack");
    copyBlinkyExample();
  }
  ToolResolver resolver() const override { return installedTools(); }
  /// A window of a new iCEBreaker project, its top in ice/src/top.v.
  std::shared_ptr<WorkspaceModel> openNewIceBreaker() {
    const auto made = test::newBlinkyProject(temp.path(), "ice", "1bitsquared.icebreaker");
    if (!made) return nullptr;
    folder = *made;
    WorkspaceModel::Services services;
    services.boards = [boards = test::shippedBoards()] { return boards; };
    return openWindow(std::move(services));
  }
};

TEST_F(AgentHostGeneratorsRealTools, AClockFromTheTwelveMegahertzInputBuildsIntoOnePLL) {
  auto host = makeHost();
  const auto window = openWindow();
  const auto clock = answer(call(
      *host, request(Op::clockSetup, *JSONValue::parse(R"({"outputs":[{"mhz":48}],"inputMHz":12,"inputPort":"clk"})")),
      120s));
  ASSERT_EQ(field(clock, "file"), "src/clocks/pll_48m.v") << clock.encodedData();
  EXPECT_EQ(field(clock, "insertedIntoTop"), "true");
  EXPECT_THAT(field(clock, "outputs"), testing::HasSubstr(R"("achievedMHz":48,)"));
  auto top = temp.read("blinky/src/blinky.v");
  EXPECT_THAT(top, testing::HasSubstr("pll_48m u_pll_48m ("));
  // The counter runs on the PLL's clock, so synthesis keeps the PLL.
  const auto edge = top.find("posedge clk)");
  ASSERT_NE(edge, std::string::npos);
  top.replace(edge, std::string_view("posedge clk)").size(), "posedge pll_48m_clk)");
  temp.write("blinky/src/blinky.v", top);

  const auto built = answer(call(*host, request(Op::runBuildTool), 300s));
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  EXPECT_THAT(field(built, "utilization"), testing::HasSubstr(R"("name":"ICESTORM_PLL","percent":100,"used":1)"))
      << field(built, "utilization");
}

// Asked for the bound the last build's timing gave the logic on the
// clock, which icepll can't make exactly: the answer says the output
// lands above it, and what to ask for instead, as Edit Clock does, after
// a build that failed or met its timing.
TEST_F(AgentHostGeneratorsRealTools, AClockAboveTheLastBuildsBoundIsSaidWithTheSettingUnderIt) {
  auto host = makeHost();
  const auto window = openWindow();
  BuildReport placed;
  placed.phase = BuildReport::Phase::placeAndRoute;
  placed.timing = BuildReport::Timing{{{"pll_48m_clk", 38.13, 48, "u_pll_48m.uut", 48}}, {}};
  BuildRun run;
  run.reports = {placed};
  window->lastRun.set(run);
  const auto ask = [&](std::string_view mhz) {
    return answer(call(*host,
                       request(Op::clockSetup, *JSONValue::parse(R"({"name":"pll_48m","outputs":[{"mhz":)" +
                                                                 std::string(mhz) + R"(}],"inputMHz":12,"check":true})")),
                       120s));
  };
  EXPECT_THAT(field(ask("34.31"), "notes"),
              testing::HasSubstr("clock_out makes 34.5 MHz, above 34.31 MHz, the most the last build's timing allows "
                                 "the logic on it (a tenth below the 38.13 MHz it reached). The PLL's nearest setting "
                                 "at or under that is 33.75 MHz: ask for 33.75 MHz."));
  EXPECT_THAT(field(ask("33.75"), "notes"), testing::Not(testing::HasSubstr("above")));
  // So after a build that met its timing, above what its logic reached,
  // though not at the frequency it met.
  placed.timing = BuildReport::Timing{{{"pll_48m_clk", 30.82, 30, "u_pll_48m.uut", 30}}, {}};
  run.reports = {placed};
  window->lastRun.set(run);
  EXPECT_THAT(field(ask("33"), "notes"),
              testing::HasSubstr("clock_out makes 33 MHz, above 27.73 MHz, the most the last build's timing allows "
                                 "the logic on it (a tenth below the 30.82 MHz it reached)."));
  EXPECT_THAT(field(ask("30"), "notes"), testing::Not(testing::HasSubstr("above")));
}

// A new iCEBreaker project: the PLL takes pin 35, its own pad, hands the
// board clock on to the template's logic, and the design places.
TEST_F(AgentHostGeneratorsRealTools, OnANewIceBreakerProjectAClockBesideTheBoardClockPlaces) {
  auto host = makeHost();
  const auto window = openNewIceBreaker();
  ASSERT_TRUE(window);
  const auto clock =
      answer(call(*host, request(Op::clockSetup, *JSONValue::parse(R"({"outputs":[{"mhz":48}]})")), 120s));
  ASSERT_EQ(field(clock, "file"), "src/clocks/pll_48m.v") << clock.encodedData();
  EXPECT_EQ(field(clock, "primitive"), "SB_PLL40_2_PAD");
  EXPECT_EQ(field(clock, "insertedIntoTop"), "true");
  EXPECT_THAT(field(clock, "outputs"), testing::HasSubstr(R"("port":"clock_out1")"));
  EXPECT_THAT(field(clock, "notes"), testing::HasSubstr("Pin 35 is the PLL's own pad on the SG48 package"));
  EXPECT_THAT(field(clock, "next"), testing::HasSubstr("now runs on pll_48m_clk1"));
  auto top = temp.read("ice/src/top.v");
  EXPECT_THAT(top, testing::HasSubstr("wire logic_clk = pll_48m_clk1;"));
  const auto leds = top.find("    assign led = pattern");
  ASSERT_NE(leds, std::string::npos) << top;
  top.insert(leds + std::string_view("    assign led = pattern").size(), " ^ {LEDS{fast[25]}}");
  top.insert(leds, "    reg [25:0] fast = 0;\n    always @(posedge pll_48m_clk) fast <= fast + 1'b1;\n");
  temp.write("ice/src/top.v", top);

  const auto built = answer(call(*host, request(Op::runBuildTool), 300s));
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  EXPECT_THAT(field(built, "utilization"), testing::HasSubstr(R"("name":"ICESTORM_PLL","percent":100,"used":1)"))
      << field(built, "utilization");
}

// The UP5K has one PLL: once a block holds it, a clock of a new name is
// refused before anything is written, whose PLL nextpnr couldn't place;
// the same goes for a PLL the design instantiates itself.
TEST_F(AgentHostGeneratorsRealTools, AClockThePartHasNoPLLLeftForIsRefusedWithASentence) {
  auto host = makeHost();
  const auto window = openNewIceBreaker();
  ASSERT_TRUE(window);
  const auto setUp = [&](std::string_view arguments) {
    return answer(call(*host, request(Op::clockSetup, *JSONValue::parse(arguments)), 120s));
  };
  ASSERT_EQ(field(setUp(R"({"outputs":[{"mhz":48}]})"), "insertedIntoTop"), "true");
  const auto top = temp.read("ice/src/top.v");
  EXPECT_EQ(setUp(R"({"outputs":[{"mhz":36}]})"),
            JSONValue("The iCE40UP5K has 1 PLL, and pll_48m holds it: nextpnr can't place another. Give pll_48m "
                      "another output instead (edit it, then + Add Output)."));
  EXPECT_FALSE(fs::exists(folder / "src/clocks/pll_36m.v"));
  EXPECT_EQ(temp.read("ice/src/top.v"), top);
  EXPECT_EQ(window->project.get()->project.clocks->size(), 1u);
  EXPECT_EQ(field(setUp(R"({"name":"pll_48m","outputs":[{"mhz":40}],"check":true})"), "name"), "pll_48m")
      << "the block that holds it may be set up again";
}

// A clock fed from another block's output is planned from that output's
// frequency, with no pin, where the part has a PLL left for it (the HX8K
// has two).
TEST_F(AgentHostGeneratorsRealTools, AnInputPortNamingAGeneratedClockTakesThatClocksFrequency) {
  auto file = ProjectFile::load(folder / "blinky.quarnel");
  ASSERT_TRUE(file);
  auto project = file->project;
  project.target = {"ice40", "hx8k", "ct256", std::nullopt};
  ASSERT_TRUE(file->update(project, false));
  auto host = makeHost();
  const auto window = openWindow();
  const auto first = answer(call(
      *host, request(Op::clockSetup, *JSONValue::parse(R"({"outputs":[{"mhz":48}],"inputMHz":12,"inputPort":"clk"})")),
      120s));
  ASSERT_EQ(field(first, "insertedIntoTop"), "true") << first.encodedData();
  const auto second = answer(call(
      *host,
      request(Op::clockSetup, *JSONValue::parse(R"({"outputs":[{"mhz":24}],"inputPort":"pll_48m_clk","check":true})")),
      120s));
  EXPECT_EQ(field(second, "inputPort"), "pll_48m_clk") << second.encodedData();
  EXPECT_EQ(field(second, "inputMHz"), "48");
  EXPECT_THAT(field(second, "outputs"), testing::HasSubstr(R"("achievedMHz":24,)"));
}

// An agent sets its PLL up again under the same name, on the pad the PLL
// takes: without inputPort the clock keeps its own input, the board's pin,
// never its own output; naming that output is refused. Yosys reads the top
// and the block and keeps the pad's PLL, and the design builds.
TEST_F(AgentHostGeneratorsRealTools, AClockSetUpAgainKeepsItsOwnInput) {
  auto host = makeHost();
  const auto window = openNewIceBreaker();
  ASSERT_TRUE(window);
  const auto setUp = [&](std::string_view arguments) {
    return answer(call(*host, request(Op::clockSetup, *JSONValue::parse(arguments)), 120s));
  };
  const auto first = setUp(R"({"name":"pll","outputs":[{"mhz":48}]})");
  ASSERT_EQ(field(first, "insertedIntoTop"), "true") << first.encodedData();
  const auto top = temp.read("ice/src/top.v");
  ASSERT_THAT(top, testing::HasSubstr(".clock_in(clk)"));

  for (const auto* arguments : {R"({"name":"pll","outputs":[{"mhz":16},{"mhz":32}]})",
                                R"({"name":"pll","outputs":[{"mhz":24},{"mhz":48}],"inputPort":"clk"})"}) {
    const auto again = setUp(arguments);
    EXPECT_EQ(field(again, "inputPort"), "clk") << arguments << again.encodedData();
    EXPECT_EQ(field(again, "primitive"), "SB_PLL40_2F_PAD") << arguments;
    EXPECT_THAT(field(again, "instance"), testing::HasSubstr(".clock_in(clk)")) << arguments;
    const auto saved = ProjectFile::load(window->project.get()->file.url);
    ASSERT_TRUE(saved);
    ASSERT_TRUE(saved->project.clocks);
    ASSERT_EQ(saved->project.clocks->size(), 1u);
    EXPECT_EQ(saved->project.clocks->front().inputPort, "clk") << arguments;
    EXPECT_EQ(saved->project.clocks->front().inputPin, "35") << arguments;
    EXPECT_EQ(temp.read("ice/src/top.v"), top) << "the instance in the top is the same";
    const auto synthesis = test::runTool(
        "yosys",
        {"-q", "-p",
         "read_verilog -DSYNTHESIS src/top.v src/clocks/pll.v; synth_ice40 -top top; select -assert-count 1 "
         "t:SB_PLL40_2F_PAD"},
        folder);
    EXPECT_EQ(synthesis.status, 0) << arguments << synthesis.text << temp.read("ice/src/clocks/pll.v");
    // The template's logic runs on the PLL's output, so the build keeps the
    // PLL and times that logic at the output's frequency.
    const auto built = answer(call(*host, request(Op::runBuildTool), 300s));
    EXPECT_EQ(field(built, "status"), "succeeded") << arguments << built.encodedData();
    EXPECT_THAT(field(built, "clocks"), testing::AllOf(testing::HasSubstr(R"("clock":"logic_clk")"),
                                                       testing::HasSubstr(R"("passed":true)"),
                                                       testing::Not(testing::HasSubstr(R"("targetMHz":12)"))))
        << arguments << field(built, "clocks");
    EXPECT_THAT(field(built, "utilization"), testing::HasSubstr(R"("name":"ICESTORM_PLL","percent":100,"used":1)"))
        << arguments << field(built, "utilization");
  }
  EXPECT_EQ(setUp(R"({"name":"pll","outputs":[{"mhz":24}],"inputPort":"pll_clk1"})"),
            JSONValue("\u201cpll_clk1\u201d is an output of pll itself, and a PLL can't be fed from its own clock: "
                      "leave inputPort out to keep its input, clk."));
}

// The request the FIFO sheet writes with its warning: yosys counts more
// block RAMs than the HX1K has, and fifo_setup says so and writes it.
TEST_F(AgentHostGeneratorsRealTools, AFifoYosysCountsTooBigForThePartIsWrittenWithTheWarning) {
  auto host = makeHost();
  const auto window = openWindow();
  const auto fifo =
      answer(call(*host, request(Op::fifoSetup, *JSONValue::parse(R"({"width":16,"depth":8192})")), 120s));
  ASSERT_EQ(field(fifo, "file"), "src/fifos/fifo_16x8192.v") << fifo.encodedData();
  EXPECT_TRUE(fs::exists(temp.path() / "blinky/src/fifos/fifo_16x8192.v"));
  EXPECT_THAT(field(fifo, "cost"), testing::HasSubstr(R"("available":16)")) << fifo.encodedData();
  EXPECT_THAT(field(fifo, "notes"), testing::HasSubstr("It needs more block RAM than the part has (16)"))
      << fifo.encodedData();
}

TEST_F(AgentHostGeneratorsRealTools, AFifoAndAFilterAreCostedBuiltIntoTheTopAndTheFilterPassesItsTestbench) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  auto host = makeHost();
  const auto window = openWindow();
  const auto fifo = answer(call(*host, request(Op::fifoSetup, *JSONValue::parse(R"({"width":8,"depth":512})")), 120s));
  ASSERT_EQ(field(fifo, "file"), "src/fifos/fifo_8x512.v") << fifo.encodedData();
  // Measured by yosys on the iCE40: the memory is in block RAM.
  EXPECT_THAT(field(fifo, "cost"), testing::HasSubstr("SB_RAM40_4K")) << fifo.encodedData();
  const auto filter = answer(call(
      *host, request(Op::filterSetup, *JSONValue::parse(R"({"response":"lowPass","frequency":2000,"sampleRate":48000})")),
      120s));
  ASSERT_EQ(field(filter, "file"), "src/filters/lowpass_2k.v") << filter.encodedData();
  EXPECT_EQ(field(filter, "testbench"), "sim/filters/lowpass_2k_tb.v");
  EXPECT_THAT(field(filter, "cost"), testing::HasSubstr("logicCells")) << filter.encodedData();
  EXPECT_FALSE(filter.member("costProblem")) << filter.encodedData();

  // Both instances go into the top; the project synthesises and places.
  auto top = temp.read("blinky/src/blinky.v");
  const auto end = top.rfind("endmodule");
  ASSERT_NE(end, std::string::npos);
  top.insert(end, field(fifo, "instance") + "\n" + field(filter, "instance") + "\n");
  temp.write("blinky/src/blinky.v", top);
  const auto built = answer(call(*host, request(Op::runBuildTool), 300s));
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();

  const auto simulated = answer(call(
      *host, request(Op::simulate, *JSONValue::parse(R"({"testbench":"sim/filters/lowpass_2k_tb.v","timeoutS":300})")),
      320s));
  EXPECT_EQ(field(simulated, "status"), "passed") << simulated.encodedData();
}

// A clone may hold a link out of the project at any folder the generators
// write: through the agent host, nothing outside is written or removed,
// and the answer names the link.
struct LinkedFolder {
  std::string name;
  std::string link;
  AgentOperations::Operation operation;
  std::string arguments;
};

class AgentHostLinkedFolderRealTools : public AgentHostGeneratorsRealTools,
                                       public testing::WithParamInterface<LinkedFolder> {};

TEST_P(AgentHostLinkedFolderRealTools, WritesNothingOutsideAndNamesTheLink) {
  const auto& linked = GetParam();
  const auto outside = temp.path() / "elsewhere";
  test::writeFile(outside / "kept.v", "theirs");
  test::writeFile(outside / "la/kept.txt", "theirs");
  fs::create_directories((folder / linked.link).parent_path());
  fs::create_symlink(outside, folder / linked.link);
  const auto before = test::folderContents(outside);
  auto host = makeHost();
  const auto window = openWindow();
  const auto answered = answer(call(*host, request(linked.operation, *JSONValue::parse(linked.arguments)), 300s));
  EXPECT_THAT(answered.encodedData(), testing::HasSubstr("leads out of the project"));
  EXPECT_THAT(answered.encodedData(), testing::HasSubstr(linked.link));
  EXPECT_EQ(test::folderContents(outside), before);
}

INSTANTIATE_TEST_SUITE_P(
    Links, AgentHostLinkedFolderRealTools,
    testing::Values(LinkedFolder{"Fifos", "src/fifos", AgentOperations::Operation::fifoSetup, R"({"width":8,"depth":512})"},
                    LinkedFolder{"Clocks", "src/clocks", AgentOperations::Operation::clockSetup,
                                 R"({"outputs":[{"mhz":48}],"inputMHz":12,"inputPort":"clk"})"},
                    LinkedFolder{"Fonts", "assets/fonts", AgentOperations::Operation::fontROM, R"({"font":"unifont"})"},
                    LinkedFolder{"Build", "build", AgentOperations::Operation::runBuildTool, "{}"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace quarnel
