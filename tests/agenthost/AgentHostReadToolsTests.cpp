// The read-only tools over a project on disk: part and board facts, the
// module tree with the newest build's usage, build comparison, logs and
// timing from stored records, and lint over a Verilator the test writes.
#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "flow/RunHistory.hpp"
#include "simulation/SimulationHistory.hpp"

#include <sys/stat.h>

#include <csignal>
#include <fcntl.h>

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Gives tests a host over a project on disk, a board library they can swap while the host lives,
// and stored run records that stand for builds. No synthesis or placement tool runs, so each
// number in an answer can be traced to storedRun.
class AgentHostReadTools : public test::AgentHostToolsFixture {
 protected:
  // Makes a host with boards and, unless told otherwise, the shared device database. Passing false
  // leaves the database pointer unset, which is how a test gets the answer for a database that
  // couldn't be loaded.
  std::shared_ptr<AgentHost> hostWithBoards(bool withDatabase = true) {
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    if (withDatabase) s.database = &*DeviceDatabase::shared();
    // Captures the outer shared pointer, not the library in it. Each call dereferences it anew, so
    // a test that assigns to *boards changes what an existing host sees.
    s.boards = [library = boards] { return *library; };
    return AgentHost::create(s);
  }
  // Needs valid JSON, as the parse result is dereferenced without a check.
  JSONValue args(std::string_view text) { return *JSONValue::parse(text); }

  // A library of one board, whose id, name, vendor and target the tests compare word for word.
  static BoardLibrary iceStickOnly() {
    BoardDefinition b;
    b.id = "icestick";
    b.name = "iCEstick";
    b.vendor = "Lattice";
    b.target = {"ice40", "hx1k", "tq144", std::nullopt};
    b.clocks = {{"clk", "21", 12.0, std::nullopt, std::nullopt}};
    return BoardLibrary{{{b}}, {}};
  }
  /// The board store's library as the host reads it on each call.
  std::shared_ptr<std::shared_ptr<const BoardLibrary>> boards =
      std::make_shared<std::shared_ptr<const BoardLibrary>>(std::make_shared<const BoardLibrary>(iceStickOnly()));

  /// A run record with a synthesis usage and a place-and-route timing.
  BuildRun storedRun(std::string id, int minutesAgo, std::int64_t luts, double mhz) {
    BuildRun run;
    run.id = *Uuid::parse(id);
    // Cut to whole seconds, so the start compares equal after a round trip through the record and
    // reads the same when a test prints it into an expected sentence.
    run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) -
                  std::chrono::minutes(minutesAgo);
    run.target = {"ice40", "hx1k", "tq144", std::nullopt};
    BuildReport synthesis;
    InstanceUsage usage;
    InstanceUsage::Counts counts;
    counts.lut = luts;
    counts.ff = 2;
    // A single instance with an empty path, which stands for the top itself. Its counts and the
    // totals are the same, as there are no instances below it.
    usage.instances = {{"", counts, counts}};
    usage.totals = counts;
    synthesis.instances = usage;
    synthesis.logPath = BuildRun::logPath(run.id, BuildReport::Phase::synthesis);
    BuildReport placement;
    placement.phase = BuildReport::Phase::placeAndRoute;
    // Four more cells than the LUT count, so a test can tell the chip's figure from the module's:
    // with luts at 40 the chip shows 44 and the tree 40.
    placement.utilization = std::vector<BuildReport::Resource>{{"ICESTORM_LC", luts + 4, 1280}};
    // One clock with the achieved frequency before the wanted 12 MHz, and one critical path of 3.5
    // ns from a to b with its source line.
    placement.timing = BuildReport::Timing{{{"clk", mhz, 12.0}}, {{"a", "b", 3.5, {"src/blinky.v:2"}}}};
    // Tests rely on this order: reports[0] is the synthesis, whose log path they edit, and the
    // last one is the placement, which they remove to get a run without timing.
    run.reports = {synthesis, placement};
    // An EXPECT, because ASSERT returns without a value and can't be used in a function that
    // returns the run.
    EXPECT_TRUE(RunHistory::forProject(folder).save(run));
    return run;
  }
};

