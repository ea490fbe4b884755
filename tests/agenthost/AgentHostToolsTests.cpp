// The build tools and open_in_editor over tools the tests write: one build
// of a project at a time with or without a window, answers only of the run
// the call recorded, cancelling, and the editor's confinement to the project.
#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "common/BuildOutputFakes.hpp"

#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/TextFile.hpp"
#include "flow/RunHistory.hpp"
#include "workspace/BuildModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BuildStop = AgentOperations::BuildStop;

// Runs build, simulation and editor requests through an agent host against shell scripts that
// stand in for the FPGA tools, with and without a project window. A test writes its scripts, sends
// a request with start or call, pumps until a state or a marker file shows how far the run has
// got, then compares the answer with the run history and the window's model. SetUp gives the build
// tests a project and three tools that succeed, so a test replaces only the script whose behaviour
// matters to it. The history on disk is the common reference: an answered id has to be that of the
// newest recorded run.
class AgentHostBuildTool : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    writeProject();
    // The echoed words mark the stages in a build's output: the window test looks for
    // "synthesized" in the console to show that the agent's build ran there.
    tool("yosys", "echo synthesized\n" + test::writesNetlist("build/blinky.json"));
    tool("nextpnr-ice40", "echo placed\n" + test::writesPlacement("build/blinky.asc"));
    tool("icepack", "echo packed\n" + test::writesBitstream("build/blinky.bin"));
  }
  // Loads the history from disk on every call, so it sees a run recorded a moment ago. The list
  // has the newest run first, and front() may be read only once the list is known not to be empty.
  std::string newestRunID() const {
    const auto runs = RunHistory::forProject(folder).loadRuns();
    return runs.empty() ? "" : runs.front().id.lowerText();
  }
};

TEST_F(AgentHostBuildTool, WithoutAWindowTheHostBuildsOneBuildOfAProjectAtATime) {
  // The one second sleep keeps the first build in placement while the second build and the
  // simulation are asked for. With the quick script from SetUp it could end before them, and they
  // would start instead of being refused.
  tool("nextpnr-ice40", "sleep 1\necho placed\n" + test::writesPlacement("build/blinky.asc"));
  auto host = makeHost();
  auto first = start(*host, request(Op::runBuildTool));
  // The set has to hold the project before begin() is dereferenced below, and before a second call
  // can be expected to meet a busy project.
  ASSERT_TRUE(pump([&] { return !host->building.empty(); }));
  // The set is keyed by normalised path, so the raw folder, which may be spelled differently,
  // can't be used for the comparison.
  EXPECT_EQ(*host->building.begin(), AgentHost::normalisedPath(folder));
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))), JSONValue("A build of this project is already running."));
  EXPECT_EQ(answer(call(*host, request(Op::simulate))),
            JSONValue("A build or simulation of this project is already running."));
  // The result is a shared holder that gets its value when the call ends, hence the double
  // dereference below: first the pointer, then the optional.
  ASSERT_TRUE(pump([&] { return first->has_value(); }));
  const auto built = answer(**first);
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  EXPECT_EQ(field(built, "id"), newestRunID());
  EXPECT_EQ(field(built, "changes"), "(absent)") << "the first build has nothing to compare with";
  EXPECT_TRUE(host->building.empty());

  // Once it has ended a new call builds, comparing with the first run; a
  // stray argument is refused before anything starts.
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool, JSONValue::object({{"phase", "synthesis"}})))),
            JSONValue("Invalid params: \"phase\" isn't an argument of build; it takes none."));
  const auto again = answer(call(*host, request(Op::runBuildTool)));
  EXPECT_EQ(field(again, "status"), "succeeded") << again.encodedData();
  // Only a build told to stop early names its last stage. field gives "(absent)" for a missing
  // member, so this tells a full build from the synthesis build that follows.
  EXPECT_EQ(field(again, "stoppedAfter"), "(absent)");
  EXPECT_EQ(field(again, "id"), newestRunID());
  EXPECT_NE(field(again, "id"), field(built, "id"));
  const auto synthesized = answer(call(*host, request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis)));
  EXPECT_EQ(field(synthesized, "stoppedAfter"), "synthesis") << synthesized.encodedData();
  // One report for one stage: a larger count would mean that the build had gone on past synthesis.
  EXPECT_EQ(RunHistory::forProject(folder).loadRuns().front().reports.size(), 1u);
}

