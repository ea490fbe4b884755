// program_device: the window's confirmation in front of every write, the
// answers for a refusal, a declined sheet and a programmed board, and the
// whole road from an MCP client through the bridge to openocd loading a
// simulated 7-series chip.

#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "workspace/BuiltRun.hpp"
#include "workspace/OpenOCDBoardRig.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// openFPGALoader is a small script here, so these tests follow a request from the tool call to its
// answer without a board or a real programmer.
class AgentHostProgramTool : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    writeProject();
    auto file = *ProjectFile::load(folder / "blinky.quarnel");
    file.project.programmer = ProgrammerSettings{.tool = "openFPGALoader", .args = {"-b", "ice40_generic"}};
    fs::remove(folder / "blinky.quarnel");  // saving never replaces a project file
    ASSERT_TRUE(ProjectFile::save(file.project, folder / "blinky.quarnel"));
    // The case has no default branch: an argument list without top.bin prints nothing and still
    // ends with status 0.
    tool("openFPGALoader", "case \"$*\" in *top.bin*) echo writing;; esac\n");
  }
  // The target goes in unchecked, so a test can send an unknown, oddly cased or empty one.
  JSONValue programTarget(std::string target) { return JSONValue::object({{"target", JSONValue(std::move(target))}}); }
  /// A window whose board is on USB.
  std::shared_ptr<WorkspaceModel> openWindow() {
    // Only board detection is filled in; the other services stay as the struct and the base
    // fixture leave them.
    WorkspaceModel::Services s;
    s.detectBoard = [](const ProjectFile&) {
      USBDevice device;
      device.vendorID = 0x0403;
      device.productID = 0x6010;
      device.product = "Dual RS232-HS";
      return std::optional(DetectedBoard{"icebreaker", device});
    };
    return AgentHostToolsFixture::openWindow(s);
  }
};

// The order of the checks matters here: window, then target, then bitstream. "eeprom" is sent
// twice and gets a different sentence once a window is open.
TEST_F(AgentHostProgramTool, RefusalsAreSentencesForTheAgent) {
  auto host = makeHost();
  // Whatever the target, a project without a window is told first.
  EXPECT_EQ(answer(call(*host, request(Op::programDevice, programTarget("eeprom")))),
            JSONValue(std::string(AgentHost::programNeedsWindowText)));
  auto window = openWindow();
  EXPECT_EQ(answer(call(*host, request(Op::programDevice, programTarget("eeprom")))),
            JSONValue("\"target\" must be sram, flash or flash_data."));
  // Capitals are accepted: "SRAM" passes the target check and fails on the next one, the missing
  // bitstream.
  EXPECT_EQ(answer(call(*host, request(Op::programDevice, programTarget("SRAM")))),
            JSONValue("There is no bitstream yet. Build the project first."));
  // None of the refusals may leave a question standing in the window.
  EXPECT_FALSE(window->programRequest.get());
}

TEST_F(AgentHostProgramTool, TheUserDecidesAndTheAnswerIsTheRunInShort) {
  auto host = makeHost();
  auto window = openWindow();
  temp.write("blinky/build/top.bin", "bits");
  // The build result is handed to the window directly, so no build has to run. It names the file
  // written just above.
  window->setBuildOutcome(test::builtRun("build/top.bin"), std::nullopt, std::nullopt);

  // The slot stays empty until the call completes. Waiting for either the answer or a question
  // means that a question appearing by mistake ends the wait at once and fails the next assertion.
  auto declined = start(*host, request(Op::programDevice, programTarget("Flash_Data")));
  ASSERT_TRUE(pump([&] { return declined->has_value() || window->programRequest.get(); }));
  // No flash data in this project: the window refuses before asking.
  ASSERT_TRUE(declined->has_value());
  EXPECT_EQ(answer(**declined),
            JSONValue("The project names no flash data (Project Settings \u25b8 Programmer \u25b8 Flash Data)."));

  // No arguments at all: the target may be left out, and the window still asks.
  auto asked = start(*host, request(Op::programDevice));
  ASSERT_TRUE(pump([&] { return window->programRequest.get().has_value(); }));
  EXPECT_EQ(window->programRequest.get()->requester, "Claude");
  window->answerProgram(false);
  ASSERT_TRUE(pump([&] { return asked->has_value(); }));
  EXPECT_EQ(answer(**asked), JSONValue(std::string(AgentHost::programDeclinedText)));

  // An empty target counts as the default, which the summary below reports as sram.
  auto allowed = start(*host, request(Op::programDevice, programTarget("")));
  ASSERT_TRUE(pump([&] { return window->programRequest.get().has_value(); }));
  window->answerProgram(true);
  // This call runs the script as a process after the answer, hence the longer wait.
  ASSERT_TRUE(pump([&] { return allowed->has_value(); }, 30s));
  const auto summary = answer(**allowed);
  EXPECT_EQ(field(summary, "status"), "succeeded") << summary.encodedData();
  EXPECT_EQ(field(summary, "target"), "sram");
  EXPECT_EQ(field(summary, "bitstream"), "build/top.bin");
  // The agent gets the id of the very run the window keeps as its last one.
  EXPECT_EQ(field(summary, "id"), window->lastProgramming.get()->id.lowerText());
  // For an sram write the key is left out of the summary, not sent as false.
  EXPECT_EQ(field(summary, "dataOnly"), "(absent)");
}