TEST_F(AgentHostReadTools, DeviceAndBoardFacts) {
  writeProject();
  // A folder with no project file in it, used as the project root by the cases that must work, or
  // fail, without a project.
  const auto bare = temp.path() / "bare";
  fs::create_directories(bare);
  auto host = hostWithBoards();
  // One call and its outcome. The form of expected picks the check in the loop below, so a failure
  // sentence in this table must not contain an equals sign.
  struct Case {
    const char* what;
    AgentOperations::Operation op;
    std::string arguments;
    bool withoutProject;
    std::string expected;  ///< a field of the answer as "key=value", or the failure
  };
  // A family without a device isn't enough to name a part, so the project's own part is answered.
  // Family names are compared with their case, and an empty board id is looked up like any other
  // instead of meaning the project's board.
  const Case cases[] = {
      {"the project's part", Op::deviceInfo, "{}", false, "part=ice40/hx1k"},
      {"a lone family is ignored", Op::deviceInfo, R"({"family":"ecp5"})", false, "part=ice40/hx1k"},
      {"a named part without a project", Op::deviceInfo, R"({"family":"ecp5","device":"25k"})", true, "part=ecp5/25k"},
      {"unknown family", Op::deviceInfo, R"({"family":"nope","device":"x"})", true,
       "Unknown device nope/x. Devices of nope: none (unknown family)."},
      {"family in capitals", Op::deviceInfo, R"({"family":"ICE40","device":"hx1k"})", true,
       "Unknown device ICE40/hx1k. Devices of ICE40: none (unknown family)."},
      {"no project", Op::boardInfo, "{}", true, "(resolver)"},
      {"project without a board", Op::boardInfo, "{}", false, "The project has no board; pass a board id (list_boards)."},
      {"named board", Op::boardInfo, R"({"id":"icestick"})", true, "vendor=Lattice"},
      {"empty board id", Op::boardInfo, R"({"id":""})", true, "Unknown board . Use list_boards for the ids."},
  };
  // The order of the branches matters: "(resolver)" expects the call itself to fail, "part=" must
  // be tested before the general search for an equals sign, and what is left is a sentence to
  // match in full.
  for (const auto& c : cases) {
    auto r = request(c.op, args(c.arguments));
    if (c.withoutProject) r.context.projectRoot = bare;
    const auto result = call(*host, r);
    const auto expected = std::string(c.expected);
    if (expected == "(resolver)") {
      // With neither a board id nor a project there is nothing to look up, and the call fails
      // instead of answering.
      EXPECT_FALSE(result) << c.what;
    } else if (expected.starts_with("part=")) {
      ASSERT_TRUE(result) << c.what << ": " << result.error().message();
      const auto part = result->structured->member("part").value();
      EXPECT_EQ("part=" + field(part, "family") + "/" + field(part, "device"), expected) << c.what;
    } else if (expected.contains('=')) {
      ASSERT_TRUE(result) << c.what << ": " << result.error().message();
      // The prefix is fixed to the vendor, so a case on another field would need its own branch.
      EXPECT_EQ("vendor=" + field(*result->structured, "vendor"), expected) << c.what;
    } else {
      EXPECT_EQ(answer(result), JSONValue(expected)) << c.what;
    }
  }
  // A family the database has lists its devices.
  const auto unknown = answer(call(*host, request(Op::deviceInfo, args(R"({"family":"ice40","device":"zz"})"))));
  EXPECT_TRUE(unknown.stringValue()->starts_with("Unknown device ice40/zz. Devices of ice40: ")) << unknown.encodedData();
  // The comma after hx1k shows that the list goes on with further devices, without tying the test
  // to the whole list.
  EXPECT_TRUE(unknown.stringValue()->contains("hx1k, "));
  EXPECT_EQ(answer(call(*hostWithBoards(false), request(Op::deviceInfo, args(R"({"package":"tq144"})")))),
            JSONValue("The device database couldn't be loaded."));
  // Without an id, the project's own board.
  const auto file = ProjectFile::load(folder / "blinky.quarnel").value();
  // Edits a copy and saves it through the loaded file, so the host finds the board in the project
  // file. The same call without an id was refused in the table above, when no board was set.
  auto withBoard = file.project;
  withBoard.boardId = "icestick";
  ASSERT_TRUE(file.update(withBoard, false).has_value());
  const auto own = call(*host, request(Op::boardInfo));
  ASSERT_TRUE(own) << own.error().message();
  EXPECT_EQ(field(*own->structured, "vendor"), "Lattice");

  // list_boards and board_info follow the library the store holds now.
  using Entry = AgentOperations::BoardListEntry;
  EXPECT_EQ(host->boardList(), (std::vector<Entry>{{"icestick", "iCEstick", "Lattice", "ice40/hx1k/tq144"}}));
  *boards = std::make_shared<const BoardLibrary>();
  // The host is the one created at the start. Its empty list shows that it kept no copy of the
  // earlier library.
  EXPECT_EQ(host->boardList(), std::vector<Entry>{});
  EXPECT_FALSE(call(*host, request(Op::boardInfo, args(R"({"id":"icestick"})"))));
}

