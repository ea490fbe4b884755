// project_info on real project folders with the installed tools, and the
// host's server reached by real clients: the MCP TypeScript SDK over HTTP
// and the bridge quarnel-mcp over its standard input and output.
#include "agenthost/AgentHost.hpp"

#include "AgentHostFixture.hpp"
#include "flow/RunHistory.hpp"
#include "mcp/NodeClient.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AgentHostFixture;

// Asks project_info about a small iCE40 project, first through direct calls and then over a
// running server with real client programs. host() creates an AgentHost whose describeProject hook
// keeps the gathered parts before formatting them, so a test can check both the fields and the
// answer's text. call() sends the request and pumps until the callback has delivered. Tools are
// found through a ToolResolver that the tests fill, and wrapper scripts log their runs to a file,
// which is how version probes are counted.
class AgentHostProjectInfoRealTools : public AgentHostFixture {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    folder = temp.path() / "blinky";
    fs::create_directories(folder);
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    // The programmer adds a fourth tool to the flow's three; the listing test expects it last, as
    // not installed.
    project.programmer = ProgrammerSettings{.tool = "icesprog"};
    ASSERT_TRUE(ProjectFile::save(project, folder / "blinky.quarnel"));
    temp.write("blinky/src/blinky.v", "module blinky(input clk, output led); assign led = clk; endmodule\n");
    database = &*DeviceDatabase::shared();
  }

  /// A wrapper that logs each run to probes.log, then runs `body`.
  fs::path wrapper(const std::string& name, const std::string& body) {
    // The name is appended before the body runs, so a probe that gets killed still leaves its
    // line. The bodies passed in start with exec, which replaces the shell, so ending the process
    // ends the tool itself.
    return test::writeTool(temp, name, "echo " + name + " >> '" + (temp.path() / "probes.log").string() + "'\n" + body);
  }
  // No log file means that no wrapper has run yet, and reads as an empty string.
  std::string probes() const { return readFile(temp.path() / "probes.log").value_or(""); }

  std::shared_ptr<AgentHost> host(ToolResolver resolver, std::chrono::milliseconds limit = 10s) {
    auto s = services();
    s.instructions = instructions;
    s.database = database;
    // The resolver is captured by value: the host gets the same one whenever it asks, and later
    // changes to the test's own copy don't reach it.
    s.makeResolver = [resolver] { return resolver; };
    s.probeLimit = limit;
    s.describeProject = [this](const ProjectInfoParts& p) {
      parts = p;
      return AgentHost::projectInfoAnswer(p);
    };
    return AgentHost::create(s);
  }
  MCPTool::Result call(AgentHost& h) {
    std::optional<MCPTool::Result> result;
    // The call comes from src, below the project file, so the host has to look upwards to find the
    // project.
    h.projectInfo(MCPToolContext{folder / "src"}, [&](MCPTool::Result r) { result = std::move(r); });
    EXPECT_TRUE(pumpUntil([&] { return result.has_value(); }));
    // When the wait runs out there is no result; a Cancelled failure takes its place, so the
    // callers' ASSERT_TRUE stops the test.
    return result.value_or(std::unexpected(MCPTool::Failure{Cancelled{}}));
  }

  fs::path folder;
  std::optional<std::string> instructions = "Call project_info first.";
  const DeviceDatabase* database = nullptr;
  // What the latest describeProject call received; a new call overwrites it.
  ProjectInfoParts parts;
};

