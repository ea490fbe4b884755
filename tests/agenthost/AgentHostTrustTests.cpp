// The agent's tools in a project whose settings wait for the user's
// trust: every tool that would start an outside program refuses, with or
// without the project's window and through the real bridge, runs nothing,
// and says that only the user can trust it; no tool grants trust.

#include "AgentHostBridgeFixture.hpp"

#include "devices/DeviceDatabase.hpp"
#include "flow/RunHistory.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AgentHostTrust : public test::AgentHostBridgeFixture {
 protected:
  void SetUp() override {
    copyBlinkyExample();
    auto loaded = ProjectFile::load(folder / "blinky.quarnel");
    ASSERT_TRUE(loaded);
    loaded->project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
    loaded->project.programmer =
        ProgrammerSettings{.tool = "openocd", .args = {"-l", (outside.path() / "openocd.log").string()}};
    ASSERT_TRUE(loaded->update(loaded->project, true));
    // A walled run writes only beneath the project: each tool marks its run
    // in the build folder.
    for (const char* name : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "openocd"})
      tool(name, "touch 'build/ran-" + std::string(name) + "'\n");
  }
  bool ran(const std::string& name) const { return fs::exists(folder / "build" / ("ran-" + name)); }
  // The names have to match those in SetUp: a tool added only there could run without this
  // noticing.
  bool anyRan() const {
    for (const char* name : {"yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp", "openocd"})
      if (ran(name)) return true;
    return false;
  }
  // Passes the fixture's store to the host by pointer, the same one that windowServices gives the
  // window. With separate stores the host wouldn't see the trust that the window records.
  std::shared_ptr<AgentHost> trustingHost() {
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    s.database = &*DeviceDatabase::shared();
    s.defaults = &store;
    return AgentHost::create(s);
  }
  WorkspaceModel::Services windowServices() {
    WorkspaceModel::Services s;
    s.trustStore = &store;
    return s;
  }
  // ASSERT_FALSE leaves this function when the call succeeded, so error() is read only on a
  // failure. The second argument completes the sentence: "simulate this project" gives "Quarnel
  // doesn't simulate this project until the user trusts it".
  void expectRefused(const MCPTool::Result& result, std::string_view refused) {
    ASSERT_FALSE(result);
    const auto text = result.error().message();
    EXPECT_THAT(text, testing::StartsWith("Quarnel doesn't " + std::string(refused) + " until the user trusts it: its "
                                          "project file's place-and-route arguments (nextpnr) hold \u201c--pre-pack hook.py\u201d"));
    EXPECT_THAT(text, testing::HasSubstr("an agent can't trust a project"));
    EXPECT_THAT(text, testing::HasSubstr("Trust Project"));
  }

  test::TempFolder outside;
  test::TempFolder config;
  // Has to stay below config: members are built in the order they're declared, and the store's
  // path comes from that folder.
  SettingsStore store{config.path() / "settings.json"};
};

TEST_F(AgentHostTrust, ToolsThatRunProgramsRefuseWithAndWithoutTheWindowAndRunNothing) {
  auto host = trustingHost();
  // Kept as a lambda so that exactly the same calls are made first without the window and then
  // with it.
  const auto refusedEverywhere = [&] {
    expectRefused(call(*host, request(Op::runBuildTool)), "build this project");
    expectRefused(call(*host, request(Op::runBuildTool, JSONValue::object(), AgentOperations::BuildStop::synthesis)),
                  "build this project");
    expectRefused(call(*host, request(Op::simulate)), "simulate this project");
    expectRefused(call(*host, request(Op::seedSweep, JSONValue::object({{"count", JSONValue(4)}}))),
                  "run a seed sweep of this project");
  };
  refusedEverywhere();
  auto window = openWindow(windowServices());
  // If the window had opened as trusted, the second pass would start real runs instead of testing
  // the refusal.
  ASSERT_TRUE(window->isRestricted());
  refusedEverywhere();
  expectRefused(call(*host, request(Op::programDevice, JSONValue::object({{"target", JSONValue("sram")}}))),
                "program a board from this project");
  // The window shows the agent's refused attempt where a build's failure shows.
  EXPECT_THAT(window->programmingError.get().value_or(""), testing::HasSubstr("Trust Project"));

  // Through the real bridge, as an agent calls it.
  ASSERT_TRUE(start(*host));
  // A refused tool is still a proper reply: the bridge itself has to succeed, and the refusal
  // travels inside the result with isError set to true.
  const auto [ran, output] =
      bridge(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"build","arguments":{}}})", 60s);
  EXPECT_TRUE(ran) << output;
  EXPECT_THAT(output, testing::HasSubstr(R"("isError":true)"));
  EXPECT_THAT(output, testing::HasSubstr("an agent can't trust a project")) << output;
  host->stopServer();

  // Comes after all the calls, so one check covers the host alone, the window and the bridge.
  EXPECT_FALSE(anyRan()) << "a tool ran";
  EXPECT_TRUE(fs::is_empty(outside.path())) << "a tool wrote outside";
  EXPECT_TRUE(RunHistory::forProject(folder).loadRuns().empty());
  EXPECT_TRUE(window->isRestricted()) << "no tool grants trust";
}