TEST_F(AgentHostReadTools, HierarchyCarriesTheNewestBuildsUsageForTheProjectsTopOnly) {
  writeProject();
  // Two instances in a set order: u_sub, whose module the project has, and g, a primitive of the
  // iCE40 that no project file declares.
  temp.write("blinky/src/blinky.v",
             "module blinky(input clk, output led);\n  sub u_sub(.o(led));\n  SB_GB g(.USER_SIGNAL_TO_GLOBAL_BUFFER(clk));\nendmodule\n");
  temp.write("blinky/src/sub.v", "module sub(output o);\n  assign o = 1'b0;\nendmodule\n");
  auto host = makeHost();
  auto tree = answer(call(*host, request(Op::designHierarchy)));
  EXPECT_EQ(field(tree, "top"), "blinky") << tree.encodedData();
  EXPECT_EQ(field(tree, "resourcesFrom"), "(absent)") << "no build yet";
  const auto children = tree.member("tree")->member("children").value();
  EXPECT_EQ(field(children.arrayValue()->at(0), "at"), "src/sub.v:1");
  EXPECT_EQ(field(children.arrayValue()->at(1), "kind"), "primitive");

  // A build that finished a minute ago; the sources are older than it.
  storedRun("33333333-3333-3333-3333-333333333333", 1, 40, 50);
  // Five minutes back, while the stored run started one minute ago. Both files were written
  // moments ago, so without this they would count as changed since the build.
  const auto past = fs::file_time_type::clock::now() - std::chrono::minutes(5);
  for (const auto* file : {"src/blinky.v", "src/sub.v"}) fs::last_write_time(folder / file, past);
  tree = answer(call(*host, request(Op::designHierarchy)));
  const auto from = tree.member("resourcesFrom").value();
  EXPECT_EQ(field(from, "sourcesChanged"), "false") << tree.encodedData();
  // The chip's figure comes from the placement, 40 + 4, while the tree's 40 below comes from the
  // synthesis.
  EXPECT_EQ(field(from.member("chip").value(), "lutUsed"), "44");
  EXPECT_EQ(field(tree.member("tree")->member("resources").value(), "lut"), "40");
  // Naming the project's own top must give the same answer as leaving it out, usage included.
  EXPECT_EQ(answer(call(*host, request(Op::designHierarchy, args(R"({"top":"blinky"})")))), tree);
  // The module sub is part of the build, yet as a top of its own it isn't what was built, so no
  // usage is attached.
  EXPECT_EQ(field(answer(call(*host, request(Op::designHierarchy, args(R"({"top":"sub"})")))), "resourcesFrom"),
            "(absent)");
  // Writing the file again gives it the present as its write time, a minute after the build's
  // start. One changed source is enough.
  temp.write("blinky/src/sub.v", "module sub(output o);\n  assign o = 1'b1;\nendmodule\n");
  tree = answer(call(*host, request(Op::designHierarchy)));
  EXPECT_EQ(field(tree.member("resourcesFrom").value(), "sourcesChanged"), "true");
}

TEST_F(AgentHostReadTools, SourcesChangeOnlyASecondAfterTheBuildStarted) {
  test::TempFolder files;
  const auto source = files.write("a.v", "");
  // Ten seconds back and on a whole second, so that the offsets below are exact and still in the
  // past.
  const auto started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()) - 10s;
  // Sets the file's write time to the given distance from the start, then asks whether it counts
  // as changed.
  const auto changedAfter = [&](std::chrono::milliseconds after) {
    // Converts to nanoseconds since the epoch, then splits them into seconds and a rest as
    // timespec wants. At 500 ms the rest is 500,000,000; at 1000 ms the seconds go up by one and
    // the rest is 0.
    const auto at = std::chrono::duration_cast<std::chrono::nanoseconds>((started + after).time_since_epoch()).count();
    // The pair holds the access time first and the modification time second. Both get the same
    // value.
    const struct timespec times[2] = {{at / 1'000'000'000, at % 1'000'000'000}, {at / 1'000'000'000, at % 1'000'000'000}};
    EXPECT_EQ(::utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
    return AgentHost::sourcesChangedSince({source}, started);
  };
  // The limit is one second after the start and includes it: half a second doesn't count, exactly
  // one second does.
  EXPECT_FALSE(changedAfter(500ms));
  EXPECT_TRUE(changedAfter(1000ms));
  // A source that no longer exists isn't reported as a change.
  EXPECT_FALSE(AgentHost::sourcesChangedSince({files.path() / "gone.v"}, started));
}

