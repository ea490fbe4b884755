// The read-only tools on real builds, lints and simulations of a copy of
// the iCE40 example: yosys, nextpnr-ice40 with seeds 3 and 7, icepack,
// Verilator, iverilog and vvp, and the MCP TypeScript SDK calling every
// tool through the host's server.
#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "flow/RunHistory.hpp"
#include "mcp/NodeClient.hpp"
#include "support/DecimalText.hpp"
#include "support/TextCompare.hpp"
#include "support/TextDocument.hpp"
#include "workspace/TextEditorDocument.hpp"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using BuildStop = AgentOperations::BuildStop;

// Runs each test against a fresh copy of the example project with the installed programs, where
// the tests of stored records write their own runs and tool scripts. The tests call operations
// through the host and check the answers against what the run history and the files on disk hold.
class AgentHostReadToolsRealTools : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    // The list names the external programs these tests run, and comes before the copy. Node isn't
    // in it: the one test that needs it checks for it itself.
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "verilator");
    copyBlinkyExample();
  }
  ToolResolver resolver() const override { return installedTools(); }
  // The parse result is dereferenced unchecked, so the text must be valid JSON. A typo in a raw
  // string literal is undefined behaviour here, not a failed expectation.
  JSONValue args(std::string_view text) { return *JSONValue::parse(text); }
  // Loads the project file afresh on each call, changes the seed in a copy and writes that back,
  // so the next build reads it from disk. The ASSERT returns from this helper alone; the calling
  // test goes on and its build would run with the old seed.
  void setSeed(std::int64_t seed) {
    const auto file = ProjectFile::load(folder / "blinky.quarnel").value();
    auto project = file.project;
    project.flow.nextpnr.seed = seed;
    const auto saved = file.update(project, false);
    ASSERT_TRUE(saved.has_value()) << saved.error().message();
  }
  /// Builds with seeds 3 and 7, then synthesizes; answers the two build ids.
  std::pair<std::string, std::string> buildThree(AgentHost& host) {
    // The order of the builds matters to callers. The history loads newest first, so afterwards
    // index 0 is the synthesis, index 1 the seed 7 build and index 2 the seed 3 build.
    std::pair<std::string, std::string> ids;
    for (const auto seed : {3, 7}) {
      setSeed(seed);
      // The wait of 300 s covers a whole run of the real tools, synthesis to bitstream.
      const auto built = answer(call(host, request(Op::runBuildTool), 300s));
      EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
      (seed == 3 ? ids.first : ids.second) = field(built, "id");
    }
    // This run stops before place-and-route, so the newest record has no timing. Callers use that
    // to see how the tools treat a newest run that never placed. The project still carries seed 7
    // at this point.
    EXPECT_EQ(field(answer(call(host, request(Op::runBuildTool, JSONValue::object(), BuildStop::synthesis), 300s)),
                    "stoppedAfter"),
              "synthesis");
    return ids;
  }
};

