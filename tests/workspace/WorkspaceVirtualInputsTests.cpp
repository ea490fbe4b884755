// The workspace's virtual inputs: why they can't be reached, one access
// over the simulated vxJTAG adapter and through the real openocd into the
// model core, the chip check before the first scan, the settings and which
// signals can be driven, and programming that waits for a stuck access.
#include "workspace/WorkspaceTestSupport.hpp"

#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/VirtualInputRig.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <gtest/gtest.h>

#include <future>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using InputReason = VirtualInputUnavailable::Reason;
using Values = VirtualInputsModel::VirtualInputValues;
using test::vxjtagDevice;

// The IDCODE the setup has to derive from the project's XC7A35T. The simulated chip answers
// 0x1362D093 by default, which differs only in the top four bits, the version field of a JTAG
// IDCODE, and has to pass as the same chip.
constexpr std::uint32_t artixIDCODE = 0x0362D093;

// A probe that has to go through openocd: the setup answers noOpenOCD for it when openocd can't be
// found, where the vxJTAG adapter gets its native route.
USBDevice ftdiDevice() {
  USBDevice device;
  device.vendorID = 0x0403;
  device.productID = 0x6010;
  device.locationID = 0x01100000;
  return device;
}

VirtualInputLayout builtLayout() { return test::coreInputLayout(); }

/// An Artix-7 project with virtual inputs on two signals of its core, the
/// chip behind a simulated vxJTAG adapter or openocd's remote_bitbang.
struct InputsFixture {
  // Read through the detectBoard callback at each call, so a test can swap or reset the board
  // after the model has been built.
  std::optional<DetectedBoard> board = DetectedBoard{std::nullopt, vxjtagDevice()};
  // Both routes end in this one core, so the tests can count its writes and updates, or spoil its
  // magic, whichever adapter is in use.
  std::shared_ptr<rigs::VirtualInputCoreModel> core =
      std::make_shared<rigs::VirtualInputCoreModel>(builtLayout().inputs);
  std::uint32_t chipIDCODE = 0x1362D093;  // another version of the project's chip
  std::optional<SimulatedJTAGServer> server;
  bool withOpenOCD = true;
  // Has to stay below the members above: its initialiser calls services(), which reads the core,
  // the IDCODE and withOpenOCD and fills the server. Being destroyed in reverse order, the
  // workspace also goes before the server it talks to.
  test::WorkspaceFixture fixture;
  WorkspaceModel& model = *fixture.model;

  explicit InputsFixture(bool openocd = true, std::uint32_t idcode = 0x1362D093)
      : chipIDCODE(idcode), withOpenOCD(openocd), fixture(services()) {}

  // The callback it hands out captures this, so a fixture must stay where it was constructed for
  // as long as the model lives.
  WorkspaceModel::Services services() {
    auto services = withOpenOCD ? test::installedToolServices() : WorkspaceModel::Services{};
    // With a resolver that finds nothing, the outcome doesn't depend on whether the machine
    // running the tests has openocd installed.
    if (!withOpenOCD) services.makeResolver = [] { return test::resolverOf({}); };
    services.detectBoard = [this](const ProjectFile&) { return board; };
    // The server has to be running before the openers are put together, because its port goes into
    // the commands openocd is given.
    server.emplace(SimulatedJTAGServer::Protocol::remoteBitbang,
                   std::vector<SimulatedTAP>{test::virtualInputChip(core, chipIDCODE)});
    auto openers = test::vxjtagOpeners(core, chipIDCODE);
    openers.openocdAdapter = std::vector<std::string>{"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                                      "remote_bitbang port " + std::to_string(server->port()),
                                                      "adapter speed 1000"};
    services.pinSources = openers;
    return services;
  }

