// The build and simulate tools with yosys, nextpnr-ice40, icepack, iverilog
// and vvp on a copy of the iCE40 example, with and without a window, and
// the same calls from the MCP TypeScript SDK through the host's server.
#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "mcp/NodeClient.hpp"
#include "workspace/SimulationModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BuildStop = AgentOperations::BuildStop;

class AgentHostToolsRealTools : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
    // Works on a copy, because the tests rewrite sources and testbenches and build inside the
    // project folder.
    copyBlinkyExample();
  }
  // Both makeHost and openWindow ask this for their tools, so runs with and without a window use
  // the same installed programs.
  ToolResolver resolver() const override { return installedTools(); }
  // The arguments must be valid JSON, since the parsed value is dereferenced unchecked. A refusal
  // comes back as a string value and a run as a record, so callers can compare either.
  JSONValue simulate(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::simulate, *JSONValue::parse(arguments)), 120s));
  }
  // Writes into the project's sim folder and replaces a testbench of the same name, which a later
  // test uses to turn a passing one into a failing one.
  void testbench(const std::string& name, const std::string& body) { temp.write("blinky/sim/" + name, body); }
};

TEST_F(AgentHostToolsRealTools, BuildsTheExampleWithoutAWindow) {
  auto host = makeHost();
  const auto built = answer(call(*host, request(Op::runBuildTool), 300s));
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  ASSERT_NE(field(built, "bitstream"), "(absent)");
  // The answer gives the bitstream's path relative to the project folder.
  EXPECT_TRUE(fs::exists(folder / field(built, "bitstream")));
  EXPECT_THAT(field(built, "utilization"), testing::HasSubstr(R"("name":"ICESTORM_LC")"));

  // A syntax error fails the build, which is an answer with its problem.
  temp.write("blinky/src/blinky.v", "module blinky(input clk, output [4:0] led);\n  assign led = ;\nendmodule\n");
  // Stops after synthesis, which is as far as the broken source could get. The missing expression
  // stands on the second line, hence src/blinky.v:2 in the problem.
  const auto broken = answer(call(*host, request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis), 120s));
  EXPECT_EQ(field(broken, "status"), "failed") << broken.encodedData();
  EXPECT_THAT(field(broken, "problems"), testing::HasSubstr(R"("code":"syntaxError")"));
  EXPECT_THAT(field(broken, "problems"), testing::HasSubstr(R"("at":"src/blinky.v:2")"));
  // A failed build must also leave the list of running ones, or the project would refuse every
  // later build as already running.
  EXPECT_TRUE(host->building.empty());
}

// A source the patterns match that is a link to /dev/zero or a FIFO is
// never handed to yosys, iverilog or Verilator: each call is refused at
// once, naming both files.
TEST_F(AgentHostToolsRealTools, ACloneHoldingADeviceLinkAndAFifoIsRefusedNamingBoth) {
  QUARNEL_NEEDS_PROGRAMS("verilator");
  // Reading /dev/zero never ends, and opening a FIFO that has no writer blocks, so a tool given
  // either file would hang instead of reporting an error.
  fs::create_symlink("/dev/zero", folder / "src" / "zero.v");
  const auto fifo = test::makeFifo(temp, "blinky/src/pipe.v");
  auto host = makeHost();
  const auto names = [](const std::string& text) {
    return text.contains("src/zero.v is left out of the design") && text.contains("src/pipe.v is left out of the design");
  };
  std::string built, simulated, linted;
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
    // All three answers are compared as encoded text, so the same check works whether a call gives
    // a record or a refusal's sentence.
    built = answer(call(*host, request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis), 60s)).encodedData();
    simulated = answer(call(*host, request(Op::simulate), 60s)).encodedData();
    linted = answer(call(*host, request(Op::lint), 60s)).encodedData();
  }, 60s));
  EXPECT_TRUE(names(built)) << built;
  EXPECT_THAT(built, testing::HasSubstr(R"("status":"failed")"));
  EXPECT_TRUE(names(simulated)) << simulated;
  EXPECT_TRUE(names(linted)) << linted;
  EXPECT_FALSE(fs::exists(folder / "build" / "blinky.json")) << "yosys never ran";
}