TEST_F(AgentHostReadToolsRealTools, BuildRecordsReadBack) {
  auto host = makeHost();
  const auto [seed3, seed7] = buildThree(*host);
  const auto runs = RunHistory::forProject(folder).loadRuns();
  // Index 1, because the synthesis-only run is newer and sits at index 0. The id check on the next
  // line guards that order before any of the record's values are used.
  const auto& placed = runs.at(1);
  ASSERT_EQ(placed.id.lowerText(), seed7);

  // Timing: the report's clocks and paths, rounded to two decimals.
  const auto paths = answer(call(*host, request(Op::timingPaths, args(R"({"id":")" + seed7 + R"(","count":20})"))));
  // The expected values come from the stored record, not from fixed numbers, so the test holds
  // whatever frequency the installed nextpnr reaches.
  const auto timing = placed.reportForPhase(BuildReport::Phase::placeAndRoute)->timing.value();
  const auto clocks = *paths.member("clocks")->arrayValue();
  ASSERT_EQ(clocks.size(), timing.clocks.size());
  for (std::size_t i = 0; i < clocks.size(); ++i)
    EXPECT_EQ(clocks[i].member("achievedMHz")->doubleValue(), roundedToDigits(timing.clocks[i].achievedMHz, 2));
  // A count of 20 is an upper bound: with 8 stored paths the answer must have 8, with 35 it must
  // have 20.
  EXPECT_EQ(paths.member("paths")->arrayValue()->size(), std::min<std::size_t>(20, timing.criticalPaths.size()));
  // Without an id the newest run is read, here the synthesis, and the answer is a sentence instead
  // of a result. Just the end is matched, since the sentence begins with the run's id.
  EXPECT_THAT(answer(call(*host, request(Op::timingPaths))).stringValue().value_or(""),
              testing::EndsWith("has no timing results (place_and_route didn't finish)."));

  // A log page by page, and the filter's line numbers as grep -n counts them.
  const auto logPath = folder / *placed.reportForPhase(BuildReport::Phase::placeAndRoute)->logPath;
  const auto log = readFile(logPath).value();
  std::vector<std::string> expected;
  std::int64_t number = 0;
  std::size_t start = 0;
  // Builds the expected matches independently of the tool. When the last line has no newline, find
  // gives npos and the min cuts it to the log's size; when it has one, start reaches the size and
  // no empty line is counted after it.
  while (start < log.size()) {
    const auto end = std::min(log.find('\n', start), log.size());
    const auto line = log.substr(start, end - start);
    ++number;
    // The number counts every line, matching or not, so it stays the line's place in the file. The
    // line is lowered before the search because the request below asks for "INFO" in capitals and
    // the filter ignores case.
    if (asciiLower(line).contains("info")) expected.push_back(std::to_string(number) + ": " + line);
    start = end + 1;
  }
  std::vector<std::string> found;
  std::optional<std::int64_t> offset = 0;
  // Follows nextOffset from page to page until an answer has none. The small limit of 7 makes a
  // log with more matches than that span several pages, so a line lost or repeated at a page
  // boundary shows up in the comparison below.
  while (offset) {
    const auto page = answer(call(*host, request(
        Op::readLog, args(R"({"phase":"pnr","grep":"INFO","limit":7,"id":")" + seed7 + R"(","offset":)" +
                          std::to_string(*offset) + "}"))));
    const auto lines = page.member("lines")->arrayValue().value();
    for (const auto& line : lines) found.push_back(*line.stringValue());
    // A missing nextOffset marks the last page. Turning it into nullopt is what ends the loop.
    const auto next = page.member("nextOffset");
    offset = next ? next->intValue() : std::nullopt;
  }
  // Without this, a log with no matching line would let the two empty lists agree and prove
  // nothing.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(found.size(), expected.size());
  // The loop stops at the shorter list, so a count mismatch, already reported above, can't index
  // past the end. Comparing at most 200 characters of each found line leaves room for an answer
  // that shortens a long line after that.
  for (std::size_t i = 0; i < std::min(found.size(), expected.size()); ++i)
    EXPECT_TRUE(expected[i].starts_with(found[i].substr(0, std::min<std::size_t>(found[i].size(), 200)))) << found[i];

  // Comparisons: by default the synthesis against the seed 7 build; by
  // prefix; a 7-character prefix and the same build twice are refused.
  const auto latest = answer(call(*host, request(Op::compareBuilds)));
  EXPECT_EQ(field(latest.member("earlier").value(), "id"), seed7) << latest.encodedData();
  // Eight characters of the id are enough to name a build. "build" is the later side and "with"
  // the earlier one, hence seed 3 before and seed 7 after.
  const auto seeds = answer(call(*host, request(Op::compareBuilds, args(R"({"build":")" + seed7.substr(0, 8) +
                                                                           R"(","with":")" + seed3 + R"("})"))));
  EXPECT_EQ(field(seeds, "seedBefore"), "3") << seeds.encodedData();
  EXPECT_EQ(field(seeds, "seedAfter"), "7");
  // One character fewer than the accepted eight, so this pins the lower limit of a prefix even
  // though the seven characters do begin an existing id.
  EXPECT_THAT(*answer(call(*host, request(Op::compareBuilds, args(R"({"build":")" + seed7.substr(0, 7) + R"("})"))))
                   .stringValue(),
              testing::StartsWith("No build " + seed7.substr(0, 7) + " in the project's history"));
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds, args(R"({"build":")" + seed7 + R"(","with":")" + seed7 + R"("})")))),
            JSONValue("That's the same build twice: name two different builds."));
}