TEST_F(AgentHostBuildTool, ABuildThatCannotRunIsASentenceAndFreesTheProject) {
  EXPECT_EQ(answer(call(*makeHost(false), request(Op::runBuildTool))),
            JSONValue("The device database couldn't be loaded."));
  auto host = makeHost();
  // Takes icepack out of the tools the host can find. It's the last of the three to run, yet its
  // absence has to leave the project free again, or the build after its return would be refused as
  // already running.
  tools.erase("icepack");
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))),
            JSONValue("icepack isn't installed. Install the toolchain in Settings \u25B8 Toolchains."));
  EXPECT_TRUE(host->building.empty());
  tool("icepack", "echo packed\n" + test::writesBitstream("build/blinky.bin"));
  EXPECT_EQ(field(answer(call(*host, request(Op::runBuildTool))), "status"), "succeeded");
  // A build that runs and fails in a tool is an answer, not an error.
  tool("yosys", "echo 'ERROR: broken' >&2\nexit 1\n");
  EXPECT_EQ(field(answer(call(*host, request(Op::runBuildTool))), "status"), "failed");
}

// Virtual Inputs switched on for a part that can't have them never hold a
// build up: the host builds without them, as the window does.
TEST_F(AgentHostBuildTool, APartWithoutVirtualInputsBuildsWithoutThem) {
  const auto file = ProjectFile::load(folder / "blinky.quarnel");
  ASSERT_TRUE(file);
  auto project = file->project;
  // Enables the inputs and names one, so the stored project really asks for them and the build can
  // succeed only by leaving them aside.
  project.virtualInputs = VirtualInputSettings{true, {{"led", std::nullopt}}, std::nullopt};
  ASSERT_TRUE(file->update(project, false));
  auto host = makeHost();
  const auto built = answer(call(*host, request(Op::runBuildTool)));
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  // The status alone wouldn't show how the build was made; the recorded run has to carry no
  // Virtual Inputs either.
  EXPECT_FALSE(RunHistory::forProject(folder).loadRuns().front().virtualInputs);
}

TEST_F(AgentHostBuildTool, AWindowBuildsForTheAgentAndAnswersOnlyTheRunItRecorded) {
  auto model = openWindow();
  auto host = makeHost();
  const auto built = answer(call(*host, request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis)));
  EXPECT_EQ(field(built, "stoppedAfter"), "synthesis") << built.encodedData();
  ASSERT_TRUE(model->lastRun.get());
  EXPECT_EQ(field(built, "id"), model->lastRun->value().id.lowerText()) << "the window shows the agent's build";
  EXPECT_THAT(model->console.buffer().plainText(), testing::HasSubstr("synthesized"));
  EXPECT_TRUE(host->building.empty()) << "a window build holds the window's busy state, not the host's";

  // This build is started by the window, not by the agent. The agent's call then meets the
  // window's busy state, which is why the sentence differs from the one the host gives for its own
  // builds.
  ASSERT_TRUE(model->builds().build());
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))),
            JSONValue("A build or programming run is already in progress."));
  // Without this wait the next call would be refused because a build is running, and the missing
  // icepack would never be reached.
  ASSERT_TRUE(pump([&] { return !model->isBuilding.get(); }));

  // A build that records no run answers its sentence, never the run before.
  tools.erase("icepack");
  // Two runs are recorded by now, the agent's synthesis and the window's build, so an answer taken
  // from lastRun without a check would pass off an old run as this one.
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))),
            JSONValue("icepack isn't installed. Install the toolchain in Settings \u25B8 Toolchains."));
}