TEST_F(AgentHostReadTools, CompareBuildsFindsRunsByIdOrPrefix) {
  writeProject();
  auto host = makeHost();
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds))), JSONValue("The project has no builds yet. Run build first."));
  // Ten minutes ago, against five for the second run. The gap fixes which one is newest, and the
  // defaults below depend on that.
  const auto first = storedRun("aaaaaaaa-1111-1111-1111-111111111111", 10, 40, 50);
  // With a single run there is a later side but nothing to set against it.
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds))),
            JSONValue("There is no earlier build of the same part that got through place-and-route to compare with. "
                      "Name one with \"with\", or build again after a change."));
  const auto second = storedRun("bbbbbbbb-2222-2222-2222-222222222222", 5, 44, 52.5);
  // With no arguments the newest run is compared with the earlier run of the same part.
  const auto compared = answer(call(*host, request(Op::compareBuilds)));
  EXPECT_EQ(field(compared.member("later").value(), "id"), second.id.lowerText()) << compared.encodedData();
  // From 50 to 52.5 MHz is a gain of 2.5, and 2.5 / 50 is 5 percent.
  EXPECT_EQ(field(compared.member("clocks")->arrayValue()->at(0), "percent"), "5");
  // Ids match without regard to case, and a prefix may run past the first hyphen. The result must
  // equal the default comparison, since both name the same two runs.
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds, args(R"({"build":"BBBBBBBB","with":"aaaaaaaa-1111"})")))),
            compared);
  // Newest first, each by its first eight characters, so the sentence offers ids that can be
  // passed straight back.
  const std::string recent = "Recent builds: bbbbbbbb (" + iso8601(second.started) + ", succeeded), aaaaaaaa (" +
                             iso8601(first.started) + ", succeeded).";
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds, args(R"({"build":"bbbbbbb"})")))),
            JSONValue("No build bbbbbbb in the project's history (the last 20 are kept). " + recent));
  // No "build" is given, so it falls back to the newest run, which is also the one named by
  // "with".
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds, args(R"({"with":"bbbbbbbb"})")))),
            JSONValue("That's the same build twice: name two different builds."));
  // The type is checked before any lookup. The number isn't turned into text and searched for.
  EXPECT_EQ(answer(call(*host, request(Op::compareBuilds, args(R"({"build":7})")))),
            JSONValue("Invalid params: \"build\" must be a string."));
}

TEST_F(AgentHostReadTools, LogsArePagedFromInsideTheProjectOnly) {
  writeProject();
  auto host = makeHost();
  EXPECT_EQ(answer(call(*host, request(Op::readLog, args(R"({"phase":"synthesis"})")))),
            JSONValue("The project hasn't been built yet; call synthesize or build first."));
  auto run = storedRun("cccccccc-3333-3333-3333-333333333333", 1, 40, 50);
  const auto id = run.id.lowerText();
  std::string log;
  // Makes 250 lines, of which 100 and 200 end in ERROR, so the filter has two matches at known
  // places.
  for (int i = 1; i <= 250; ++i) log += "line " + std::to_string(i) + (i % 100 == 0 ? " ERROR\n" : "\n");
  // Written at the path the record names, relative to the project, which is where the tool looks
  // for it.
  temp.write("blinky/" + *run.reports[0].logPath, log);
  const auto page = [&](std::string arguments) {
    return answer(call(*host, request(Op::readLog, args(arguments))));
  };
  auto first = page(R"({"phase":"synth","limit":2,"offset":99})");
  EXPECT_EQ(first.member("lines")->encodedData(), R"(["100: line 100 ERROR","101: line 101"])");
  EXPECT_EQ(field(first, "nextOffset"), "101");
  EXPECT_EQ(page(R"({"phase":"synth","limit":2,"offset":99})"), first) << "from the index, the same page";
  // "error" finds ERROR, and the matches keep their numbers in the whole log instead of being
  // counted 1 and 2.
  EXPECT_EQ(page(R"({"phase":"synthesis","grep":"error"})").member("lines")->encodedData(),
            R"(["100: line 100 ERROR","200: line 200 ERROR"])");
  // A valid phase that this run didn't reach is answered with the phases it did run, unlike the
  // unknown name below, which gets the list of accepted ones.
  EXPECT_EQ(page(R"({"phase":"pack"})"), JSONValue("Run " + id + " has no pack phase (it ran: synthesis, placeAndRoute)."));
  EXPECT_EQ(page(R"({"phase":"bogus"})"), JSONValue("\"phase\" must be synthesis, place_and_route, pack or simulation."));
  // "pnr" is accepted as a short name. The run has that phase, but storedRun gives its report no
  // log path, so there is nothing to read.
  EXPECT_EQ(page(R"({"phase":"pnr"})"), JSONValue("The log of this phase isn't available any more."));
  // compare_builds hands out ids of 8 characters: they name the run here too.
  EXPECT_EQ(page(R"({"phase":"synthesis","id":"CCCCCCCC","limit":1})").member("lines")->encodedData(),
            R"(["1: line 1"])");
  // Seven characters are one too few, although they do begin the stored run's id.
  EXPECT_EQ(page(R"({"phase":"synthesis","id":"ccccccc"})"),
            JSONValue("No run ccccccc in the project's history (it keeps the last 20)."));
  // Simulations have a history of their own, so the stored build doesn't count as one.
  EXPECT_EQ(page(R"({"phase":"sim"})"), JSONValue("The project hasn't been simulated yet; call simulate first."));

  // A record edited to point out of the project, at a FIFO or at a device:
  // each answers with its sentence, quoting nothing of the file (opening
  // the FIFO would wait for a writer that never comes).
  struct Case {
    std::string logPath;
    std::string sentence;
  };
  // Lies beside the project folder, so both a path with ".." and an absolute path can point at it.
  temp.write("secret.log", "secret\n");
  ASSERT_EQ(::mkfifo((folder / "build" / "pipe.log").c_str(), 0600), 0);
  // The link itself lies in the project, but its target doesn't. The check has to follow links, or
  // the tool would start reading a device that never ends.
  fs::create_symlink("/dev/zero", folder / "build" / "zero.log");
  // The pipe is the one case inside the project, which is why it gets the sentence of an
  // unavailable log and not that of a path outside.
  const Case cases[] = {
      {"../secret.log", "../secret.log is outside the project."},
      {(temp.path() / "secret.log").string(), (temp.path() / "secret.log").string() + " is outside the project."},
      {"/dev/zero", "/dev/zero is outside the project."},
      {"build/zero.log", "build/zero.log is outside the project."},
      {"build/pipe.log", "The log of this phase isn't available any more."},
  };
  // Saves under the same id each time, so the history holds one run whose log path changes from
  // case to case and the request needs no id.
  for (const auto& c : cases) {
    run.reports[0].logPath = c.logPath;
    ASSERT_TRUE(RunHistory::forProject(folder).save(run));
    EXPECT_EQ(page(R"({"phase":"synthesis"})"), JSONValue(c.sentence)) << c.logPath;
  }
}