TEST_F(AgentHostReadToolsRealTools, HierarchyUsageIsTheSynthesisCount) {
  auto host = makeHost();
  const auto built = answer(call(*host, request(Op::runBuildTool), 300s));
  ASSERT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  const auto run = RunHistory::forProject(folder).loadRuns().front();
  // The usage is read from the record the build wrote, and the hierarchy's totals must equal it
  // exactly.
  const auto usage = run.reportForPhase(BuildReport::Phase::synthesis)->instances.value();
  // Puts the source's write time well before the build's start, so that the comparison of the two
  // times can't hang on the second in which the test happened to run.
  const auto past = fs::file_time_type::clock::now() - 10min;
  fs::last_write_time(folder / "src" / "blinky.v", past);
  auto tree = answer(call(*host, request(Op::designHierarchy)));
  const auto design = tree.member("resourcesFrom")->member("design").value();
  EXPECT_EQ(design.member("lut")->intValue(), usage.totals.lut) << tree.encodedData();
  EXPECT_EQ(design.member("ff")->intValue(), usage.totals.ff);
  EXPECT_EQ(field(tree.member("resourcesFrom").value(), "sourcesChanged"), "false");
  // The recorded usage belongs to the project's own top. With the testbench as top, the tree
  // answers without any usage instead of showing numbers of another design.
  EXPECT_EQ(field(answer(call(*host, request(Op::designHierarchy, args(R"({"top":"blinky_tb"})")))), "resourcesFrom"),
            "(absent)");
  // The build's start is kept in whole seconds, so a save counts as later
  // only from the next second on; a build that took under a second would
  // otherwise still own a save made now.
  fs::last_write_time(folder / "src" / "blinky.v", fs::file_time_type::clock::now() + 2s);
  tree = answer(call(*host, request(Op::designHierarchy)));
  EXPECT_EQ(field(tree.member("resourcesFrom").value(), "sourcesChanged"), "true");

  // An unsaved edit in the window's editor shows in the tree.
  auto model = openWindow();
  model->openFile(folder / "src" / "blinky.v");
  // The document arrives after openFile has returned, so the event loop is pumped until it is
  // there. The dereference on the next line needs it.
  ASSERT_TRUE(pump([&] { return model->document.get().has_value(); }));
  // A cast to a reference throws when the document isn't a text editor's, so the test fails here
  // instead of going on with a null pointer.
  auto& editor = dynamic_cast<TextEditorDocument&>(*model->document->value().bridge);
  const auto text = editor.text();
  // The editor counts positions in UTF-16 units while text is UTF-8, so the part before the last
  // "endmodule" is converted and its length taken. A byte offset would land too far right after
  // any non-ASCII character. The length of 0 inserts without replacing anything.
  editor.replace(std::int64_t(utf16FromUtf8(text.substr(0, text.rfind("endmodule"))).size()), 0,
                 u"  extra_block u_extra();\n");
  // Tells the window's model about the edit. The file on disk stays as it was, so the missing
  // module below can come from the editor's text alone.
  model->textDidChange();
  tree = answer(call(*host, request(Op::designHierarchy)));
  EXPECT_THAT(tree.encodedData(), testing::HasSubstr("missing module extra_block")) << tree.encodedData();
}