  // The sources hold one signal for each answer the settings tests expect: go and speed can be
  // driven, wide is one bit over the limit of 64, table_ is a memory, and rst exists both as a top
  // port and inside u_core.
  void project(std::string_view virtualInputs =
                   R"({"enabled":true,"inputs":[{"path":"u_core.go"},{"path":"u_core.speed"}],"clock":"clk"})") {
    fixture.folder.write("p.quarnel",
                         R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
                         R"("top":"top","sources":["src/*.v"],"virtualInputs":)" +
                             std::string(virtualInputs) + "}");
    fixture.folder.write("src/top.v",
                         "module top(input clk, input rst, output [3:0] led);\n"
                         "  core u_core(.clk(clk), .rst(rst), .led(led));\nendmodule\n");
    fixture.folder.write("src/core.v",
                         "module core(input clk, input rst, output [3:0] led);\n"
                         "  reg go = 1'b0;\n  reg [4:0] speed = 5'd3;\n  reg [64:0] wide;\n"
                         "  reg [7:0] table_ [0:3];\n  wire [3:0] led;\nendmodule\n");
    // A fatal failure here only leaves this function, so the calling test still runs on and
    // reports its own failures after it.
    ASSERT_TRUE(fixture.load());
  }
  // Records a build without running one. Call it after project(), since it goes by the model's
  // root folder. An empty layout stands for a build without virtual inputs, and a later call
  // counts as the newest build.
  void built(std::optional<VirtualInputLayout> layout = builtLayout()) {
    test::recordVirtualInputBuild(model.rootURL, std::move(layout));
  }
  // Turns the callback into a plain return value by pumping the main loop until the answer is
  // there. No values means a read. On a timeout it returns an empty optional, so callers test the
  // optional first and then the result inside it.
  std::optional<VirtualInputsModel::VirtualInputResult> access(std::optional<Values> values,
                                                               std::optional<std::set<std::string>> pulses = std::nullopt) {
    std::optional<VirtualInputsModel::VirtualInputResult> result;
    model.virtualInputs().accessVirtualInputs(std::move(values), std::move(pulses), [&](auto answer) { result = std::move(answer); });
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return result.has_value(); }, 20s));
    return result;
  }
};

// Goes through the reasons by repairing one obstacle at a time in the same workspace, so each
// answer also shows which check comes before which.
TEST(WorkspaceVirtualInputSetup, NamesWhyTheInputsCantBeReached) {
  {
    InputsFixture f(false);
    EXPECT_EQ(f.model.virtualInputs().virtualInputSetup().error().reason, InputReason::noProject);
    EXPECT_EQ(f.model.virtualInputs().virtualInputSetup().error().agentMessage(), "No project is open.");
  }
  InputsFixture f(false);
  f.project(R"({"enabled":false,"inputs":[{"path":"u_core.go"}]})");
  f.built();
  EXPECT_EQ(f.model.virtualInputs().virtualInputSetup().error().reason, InputReason::notEnabled) << "even with a build that has them";

  f.project();
  f.built(std::nullopt);
  const auto notBuilt = f.model.virtualInputs().virtualInputSetup().error();
  EXPECT_EQ(notBuilt.reason, InputReason::notBuilt) << "the newest build has none";
  EXPECT_EQ(notBuilt.message(), "Build with Virtual Inputs and program the board first.");
  EXPECT_EQ(notBuilt.agentMessage(),
            "The newest build has no Virtual Inputs: build with them and program the board first.");

  // A newer build with a layout replaces the one without, and the setup succeeds at once, with no
  // reload of the project.
  f.built();
  const auto native = f.model.virtualInputs().virtualInputSetup();
  ASSERT_TRUE(native) << native.error().message();
  EXPECT_EQ(native->route, (decltype(native->route){VirtualInputSetup::Native{vxjtagDevice()}}))
      << "the vxJTAG adapter needs no openocd";
  EXPECT_EQ(native->layout, builtLayout());
  // This comes from the project's device, not from the chip: the simulated one would answer
  // 0x1362D093.
  EXPECT_EQ(native->expectedIDCODE, artixIDCODE);

  f.board = DetectedBoard{std::nullopt, ftdiDevice()};
  EXPECT_EQ(f.model.virtualInputs().virtualInputSetup().error().reason, InputReason::noOpenOCD);
  // openocd is still missing here, yet the answer is unsupportedProbe: an unknown probe is named
  // before the missing tool, as installing openocd wouldn't help it.
  f.board = DetectedBoard{std::nullopt, USBDevice{.vendorID = 0x1234, .productID = 0x5678}};
  const auto unsupported = f.model.virtualInputs().virtualInputSetup().error();
  EXPECT_EQ(unsupported.reason, InputReason::unsupportedProbe);
  EXPECT_EQ(unsupported.agentMessage(), unsupported.message());
  f.board.reset();
  EXPECT_EQ(f.model.virtualInputs().virtualInputSetup().error().reason, InputReason::noBoardConnected);
}

TEST(WorkspaceVirtualInputs, WritesPulsesAndReadsBackOverTheVXJTAG) {
  InputsFixture f(false);
  f.project();
  f.built();
  auto& activity = *f.model.virtualInputs().virtualInputs;

  // 17 fits the five bits of speed. go is listed as a pulse, so it is written as 1 and has
  // returned to 0 by the time the values are read back.
  const auto written = f.access(Values{{"u_core.speed", 17}, {"u_core.go", 1}}, std::set<std::string>{"u_core.go"});
  ASSERT_TRUE(written && *written) << (*written).error().message;
  EXPECT_EQ((*written)->values, (Values{{"u_core.go", 0}, {"u_core.speed", 17}})) << "the pulse is over";
  EXPECT_EQ(activity.values.get(), (*written)->values);
  EXPECT_EQ(activity.writes.get(), 1);
  // The activity has to be free again when the answer arrives, or the next access would be refused
  // as busy.
  EXPECT_FALSE(activity.isActive.get());

  const auto updates = f.core->updates.size();
  const auto read = f.access(std::nullopt);
  ASSERT_TRUE(read && *read);
  EXPECT_EQ((*read)->values.at("u_core.speed"), 17u);
  EXPECT_EQ(f.core->writes, 1) << "a read writes nothing";

  // Refusals come before anything reaches the board.
  activity.isActive.set(true);
  const auto busy = f.access(Values{{"u_core.speed", 2}});
  EXPECT_EQ(busy->error().agentMessage,
            "A logic analyzer capture or another Virtual Inputs access is running; try again when it's done.");
  activity.isActive.set(false);
  f.model.isProgramming.set(true);
  EXPECT_EQ(f.access(Values{{"u_core.speed", 2}})->error().message,
            "The board is being programmed. Try again when it's done.");
  f.model.isProgramming.set(false);
  // The count still stands at 1 after a read and two refused writes, so speed kept its 17 and
  // never became 2.
  EXPECT_EQ(f.core->writes, 1);
  EXPECT_GE(f.core->updates.size(), updates);

  // The panel's access puts its failure where the panel shows it.
  f.core->magic = 0;
  // This call takes no callback, so the test watches the activity's failure instead. With its
  // magic at zero the core is no longer recognised, and the answer is to program the board again.
  f.model.virtualInputs().writeVirtualInputs(Values{{"u_core.speed", 4}}, std::set<std::string>{});
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return activity.failure.get().has_value(); }, 20s));
  EXPECT_EQ(*activity.failure.get(), "The design on the board has no Virtual Inputs. Program the board with the last build.");
  EXPECT_EQ(activity.values.get().at("u_core.speed"), 17u) << "a failed access keeps the values";
}

// 0x0364C093 and 0x0362D093 differ below the top four bits, so this is another part and not
// another version of the same one. The access has to end with both codes in its message.
TEST(WorkspaceVirtualInputs, AnotherChipIsNeverWritten) {
  InputsFixture f(false, 0x0364C093);  // an Artix-7 100T answers
  f.project();
  f.built();
  const auto result = f.access(Values{{"u_core.speed", 9}});
  ASSERT_TRUE(result && !*result);
  EXPECT_EQ(result->error().agentMessage,
            "The chip answered with IDCODE 0x0364c093, but the project's device has 0x0362d093: a different board "
            "is connected.");
  // Stricter than counting writes: even a scan that only looked for the core would leave an update
  // here.
  EXPECT_TRUE(f.core->updates.empty()) << "nothing was shifted into the core";
  EXPECT_FALSE(f.model.virtualInputs().virtualInputs->isActive.get());
}

class WorkspaceVirtualInputsRealTools : public ::testing::Test {
 protected:
  // Belongs in SetUp because a skip or a fatal failure there keeps the test body from running.
  void SetUp() override { QUARNEL_NEEDS_PROGRAMS("openocd"); }
};

TEST_F(WorkspaceVirtualInputsRealTools, WritesThroughOpenOCDAndChecksTheChipFirst) {
  {
    InputsFixture f;
    // Without this the fixture's default vxJTAG adapter would be found and the access would take
    // the native route, past openocd.
    f.board = DetectedBoard{std::nullopt, ftdiDevice()};
    f.project();
    f.built();
    const auto written = f.access(Values{{"u_core.speed", 21}});
    ASSERT_TRUE(written && *written) << (*written).error().message;
    // Only speed was written, but the answer holds every input of the layout, with go at its
    // untouched 0.
    EXPECT_EQ((*written)->values, (Values{{"u_core.go", 0}, {"u_core.speed", 21}}));
    EXPECT_EQ(f.model.virtualInputs().virtualInputs->writes.get(), 1);
  }
  // The chip's IDCODE is fixed when the server is constructed, so another chip takes a second
  // fixture.
  InputsFixture f(true, 0x0364C093);
  f.board = DetectedBoard{std::nullopt, ftdiDevice()};
  f.project();
  f.built();
  const auto other = f.access(Values{{"u_core.speed", 21}});
  ASSERT_TRUE(other && !*other);
  EXPECT_NE(other->error().message.find("0x0364c093"), std::string::npos) << other->error().message;
  EXPECT_NE(other->error().message.find("0x0362d093"), std::string::npos);
  EXPECT_TRUE(f.core->updates.empty()) << "the openocd route checks the chip too";
}

// The access is held inside connect, so it can't react to the stop. Programming has to give up
// with a sentence rather than wait forever or take the probe from under it, and has to work once
// the access is over.
TEST(WorkspaceVirtualInputs, ProgrammingWaitsForAnAccessThatDoesntEnd) {
  InputsFixture f(false);
  f.project();
  f.built();
  std::promise<void> release;
  // A shared future can be copied, and so can the lambda that holds it. If an assertion leaves the
  // test early, the promise is destroyed before the fixture, which also ends the wait.
  auto released = release.get_future().share();
  // Runs off the main thread: the test goes on while this waits. Any failure will do as its
  // answer, since only the end of the access matters here.
  f.model.virtualInputs().virtualInputs->connect = [released](const VirtualInputSetup&, std::stop_token) {
    released.wait();  // a route that ignores the stop
    return std::expected<VirtualInputConnection, VirtualInputConnectFailure>(std::unexpected(
        VirtualInputConnectFailure{VirtualInputConnectFailure::OtherChip{1, 2}}));
  };
  std::optional<VirtualInputsModel::VirtualInputResult> result;
  f.model.virtualInputs().accessVirtualInputs(Values{{"u_core.speed", 1}}, std::nullopt, [&](auto answer) { result = answer; });
  // Set before the main loop has been pumped, so nothing can slip in between the request and its
  // start.
  ASSERT_TRUE(f.model.virtualInputs().virtualInputs->isActive.get());

  bool programmed = false;
  std::optional<std::string> refused;
  f.model.programming().takeProbeBack([&] { programmed = true; }, [&](std::string sentence) { refused = sentence; });
  // Steps the main loop by 10 ms at a time, two steps more than stopPolls, and ends early once the
  // refusal has come.
  for (int i = 0; i < VirtualInputActivity::stopPolls + 2 && !refused; ++i) f.fixture.main.advance(10ms);
  EXPECT_EQ(refused, std::string(ProgrammingModel::virtualInputsStillHoldText));
  EXPECT_FALSE(programmed);

  release.set_value();
  // The second attempt has to wait for the access to report its end. refused still holds the first
  // sentence, so from here on only programmed tells the outcome.
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return result.has_value(); }));
  f.model.programming().takeProbeBack([&] { programmed = true; }, [&](std::string sentence) { refused = sentence; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return programmed; })) << "once it ended, programming goes on";
}

TEST(WorkspaceVirtualInputs, ProgrammingStopsAnAccessThatHearsTheStop) {
  InputsFixture f(false);
  f.project();
  f.built();
  // Looks at the stop token every millisecond, so it ends shortly after programming asks for the
  // probe.
  f.model.virtualInputs().virtualInputs->connect = [](const VirtualInputSetup&, std::stop_token stop) {
    while (!stop.stop_requested()) std::this_thread::sleep_for(1ms);
    return std::expected<VirtualInputConnection, VirtualInputConnectFailure>(std::unexpected(
        VirtualInputConnectFailure{VirtualInputConnectFailure::OtherChip{1, 2}}));
  };
  std::optional<VirtualInputsModel::VirtualInputResult> result;
  f.model.virtualInputs().accessVirtualInputs(Values{{"u_core.speed", 1}}, std::nullopt, [&](auto answer) { result = answer; });
  bool programmed = false;
  std::optional<std::string> refused;
  f.model.programming().takeProbeBack([&] { programmed = true; }, [&](std::string sentence) { refused = sentence; });
  // Waiting for either outcome lets a refusal fail at once with its sentence instead of running
  // into the timeout.
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return programmed || refused; }, 10s));
  EXPECT_TRUE(programmed) << "the stop reached the access: " << refused.value_or("");
  // The stopped access has given its own answer by the time programming may start, so its caller
  // isn't left waiting.
  EXPECT_TRUE(result.has_value());
}

TEST(WorkspaceVirtualInputSettings, StoresAddsAndTellsWhatCanBeDriven) {
  InputsFixture f(false);
  f.project(R"({"enabled":false,"inputs":[]})");
  auto& model = f.model;

  bool added = false;
  model.virtualInputs().addVirtualInput("u_core.speed", [&] { added = true; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return added; }));
  // The second callback clears the flag the first one set, so the same variable shows that each
  // call has finished.
  model.virtualInputs().addVirtualInput("u_core.speed", [&] { added = false; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return !added; }));
  const auto stored = model.project.get()->project.virtualInputs;
  ASSERT_TRUE(stored);
  // The project began with virtual inputs switched off: adding a signal also switches them on.
  EXPECT_TRUE(stored->enabled);
  EXPECT_EQ(stored->inputs, (std::vector<VirtualInputSettings::Input>{{"u_core.speed", std::nullopt}}))
      << "a path already listed isn't added twice";
  EXPECT_TRUE(model.showsVirtualInputs.get());

  EXPECT_TRUE(model.virtualInputs().virtualInputsNeedBuild()) << "no build yet";
  // The stored input names no start value, and the build's 3 is the one speed has in the source,
  // so nothing has to be built again.
  f.built(VirtualInputLayout{{{"u_core.speed", 5, 0, 3}}, "clk", 6, 3});
  EXPECT_FALSE(model.virtualInputs().virtualInputsNeedBuild());
  // The outer optional tells that the callback ran, the inner one holds the error text, if there
  // is one.
  std::optional<std::optional<std::string>> saved;
  // 0x23 is 100011 in binary; its low five bits are 00011, which is 3. Comparing the unmasked
  // number would ask for a build that changes nothing.
  model.virtualInputs().setVirtualInputSettings(true, {{"u_core.speed", 0x23}}, std::nullopt, [&](auto text) { saved = text; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return saved.has_value(); }));
  EXPECT_FALSE(*saved);
  EXPECT_FALSE(model.virtualInputs().virtualInputsNeedBuild()) << "0x23 masked to five bits is the built 3";
  model.virtualInputs().setVirtualInputSettings(true, {{"u_core.go", std::nullopt}, {"u_core.speed", std::nullopt}}, std::nullopt,
                                                [&](auto text) { saved = text; });
  // saved is still filled from the call before, so the wait has to look at the stored inputs
  // themselves.
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return model.project.get()->project.virtualInputs->inputs.size() == 2; }));
  EXPECT_TRUE(model.virtualInputs().virtualInputsNeedBuild()) << "other inputs than the build's";

  // u_core.rst stays although the top port rst goes: the whole path decides, not the last name in
  // it.
  EXPECT_EQ(model.virtualInputs().driveCandidates({"u_core.wide", "u_core.go", "rst", "u_core.speed", "u_core.rst"}),
            (std::vector<std::string>{"u_core.rst"}))
      << "listed inputs, top ports and too wide signals are dropped";
  struct Case {
    std::string path;
    std::optional<std::string> problem;
  };
  // go has no problem here although it was left out of the candidates, since being listed already
  // is no fault of the signal. A path that isn't in the design gets no problem either.
  for (const auto& [path, problem] : std::vector<Case>{
           {"u_core.go", std::nullopt},
           {"u_core.rst", std::nullopt},
           {"nowhere", std::nullopt},
           {"rst", "\u201Crst\u201D is a pin of the top module: Virtual Inputs drive signals inside the design"},
           {"u_core.table_", "\u201Cu_core.table_\u201D is a memory: Virtual Inputs drive single signals"},
           {"u_core.wide", "\u201Cu_core.wide\u201D has 65 bits: Virtual Inputs drive at most 64"}})
    EXPECT_EQ(model.virtualInputs().virtualInputSignalProblem(path), problem) << path;
}

// iCE40 has no virtual-input core: the panel says so before anything is
// ticked, Drive Signal ticks nothing, and a build goes on without them.
TEST(WorkspaceVirtualInputSettings, APartWithoutThemSaysWhyAndNeverBlocksABuild) {
  InputsFixture f(false);
  // Rewrites the whole project file and loads it again, as if the setting had been changed outside
  // the application.
  const auto write = [&](bool enabled) {
    f.fixture.folder.write("p.quarnel",
                           R"({"schema":1,"name":"p","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                           R"("top":"top","sources":["src/*.v"],"virtualInputs":{"enabled":)" +
                               std::string(enabled ? "true" : "false") + R"(,"inputs":[{"path":"u_core.go"}]}})");
    ASSERT_TRUE(f.fixture.load());
  };
  f.fixture.folder.write("src/top.v", "module top(input clk, output led);\n  core u_core(.clk(clk), .led(led));\nendmodule\n");
  f.fixture.folder.write("src/core.v", "module core(input clk, output led);\n  reg go = 1'b0;\n  assign led = go;\nendmodule\n");
  write(false);
  auto& model = f.model;
  const std::string reason =
      "Quarnel can't reach the JTAG of this family (ice40) for Virtual Inputs yet: so far AMD 7-series built with openXC7.";
  // The reason is there while the setting is still off, so it can be shown before anyone switches
  // it on.
  EXPECT_EQ(model.virtualInputs().unavailableReason(), reason);

  bool done = false;
  model.virtualInputs().addVirtualInput("u_core.go", [&] { done = true; });
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return done; }));
  // On a part that has the core, the same call switches the inputs on; here it only opens the
  // panel.
  EXPECT_FALSE(model.project.get()->project.virtualInputs->enabled) << "nothing is ticked by itself";
  EXPECT_TRUE(model.showsVirtualInputs.get()) << "the panel that says why";

  write(true);  // switched on elsewhere, by an earlier version or by hand
  ASSERT_TRUE(model.builds().build());
  // The note is in the console as soon as build() returns, before the build has ended.
  EXPECT_NE(model.console.buffer().plainText().find("Built without Virtual Inputs: " + reason), std::string::npos)
      << model.console.buffer().plainText();
  ASSERT_TRUE(test::pumpUntil(f.fixture.main, [&] { return !model.isBuilding.get(); }, 20s));
  // The build may still fail for other reasons, as no tools can be found here. An absent error
  // passes too; it just mustn't be about virtual inputs.
  EXPECT_EQ(model.buildError.get().value_or("").find("Virtual Inputs"), std::string::npos)
      << "the build isn't refused for them: " << model.buildError.get().value_or("");
}

}  // namespace
}  // namespace quarnel