TEST_F(AgentHostReadTools, TimingPathsOfARunThatPlaced) {
  writeProject();
  auto host = makeHost();
  auto run = storedRun("dddddddd-4444-4444-4444-444444444444", 1, 40, 50);
  // A number written as a string is refused, not converted.
  EXPECT_EQ(answer(call(*host, request(Op::timingPaths, args(R"({"count":"3"})")))),
            JSONValue("Invalid params: \"count\" must be an integer."));
  // Three paths are asked for and one is stored, so one comes back.
  const auto paths = answer(call(*host, request(Op::timingPaths, args(R"({"count":3})"))));
  EXPECT_EQ(paths.member("paths")->encodedData(), R"([{"delayNs":3.5,"from":"a","sources":["src/blinky.v:2"],"to":"b"}])");
  EXPECT_EQ(answer(call(*host, request(Op::timingPaths, args(R"({"id":"dddddddd"})")))), paths);
  // Takes away the placement, the last of the two reports, which leaves a run that ended after
  // synthesis. Saving under the same id replaces the record.
  run.reports.pop_back();
  ASSERT_TRUE(RunHistory::forProject(folder).save(run));
  EXPECT_EQ(answer(call(*host, request(Op::timingPaths))),
            JSONValue("Run " + run.id.lowerText() + " has no timing results (place_and_route didn't finish)."));
}

// Replaces Verilator with a shell script that reports its own command line, so the tests can read
// from a finding which top module and which files the host passed.
class AgentHostLint : public AgentHostReadTools {
 protected:
  void SetUp() override {
    writeProject();
    // A Verilator that names its arguments in a warning on the top.
    tool("verilator", "if [ \"$1\" = --version ]; then echo 'Verilator 5.006 2023-01-22'; exit 0; fi\n"
                      "echo \"%Warning-WIDTH: src/blinky.v:2:10: args: $*\" >&2\n");
  }
  // The limit is a parameter so that one test can set it short. The default leaves a slow machine
  // time to start the script.
  std::shared_ptr<AgentHost> lintHost(std::chrono::milliseconds limit = 20s) {
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    s.database = &*DeviceDatabase::shared();
    s.lintLimit = limit;
    return AgentHost::create(s);
  }
};