TEST_F(AgentHostProjectInfoRealTools, ListsTheFlowsToolsWithTheirSourcesAndProbesEachOnce) {
  // A run written by the build area's own history.
  BuildRun run;
  run.id = Uuid::random();
  run.started = Date(std::chrono::seconds(1767225600));
  run.project = "Blinky";
  ASSERT_TRUE(RunHistory::forProject(folder).save(run));

  ToolResolver resolver;
  // The full path makes the wrapper start the installed yosys and not itself, whatever the
  // resolver gives for that name.
  resolver.overrides["yosys"] = wrapper("yosys", "exec /usr/bin/yosys \"$@\"");
  resolver.pathFolders = {wrapper("nextpnr-ice40", "exec /usr/bin/nextpnr-ice40 \"$@\"").parent_path()};
  fs::create_directories(temp.path() / "system");
  // This folder holds icepack alone. With /usr/bin in its place an installed icesprog could be
  // found, and the "not installed" check below would depend on the machine.
  fs::create_symlink("/usr/bin/icepack", temp.path() / "system" / "icepack");
  resolver.wellKnownFolders = {temp.path() / "system"};
  auto h = host(resolver);

  auto first = call(*h);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(parts.tools.size(), 4u);
  EXPECT_EQ(parts.tools[0].name, "yosys");
  EXPECT_EQ(parts.tools[0].source, "override");
  EXPECT_THAT(parts.tools[0].version.value_or(""), testing::StartsWith("0."));
  EXPECT_EQ(parts.tools[1].name, "nextpnr-ice40");
  EXPECT_EQ(parts.tools[1].source, "PATH");
  EXPECT_TRUE(parts.tools[1].version);
  // icepack is found but has no version in the answer. As a plain symlink it also writes nothing
  // to probes.log, so the log speaks only for the two wrappers.
  EXPECT_EQ(parts.tools[2], (AgentHost::ToolInfo{"icepack", std::nullopt, "system"}));
  EXPECT_EQ(parts.tools[3], (AgentHost::ToolInfo{"icesprog", std::nullopt, "not installed"}));
  ASSERT_TRUE(parts.lastBuild);
  EXPECT_EQ(parts.lastBuild->id, run.id);
  ASSERT_TRUE(parts.files);
  ASSERT_EQ(parts.files->sources.size(), 1u);
  EXPECT_EQ(parts.files->sources[0].filename(), "blinky.v");
  EXPECT_EQ(parts.folder, folder);
  EXPECT_EQ(probes(), "yosys\nnextpnr-ice40\n");
  EXPECT_THAT(first->text, testing::HasSubstr(R"("source":"override")"));
  EXPECT_THAT(first->text, testing::HasSubstr(R"("lastBuild":{)"));
  EXPECT_THAT(first->text, testing::HasSubstr(R"("name":"Blinky")"));
  EXPECT_THAT(first->text, testing::HasSubstr(R"("sources":["src/blinky.v"])"));

  // Whether the wall is enforced depends on the running kernel, so the expected value is asked for
  // and not fixed.
  EXPECT_EQ(parts.writeWall, WriteWall::enforced());
  EXPECT_THAT(first->text, testing::HasSubstr(std::string(R"("writeWall":{"enforced":)") +
                                              (WriteWall::enforced() ? "true" : "false")));
  EXPECT_THAT(first->text, testing::HasSubstr(R"("writes":"outputs")")) << "a project the user never trusted";

  // The same host is asked again: the text is equal and the log hasn't grown, so the versions come
  // from what the host kept.
  auto second = call(*h);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->text, first->text);
  EXPECT_EQ(probes(), "yosys\nnextpnr-ice40\n");

  // The pretended version stays set until it is taken back, so that happens before any assertion;
  // a failing ASSERT_TRUE in between would carry it into later tests. The host is still the first
  // one, which shows that the wall's state isn't kept with the versions.
  WriteWall::pretendKernelVersion(0);
  auto unwalled = call(*h);
  WriteWall::pretendKernelVersion(std::nullopt);
  ASSERT_TRUE(unwalled);
  EXPECT_THAT(unwalled->text,
              testing::HasSubstr(R"("writeWall":{"enforced":false,"note":"This system's kernel has no Landlock)"));
}

// A probe that never ends used to hold project_info forever.
TEST_F(AgentHostProjectInfoRealTools, AProbePastItsTimeLimitGivesNoVersionAndIsNotRunAgain) {
  ToolResolver resolver;
  // Would the probe run to its end, project_info would wait an hour.
  resolver.overrides["yosys"] = wrapper("yosys", "exec sleep 3600");
  resolver.wellKnownFolders = {"/usr/bin"};
  auto h = host(resolver, 300ms);
  ASSERT_TRUE(call(*h));
  EXPECT_EQ(parts.tools[0].version, std::nullopt);
  // A probe that timed out is stored as an empty string under the tool's path. The entry marks the
  // tool as already tried, while the answer turns it into no version at all.
  EXPECT_EQ(h->versions.at(resolver.overrides["yosys"]), "");
  ASSERT_TRUE(call(*h));
  EXPECT_EQ(probes(), "yosys\n");
}

TEST_F(AgentHostProjectInfoRealTools, WithoutADeviceDatabaseNoToolsAreListed) {
  // The services are set up here because host() would hand over the database that SetUp loaded.
  auto s = services();
  s.describeProject = [this](const ProjectInfoParts& p) {
    parts = p;
    return AgentHost::projectInfoAnswer(p);
  };
  auto h = AgentHost::create(s);
  ASSERT_TRUE(call(*h));
  EXPECT_TRUE(parts.tools.empty());
}

// The server as agents reach it. The host runs here with its main thread
// pumped by the test while a real client runs as a child process.
class AgentHostClientsRealTools : public AgentHostProjectInfoRealTools {
 protected:
  std::shared_ptr<AgentHost> started() {
    ToolResolver resolver;
    resolver.wellKnownFolders = {"/usr/bin"};
    instructions = std::nullopt;  // the shipped text
    auto h = host(resolver);
    // A function that returns a value can't use ASSERT, so failures are only recorded here and the
    // tests check the port again before they dereference it.
    EXPECT_TRUE(start(*h));
    EXPECT_TRUE(h->port.get()) << h->startError.get().value_or("");
    return h;
  }
};

TEST_F(AgentHostClientsRealTools, TheTypeScriptSDKCallsProjectInfoAndAcceptsEveryAnswer) {
  const fs::path clientFolder = QUARNEL_MCP_CLIENT_FOLDER;
  if (!test::prepareNodeClient(QUARNEL_MCP_CLIENT_SOURCE, clientFolder))
    QUARNEL_MISSING_TOOL("node and the npm packages of tests/mcp/client are not available.");
  auto h = started();
  ASSERT_TRUE(h->port.get());
  // The client gets the port and the server's token as arguments, so it needs no endpoint file. It
  // prints an "ok" line for a step, and the checks below look for those as well as for its exit.
  const auto [succeeded, output] = runServing(
      {.executable = *test::programPath("node"),
       .arguments = {(clientFolder / "host-client.mjs").string(), std::to_string(*h->port.get()),
                     h->server.get()->token(), folder.string(), "Blinky", "9.8.7"},
       .workingDirectory = clientFolder,
       .timeout = 120s});
  EXPECT_TRUE(succeeded) << output;
  EXPECT_THAT(output, testing::HasSubstr("ok initialize"));
  EXPECT_THAT(output, testing::HasSubstr("ok list_boards"));
  EXPECT_THAT(output, testing::HasSubstr(R"("name":"nextpnr-ice40")"));
  h->stopServer();
}

// The bridge reads the endpoint file the host wrote and forwards an
// agent's lines, with the working directory as the call's project.
TEST_F(AgentHostClientsRealTools, TheBridgeFindsTheHostThroughItsEndpointFile) {
  auto h = started();
  ASSERT_TRUE(h->port.get());
  // One JSON-RPC request to a line, each ended by a newline; the input ends after the second.
  const std::string lines =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"project_info","arguments":{}}})"
      "\n";
  // The endpoint file's place is passed in the environment, so the bridge reads the one this
  // test's host wrote.
  const auto [succeeded, output] = runServing({.executable = QUARNEL_BRIDGE_EXECUTABLE,
                                               .workingDirectory = folder / "src",
                                               .environment = {{"QUARNEL_MCP_ENDPOINT", endpointLocation().string()},
                                                               {"QUARNEL_MCP_NO_LAUNCH", "1"}},
                                               .timeout = 60s,
                                               .standardInput = lines});
  EXPECT_TRUE(succeeded) << output;
  EXPECT_THAT(output, testing::HasSubstr(R"("name":"quarnel")"));
  // The quotes are escaped because project_info's answer is JSON text inside a string of the outer
  // JSON reply.
  EXPECT_THAT(output, testing::HasSubstr(R"(\"name\":\"Blinky\")"));
  EXPECT_THAT(output, testing::HasSubstr(R"("isError":false)"));
  h->stopServer();
}

}  // namespace
}  // namespace quarnel