// The answer says what of the run's dump the reader passed over, and
// where: here in a dump the testbench writes itself, as a trace writer of
// its own would, telling it as Icarus tells its own.
TEST_F(AgentHostToolsRealTools, TheAnswerSaysWhatOfTheDumpTheReaderPassedOver) {
  testbench("dumped_tb.v", "module dumped_tb; integer fd;\n"
                           "  initial begin fd = $fopen(\"build/dumped.vcd\", \"w\");\n"
                           "    $fdisplay(fd, \"$var wire 1 ! a $end $enddefinitions $end\");\n"
                           "    $fdisplay(fd, \"#0\\n0!\\n#5\\nq1 !\\n1!\"); $fclose(fd);\n"
                           "    $display(\"VCD info: dumpfile build/dumped.vcd opened for output.\");\n"
                           "    $display(\"PASS\"); $finish; end\nendmodule\n");
  auto host = makeHost();
  const auto simulated = simulate(*host, R"({"testbench":"sim/dumped_tb.v"})");
  ASSERT_EQ(field(simulated, "vcd"), "build/dumped.vcd") << simulated.encodedData();
  EXPECT_EQ(field(simulated, "vcdUnread"),
            "2 parts of the dump could not be read and are left out; the first is line 5: \u201cq1 !\u201d.")
      << simulated.encodedData();
  EXPECT_EQ(field(simulate(*host, "{}"), "vcdUnread"), "(absent)") << "Icarus's own dump reads whole";
}

TEST_F(AgentHostToolsRealTools, SimulatesWithoutAWindowAgainstThePreviousRunOfTheSameTestbench) {
  auto host = makeHost();
  // No testbench is named, which is enough while the project has just one.
  const auto passed = simulate(*host, "{}");
  EXPECT_EQ(field(passed, "status"), "passed") << passed.encodedData();
  EXPECT_EQ(field(passed, "previousStatus"), "(absent)");

  testbench("other_tb.v", "module other_tb; initial begin $display(\"PASS\"); $finish; end endmodule\n");
  // With a second testbench present, an empty name no longer settles which one is meant, so the
  // answer lists the choices and runs nothing.
  EXPECT_EQ(simulate(*host, R"({"testbench":""})"),
            JSONValue("Several testbenches: sim/blinky_tb.v, sim/other_tb.v. Name the one to run."));
  const auto other = simulate(*host, R"({"testbench":"sim/other_tb.v","timeoutS":5})");
  EXPECT_EQ(field(other, "status"), "passed") << other.encodedData();
  EXPECT_EQ(field(other, "previousStatus"), "(absent)") << "another testbench's run is never the previous one";

  auto text = readFile(folder / "sim" / "blinky_tb.v").value();
  // Both literals are four characters long, so only the expected value changes. If the example no
  // longer held 5'd3, find would return npos and replace would throw, which fails the test.
  text.replace(text.find("5'd3"), 4, "5'd4");
  testbench("blinky_tb.v", text);
  const auto failed = simulate(*host, R"({"testbench":"sim/blinky_tb.v"})");
  EXPECT_EQ(field(failed, "status"), "failed") << failed.encodedData();
  // Compared with the last run of blinky_tb, although other_tb ran in between.
  EXPECT_EQ(field(failed, "previousStatus"), "passed");
  // The bare file name finds the same testbench as its path, so this run is compared with the
  // failed one. An unchanged status isn't reported, and the differing ids below show that it was a
  // new run.
  const auto again = simulate(*host, R"({"testbench":"blinky_tb.v"})");
  EXPECT_EQ(field(again, "status"), "failed");
  EXPECT_EQ(field(again, "previousStatus"), "(absent)") << "the same status again";
  EXPECT_NE(field(again, "id"), field(failed, "id"));

  // A testbench that never ends is stopped at its limit; meanwhile the
  // project takes no second run.
  testbench("forever_tb.v", "module forever_tb; reg c = 0; always #5 c = ~c; endmodule\n");
  // start returns at once with an empty slot, where call would pump until the result came and
  // leave no time to try a second run.
  auto endless = start(*host, request(Op::simulate, *JSONValue::parse(R"({"testbench":"forever_tb","timeoutS":2})")));
  // Waits until the host lists the project as busy; asked sooner, the next call might start a run
  // of its own instead of being refused.
  ASSERT_TRUE(pump([&] { return !host->building.empty(); }));
  EXPECT_EQ(simulate(*host, R"({"testbench":"sim/other_tb.v"})"),
            JSONValue("A build or simulation of this project is already running."));
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))), JSONValue("A build of this project is already running."));
  ASSERT_TRUE(pump([&] { return endless->has_value(); }, 60s));
  // Reaching the limit is an answer with its own status and not a failed call, and it frees the
  // project again.
  EXPECT_EQ(field(answer(**endless), "status"), "timedOut") << answer(**endless).encodedData();
  EXPECT_TRUE(host->building.empty());
}

