// An agent that dies while its build runs: the bridge's pipes close with no
// answer read, its connection to the host goes, and the build it started
// stops, so that the next agent can build; a build the window took over
// goes on.
#include "AgentHostBridgeFixture.hpp"

#include "common/BuildOutputFakes.hpp"
#include "flow/RunHistory.hpp"
#include "workspace/BuildModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AgentHostConnection : public test::AgentHostBridgeFixture {
 protected:
  void SetUp() override {
    writeProject();
    tool("yosys", test::writesNetlist("build/blinky.json"));
    tool("icepack", test::writesBitstream("build/blinky.bin"));
    placing = folder / "build/placing";  // where a walled run may write
    tool("nextpnr-ice40", "touch '" + placing.string() + "'\nexec sleep 30\n");
  }

  /// An agent that calls build through the real bridge and is killed
  /// once the placement runs: the bridge's input ends and nobody reads its
  /// output. Whether the bridge and the agent ended within `limit`, and what
  /// the bridge logged.
  std::pair<bool, std::string> agentDiesDuringPlacement(std::chrono::seconds limit) {
    const std::string lines =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"build","arguments":{}}})"
        "\n";
    const std::string wait = "while [ ! -e '" + placing.string() + "' ]; do sleep 0.05; done";
    const std::string script = "{ printf '%s' \"$AGENT_LINES\"; " + wait + "; } | '" QUARNEL_BRIDGE_EXECUTABLE "' | { " +
                               wait + "; }";
    return runServing({.executable = "/bin/sh",
                       .arguments = {"-c", script},
                       .workingDirectory = folder,
                       .environment = {{"QUARNEL_MCP_ENDPOINT", endpointLocation().string()},
                                       {"QUARNEL_MCP_NO_LAUNCH", "1"},
                                       {"AGENT_LINES", lines}},
                       .timeout = limit},
                      limit);
  }

  BuildRun newestRun() const { return RunHistory::forProject(folder).loadRuns().front(); }

  fs::path placing;
};

TEST_F(AgentHostConnection, TheBuildOfAnAgentWhoseConnectionIsGoneStopsAndTheNextAgentBuilds) {
  for (const bool window : {false, true}) {
    SCOPED_TRACE(window ? "window" : "no window");
    fs::remove(placing);
    tool("nextpnr-ice40", "touch '" + placing.string() + "'\nexec sleep 30\n");
    auto model = window ? openWindow() : nullptr;
    auto host = makeHost();
    ASSERT_TRUE(start(*host));
    const auto [died, log] = agentDiesDuringPlacement(20s);
    ASSERT_TRUE(died) << log;
    ASSERT_TRUE(pump([&] { return host->building.empty() && (!model || !model->isBuilding.get()); }, 20s));
    EXPECT_EQ(newestRun().status(), BuildReport::Status::cancelled);

    tool("nextpnr-ice40", test::writesPlacement("build/blinky.asc"));
    const auto [ran, output] =
        bridge(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"build","arguments":{}}})", 60s);
    EXPECT_TRUE(ran) << output;
    EXPECT_THAT(output, testing::HasSubstr(R"(\"status\":\"succeeded\")")) << output;
    host->stopServer();
    open.clear();
  }
}

TEST_F(AgentHostConnection, ABuildTheWindowTookOverOutlivesTheAgent) {
  tool("nextpnr-ice40", "touch '" + placing.string() + "'\nsleep 3\n" + test::writesPlacement("build/blinky.asc"));
  auto model = openWindow();
  auto host = makeHost();
  std::stop_source agentGone;
  auto r = request(Op::runBuildTool);
  r.stop = agentGone.get_token();
  auto result = start(*host, r);
  ASSERT_TRUE(pump([&] { return fs::exists(placing); }));
  EXPECT_TRUE(model->builds().takeOverBuild());
  EXPECT_FALSE(model->builds().takeOverBuild()) << "only once";
  agentGone.request_stop();
  ASSERT_TRUE(pump([&] { return result->has_value(); }));
  EXPECT_EQ(field(answer(**result), "status"), "succeeded");
  EXPECT_EQ(newestRun().status(), BuildReport::Status::succeeded);
}

}  // namespace
}  // namespace quarnel