TEST_F(AgentHostBuildTool, ACancelledCallStopsItsBuildAndStillAnswersTheRecordedRun) {
  const fs::path placing = folder / "build/placing";
  // The marker tells the test that placement has begun. exec puts sleep in the shell's place, so
  // stopping the tool's process stops the sleep itself and leaves no child behind.
  tool("nextpnr-ice40", "touch '" + placing.string() + "'\nexec sleep 30\n");
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "no window");
    auto model = window ? openWindow() : nullptr;
    auto host = makeHost();
    std::stop_source agentGone;
    auto r = request(Op::runBuildTool);
    r.stop = agentGone.get_token();
    // The marker of the round before has to go first. Otherwise the wait below would end at once
    // in the second round and the stop could arrive before placement.
    fs::remove(placing);
    auto result = start(*host, r);
    ASSERT_TRUE(pump([&] { return fs::exists(placing); }));
    const auto asked = std::chrono::steady_clock::now();
    agentGone.request_stop();
    ASSERT_TRUE(pump([&] { return result->has_value(); }));
    // The script sleeps for 30 s, so an answer within 10 s can only come from the stop, not from
    // the sleep running out.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 10s);
    const auto run = answer(**result);
    EXPECT_EQ(field(run, "status"), "cancelled") << run.encodedData();
    // A cancelled build is still recorded, so the answer carries the id of a run that can be found
    // in the history.
    EXPECT_EQ(field(run, "id"), newestRunID());
    EXPECT_TRUE(host->building.empty());
    // A count of one means that only the test's own pointer is left. The host may let go shortly
    // after it has answered, so this pumps for up to 5 s instead of checking once.
    EXPECT_TRUE(pump([&] { return result.use_count() == 1; }, 5s)) << "the host still holds the ended call's completion";
    open.clear();
  }
}

// Rounds of: the project's files rewritten on disk and read again, a
// synthesis whose agent is gone 300 ms in; the next agent's synthesis is
// never kept out by one of them. The stand-in yosys hangs in the probe that
// prepares the build too, which once ran out its 20 s whatever the stop.
TEST_F(AgentHostBuildTool, ADeadAgentsSynthesisAfterTheFilesChangedNeverHoldsTheNext) {
  const fs::path synthesizing = temp.path() / "synthesizing";
  tool("yosys", "touch '" + synthesizing.string() + "'\nexec sleep 30\n");
  auto model = openWindow();
  auto host = makeHost();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Writes both files back with the content they already had: the files on disk are replaced
    // while the design stays the same in each round.
    for (const char* file : {"blinky/blinky.quarnel", "blinky/src/blinky.v"})
      ASSERT_TRUE(writeFileAtomically(temp.path() / file, temp.read(file)));
    // Both 10 s limits below count from here, so they include the 300 ms pause. The pumps wait up
    // to 60 s so that a slow round fails on the measured time and says which part was late.
    const auto began = std::chrono::steady_clock::now();
    // The callback writes to this local by reference, so the round has to wait for it before it
    // ends.
    bool reread = false;
    model->reloadTree([&] { reread = true; });
    std::stop_source agentGone;
    auto r = request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis);
    r.stop = agentGone.get_token();
    fs::remove(synthesizing);
    auto first = start(*host, r);
    ASSERT_TRUE(pump([&] { return fs::exists(synthesizing); }));
    // Sleeps without pumping, so the stop comes after a stretch in which this thread has handled
    // nothing.
    std::this_thread::sleep_for(300ms);
    agentGone.request_stop();
    ASSERT_TRUE(pump([&] { return first->has_value(); }, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "answered";
    ASSERT_TRUE(pump([&] { return reread; }, 60s));
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s) << "read again";
    EXPECT_EQ(field(answer(**first), "status"), "cancelled");
    // The window has to be free as soon as the call is answered, because the next round asks for a
    // build straight away.
    EXPECT_FALSE(model->isBuilding.get());
  }
  // Only the script changes here, with no pause before the call, so anything still held by the
  // last cancelled round would show as a refusal.
  tool("yosys", "echo synthesized\n" + test::writesNetlist("build/blinky.json"));
  const auto next = answer(call(*host, request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis)));
  EXPECT_EQ(field(next, "status"), "succeeded") << next.encodedData();
}