TEST_F(AgentHostReadToolsRealTools, VerilatorFindingsWithTheirPlaces) {
  temp.write("blinky/src/flaws.v",
             "module flaws(input [3:0] a, input en, output reg [1:0] q, output [7:0] w);\n"
             "  always @* if (en) q = a[1:0];\n"
             "  assign w = a;\n"
             "endmodule\n");
  // This module instantiates flaws, but nothing instantiates it in turn, so the project's top
  // doesn't reach either of them.
  temp.write("blinky/src/blinky_top_use.v", "module user(input [3:0] a, input en, output [1:0] q, output [7:0] w);\n"
                                            "  flaws f(.a(a), .en(en), .q(q), .w(w));\nendmodule\n");
  auto host = makeHost();
  const auto normal = answer(call(*host, request(Op::lint), 60s));
  const auto strict = answer(call(*host, request(Op::lint, args(R"({"strict":true})")), 60s));
  // Warnings and notes are added up because strictness may move a finding from one kind to the
  // other. The sum may stay equal but must not shrink.
  EXPECT_GE(strict.member("warnings")->intValue().value_or(0) + strict.member("notes")->intValue().value_or(0),
            normal.member("warnings")->intValue().value_or(0) + normal.member("notes")->intValue().value_or(0));
  EXPECT_EQ(field(strict, "strict"), "true");
  // The flaws are outside the top's tree: lint it as a testbench top.
  // An enable the testbench could change, so that the latch survives elaboration.
  temp.write("blinky/sim/flaws_tb.v", "module flaws_tb; reg en = 0; wire [1:0] q; wire [7:0] w;\n"
                                      "  flaws f(.a(4'd3), .en(en), .q(q), .w(w));\n  initial $finish;\nendmodule\n");
  // With a testbench named, its module becomes the top. It instantiates flaws, so both flaws now
  // lie inside the linted tree.
  const auto found = answer(call(*host, request(Op::lint, args(R"({"testbench":"sim/flaws_tb.v"})")), 60s));
  const auto problems = found.member("problems")->encodedData();
  // Matched up to the line number and its colon. The column is left open, as are the wording and
  // order of Verilator's messages.
  EXPECT_THAT(problems, testing::HasSubstr(R"("at":"src/flaws.v:3:)")) << problems;
  EXPECT_THAT(problems, testing::HasSubstr(R"("code":"widthMismatch")")) << problems;
  EXPECT_THAT(problems, testing::HasSubstr(R"("code":"latch")")) << problems;
  EXPECT_EQ(field(found, "testbench"), "sim/flaws_tb.v");

  // A project reached through a linked folder keeps project paths.
  fs::create_directory_symlink(folder, temp.path() / "linked");
  // The same request as before with just the project root changed to the link, so a difference in
  // the reported path can come from the link alone. The place must still read src/flaws.v, not an
  // absolute path of the real folder.
  auto throughLink = request(Op::lint, args(R"({"testbench":"sim/flaws_tb.v"})"));
  throughLink.context.projectRoot = temp.path() / "linked";
  const auto linked = answer(call(*host, throughLink, 60s));
  EXPECT_THAT(linked.member("problems")->encodedData(), testing::HasSubstr(R"("at":"src/flaws.v:3:)"))
      << linked.encodedData();
}

TEST_F(AgentHostReadToolsRealTools, SimulationWaveformsQueriedAndCompared) {
  auto host = makeHost();
  const auto simulated = answer(call(*host, request(Op::simulate), 120s));
  ASSERT_EQ(field(simulated, "status"), "passed") << simulated.encodedData();
  // The LEDs after three short seconds at 12 MHz with 4 ticks a second.
  const auto at = answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["blinky_tb.led"],"atNs":1010})"))));
  EXPECT_EQ(field(at.member("signals")->arrayValue()->at(0), "atStart"), "3") << at.encodedData();
  EXPECT_EQ(host->waveformParses, 1);
  // Asks for another signal, so the unchanged count below shows that the whole parsed file is
  // kept, not the answer to one query.
  answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["clk"]})"))));
  EXPECT_EQ(host->waveformParses, 1) << "one parse for two queries";

  const auto vcd = field(simulated, "vcd");
  const auto same = answer(call(*host, request(Op::waveformCompare, args(R"({"a":")" + vcd + R"(","b":")" + vcd + R"("})"))));
  EXPECT_EQ(field(same, "verdict"), "same") << same.encodedData();
  // One bit of the LEDs flipped in a copy, while the clock samples it.
  auto text = readFile(folder / vcd).value();
  // Finds the name first and then searches backwards for the start of its declaration, because
  // other 5-bit wires may be declared before it.
  const auto declared = text.rfind("$var wire 5 ", text.find(" led [4:0]"));
  ASSERT_NE(declared, std::string::npos);
  // A VCD refers to a signal by the short id between the width and the name. The simulator chooses
  // it, so it is read from the file instead of being assumed.
  const auto from = declared + std::string_view("$var wire 5 ").size();
  const auto id = text.substr(from, text.find(' ', from) - from);
  // The first change of the LEDs to 1, written without leading zeros. The newlines on both sides
  // keep the match from hitting part of another line or a longer id.
  const auto first = text.find("\nb1 " + id + "\n");
  ASSERT_NE(first, std::string::npos);
  // Replaces the four characters of "\nb1 " and leaves the id behind them, so 00001 becomes 00101
  // and one bit differs until the next change.
  text.replace(first, 4, "\nb101 ");
  temp.write("blinky/sim/flipped.vcd", text);
  const auto flipped = answer(call(*host, request(Op::waveformCompare,
                                                  args(R"({"a":")" + vcd + R"(","b":"sim/flipped.vcd","signals":["led"]})"))));
  EXPECT_EQ(field(flipped, "verdict"), "different") << flipped.encodedData();
  // The first parse served both queries and both sides of the comparison of the file with itself;
  // the second is the flipped copy's.
  EXPECT_EQ(host->waveformParses, 2) << "a new parse for the other file, none for the cached one";
}

