// The agent's build of an Artix-7 project without a window goes through
// the installed openXC7 the settings hold at its start.

#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Needs no real toolchain: both builds are expected to be turned down, first because openXC7 is
// absent and then because the install found doesn't cover the part.
class AgentHostOpenXC7Build : public test::AgentHostToolsFixture {
 protected:
  void writeArtyProject() {
    folder = temp.path() / "arty";
    temp.write("arty/src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    temp.write("arty/constraints/arty.xdc", "set_property -dict {PACKAGE_PIN E3 IOSTANDARD LVCMOS33} [get_ports clk]\n");
    auto project = Project::newProject("Arty", {"xilinx7", "XC7A35T", "CSG324", "1"}, ConstraintFormat::xdc,
                                       "blinky", std::nullopt);
    ASSERT_TRUE(ProjectFile::save(project, folder / "arty.quarnel"));
  }
};

TEST_F(AgentHostOpenXC7Build, TheBuildAsksTheInstalledOpenXC7ForThePart) {
  writeArtyProject();
  // This is a copy, so the flag set on it doesn't reach the shared database that other tests use.
  auto database = *DeviceDatabase::shared();
  database.hostRunsOpenXC7 = true;
  auto s = services();
  s.makeResolver = [this] { return resolver(); };
  s.database = &database;
  std::optional<OpenXC7Install> installed;
  // The closure reads the local variable at each call. Assigning to it later therefore changes
  // what the existing host sees, and the variable has to outlive the host.
  s.openXC7 = [&] { return installed; };
  const auto host = AgentHost::create(s);
  const auto missing = answer(call(*host, request(Op::runBuildTool))).stringValue().value_or("");
  EXPECT_TRUE(missing.starts_with("This project builds with openXC7, which isn't installed. To build it with Vivado, "
                                  "choose Vivado in Project Settings \u25B8 General \u25B8 Build With"))
      << missing;
  installed = OpenXC7Install{};
  // The install points at a folder the test never fills. The part in the answer is put together
  // from the target: XC7A35T, CSG324 and grade 1 give xc7a35tcsg324-1.
  installed->toolchain.folder = temp.path() / "openxc7";
  EXPECT_EQ(answer(call(*host, request(Op::runBuildTool))).stringValue(),
            "The installed openXC7 can't build xc7a35tcsg324-1. Choose Vivado in Project Settings \u25B8 General, or "
            "update openXC7 in Settings \u25B8 Toolchains.");
}

}  // namespace
}  // namespace quarnel
