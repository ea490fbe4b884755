/*
 * Runs the shipped device data through the yosys and nextpnr installed on the machine, so options,
 * packages and defaults are checked by the tools themselves. Each test loads the database,
 * synthesizes one small LED design in a temporary folder and starts the tools through run(), which
 * turns a program's exit into a bool and leaves its output in a log. A later run with the same log
 * path overwrites it, so a failure message has to read the log before the next run starts.
 */
#include "common/TestSupport.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <optional>
#include <set>

extern char** environ;

namespace quarnel {
namespace {

// Runs a program with its output sent to a log file; true on exit status 0.
bool run(std::vector<std::string> arguments, const fs::path& log) {
  // The pointers lead into arguments, which is taken by value and outlives the spawn; argv must
  // end with a null pointer.
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Descriptor 1 has to be the log before it is copied to 2, or errors would go to the old output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number directly; with no child started there is nothing to wait
  // for.
  if (error != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// GateMate takes no flip-flop initial values, so the counter has a reset.
const char* const ledDesign = R"(module top(input clk, input rst, output led);
  reg [3:0] count;
  always @(posedge clk) count <= rst ? 4'd0 : count + 4'd1;
  assign led = count[3];
endmodule
)";

DeviceDatabase shippedDatabase() {
  auto database = DeviceDatabase::decode(readFile(resourcesFolder() / "Devices.json").value());
  EXPECT_TRUE(database);
  return database.value_or(DeviceDatabase{});
}

std::string join(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

// The LED design synthesized for the iCE40 into the folder; none when yosys failed.
std::optional<fs::path> ice40Netlist(test::TempFolder& folder) {
  const auto design = folder.write("led.v", ledDesign);
  const auto netlist = folder.path() / "led.json";
  if (!run({"yosys", "-q", "-p", "synth_ice40 -top top -json " + netlist.string(), design.string()}, folder.path() / "yosys.log"))
    return std::nullopt;
  return netlist;
}

TEST(DevicesResourceRealTools, EveryFamilysSynthesisCommandRunsInYosys) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  const auto database = shippedDatabase();
  test::TempFolder folder;
  const auto design = folder.write("led.v", ledDesign);
  // A set, because devices with the same command and options would only repeat a yosys run.
  std::set<std::string> scripts;
  for (const auto& device : database.devices) {
    const auto* family = database.familyWithID(device.family);
    const DeviceTarget target{device.family, device.id, std::nullopt, std::nullopt};
    scripts.insert(join({family->synthesisCommand}) + " " + join(database.synthesisOptions(target)) + " -top top");
  }
  EXPECT_GE(scripts.size(), database.families.size());
  for (const auto& script : scripts)
    EXPECT_TRUE(run({"yosys", "-q", "-p", script, design.string()}, folder.path() / "yosys.log"))
        << script << "\n" << folder.read("yosys.log");
}

TEST(DevicesResourceRealTools, EveryICE40DeviceAndPackagePlacesWithNextpnr) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto database = shippedDatabase();
  test::TempFolder folder;
  const auto netlist = ice40Netlist(folder);
  ASSERT_TRUE(netlist);
  int placed = 0;
  for (const auto& device : database.devicesInFamily("ice40"))
    for (const auto& package : device.packages) {
      const auto arguments = database.placeAndRouteArguments({"ice40", device.id, package, std::nullopt});
      ASSERT_TRUE(arguments) << device.id << " " << package;
      std::vector<std::string> command{"nextpnr-ice40", "-q", "--json", netlist->string()};
      command.insert(command.end(), arguments->begin(), arguments->end());
      EXPECT_TRUE(run(command, folder.path() / "pnr.log")) << join(command) << "\n" << folder.read("pnr.log");
      ++placed;
    }
  // Guards against passing with no work done, as the loops would for an empty device list.
  EXPECT_GT(placed, 20);
}

// The package each device's data says nextpnr takes when given none is the
// one the installed nextpnr names when it takes its default.
TEST(DevicesResourceRealTools, EachICE40DevicesDefaultPackageIsTheInstalledNextpnrs) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  const auto database = shippedDatabase();
  test::TempFolder folder;
  const auto netlist = ice40Netlist(folder);
  ASSERT_TRUE(netlist);
  for (const auto& device : database.devicesInFamily("ice40")) {
    ASSERT_TRUE(device.pnrDefaultPackage) << device.id;
    // No -q here, unlike the test above, because the message about the default package is searched
    // for in the log. Adding pnrArgs alone leaves the package for nextpnr to choose.
    std::vector<std::string> command{"nextpnr-ice40", "--json", netlist->string()};
    command.insert(command.end(), device.pnrArgs.begin(), device.pnrArgs.end());
    EXPECT_TRUE(run(command, folder.path() / "pnr.log")) << join(command) << "\n" << folder.read("pnr.log");
    // The closing quote is part of the search, so ct2 can't match a message that names ct256.
    EXPECT_NE(folder.read("pnr.log").find("'--package " + *device.pnrDefaultPackage + "'"), std::string::npos)
        << device.id << ":\n" << folder.read("pnr.log");
  }
}

}  // namespace
}  // namespace quarnel
