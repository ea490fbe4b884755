// An agent adds the debouncer to the shipped example with the official MCP
// client through the real bridge, a copyleft core it asks for is declined
// by the user, and the example then builds with yosys, nextpnr-ice40 and
// icepack while the copied testbench passes under Icarus Verilog.
#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "AgentLibrary.hpp"
#include "mcp/NodeClient.hpp"
#include "support/Files.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Takes one project through the whole chain: a node client talks to the started host over the
// bridge, the window adds the core, and the test then builds and simulates through that same
// window. The order matters: the window and its licence observer must exist before the client
// runs, and the window must have taken in the added core before the build. Work in the window goes
// on while pump() runs, so each stage ends with a wait.
class AgentHostLibraryRealTools : public test::AgentHostToolsFixture {
 protected:
  // Replaces the fixture's resolver, so that the build and the simulation find the programs
  // installed on this machine.
  ToolResolver resolver() const override { return installedTools(); }
};

TEST_F(AgentHostLibraryRealTools, TheDebouncerAddedOverTheBridgeBuildsAndItsTestbenchPasses) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
  const fs::path clientFolder = QUARNEL_MCP_CLIENT_FOLDER;
  if (!test::prepareNodeClient(QUARNEL_MCP_CLIENT_SOURCE, clientFolder))
    QUARNEL_MISSING_TOOL("node and the npm packages of tests/mcp/client are not available.");
  copyBlinkyExample();
  const auto library = test::agentLibrary();
  auto host = makeHost();
  WorkspaceModel::Services s;
  s.coreLibrary = [library] { return library; };
  auto window = openWindow(s);
  // The user declines every licence question.
  const auto declining = window->coreLicenceRequest.observe([weak = std::weak_ptr(window)] {
    const auto model = weak.lock();
    if (!model || !model->coreLicenceRequest.get()) return;
    // Answered in a later task, not inside the notification that announced the request.
    model->mainExecutor().post([weak] {
      if (const auto model = weak.lock()) model->answerCoreLicence(false);
    });
  });

  ASSERT_TRUE(start(*host));
  // The script gets the bridge to launch, the endpoint the host listens on and the project folder,
  // in that order.
  const auto [succeeded, output] =
      runServing({.executable = *test::programPath("node"),
                  .arguments = {(clientFolder / "library-client.mjs").string(), QUARNEL_BRIDGE_EXECUTABLE,
                                endpointLocation().string(), folder.string()},
                  .workingDirectory = clientFolder},
                 120s);
  // Stopped before the first assertion, which would otherwise leave the test with the server still
  // running if the client failed.
  host->stopServer();
  ASSERT_TRUE(succeeded) << output;
  EXPECT_THAT(output, testing::HasSubstr("ok declined gpl_blinker"));
  EXPECT_TRUE(fs::exists(folder / "src/lib/debouncer/debouncer.v"));
  EXPECT_FALSE(fs::exists(folder / "src/lib/gpl_blinker"));

  // Covers both flags, so the same wait serves the build and the simulation. It is also true
  // before either starts, so it is waited on only after build() or simulate() has returned true.
  const auto idle = [&] { return !window->isBuilding.get() && !window->isSimulating.get(); };
  // The client's change has to reach the project held by the window; a build started earlier could
  // miss the core.
  ASSERT_TRUE(pump([&] { return window->project->value().project.cores.has_value(); }));
  ASSERT_TRUE(window->builds().build());
  ASSERT_TRUE(pump(idle, 180s));
  ASSERT_TRUE(window->lastRun.get()) << window->console.buffer().plainText();
  ASSERT_EQ(window->lastRun->value().status(), BuildReport::Status::succeeded) << window->console.buffer().plainText();
  // A run without a bitstream path gives the name "-", so the check fails instead of throwing.
  EXPECT_TRUE(fs::exists(folder / window->lastRun->value().bitstreamPath(false).value_or("-")));

  // The testbench came with the core and was copied below sim/lib, as the source was below
  // src/lib.
  ASSERT_TRUE(window->simulation().simulate("sim/lib/debouncer/debouncer_tb.v"));
  ASSERT_TRUE(pump(idle, 120s));
  ASSERT_TRUE(window->lastSimulation.get());
  EXPECT_EQ(window->lastSimulation->value().status, SimulationRun::Status::passed)
      << window->console.buffer().plainText();
  // The status alone would not show that the testbench reported its own result.
  EXPECT_THAT(window->console.buffer().plainText(), testing::HasSubstr("PASS"));
}

}  // namespace
}  // namespace quarnel