TEST_F(AgentHostProgramTool, ACancelledCallWithdrawsTheQuestion) {
  auto host = makeHost();
  auto window = openWindow();
  temp.write("blinky/build/top.bin", "bits");
  window->setBuildOutcome(test::builtRun("build/top.bin"), std::nullopt, std::nullopt);
  std::stop_source stop;
  // This local hides the fixture's call helper for the rest of the test; the request goes out
  // through start instead.
  auto call = request(Op::programDevice);
  // The token has to be in the request before start, which is handed the request as it is then.
  call.stop = stop.get_token();
  auto slot = start(*host, call);
  ASSERT_TRUE(pump([&] { return window->programRequest.get().has_value(); }));
  stop.request_stop();
  ASSERT_TRUE(pump([&] { return slot->has_value(); }));
  // A cancelled call ends with the same sentence as a declined one, and the window neither asks
  // nor programs afterwards.
  EXPECT_EQ(answer(**slot), JSONValue(std::string(AgentHost::programDeclinedText)));
  EXPECT_FALSE(window->programRequest.get());
  EXPECT_FALSE(window->isProgramming.get());
  // The completion shares ownership of the slot, so a count of 1 means that the test holds the
  // last reference. It is pumped for because the release may follow the answer.
  EXPECT_TRUE(pump([&] { return slot.use_count() == 1; }, 5s)) << "the host still holds the ended call's completion";
}

// An agent's client reaches the window through the bridge; the user allows
// the write and openocd loads the simulated chip.
class AgentHostProgramRealTools : public test::AgentHostToolsFixture {
 protected:
  test::OpenOCDBoardRig rig;
  fs::path openocd;

  void SetUp() override {
    const auto installed = test::programPath("openocd");
    // The code below dereferences installed and so relies on the macro leaving SetUp here.
    if (!installed) QUARNEL_MISSING_TOOL(test::notInstalled({"openocd"}));
    folder = temp.path() / "blinky";
    fs::create_directories(folder);
    openocd = rig.openocd(folder, *installed);
    ASSERT_TRUE(ProjectFile::save(test::OpenOCDBoardRig::project(), folder / "blinky.quarnel"));
    // The same payload makes both the .bit file and the expected bits, so the comparison at the
    // end covers what the chip received, not the file around it.
    Bytes payload(2048, 0xA5);
    temp.write("blinky/build/top.bit", test::OpenOCDBoardRig::bitFile(payload));
    sent = test::OpenOCDBoardRig::sentBits(payload);
  }
  std::vector<bool> sent;
};

TEST_F(AgentHostProgramRealTools, AnAgentsClientProgramsTheBoardOnceTheUserAllowsIt) {
  tools["openocd"] = openocd;
  auto host = makeHost();
  ASSERT_TRUE(start(*host));
  ASSERT_TRUE(host->port.get());
  WorkspaceModel::Services s;
  s.detectBoard = [](const ProjectFile&) { return DetectedBoard{"sim.xc7a35t", test::OpenOCDBoardRig::dapLink()}; };
  auto window = openWindow(s);
  window->setBuildOutcome(test::builtRun("build/top.bit"), std::nullopt, std::nullopt);

  // Two JSON-RPC messages, one a line, given to the bridge as its whole standard input: the
  // handshake first, then the tool call.
  const std::string lines =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"program_device","arguments":{"target":"sram"}}})"
      "\n";
  std::string output;
  std::mutex lock;
  std::atomic<bool> finished = false;
  // Runner::run blocks until the bridge ends, while the window's question is answered from the
  // loop this test pumps. On one thread the two would wait for each other.
  std::thread client([&] {
    (void)Runner::run({.executable = QUARNEL_BRIDGE_EXECUTABLE,
                       .workingDirectory = folder,
                       .environment = {{"QUARNEL_MCP_ENDPOINT", endpointLocation().string()},
                                       {"QUARNEL_MCP_NO_LAUNCH", "1"}},
                       .timeout = 120s,
                       .standardInput = lines},
                      [&](const Runner::Line& line) {
                        // Lines are added under the lock; the test reads output after the join and
                        // needs none there.
                        std::lock_guard guard(lock);
                        output += line.text + "\n";
                      });
    finished = true;
  });
  // The condition is evaluated again and again, so this flag keeps the answer to one.
  bool asked = false;
  pumpUntil([&] {
    if (const auto& request = window->programRequest.get(); request && !asked) {
      asked = true;
      EXPECT_EQ(request->device, "DAPLink");
      EXPECT_THAT(request->commandLine, testing::HasSubstr("openocd"));
      window->answerProgram(true);
    }
    // The loop runs until the client has ended, not just until the answer, so the tool's result is
    // in output.
    return finished.load();
  }, 120s);
  // A joinable thread must be joined before it is destroyed. If the pumping gives up first, the
  // runner's own timeout bounds this wait.
  client.join();
  EXPECT_TRUE(asked) << output;
  // The summary is JSON text inside a JSON string, so its quotes arrive escaped; isError belongs
  // to the enclosing result and has plain ones.
  EXPECT_THAT(output, testing::HasSubstr(R"(\"status\":\"succeeded\")"));
  EXPECT_THAT(output, testing::HasSubstr(R"("isError":false)"));
  EXPECT_TRUE(pumpUntil([&] { return rig.received() == sent; }, 20s)) << "the chip took the bitstream";
  host->stopServer();
}

}  // namespace
}  // namespace quarnel