TEST_F(AgentHostBuildTool, AWindowThatGoesAwayDuringTheBuildEndsTheCallWithASentence) {
  // Placement hangs for 30 s, so within the test's waits the window going away is what ends the
  // call.
  tool("nextpnr-ice40", "exec sleep 30\n");
  auto host = makeHost();
  for (const bool closed : {true, false}) {
    auto model = openWindow();
    auto result = start(*host, request(Op::runBuildTool));
    ASSERT_TRUE(pump([&] { return model->isBuilding.get(); }));
    if (closed) {
      model->close();
    } else {
      // The window is owned by both the fixture's list and the local pointer; it's destroyed only
      // when both have let go.
      open.clear();
      model.reset();  // dropped without closing: its waiters go with it
    }
    ASSERT_TRUE(pump([&] { return result->has_value(); }));
    EXPECT_EQ(answer(**result), JSONValue(closed ? "The project window was closed, so the run was stopped."
                                                 : "The project was closed."));
    open.clear();
  }
}

// The host's busy set knows only its own builds; a window opened during a
// host build is kept out of the build folder by the folder lock they share.
TEST_F(AgentHostBuildTool, AWindowOpenedDuringAHostBuildDoesNotBuildTheSameFolder) {
  const fs::path placing = folder / "build/placing";
  // The two seconds have to cover opening the window, the refused agent call and the window's own
  // attempt. The build must still hold the folder lock by then.
  tool("nextpnr-ice40", "touch '" + placing.string() + "'\nsleep 2\necho placed\n" + test::writesPlacement("build/blinky.asc"));
  auto host = makeHost();
  auto hostBuild = start(*host, request(Op::runBuildTool));
  ASSERT_TRUE(pump([&] { return fs::exists(placing); }));
  auto model = openWindow();
  // The window is open by now, yet the sentence is the host's own: its busy set still answers for
  // a build it started before the window came.
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))), JSONValue("A build of this project is already running."));
  // Starting succeeds even though the folder is taken. The lock is met only afterwards, so the
  // refusal is read from buildError once the window is no longer busy.
  ASSERT_TRUE(model->builds().build());
  ASSERT_TRUE(pump([&] { return !model->isBuilding.get(); }));
  EXPECT_EQ(model->buildError.get(), "Another build of this project is running; wait for it to finish or stop it first.");
  ASSERT_TRUE(pump([&] { return hostBuild->has_value(); }));
  EXPECT_EQ(field(answer(**hostBuild), "status"), "succeeded");
  EXPECT_EQ(field(answer(call(*host, request(Op::runBuildTool))), "status"), "succeeded") << "now through the window";
  EXPECT_TRUE(model->lastRun.get());
}

