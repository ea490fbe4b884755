// vin_configure and vin_set: the settings stored on disk and in the window
// with the agent's problem sentences, every refusal before the board is
// touched, and an agent on the real bridge driving the inputs of the model
// core behind the simulated vxJTAG adapter.
#include "agenthost/AgentHost.hpp"

#include "AgentHostBridgeFixture.hpp"
#include "AgentHostToolsFixture.hpp"
#include "workspace/VirtualInputRig.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// Stores Virtual Input settings and drives the inputs as an agent would, with a model core in
// memory in place of the board. writeArtixProject lays down the sources and project file, built
// records a build that has the inputs, and boardWindow opens a window whose detected device and
// pin openers lead to the model. Setting values needs a window first and then a recorded build;
// the refusals on the way there are tested in that order. The model's list of updates shows
// whether anything reached the board.
class AgentHostVirtualInputs : public test::AgentHostBridgeFixture {
 protected:
  // Shared with the openers that boardWindow hands to the window, so a test can look at the same
  // core that the window drives.
  std::shared_ptr<rigs::VirtualInputCoreModel> core =
      std::make_shared<rigs::VirtualInputCoreModel>(test::coreInputLayout().inputs);

  // The core has one signal for each case: go is a single bit, speed has five bits and starts at
  // 5'h1A, and table_ is a memory, which can't be driven.
  void writeArtixProject() {
    folder = temp.path() / "vin";
    temp.write("vin/src/top.v", "module top(input clk, input rst, output [3:0] led);\n"
                                "  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
    temp.write("vin/src/core.v", "module core(input clk, input rst, output [3:0] led);\n"
                                 "  reg go = 1'b0;\n  reg [4:0] speed = 5'h1A;\n  reg [7:0] table_ [0:3];\nendmodule\n");
    temp.write("vin/vin.quarnel",
               R"({"schema":1,"name":"vin","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
               R"("top":"top","sources":["src/*.v"],"flow":{"buildWith":"openxc7"}})");
  }
  // Works on folder, which writeArtixProject sets, so it has to come after that call.
  void built() { test::recordVirtualInputBuild(folder); }
  std::shared_ptr<WorkspaceModel> boardWindow() {
    WorkspaceModel::Services s;
    s.detectBoard = [](const ProjectFile&) { return DetectedBoard{std::nullopt, test::vxjtagDevice()}; };
    s.pinSources = test::vxjtagOpeners(core);
    return openWindow(s);
  }
  // Dereferences the parsed arguments unchecked, so they have to be valid JSON. Bad input for the
  // tools is still well-formed text.
  JSONValue run(AgentHost& host, Op op, std::string_view arguments) {
    return answer(call(host, request(op, *JSONValue::parse(arguments)), 30s));
  }
};

TEST_F(AgentHostVirtualInputs, ConfigureStoresOnDiskAndInTheWindowWithTheAgentsProblems) {
  writeArtixProject();
  // A host where openXC7 builds the part.
  DeviceDatabase database = *DeviceDatabase::shared();
  database.hostRunsOpenXC7 = true;
  auto s = services();
  s.makeResolver = [this] { return resolver(); };
  s.database = &database;
  auto host = AgentHost::create(s);
  struct Refusal {
    std::string arguments;
    std::string text;
  };
  // 1 << 20 is 1048576 bytes, the length the refusals state, against a limit of 1024. They give
  // the length and the place of the name, not the name itself; inputs[1] is the second entry,
  // counted from zero.
  const std::string huge(std::size_t(1) << 20, 'c');
  for (const auto& [arguments, text] : std::vector<Refusal>{
           {R"({})", "\"inputs\" must list the signals ([] turns Virtual Inputs off)."},
           {R"({"inputs":[{"default":1}]})", "Each input needs a path (u_counter.rst)."},
           {R"({"inputs":[{"path":"u_core.speed","default":"12abc"}]})",
            "The default of u_core.speed must be a number (5, 0x1F or 0b101)."},
           {R"({"inputs":["u_core.go"],"clock":")" + huge + "\"}",
            "\"clock\" is 1048576 bytes long; a signal's name may have at most 1024 bytes. Nothing was stored."},
           {R"({"inputs":["u_core.go",")" + huge + "\"]}",
            "\"inputs[1]\" is 1048576 bytes long; a signal's name may have at most 1024 bytes. Nothing was stored."}})
    EXPECT_EQ(run(*host, Op::configureVirtualInputs, arguments), JSONValue(text)) << arguments.substr(0, 80);
  EXPECT_FALSE(ProjectFile::load(folder / "vin.quarnel")->project.virtualInputs) << "a refusal stores nothing";

  // One input for each source of a default: go takes the value in the Verilog, speed is given
  // 0x1F, which is 31 and just fits its five bits, and the -1 for table_ is dropped, leaving zero.
  // "build":false asks for the settings alone.
  const auto onDisk = run(*host, Op::configureVirtualInputs,
                          R"({"inputs":["u_core.go",{"path":"u_core.speed","default":"0x1F"},{"path":"u_core.table_","default":-1}],"build":false})");
  EXPECT_EQ(field(onDisk, "next"), "Fix the problems with vin_configure.") << onDisk.encodedData();
  EXPECT_EQ(field(onDisk, "problems"), R"(["u_core.table_ is a memory, which can't be driven."])");
  // No clock was passed, so clk was picked for the agent and isn't an echo of the arguments.
  EXPECT_EQ(field(onDisk, "clock"), "clk");
  const auto inputs = onDisk.member("inputs")->arrayValue().value();
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(field(inputs[0], "defaultFrom"), "source");
  EXPECT_EQ(field(inputs[0], "width"), "1");
  EXPECT_EQ(field(inputs[1], "defaultFrom"), "set");
  EXPECT_EQ(field(inputs[1], "defaultValue"), "31");
  EXPECT_EQ(field(inputs[2], "defaultFrom"), "zero") << "-1 is no default";
  const auto stored = ProjectFile::load(folder / "vin.quarnel")->project.virtualInputs;
  ASSERT_TRUE(stored);
  EXPECT_TRUE(stored->enabled);
  // A problem isn't a refusal: the memory stays in the stored list, and the agent is told to fix
  // it with another call.
  EXPECT_EQ(stored->inputs.size(), 3u) << "stored before the check";

  auto window = openWindow();
  // Keeps the whole text of the file, so that any change made by the refused call through the
  // window would show.
  const std::string file = temp.read("vin/vin.quarnel");
  EXPECT_EQ(run(*host, Op::configureVirtualInputs, R"({"inputs":["u_core.go"],"clock":")" + huge + "\"}"),
            JSONValue("\"clock\" is 1048576 bytes long; a signal's name may have at most 1024 bytes. Nothing was stored."));
  EXPECT_EQ(temp.read("vin/vin.quarnel"), file) << "nothing stored through the window either";
  EXPECT_EQ(window->project.get()->project.virtualInputs->inputs.size(), 3u);
  const auto inWindow = run(*host, Op::configureVirtualInputs, R"({"inputs":["u_core.speed"],"build":false,"clock":""})");
  ASSERT_TRUE(inWindow.member("inputs")) << inWindow.encodedData();
  // 5'h1A is 16 + 10 = 26. No default was given, so the value comes from the source.
  EXPECT_EQ(field(inWindow.member("inputs")->arrayValue()->front(), "defaultValue"), "26") << "5'h1A in the source";
  // The new list replaces the old one, three inputs becoming one. The input is stored without a
  // default: the 26 is worked out for the answer and not written into the settings.
  EXPECT_EQ(window->project.get()->project.virtualInputs->inputs,
            (std::vector<VirtualInputSettings::Input>{{"u_core.speed", std::nullopt}}));
  EXPECT_FALSE(window->project.get()->project.virtualInputs->clock) << "an empty clock clears it";
}

TEST_F(AgentHostVirtualInputs, SetRefusesBeforeAnythingReachesTheBoard) {
  writeArtixProject();
  auto host = makeHost();
  EXPECT_EQ(run(*host, Op::setVirtualInputs, "{}"),
            JSONValue("Open the project in Quarnel first: the board is reached through its window."));
  auto window = boardWindow();
  // The window alone isn't enough: without a recorded build nothing says which inputs the board
  // has.
  EXPECT_EQ(run(*host, Op::setVirtualInputs, "{}"),
            JSONValue("The newest build has no Virtual Inputs: build with them and program the board first."));
  built();
  struct Refusal {
    std::string arguments;
    std::string text;
  };
  // Five bits hold 0 to 31, so 32 is the first value too large for speed. A pulse of speed needs a
  // value because it's wider than one bit; the bridge test pulses go without giving one.
  for (const auto& [arguments, text] : std::vector<Refusal>{
           {R"({"values":{"u_core.rst":1}})",
            "u_core.rst isn't a Virtual Input of the build on the board (it has u_core.go, u_core.speed)."},
           {R"({"values":{"u_core.speed":-1}})", "The value of u_core.speed must be a number (5, 0x1F or 0b101)."},
           {R"({"values":{"u_core.speed":1.5}})",
            "Invalid params: \"values.u_core.speed\" must be a string or an integer."},
           {R"({"values":{"u_core.speed":"12abc"}})", "The value of u_core.speed must be a number (5, 0x1F or 0b101)."},
           {R"({"pulse":["u_core.speed"]})", "Give a value for u_core.speed to pulse it (it has 5 bits)."},
           {R"({"values":{"u_core.speed":32}})", "32 doesn't fit u_core.speed's 5 bits."}})
    EXPECT_EQ(run(*host, Op::setVirtualInputs, arguments), JSONValue(text)) << arguments;
  EXPECT_TRUE(core->updates.empty());

  // Set by hand, so nothing is really being programmed. The value 2.0 is a whole number and fits
  // five bits, which leaves the programming as the reason to refuse.
  window->isProgramming.set(true);
  EXPECT_EQ(run(*host, Op::setVirtualInputs, R"({"values":{"u_core.speed":2.0}})"),
            JSONValue("The board is being programmed; try again when it's done."));
  EXPECT_TRUE(core->updates.empty());
}

TEST_F(AgentHostVirtualInputs, AnAgentDrivesTheInputsOverTheBridge) {
  writeArtixProject();
  auto host = makeHost();
  auto window = boardWindow();
  bool saved = false;
  window->virtualInputs().setVirtualInputSettings(true, {{"u_core.go", std::nullopt}, {"u_core.speed", std::nullopt}}, "clk",
                                                  [&](auto) { saved = true; });
  // The settings are saved through a callback, so the test waits for it before it records a build.
  ASSERT_TRUE(pump([&] { return saved; }));
  built();
  ASSERT_TRUE(start(*host));
  // Sets one input and pulses another in a single call. 0x11 is 16 + 1 = 17, the value expected in
  // the panel below.
  const auto [ran, output] = bridge(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"vin_set","arguments":{"values":{"u_core.speed":"0x11"},"pulse":["u_core.go"]}}})",
      60s);
  host->stopServer();
  EXPECT_TRUE(ran) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"("isError":false)")) << output;
  // The quotes are escaped because the tool's JSON answer travels as a string inside the bridge's
  // own JSON.
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"hex\":\"0x11\")")) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"pulsed\":[\"u_core.go\"])")) << output;
  // The value and the pulse together count as one write, so they aren't sent to the board one
  // after the other.
  EXPECT_THAT(output, ::testing::HasSubstr(R"(\"writes\":1)")) << output;
  EXPECT_EQ(window->virtualInputs().virtualInputs->values.get().at("u_core.speed"), 17u) << "the panel shows what the agent wrote";
}

}  // namespace
}  // namespace quarnel