TEST_F(AgentHostLint, FindingsOfTheDesignOrATestbench) {
  auto host = lintHost();
  // A file name that starts with a dash, which a command line tool would take for an option if it
  // were passed bare.
  temp.write("blinky/src/-odd.v", "module odd; endmodule\n");
  auto summary = answer(call(*host, request(Op::lint)));
  EXPECT_EQ(field(summary, "warnings"), "1") << summary.encodedData();
  const auto problem = summary.member("problems")->arrayValue()->at(0);
  EXPECT_EQ(field(problem, "at"), "src/blinky.v:2:10");
  const auto message = field(problem, "message");
  // With no testbench named, the project's top is passed to Verilator.
  EXPECT_TRUE(message.contains("--top-module blinky")) << message;
  // Either spelling will do, as the folder in front keeps the dash from being the argument's first
  // character.
  EXPECT_TRUE(message.contains(" ./src/-odd.v") || message.contains(" src/-odd.v")) << message;
  EXPECT_FALSE(message.contains(" -odd.v")) << "a path never reads as an option: " << message;

  // Two modules, neither using the other. The lint must settle on tb, the first one declared.
  temp.write("blinky/sim/tb.v", "`timescale 1ns/1ps\nmodule tb; endmodule\nmodule helper; endmodule\n");
  temp.write("blinky/sim/empty.v", "// nothing\n");
  summary = answer(call(*host, request(Op::lint, args(R"({"testbench":"sim/tb.v","strict":true})"))));
  EXPECT_TRUE(field(summary.member("problems")->arrayValue()->at(0), "message").contains("--top-module tb"));
  EXPECT_EQ(field(summary, "testbench"), "sim/tb.v");
  EXPECT_EQ(answer(call(*host, request(Op::lint, args(R"({"testbench":"sim/none.v"})")))),
            JSONValue("sim/none.v doesn't exist."));
  // An empty name is refused with an example. It isn't treated as if no testbench had been given.
  EXPECT_EQ(answer(call(*host, request(Op::lint, args(R"({"testbench":""})")))),
            JSONValue("\"testbench\" is empty: name one, e.g. sim/counter_tb.v."));
  EXPECT_EQ(answer(call(*host, request(Op::lint, args(R"({"testbench":"sim/empty.v"})")))),
            JSONValue("sim/empty.v declares no module."));
  // Nothing outside the project is read, however it is named.
  temp.write("outside/secret_tb.v", "module secret_tb; endmodule\n");
  // The link's own path is inside the project and its target outside, so the name alone can't
  // decide the refusal.
  fs::create_symlink(temp.path() / "outside/secret_tb.v", folder / "sim" / "link_tb.v");
  const auto fifo = test::makeFifo(temp, "blinky/sim/fifo_tb.v");
  const std::string absolute = (temp.path() / "outside/secret_tb.v").string();
  const std::pair<std::string, std::string> refused[] = {
      {"../outside/secret_tb.v", "../outside/secret_tb.v is outside the project."},
      {absolute, absolute + " is outside the project."},
      {"sim/link_tb.v", "sim/link_tb.v is outside the project."},
      {"/etc/passwd", "/etc/passwd is outside the project."},
      {"sim/fifo_tb.v", "sim/fifo_tb.v isn't a regular file."},
  };
  for (const auto& [argument, sentence] : refused) {
    JSONValue refusal;
    // Runs the call while watching the pipe, so a host that opened it for reading fails the test
    // instead of hanging it. The answer is handed out by reference and checked afterwards.
    ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
      refusal = answer(call(*host, request(Op::lint, JSONValue::object({{"testbench", argument}}))));
    })) << argument;
    EXPECT_EQ(refusal, JSONValue(sentence)) << argument;
  }

  // The host is the same one that linted a moment ago. It must look the program up again for this
  // call instead of using the path it found before.
  tools.erase("verilator");
  EXPECT_EQ(answer(call(*host, request(Op::lint))),
            JSONValue("Verilator isn't installed. It comes with the managed OSS CAD Suite: install the toolchain in "
                      "Quarnel (Settings \u25B8 Toolchains)."));
}

TEST_F(AgentHostLint, ALintOverItsLimitIsStoppedWithItsProcesses) {
  const auto marker = folder / "build/child.pid";  // where a walled run may write
  // A sleep of this test's own, found by its seconds: a walled run's ids are its own namespace's.
  const auto seconds = std::to_string(100000 + ::getpid());
  // The sleep runs in the background and the shell waits for it, so there are two processes.
  // Stopping just the shell would leave the sleep running.
  tool("verilator", "if [ \"$1\" = --version ]; then echo 'Verilator 5.006 2023-01-22'; exit 0; fi\n"
                    "sleep " + seconds + " &\necho $! > " + marker.string() + "\nwait\n");
  auto host = lintHost(500ms);
  // A steady clock, so a change of the system time can't distort the measurement. Ten seconds is
  // generous against a limit of 500 ms, but far below the sleep's length.
  const auto began = std::chrono::steady_clock::now();
  EXPECT_EQ(answer(call(*host, request(Op::lint))),
            JSONValue("The lint was stopped (cancelled or over its time limit)."));
  EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
  // Must hold before the next check means anything: if the child had never started, finding no
  // such process would prove nothing.
  EXPECT_TRUE(fs::exists(marker)) << "the sleeping child started";
  // The process may take a moment to disappear after the answer, so it is polled for up to five
  // seconds.
  EXPECT_TRUE(pump([&] { return test::processesRunning({"sleep", seconds}).empty(); }, 5s))
      << "the sleeping child ended with the group";
}

// Adds small generated waveforms whose value at each tick can be read off a string, and simulation
// records that name them.
class AgentHostWaveforms : public AgentHostReadTools {
 protected:
  void SetUp() override {
    writeProject();
    temp.write("blinky/sim/a.vcd", vcd("0101"));
  }
  // One bit `s` and a clock `clk` toggling every tick, with the given values
  // of `s` at ticks 0, 1, 2, ...
  static std::string vcd(const std::string& values) {
    std::string text = "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! s $end\n$var wire 1 # clk $end\n"
                       "$upscope $end\n$enddefinitions $end\n";
    // Each tick writes a time, the value of s and the clock, which is 0 at even ticks and 1 at odd
    // ones. "0101" thus gives s the values 0, 1, 0, 1 at ticks 0 to 3, with rising clock edges at
    // 1 and 3.
    for (std::size_t i = 0; i < values.size(); ++i)
      text += "#" + std::to_string(i) + "\n" + values[i] + "!\n" + (i % 2 ? "1" : "0") + "#\n";
    // A closing time one tick after the last value, so that value lasts a full tick. For "0101"
    // the waveform ends at 4 ns.
    return text + "#" + std::to_string(values.size()) + "\n";
  }
  // Saves a simulation record with the given waveform path as it stands, unchecked, so a test can
  // also name a file outside the project.
  void recordSimulation(const std::string& vcdPath) {
    SimulationRun run;
    run.id = Uuid::random();
    run.testbench = "sim/tb.v";
    run.vcd = vcdPath;
    run.logPath = SimulationRun::logPathFor(run.id);
    ASSERT_TRUE(SimulationHistory::forProject(folder).save(run));
  }
};