// A testbench that is a FIFO is refused at once, with or without a window,
// and leaves the project free; one that leads outside is never listed.
TEST_F(AgentHostBuildTool, TestbenchesThatAreNoRegularFilesOrLeadOutsideAreRefusedAtOnce) {
  // These scripts would let a simulation pass, so a testbench accepted by mistake would give a
  // result instead of the expected refusal.
  tool("iverilog", "exit 0\n");
  tool("vvp", "echo PASS\n");
  // Opening a FIFO for reading blocks until something opens it for writing, so a plain read of
  // this testbench could hang the host. The guard around the call checks that it returns without
  // that.
  const auto fifo = test::makeFifo(temp, "blinky/sim/fifo_tb.v");
  temp.write("outside/secret_tb.v", "module secret_tb; endmodule\n");
  fs::create_symlink(temp.path() / "outside/secret_tb.v", folder / "sim" / "link_tb.v");
  const std::string expected = "sim/fifo_tb.v isn't a regular file.";
  auto host = makeHost();
  for (const bool window : {false, true}) {
    std::shared_ptr<WorkspaceModel> model = window ? openWindow() : nullptr;
    JSONValue simulated;
    ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
      simulated = answer(call(*host, request(Op::simulate, *JSONValue::parse(R"({"testbench":"sim/fifo_tb.v"})")), 10s));
    })) << window;
    EXPECT_EQ(simulated, JSONValue(expected)) << window;
    EXPECT_TRUE(host->building.empty());
    if (model) { EXPECT_FALSE(model->isSimulating.get()); }
    // The FIFO and the link are the only files in sim/ that look like testbenches. The answer that
    // there is none shows that neither was counted.
    const auto listed = answer(call(*host, request(Op::simulate, *JSONValue::parse(R"({"testbench":"none_tb"})")), 10s));
    EXPECT_EQ(listed, JSONValue("The project has no testbench. Put one in sim/ (for example sim/top_tb.v).")) << window;
    // The same FIFO asked for by module name instead of by path: the answer then explains why the
    // file was left out of the design.
    const auto named = answer(call(*host, request(Op::simulate, *JSONValue::parse(R"({"testbench":"fifo_tb"})")), 10s));
    EXPECT_TRUE(named.stringValue() && named.stringValue()->contains("sim/fifo_tb.v is left out of the design: it's a named pipe"))
        << window << " " << named.encodedData();
  }
}

// A name of megabytes from an agent comes back in a refusal as a short
// piece of it, through every tool and with or without a window, whose
// Problems tab shows the same short sentence.
TEST_F(AgentHostBuildTool, RefusalsQuoteOnlyAShortPieceOfALongName) {
  temp.write("blinky/sim/blinky_tb.v", "module blinky_tb; endmodule\n");
  const std::string huge(std::size_t(1) << 20, 'c');
  auto host = makeHost();
  // The testbench goes in both as a bare name and as a path, since the two forms can get different
  // answers, as the FIFO test shows.
  const std::vector<std::pair<Op, JSONValue>> rows{
      {Op::simulate, JSONValue::object({{"testbench", huge}})},
      {Op::simulate, JSONValue::object({{"testbench", "sim/" + huge}})},
      {Op::readLog, JSONValue::object({{"id", huge}})},
      {Op::deviceInfo, JSONValue::object({{"family", huge}, {"device", huge}})},
      {Op::boardInfo, JSONValue::object({{"id", huge}})},
      {Op::addCore, JSONValue::object({{"id", huge + "!"}})},
      {Op::searchLibrary, JSONValue::object({{"id", huge + "!"}})},
      {Op::toolchainChanges, JSONValue::object({{"family", huge}})}};
  for (const bool window : {false, true}) {
    std::shared_ptr<WorkspaceModel> model = window ? openWindow() : nullptr;
    for (const auto& [operation, arguments] : rows) {
      const auto refused = answer(call(*host, request(operation, arguments), 10s));
      ASSERT_TRUE(refused.stringValue()) << window << " " << int(operation) << ": " << refused.encodedData().substr(0, 200);
      // A full quote would take over a million bytes. The limit allows one shortened path and 200
      // bytes for the sentence around it.
      EXPECT_LT(refused.stringValue()->size(), quotedPathBytes + 200) << refused.stringValue()->substr(0, 200);
    }
    const auto named = answer(call(*host, request(Op::simulate, JSONValue::object({{"testbench", huge}})), 10s));
    EXPECT_EQ(named, JSONValue("No testbench \u201c" + std::string(quotedNameBytes, 'c') +
                               "\u2026\u201d. The project has: sim/blinky_tb.v."));
    if (model) { EXPECT_EQ(model->simulationError.get(), named.stringValue()); }
  }
}

// Has no SetUp that writes build tools, since opening a file runs none; the test writes its
// project itself.
class AgentHostEditor : public test::AgentHostToolsFixture {};

