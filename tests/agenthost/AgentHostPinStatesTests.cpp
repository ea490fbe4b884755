// pin_states: its refusals, and the window's pin monitor sampling the
// simulated chip through the real openocd for an agent on the real bridge.
#include "agenthost/AgentHost.hpp"

#include "AgentHostBridgeFixture.hpp"
#include "AgentHostToolsFixture.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "support/Sha256.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/PinsModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Chip = SimulatedPinChip;

// Puts a small project, a store of BSDL files and a simulated JTAG server together, so that a
// window can read pins without hardware. Each test chooses the target and whether the BSDL file is
// stored.
class AgentHostPinStates : public test::AgentHostBridgeFixture {
 protected:
  // The live test drives the real openocd, so the tools are looked up among the installed ones.
  ToolResolver resolver() const override { return installedTools(); }
  test::TempFolder storeFolder;
  // The store's path is taken from storeFolder, and members are initialised in the order they are
  // declared, so the folder has to stay above it.
  BSDLStore store{storeFolder.path() / "BSDL"};
  std::optional<SimulatedJTAGServer> server;

  void writeProject(std::string_view target) {
    folder = temp.path() / "pins";
    temp.write("pins/src/top.v", "module top(input btn, output [1:0] led);\nendmodule\n");
    temp.write("pins/constraints/top.lpf",
               "LOCATE COMP \"btn\" SITE \"P4\";\nLOCATE COMP \"led[0]\" SITE \"E16\";\n"
               "LOCATE COMP \"led[1]\" SITE \"D17\";\n");
    // The target is pasted in as raw JSON, so the caller has to pass a complete object and not
    // just a family name.
    temp.write("pins/pins.quarnel", R"({"schema":1,"name":"pins","target":)" + std::string(target) +
                                        R"(,"top":"top","sources":["src/*.v"],"constraints":["constraints/*"]})");
  }
  std::shared_ptr<WorkspaceModel> window() {
    WorkspaceModel::Services s;
    s.bsdlStore = store;
    USBDevice ftdi;
    ftdi.vendorID = 0x0403;
    ftdi.productID = 0x6010;
    // The detected board has a USB device but no board id, so only the adapter is known to the
    // window.
    s.detectBoard = [ftdi](const ProjectFile&) { return DetectedBoard{std::nullopt, ftdi}; };
    // The server is made before the openers because the port it listens on goes into openocd's
    // commands below. Opening another window replaces it.
    server.emplace(SimulatedJTAGServer::Protocol::remoteBitbang, std::vector<SimulatedTAP>{Chip::tap()});
    PinMonitorModel::Openers openers;
    // These commands point openocd at the simulated server over remote_bitbang in place of a USB
    // adapter.
    openers.openocdAdapter = std::vector<std::string>{"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                                      "remote_bitbang port " + std::to_string(server->port()),
                                                      "adapter speed 1000"};
    s.pinSources = openers;
    auto model = openWindow(s);
    bool reported = false;
    // The pin report arrives later through a callback. Waiting for it here means that a test gets
    // a window whose ports and pins are already known.
    model->pins().refreshPinReport([&] { reported = true; });
    EXPECT_TRUE(pump([&] { return reported; }));
    return model;
  }
  // The entry is filed under ecp5/85k, the family and device of the project in the live test; the
  // refusal test leaves this out on purpose.
  void storeBSDL() {
    const auto text = Chip::bsdlText();
    ASSERT_TRUE(store.ensureFolder());
    ASSERT_TRUE(store.add(text, {Chip::entity, "ecp5/85k", std::nullopt, BSDLStore::Entry::Origin::imported,
                                 Sha256::of(text), "file:///sim.bsd", {}}));
  }
  JSONValue pinStates(AgentHost& host, std::string_view arguments = "{}") {
    return answer(call(*&host, request(Op::pinStates, *JSONValue::parse(arguments)), 30s));
  }
};

// Goes through three refusals in turn: no window, a family without JTAG, and a JTAG family whose
// BSDL file isn't stored.
TEST_F(AgentHostPinStates, RefusesWithTheWorkspacesSentences) {
  writeProject(R"({"family":"ice40","device":"up5k"})");
  auto host = makeHost();
  EXPECT_EQ(pinStates(*host), JSONValue("Open the project in Quarnel first: the pins are read through its window."));
  auto ice40 = window();
  EXPECT_EQ(pinStates(*host),
            JSONValue("This FPGA family has no JTAG (iCE40 is configured over SPI), so pins can't be read."));
  // The first window is closed and dropped before the project file in the same folder is
  // rewritten, so the next answer comes from the window opened for the new target.
  ice40->close();
  open.clear();
  writeProject(R"({"family":"ecp5","device":"85k","package":"CABGA381"})");
  auto ecp5 = window();
  EXPECT_EQ(pinStates(*host, R"({"duration_ms":1500})"),
            JSONValue("The chip's BSDL file isn't on this computer. Lattice publishes it on its website: ask the "
                      "user to download it and import it with Import BSDL File… in the Pin Planner (or in Settings > "
                      "Packages > Boundary-Scan Files)."));
}

TEST_F(AgentHostPinStates, AnAgentReadsTheLivePinsOverTheBridge) {
  QUARNEL_NEEDS_PROGRAMS("openocd");
  writeProject(R"({"family":"ecp5","device":"85k","package":"CABGA381"})");
  // The BSDL file has to be in the store before the reading, which otherwise ends with the refusal
  // checked in the test above.
  storeBSDL();
  auto host = makeHost();
  auto model = window();
  ASSERT_TRUE(start(*host));
  // The bridge runs while the main thread serves with its clock running:
  // the reading's window is timed on it.
  std::string output;
  // The agent's thread sets this last, after ran and output, and the main thread reads those two
  // only after the join. This flag is the only one of the three read while both threads run, so it
  // alone is atomic.
  std::atomic<bool> finished = false;
  bool ran = false;
  std::thread agent([&] {
    // Two JSON-RPC messages, one on each line: the handshake has to come first, then the call that
    // samples the led bus for 300 ms.
    const std::string lines =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
        "\n"
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"pin_states","arguments":{"duration_ms":300,"signals":["led"]}}})"
        "\n";
    Collector collected;
    const auto result = Runner::run({.executable = QUARNEL_BRIDGE_EXECUTABLE,
                                     .workingDirectory = folder,
                                     .environment = {{"QUARNEL_MCP_ENDPOINT", endpointLocation().string()},
                                                     {"QUARNEL_MCP_NO_LAUNCH", "1"}},
                                     .timeout = 60s,
                                     .standardInput = lines},
                                    collected.handler());
    ran = result && result->succeeded();
    output = collected.text(Runner::Stream::standardOutput);
    finished = true;
  });
  // The main thread has to keep pumping here, because the host answers on it; joining straight
  // away would leave the bridge without an answer until its timeout.
  pump([&] { return finished.load(); }, 60s);
  agent.join();
  host->stopServer();
  EXPECT_TRUE(ran) << output;
  EXPECT_THAT(output, testing::HasSubstr(R"("isError":false)")) << output;
  // The tool's result is JSON text inside a JSON string, so its quotes arrive with backslashes and
  // the expected text has them too.
  EXPECT_THAT(output, testing::HasSubstr(R"(\"chip\":\"0x41113043\")")) << output;
  EXPECT_THAT(output, testing::HasSubstr(R"(\"name\":\"led[0]\")"));
  EXPECT_THAT(output, testing::Not(testing::HasSubstr(R"(\"name\":\"btn\")"))) << "only the asked bus";
  // Stopping takes further turns of the main loop, so the state is waited for and not read once.
  EXPECT_TRUE(pump([&] { return model->livePins().pinMonitor->status->kind == PinMonitorModel::Status::Kind::idle; }))
      << "the monitor the reading started is stopped again";
}

}  // namespace
}  // namespace quarnel
