// A project made from the shipped blinky template on the shipped iCEstick
// builds to a bitstream with each LED on its pin, and its testbench passes.
#include "common/TestSupport.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/NewProjectModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(NewProjectRealTools, BlinkyOnTheICEstickBuildsPlacesTheLEDsAndPasses) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icebox_vlog", "iverilog", "vvp", "git");
  test::TempFolder place;
  ManualExecutor main;
  SettingsStore defaults(place.path() / "settings.json");
  NewProjectModel model(main, {.defaults = &defaults, .documents = place.path()});
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  model.load(locations);
  ASSERT_TRUE(test::pumpUntil(main, [&] { return !model.isLoading(); }));
  model.setBoardID("lattice.icestick");
  ASSERT_EQ(model.templateID.get(), "blinky");
  ASSERT_TRUE(model.isGitAvailable());
  std::optional<std::optional<fs::path>> made;
  model.create([&](std::optional<fs::path> folder) { made = folder; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return made.has_value(); }, 30s));
  ASSERT_TRUE(*made) << model.createError.get().value_or("");
  const fs::path folder = **made;
  EXPECT_TRUE(fs::is_directory(folder / ".git"));

  auto workspace = WorkspaceModel::create(folder, main, test::installedToolServices());
  bool loaded = false;
  workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(main, [&] { return loaded && workspace->project.get().has_value(); }, 20s));
  const auto idle = [&] { return !workspace->isBuilding.get() && !workspace->isSimulating.get(); };
  ASSERT_TRUE(workspace->builds().build());
  ASSERT_TRUE(test::pumpUntil(main, idle, 180s));
  ASSERT_TRUE(workspace->lastRun.get()) << workspace->console.buffer().plainText();
  const auto& run = workspace->lastRun->value();
  ASSERT_EQ(run.status(), BuildReport::Status::succeeded) << workspace->console.buffer().plainText();
  const auto bitstream = folder / run.bitstreamPath(false).value_or("-");
  EXPECT_TRUE(fs::exists(bitstream));

  // The placed design read back from the .asc: the clock comes in on pin
  // 21, the LEDs go out on 99 to 95 and the UART echo on 8.
  const auto asc = fs::path(bitstream).replace_extension(".asc");
  ASSERT_TRUE(fs::exists(asc)) << asc;
  const auto netlist = test::runShell("icebox_vlog -l -d tq144 " + asc.string(), test::ShellErrors::leftAlone);
  ASSERT_EQ(netlist.status, 0) << netlist.output;
  for (const char* pin : {"99", "98", "97", "96", "95", "8"})
    EXPECT_TRUE(std::regex_search(netlist.output, std::regex("output\\s+pin_" + std::string(pin) + "\\b"))) << pin;
  for (const char* pin : {"21", "9"})
    EXPECT_TRUE(std::regex_search(netlist.output, std::regex("input\\s+pin_" + std::string(pin) + "\\b"))) << pin;

  ASSERT_TRUE(workspace->simulation().simulate("sim/top_tb.v"));
  ASSERT_TRUE(test::pumpUntil(main, idle, 120s));
  ASSERT_TRUE(workspace->lastSimulation.get());
  EXPECT_EQ(workspace->lastSimulation->value().status, SimulationRun::Status::passed)
      << workspace->console.buffer().plainText();
}

}  // namespace
}  // namespace quarnel