TEST_F(AgentHostToolsRealTools, SimulatesThroughTheWindowAndAnswersOnlyItsOwnRun) {
  // The host sees this window as open on the project, so the agent's simulation runs in the
  // window's model and shows in its console.
  auto model = openWindow();
  auto host = makeHost();
  const auto passed = simulate(*host, R"({"testbench":"sim/blinky_tb.v"})");
  EXPECT_EQ(field(passed, "status"), "passed") << passed.encodedData();
  ASSERT_TRUE(model->lastSimulation.get());
  // Equal ids prove that the answer describes the very run the window keeps as its last one.
  EXPECT_EQ(field(passed, "id"), model->lastSimulation->value().id.lowerText());
  EXPECT_THAT(model->console.buffer().plainText(), testing::HasSubstr("PASS"));

  testbench("forever_tb.v", "module forever_tb; reg c = 0; always #5 c = ~c; endmodule\n");
  bool reloaded = false;
  // The window must read the folder again before it can run a testbench that was written after it
  // was opened.
  model->reloadTree([&] { reloaded = true; });
  ASSERT_TRUE(pump([&] { return reloaded; }));
  // Started from the window, as a user would, with a limit long enough that it is still running
  // when the agent asks. The agent must then be refused and not be given this run's result.
  ASSERT_TRUE(model->simulation().simulate("sim/forever_tb.v", 60s));
  EXPECT_EQ(simulate(*host, R"({"testbench":"sim/blinky_tb.v"})"),
            JSONValue("A build, simulation or programming run is already in progress."));
  model->stopRun();
  // The stop only asks for the end. Until isSimulating is false, the calls below would get the
  // busy sentence instead of the ones about missing testbenches.
  ASSERT_TRUE(pump([&] { return !model->isSimulating.get(); }));

  // A testbench the project lacks: the window's sentence, not the last run;
  // a path that names nothing is refused as every file an agent names.
  EXPECT_EQ(simulate(*host, R"({"testbench":"none_tb"})"),
            JSONValue("No testbench \u201cnone_tb\u201d. The project has: sim/blinky_tb.v, sim/forever_tb.v."));
  EXPECT_EQ(simulate(*host, R"({"testbench":"sim/none_tb.v"})"), JSONValue("sim/none_tb.v doesn't exist."));
}

TEST_F(AgentHostToolsRealTools, TheTypeScriptSDKBuildsAndSimulatesAndEveryAnswerHoldsItsShape) {
  const fs::path clientFolder = QUARNEL_MCP_CLIENT_FOLDER;
  if (!test::prepareNodeClient(QUARNEL_MCP_CLIENT_SOURCE, clientFolder))
    QUARNEL_MISSING_TOOL("node and the npm packages of tests/mcp/client are not available.");
  auto host = makeHost();
  // This is the fixture's start of the server, not the overload that starts a tool call; the SDK
  // needs a real port to connect to.
  ASSERT_TRUE(start(*host));
  ASSERT_TRUE(host->port.get()) << host->startError.get().value_or("");
  // The main executor has to keep running while node does, because the host needs it to answer
  // tool calls; simply waiting for the process would leave both sides waiting for each other.
  const auto [succeeded, output] = runServing({.executable = *test::programPath("node"),
                                               .arguments = {(clientFolder / "tools-client.mjs").string(),
                                                             std::to_string(*host->port.get()),
                                                             host->server.get()->token(), folder.string()},
                                               .workingDirectory = clientFolder,
                                               .timeout = 600s},
                                              600s);
  EXPECT_TRUE(succeeded) << output;
  EXPECT_THAT(output, testing::HasSubstr(R"(ok build {"bitstream":)"));
  EXPECT_THAT(output, testing::HasSubstr(R"("status":"passed")"));
  EXPECT_THAT(output, testing::HasSubstr("ok open_in_editor"));
  host->stopServer();
}

}  // namespace
}  // namespace quarnel