TEST_F(AgentHostTrust, OnceTheUserTrustsItInTheWindowTheAgentBuilds) {
  auto host = trustingHost();
  // Asks the host anew each time, so the answers after trustProject show its state then and not a
  // copy taken earlier.
  const auto info = [&] { return answer(call(*host, request(Op::projectInfo))); };
  const auto restricted = info();
  EXPECT_EQ(restricted.member("trust"), JSONValue("restricted")) << restricted.encodedData();
  EXPECT_EQ(restricted.member("writeWall")->member("writes"), JSONValue("outputs"));
  const auto listed = restricted.member("restriction");
  ASSERT_TRUE(listed);
  EXPECT_THAT(listed->encodedData(),
              testing::HasSubstr(R"j({"does":["nextpnr runs the Python file hook.py before packing"],)j"
                                 R"j("name":"Place-and-route arguments (nextpnr)","needsTrust":"--pre-pack hook.py",)j"
                                 R"j("value":"--pre-pack hook.py"})j"));
  EXPECT_THAT(listed->encodedData(), testing::HasSubstr(R"j("name":"Programmer arguments","needsTrust":"-l )j"));
  EXPECT_THAT(listed->encodedData(), testing::HasSubstr("an agent can't trust a project"));
  EXPECT_THAT(listed->encodedData(), testing::HasSubstr("choose Trust Project"));
  auto window = openWindow(windowServices());
  window->trustProject();
  EXPECT_EQ(info().member("trust"), JSONValue("trusted"));
  EXPECT_FALSE(info().member("restriction"));
  // Trust widens the wall from the outputs to the project's folders; the yosys script below tests
  // this by writing to src/ as well as build/.
  EXPECT_EQ(info().member("writeWall")->member("writes"), JSONValue("projectFolders"));
  EXPECT_EQ(info().member("writeWall")->member("testbenchesWrite"), JSONValue("outputs"))
      << "the hook's trust widens no testbench's wall";
  // Trusted, a build may write in the project's folders, not only build/.
  tool("yosys", "touch build/ran-yosys src/ran-yosys\n");
  // The script writes no netlist, so the build's own status isn't checked; the two marks show that
  // yosys ran and where it could write.
  const auto built = call(*host, request(Op::runBuildTool, JSONValue::object(), AgentOperations::BuildStop::synthesis));
  EXPECT_TRUE(ran("yosys")) << answer(built).encodedData();
  EXPECT_TRUE(fs::exists(folder / "src/ran-yosys"));
  window->close();
  // Both steps are needed for the host to be on its own: the window is closed, and the fixture
  // gives up its hold on it.
  open.clear();
  // The trust is the user's, so the host builds the project without its window too.
  fs::remove(folder / "build/ran-yosys");
  // Without removing both marks, those left by the first build would satisfy the checks even if
  // the second never ran.
  fs::remove(folder / "src/ran-yosys");
  call(*host, request(Op::runBuildTool, JSONValue::object(), AgentOperations::BuildStop::synthesis));
  EXPECT_TRUE(ran("yosys"));
  EXPECT_TRUE(fs::exists(folder / "src/ran-yosys"));
}

}  // namespace
}  // namespace quarnel
