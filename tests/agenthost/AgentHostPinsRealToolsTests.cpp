// pin_assign on the shipped iCEstick, then the real yosys, nextpnr-ice40
// and icepack: the placed design read back from the .asc has each LED on
// the pin the call gave it.
#include "agenthost/AgentHost.hpp"

#include "AgentHostBridgeFixture.hpp"
#include "AgentHostToolsFixture.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Follows pin assignments all the way into a placed design, so a mistake between the constraint
// line and the placed pin would show up here.
class AgentHostPinsRealTools : public test::AgentHostBridgeFixture {
 protected:
  ToolResolver resolver() const override { return installedTools(); }
};

TEST_F(AgentHostPinsRealTools, LedsAssignedThroughPinAssignSitOnTheirPins) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icebox_vlog");
  // The board comes from the shipped definition and not from a copy in the test, so a wrong pin in
  // that file fails the test as well.
  const auto bytes = readFile(resourcesFolder() / "packs/quarnel.boards/boards/icestick.fpgaboard");
  ASSERT_TRUE(bytes);
  auto board = BoardDefinition::load(*bytes);
  ASSERT_TRUE(board);
  BoardLibrary::Entry entry;
  entry.board = *board;
  // Host and window are given the same library, so the group and signal names in the call mean the
  // same pins to both.
  auto boards = std::make_shared<const BoardLibrary>(BoardLibrary{{entry}, {}});

  folder = temp.path() / "leds";
  // The upper five bits of a 26-bit counter drive the LEDs, so each LED has logic of its own and
  // none is a constant.
  temp.write("leds/src/top.v",
             "module top(input clk, output [4:0] led);\n"
             "  reg [25:0] count = 0;\n  always @(posedge clk) count <= count + 1;\n"
             "  assign led = count[25:21];\nendmodule\n");
  // The constraint file starts out empty: each pin found later must have come from the call.
  temp.write("leds/constraints/icestick.pcf", "");
  temp.write("leds/leds.quarnel",
             R"({"schema":1,"name":"leds","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"top",)"
             R"("sources":["src/*.v"],"constraints":["constraints/*.pcf"],"boardId":"lattice.icestick"})");
  auto s = services();
  s.database = &*DeviceDatabase::shared();
  s.boards = [boards] { return boards; };
  s.makeResolver = [] { return installedTools(); };
  auto host = AgentHost::create(s);
  WorkspaceModel::Services windowServices;
  windowServices.boards = [boards] { return boards; };
  auto window = openWindow(windowServices);

  // Over the real bridge, as an agent calls them: bits 0 to 3 by the LED
  // group, bit 4 by its pin, the clock by its signal.
  ASSERT_TRUE(start(*host));
  // Asked before anything is placed, so at least one port has to be reported as unassigned.
  const auto [checked, checkOutput] = bridge(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"pin_check","arguments":{}}})", 60s);
  EXPECT_TRUE(checked) << checkOutput;
  EXPECT_THAT(checkOutput, testing::HasSubstr(R"("isError":false)"));
  EXPECT_THAT(checkOutput, testing::HasSubstr(R"(\"status\":\"unassigned\")")) << checkOutput;
  // Six bits end up placed: four through the group, led[4] by pin 95 and clk by the board's
  // signal.
  const auto [assigned, assignOutput] = bridge(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"pin_assign","arguments":{"bus":"led","group":"LEDs",)"
      R"("assignments":[{"port":"led[4]","pin":"95"},{"port":"clk","signal":"clk"}]}}})",
      60s);
  EXPECT_TRUE(assigned) << assignOutput;
  EXPECT_THAT(assignOutput, testing::HasSubstr(R"("isError":false)"));
  EXPECT_THAT(assignOutput, testing::HasSubstr(R"(\"placed\":6)")) << assignOutput;
  host->stopServer();

  const auto idle = [&] { return !window->isBuilding.get(); };
  // build() only starts the run. Its end is seen when isBuilding goes back to false, which can
  // take minutes with the real tools.
  ASSERT_TRUE(window->builds().build());
  ASSERT_TRUE(pump(idle, 180s));
  ASSERT_TRUE(window->lastRun.get()) << window->console.buffer().plainText();
  const auto& run = window->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << window->console.buffer().plainText();
  // The .asc file is looked for beside the bitstream under the same name. Without a bitstream path
  // the "-" gives a file that isn't there, so the next assertion fails instead of an exception
  // being thrown.
  const auto asc = (folder / run.bitstreamPath(false).value_or("-")).replace_extension(".asc");
  ASSERT_TRUE(fs::exists(asc)) << asc;
  // The placed design is turned back into Verilog with ports named after the package's pins, such
  // as pin_99, which is what the patterns below look for.
  const auto netlist = test::runShell("icebox_vlog -l -d tq144 " + asc.string(), test::ShellErrors::leftAlone);
  ASSERT_EQ(netlist.status, 0) << netlist.output;
  // The \b ends the number, so pin_95 can't be found inside a longer one such as pin_950.
  for (const char* pin : {"99", "98", "97", "96", "95"})
    EXPECT_TRUE(std::regex_search(netlist.output, std::regex("output\\s+pin_" + std::string(pin) + "\\b"))) << pin;
  // The board's clk signal is on pin 21, and it has to come back as an input.
  EXPECT_TRUE(std::regex_search(netlist.output, std::regex("input\\s+pin_21\\b")));
}

}  // namespace
}  // namespace quarnel