TEST_F(AgentHostEditor, OpensOnlyFilesInsideTheProjectAndNamesTheLineItShows) {
  writeProject();
  temp.write("outside.v", "module outside; endmodule\n");
  // The link's own path lies inside src/, so a check of the spelling alone would let it through;
  // the target has to be looked at.
  fs::create_symlink(temp.path() / "outside.v", folder / "src" / "escape.v");
  const auto fifo = test::makeFifo(temp, "blinky/sim/fifo_tb.v");
  auto host = makeHost();
  EXPECT_EQ(answer(call(*host, request(Op::openInEditor, *JSONValue::parse(R"({"file":"src/blinky.v"})")))),
            JSONValue("The project isn't open in Quarnel; open it there first."));
  auto model = openWindow();
  const std::string absolute = (folder / "src" / "blinky.v").string();
  // One byte over the limit is the smallest size that is refused. Resizing an empty file gets
  // there without writing the content.
  fs::resize_file(temp.write("blinky/src/large.v", ""), TextFile::maximumSize + 1);
  const std::string large = byteCountText(TextFile::maximumSize + 1);
  struct Case {
    std::string arguments;
    std::string text;
    bool opens;
  };
  // Answers repeat the path as the agent spelled it. Lines are clamped to the file: 12 becomes 4,
  // the last line, while 0 and -3 become 1. A whole number written as 2.0 counts as an integer;
  // 3.5 and the string "3" don't.
  const Case cases[] = {
      {R"({"file":"src/blinky.v"})", "Opened src/blinky.v in Quarnel.", true},
      {R"({"file":")" + absolute + R"(","line":3})", "Opened " + absolute + " at line 3 in Quarnel.", true},
      // A line the file lacks: the nearest is shown and named.
      {R"({"file":"src/blinky.v","line":12})", "Opened src/blinky.v at line 4 in Quarnel (it has no line 12).", true},
      {R"({"file":"src/blinky.v","line":0})", "Opened src/blinky.v at line 1 in Quarnel (it has no line 0).", true},
      {R"({"file":"src/blinky.v","line":-3})", "Opened src/blinky.v at line 1 in Quarnel (it has no line -3).", true},
      {R"({"file":"src/blinky.v","line":3.5})", "Invalid params: \"line\" must be an integer.", false},
      {R"({"file":"src/blinky.v","line":"3"})", "Invalid params: \"line\" must be an integer.", false},
      {R"({"file":"src/../src/blinky.v","line":2.0})", "Opened src/../src/blinky.v at line 2 in Quarnel.", true},
      {R"({"file":"../outside.v"})", "../outside.v is outside the project.", false},
      {R"({"file":"src/escape.v"})", "src/escape.v is outside the project.", false},
      {R"({"file":"."})", ". isn't a regular file.", false},
      {R"({"file":")" + folder.string() + R"(/"})", folder.string() + "/ isn't a regular file.", false},
      {R"({"file":"src/none.v"})", "src/none.v doesn't exist.", false},
      {R"({"file":"sim/fifo_tb.v"})", "sim/fifo_tb.v isn't a regular file.", false},
      {R"({"file":"src"})", "src isn't a regular file.", false},
      // Larger than the editor opens: refused, not answered "Opened".
      {R"({"file":"src/large.v"})", "src/large.v: This file is too large to open (" + large + ").", false},
      {R"({})", "\"file\" is missing.", false},
      {R"({"file":""})", "\"file\" is missing.", false},
      {R"({"file":5})", "Invalid params: \"file\" must be a string.", false},
  };
  for (const auto& c : cases) {
    // Clears what the row before selected, so a refused row that wrongly opened a file can't hide
    // behind an old selection.
    model->select(std::nullopt);
    MCPTool::Result result;
    ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
      result = call(*host, request(Op::openInEditor, *JSONValue::parse(c.arguments)));
    })) << c.arguments;
    EXPECT_EQ(result ? result->text : result.error().message(), c.text) << c.arguments;
    EXPECT_FALSE(result && result->structured) << "a plain sentence";
    // The rows that open name the same file in different spellings, so they all have to end in
    // this one selected path.
    EXPECT_EQ(model->selection.get(), c.opens ? std::optional(folder / "src" / "blinky.v") : std::nullopt)
        << c.arguments;
  }
}

}  // namespace
}  // namespace quarnel