TEST_F(AgentHostReadToolsRealTools, TheTypeScriptSDKCallsEveryReadOnlyTool) {
  const fs::path clientFolder = QUARNEL_MCP_CLIENT_FOLDER;
  // Unlike the programs named in SetUp, node and its packages are checked here, so the other tests
  // of this fixture don't depend on them.
  if (!test::prepareNodeClient(QUARNEL_MCP_CLIENT_SOURCE, clientFolder))
    QUARNEL_MISSING_TOOL("node and the npm packages of tests/mcp/client are not available.");
  auto host = makeHost();
  const auto [seed3, seed7] = buildThree(*host);
  ASSERT_EQ(field(answer(call(*host, request(Op::simulate), 120s)), "status"), "passed");
  // A pipe with a waveform's name, for the client to ask for. Opening it for reading would block,
  // as nothing ever writes to it.
  ASSERT_EQ(::mkfifo((folder / "build" / "pipe.vcd").c_str(), 0600), 0);
  // Twenty microseconds in picoseconds: 0.001 ns steps would walk 20 million samples.
  temp.write("blinky/sim/long.vcd", "$timescale 1ps $end\n$scope module t $end\n$var wire 1 ! clk $end\n"
                                    "$upscope $end\n$enddefinitions $end\n#0\n0!\n#20000000\n1!\n");
  // A record whose log path leads out of the project.
  auto runs = RunHistory::forProject(folder).loadRuns();
  // The oldest of the three, the seed 3 build. The newest and the seed 7 build stay as the tools
  // wrote them, so the client can still read real logs through those.
  auto& earlier = runs.at(2);
  ASSERT_EQ(earlier.id.lowerText(), seed3);
  earlier.reports[0].logPath = "/etc/passwd";
  // The history orders runs of one second by their files' times: the
  // rewritten record keeps its own, or it would pass the seed 7 build.
  const auto history = RunHistory::forProject(folder);
  const auto record = history.folder / (seed3 + ".json");
  const auto written = fs::last_write_time(record);
  ASSERT_TRUE(history.save(earlier));
  fs::last_write_time(record, written);
  ASSERT_TRUE(start(*host));
  // Checked before the port is dereferenced for the client's arguments. The start error is printed
  // if the server didn't come up.
  ASSERT_TRUE(host->port.get()) << host->startError.get().value_or("");
  // The client gets all it needs as arguments: port, token, project folder and the two build ids.
  // The script reads them by position, so their order is part of the agreement between the two.
  const auto [succeeded, output] = runServing({.executable = *test::programPath("node"),
                                               .arguments = {(clientFolder / "read-tools-client.mjs").string(),
                                                             std::to_string(*host->port.get()),
                                                             host->server.get()->token(), folder.string(), seed3, seed7},
                                               .workingDirectory = clientFolder,
                                               .timeout = 600s},
                                              600s);
  EXPECT_TRUE(succeeded) << output;
  // Success alone wouldn't show that the edited record was reached, so the refusal itself must
  // appear in the client's output.
  EXPECT_THAT(output, testing::HasSubstr("ok refused read_log /etc/passwd is outside the project."));
  host->stopServer();
}

}  // namespace
}  // namespace quarnel