TEST_F(AgentHostWaveforms, QueriesParseAFileOnceUntilItChanges) {
  auto host = makeHost();
  EXPECT_EQ(answer(call(*host, request(Op::waveformQuery))),
            JSONValue("No simulation has written a waveform yet. Call simulate with a testbench that calls $dumpfile "
                      "and $dumpvars, or pass \"vcd\"."));
  recordSimulation("sim/a.vcd");
  // With a waveform on record but no signals asked for, the answer lists what the file contains.
  const auto listing = answer(call(*host, request(Op::waveformQuery)));
  EXPECT_EQ(listing.member("scopes")->encodedData(), R"(["tb: s, clk"])") << listing.encodedData();
  const auto values = answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"atNs":2})"))));
  // The third character of "0101" is the value at 2 ns.
  EXPECT_EQ(field(values.member("signals")->arrayValue()->at(0), "atStart"), "0");
  // The listing and the query share one parse.
  EXPECT_EQ(host->waveformParses, 1);
  // The same size, rewritten within one timestamp tick.
  const auto path = folder / "sim" / "a.vcd";
  // The new text has the same length and gets the old write time back, so a check of size and time
  // alone would take the file for unchanged and answer with the old value.
  const auto written = fs::last_write_time(path);
  temp.write("blinky/sim/a.vcd", vcd("0111"));
  fs::last_write_time(path, written);
  const auto rewritten = answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"atNs":2})"))));
  // The value at 2 ns in "0111", the one character that differs.
  EXPECT_EQ(field(rewritten.member("signals")->arrayValue()->at(0), "atStart"), "1");
  EXPECT_EQ(host->waveformParses, 2);
  EXPECT_EQ(answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"radix":"HEX"})")))),
            JSONValue("\"radix\" must be hex, unsigned, signed, binary or ascii."));
  // A start far beyond the file is brought back to its end instead of being refused or overflowing
  // the conversion to ticks.
  const auto far = answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"fromNs":1e300})"))));
  EXPECT_EQ(field(far, "fromNs"), field(far, "endNs")) << far.encodedData();
}

// A page says where the next starts, and a cursor starts it there exactly.
TEST_F(AgentHostWaveforms, APageGoesOnFromItsCursor) {
  recordSimulation("sim/a.vcd");
  auto host = makeHost();
  // In "0101" the signal changes at 1, 2 and 3 ns. A page of one change holds the first of them,
  // and its time becomes the cursor.
  const auto first = answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"maxChanges":1})"))));
  const auto signal = first.member("signals")->arrayValue()->at(0);
  EXPECT_EQ(signal.member("changes")->encodedData(), R"(["1: 1"])") << first.encodedData();
  EXPECT_EQ(field(signal, "nextCursor"), "1");
  // The cursor names the last change already given, so the next page starts after it. Starting at
  // it would repeat "1: 1" for ever when a page holds one change.
  const auto next = answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"maxChanges":1,"cursor":"1"})"))));
  EXPECT_EQ(next.member("signals")->arrayValue()->at(0).member("changes")->encodedData(), R"(["2: 0"])")
      << next.encodedData();
  EXPECT_EQ(answer(call(*host, request(Op::waveformQuery, args(R"({"signals":["s"],"cursor":"soon"})")))),
            JSONValue("\"cursor\" must be a time in ns as an answer's nextCursor gives it, digits with at most one "
                      "point (\"1.0000004\")."));
}

TEST_F(AgentHostWaveforms, FilesThatAreNoWaveformsAnswerAtOnceQuotingNothing) {
  auto host = makeHost();
  // The pipe has no writer. An answer that tried to read it would never come.
  ASSERT_EQ(::mkfifo((folder / "sim" / "pipe.vcd").c_str(), 0600), 0);
  temp.write("outside.vcd", vcd("01"));
  temp.write("blinky/sim/tb.v", "module tb; endmodule\n");
  struct Case {
    std::string arguments;
    std::string sentence;
  };
  // The file that exists but holds Verilog gets past the path checks and fails in the parser, so
  // its sentence is made from a different place than the others.
  const Case cases[] = {
      {R"({"vcd":"/etc/passwd"})", "/etc/passwd is outside the project."},
      {R"({"vcd":"sim/pipe.vcd"})", "sim/pipe.vcd isn't a regular file."},
      {R"({"vcd":"/dev/zero"})", "/dev/zero is outside the project."},
      {R"({"vcd":"sim/tb.v"})", "sim/tb.v: This isn't a VCD waveform (no signal definitions)."},
      {R"({"vcd":"sim/none.vcd"})", "sim/none.vcd doesn't exist."},
  };
  for (const auto& c : cases) {
    const auto result = answer(call(*host, request(Op::waveformQuery, args(c.arguments))));
    // Checks that the answer is text and how it starts. Cases other than the Verilog file are
    // compared in full below.
    EXPECT_TRUE(result.stringValue() && result.stringValue()->starts_with(c.sentence.substr(0, 12))) << result.encodedData();
    if (c.arguments.contains("tb.v")) {
      // The file's one line contains "module", so finding that word would mean the parser's
      // message had copied from the file.
      EXPECT_FALSE(result.stringValue()->contains("module")) << "no content quoted";
    } else {
      EXPECT_EQ(result, JSONValue(c.sentence));
    }
  }
  // A simulation record edited to name a file outside the project.
  recordSimulation("../outside.vcd");
  EXPECT_EQ(answer(call(*host, request(Op::waveformQuery))), JSONValue("../outside.vcd is outside the project."));
}

TEST_F(AgentHostWaveforms, ComparisonsAreSymmetricFindTheFlippedBitAndRefuseBadSteps) {
  // Differs from a.vcd at tick 2 alone.
  temp.write("blinky/sim/b.vcd", vcd("0111"));
  auto host = makeHost();
  // Without "a", a capture of the logic analyzer would be used, and this project has none.
  EXPECT_EQ(answer(call(*host, request(Op::waveformCompare))),
            JSONValue("No logic analyzer capture yet; pass \"a\" (a VCD path)."));
  const auto same = answer(call(*host, request(Op::waveformCompare, args(R"({"a":"sim/a.vcd","b":"sim/a.vcd"})"))));
  EXPECT_EQ(field(same, "verdict"), "same") << same.encodedData();
  const auto different = answer(call(*host, request(Op::waveformCompare, args(R"({"a":"sim/a.vcd","b":"sim/b.vcd"})"))));
  EXPECT_EQ(field(different, "verdict"), "different") << different.encodedData();
  // Samples count from 0, so sample 2 is the third value, where "0101" and "0111" part.
  EXPECT_EQ(field(different.member("firstDifference")->member("firstDifference").value(), "sample"), "2");
  struct Case {
    std::string arguments;
    std::string sentence;
  };
  // An empty sentence means that the call must end in a verdict, whichever it is: a start far
  // beyond the waveform's end is accepted.
  const Case cases[] = {
      {R"({"aStepNs":0})", "The sample step of waveform a must be a finite number of nanoseconds above 0, not 0."},
      {R"({"aStepNs":-1})", "The sample step of waveform a must be a finite number of nanoseconds above 0, not -1."},
      {R"({"alignOn":"s sideways"})",
       "\"alignOn\" must look like \"count=300\", \"tick rising\", \"tick falling\", \"tick change\" or \"start\"."},
      {R"({"radix":"octal"})", "\"radix\" must be hex, unsigned, signed, binary or ascii."},
      {R"({"alignOn":"nope rising"})", "a has no signal nope to align on; pass alignOn or aNs/bNs."},
      {R"({"aNs":1e300,"bNs":0})", ""},
  };
  for (const auto& c : cases) {
    auto arguments = args(c.arguments);
    // Both files are added here, so each case lists just the arguments it is about.
    arguments.set("a", "sim/a.vcd");
    arguments.set("b", "sim/b.vcd");
    const auto result = answer(call(*host, request(Op::waveformCompare, arguments)));
    if (c.sentence.empty())
      EXPECT_NE(field(result, "verdict"), "(absent)") << c.arguments << ": " << result.encodedData();
    else
      EXPECT_EQ(result, JSONValue(c.sentence)) << c.arguments;
  }
  // A step of a femtosecond over a tenth of a microsecond would walk 10^8
  // steps: refused before walking any, as the count in the sentence shows
  // (a walk would end in a verdict).
  temp.write("blinky/sim/long.vcd", "$timescale 1fs $end\n$scope module tb $end\n$var wire 1 ! s $end\n$upscope $end\n"
                                    "$enddefinitions $end\n#0\n0!\n#100000000\n1!\n");
  // The file lasts 100,000,000 fs, which is 100 ns, and a step of 1e-6 ns is 1 fs. That makes
  // 100,000,000 steps, ten times the limit.
  EXPECT_EQ(answer(call(*host, request(Op::waveformCompare,
                                       args(R"({"a":"sim/long.vcd","b":"sim/long.vcd","aStepNs":1e-6,"bStepNs":1e-6})")))),
            JSONValue("Comparing would take 100000000 sample steps, more than 10000000: raise aStepNs above 1e-06 ns or "
                      "compare a shorter stretch."));
}

}  // namespace
}  // namespace quarnel
