// A whole openXC7 build of an Arty A7-35 (xc7a35tcsg324-1) project: the
// installed yosys synthesizes with synth_xilinx; nextpnr-xilinx,
// fasm2frames and xc7frames2bit, which Debian doesn't carry, are stand-ins
// that record their arguments and write small fixture outputs, so the
// tests check what the build hands them and does between them, never what
// the tools would make.

#include "flow/BuildController.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Status = BuildReport::Status;
using XC7Phase = BuildReport::Phase;

const char* arty =
    "module blinky(input clk, output [3:0] led);\n"
    "  reg [25:0] count = 0;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  assign led = count[25:22];\n"
    "endmodule\n";

std::string artyPins(const std::string& lastStandard) {
  std::string text = "create_clock -period 10.000 [get_ports clk]\n";
  const std::vector<std::pair<std::string, std::string>> pins{
      {"clk", "E3"}, {"led[0]", "H5"}, {"led[1]", "J5"}, {"led[2]", "T9"}, {"led[3]", "T10"}};
  for (std::size_t i = 0; i < pins.size(); ++i)
    text += "set_property -dict {PACKAGE_PIN " + pins[i].second + " IOSTANDARD " +
            (i == 1 ? lastStandard : "LVCMOS33") + "} [get_ports {" + pins[i].first + "}]\n";
  return text;
}

// Fixture in nextpnr-xilinx's FASM form: a drive feature the segbits
// database doesn't know (the repair drops it) and a flip-flop clock pin fed
// from logic (the clock check names it).
const char* placedFASM =
    "RIOB18_X1Y23.IOB_Y0.LVCMOS18.DRIVE.I8\n"
    "RIOB18_X1Y23.IOB_Y1.LVCMOS33.DRIVE.I24\n"
    "INT_L_X2Y10.CLK_L1.GFAN0\n"
    "INT_L_X2Y10.GFAN0.LOGIC_OUTS_L12\n";

std::string standIn(const std::string& name, const std::string& writes) {
  return "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$ARGS_DIR/" + name + "\"\n" + writes;
}

class OpenXC7BuildRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys");
    controller.database = *DeviceDatabase::shared();
    controller.database.hostRunsOpenXC7 = true;
    controller.packagePins = PackagePins::shared();
    controller.resolver.pathFolders = {folder.path() / "bin", "/usr/bin", "/usr/local/bin"};
    // Inside the project, where the wall lets the stand-ins write.
    ::setenv("ARGS_DIR", (folder.path() / "project/build/stand-in-args").c_str(), 1);
    fs::create_directories(folder.path() / "project/build/stand-in-args");
    writeStandIns();
    // Fixture openXC7 installation: the release's part inventory and the
    // family folder with its segbits database and the part's part.yaml.
    folder.write("openxc7/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json",
                 R"({"parts":{"xc7a35tcsg324-1":{"family":"artix7","base-part":"xc7a35t","speed":"-1","generated":true}}})");
    folder.write("openxc7/share/nextpnr/external/prjxray-db/artix7/segbits_riob18.db",
                 "RIOB18.IOB_Y0.LVCMOS18.DRIVE.I8 38_64 39_63\n");
    folder.write("openxc7/share/nextpnr/external/prjxray-db/artix7/xc7a35tcsg324-1/part.yaml", "idcode: 0x0362d093\n");
    controller.openXC7 = OpenXC7Install{};
    controller.openXC7->toolchain.folder = folder.path() / "openxc7";

    folder.write("project/src/blinky.v", arty);
    auto project = Project::newProject("Arty", {"xilinx7", "XC7A35T", "CSG324", "1"}, ConstraintFormat::xdc,
                                       "blinky", std::nullopt);
    auto file = ProjectFile::save(project, folder.path() / "project/arty.quarnel");
    ASSERT_TRUE(file.has_value());
    request.project = *file;
  }

  // nextpnr-xilinx writes the FASM named by "-o fasm=", the routed netlist after "--write" and a report.
  void writeStandIns() {
    tool("nextpnr-xilinx",
         "fasm=; routed=\nfor a in \"$@\"; do case \"$prev\" in --write) routed=$a;; esac; case \"$a\" in "
         "fasm=*) fasm=${a#fasm=};; esac; prev=$a; done\n"
         "printf '" + std::string(placedFASM) + "' > \"$fasm\"; echo '{}' > \"$routed\"\n"
         "echo 'Info: Program finished normally.'\n");
    tool("fasm2frames", "for a in \"$@\"; do last=$a; done\necho 'frames' > \"$last\"\n");
    tool("xc7frames2bit",
         "for a in \"$@\"; do case \"$prev\" in --output_file) out=$a;; esac; prev=$a; done\n"
         "printf 'bitstream' > \"$out\"\n");
  }
  void tool(const std::string& name, const std::string& writes) {
    const auto path = folder.write("bin/" + name, standIn(name, writes));
    fs::permissions(path, fs::perms::owner_all);
  }
  std::vector<std::string> argumentsOf(const std::string& name) {
    std::vector<std::string> lines;
    std::istringstream in(folder.read("project/build/stand-in-args/" + name));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  BuildController::EventHandler handler() {
    return [this](const BuildController::Event& event) {
      std::lock_guard guard(mutex);
      if (const auto* output = std::get_if<BuildController::Output>(&event)) output_ += output->line.text + "\n";
    };
  }
  std::string output() {
    std::lock_guard guard(mutex);
    return output_;
  }

  test::TempFolder folder;
  BuildController controller;
  BuildController::Request request;
  std::mutex mutex;
  std::string output_;
};

TEST_F(OpenXC7BuildRealTools, AnArtyProjectBuildsThroughEveryPhaseWithTheChecksBetween) {
  folder.write("project/constraints/arty.xdc", artyPins("LVCMOS33"));
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded) << output();
  const auto project = folder.path() / "project";
  // Real synthesis: a flat netlist of 7-series cells.
  const auto netlist = folder.read("project/build/blinky.json");
  EXPECT_NE(netlist.find("\"FDRE\""), std::string::npos);
  EXPECT_NE(netlist.find("\"CARRY4\""), std::string::npos);

  const std::string family = (folder.path() / "openxc7/share/nextpnr/external/prjxray-db/artix7").string();
  EXPECT_EQ(argumentsOf("nextpnr-xilinx"),
            (std::vector<std::string>{"--device", "xc7a35tcsg324-1", "--top", "blinky", "--json", "build/blinky.json",
                                      "--report", "build/report.json", "-o", "xdc=build/constraints.xdc", "-o",
                                      "fasm=build/blinky.fasm", "--write", "build/routed.json"}));
  EXPECT_EQ(argumentsOf("fasm2frames"), (std::vector<std::string>{"--part", "xc7a35tcsg324-1", "--db-root", family,
                                                                  "build/blinky.fasm", "build/blinky.frames"}));
  EXPECT_EQ(argumentsOf("xc7frames2bit"),
            (std::vector<std::string>{"--part_file", family + "/xc7a35tcsg324-1/part.yaml", "--part_name",
                                      "xc7a35tcsg324-1", "--frm_file", "build/blinky.frames", "--output_file",
                                      "build/blinky.bit"}));
  EXPECT_EQ(folder.read("project/build/blinky.bit"), "bitstream");
  // The merged XDC has its trailing comments removed and names its source.
  EXPECT_NE(folder.read("project/build/constraints.xdc").find("# From constraints/arty.xdc"), std::string::npos);

  // The repair between placement and frames, with the router's file kept.
  EXPECT_EQ(folder.read("project/build/blinky.fasm").find("DRIVE.I24"), std::string::npos);
  EXPECT_EQ(folder.read("project/build/blinky.unrepaired.fasm"), placedFASM);
  const auto log = output();
  EXPECT_NE(log.find("Quarnel repaired openXC7's FASM for the HP banks"), std::string::npos) << log;
  // The clock check names the clock pin fed from logic.
  const auto placement = run->reportForPhase(XC7Phase::placeAndRoute);
  ASSERT_TRUE(placement);
  EXPECT_TRUE(std::ranges::any_of(placement->diagnostics, [](const BuildDiagnostic& d) {
    return d.code == BuildDiagnostic::Code::clockOverDataWires;
  }));
  EXPECT_NE(log.find("WARNING: 1 clock pin"), std::string::npos) << log;
  (void)project;
}

TEST_F(OpenXC7BuildRealTools, ABankGivenTwoVoltagesFailsBeforePlacement) {
  folder.write("project/constraints/arty.xdc", artyPins("LVCMOS18"));
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 2u);
  EXPECT_EQ(run->reports[0].status, Status::succeeded);
  const auto& placement = run->reports[1];
  EXPECT_EQ(placement.status, Status::failed);
  ASSERT_FALSE(placement.diagnostics.empty());
  EXPECT_EQ(placement.diagnostics[0].code, BuildDiagnostic::Code::bankStandardConflict);
  EXPECT_NE(output().find("ERROR: Bank 35 mixes I/O standards"), std::string::npos) << output();
  EXPECT_FALSE(fs::exists(folder.path() / "project/build/stand-in-args/nextpnr-xilinx")) << "nextpnr-xilinx never ran";
}

// A later tool that is missing, fails or writes no output ends the build
// at its phase as failed.
TEST_F(OpenXC7BuildRealTools, AFailingLaterToolFailsItsPhase) {
  folder.write("project/constraints/arty.xdc", artyPins("LVCMOS33"));
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::size_t reports;
  };
  const std::vector<Case> cases{
      {"nextpnr-xilinx missing", [&] { fs::remove(folder.path() / "bin/nextpnr-xilinx"); }, 0},
      {"fasm2frames fails", [&] { tool("fasm2frames", "echo 'fasm2frames: no such tile' >&2; exit 3\n"); }, 3},
      // An earlier build's bitstream must not pass for this one's.
      {"xc7frames2bit writes nothing",
       [&] {
         tool("xc7frames2bit", "exit 0\n");
         const auto stale = folder.write("project/build/blinky.bit", "old");
         fs::last_write_time(stale, fs::last_write_time(stale) - std::chrono::hours(1));
       },
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeStandIns();
    c.arrange();
    const auto run = controller.run(request, handler());
    if (c.reports == 0) {
      ASSERT_FALSE(run.has_value());
      EXPECT_NE(run.error().message().find("nextpnr-xilinx"), std::string::npos) << run.error().message();
      continue;
    }
    ASSERT_TRUE(run.has_value()) << run.error().message();
    ASSERT_EQ(run->reports.size(), c.reports) << output();
    if (std::string(c.name).starts_with("xc7frames2bit")) {
      EXPECT_EQ(run->reports.back().diagnostics.at(0).message,
                "xc7frames2bit finished without writing build/blinky.bit.");
    }
    EXPECT_EQ(run->reports.back().phase, XC7Phase::pack);
    EXPECT_EQ(run->reports.back().status, Status::failed);
    EXPECT_FALSE(run->reports.back().diagnostics.empty());
  }
}

// openXC7 placed by hand outside the store, its executables chosen in the
// settings: the part data comes from around the chosen nextpnr-xilinx.
TEST_F(OpenXC7BuildRealTools, AnOpenXC7OutsideTheStoreBuildsThroughTheChosenExecutables) {
  folder.write("project/constraints/arty.xdc", artyPins("LVCMOS33"));
  controller.openXC7.reset();
  fs::create_directories(folder.path() / "openxc7/bin");
  for (const auto* name : {"nextpnr-xilinx", "fasm2frames", "xc7frames2bit"}) {
    fs::rename(folder.path() / "bin" / name, folder.path() / "openxc7/bin" / name);
    controller.resolver.overrides[name] = folder.path() / "openxc7/bin" / name;
  }
  const auto run = controller.run(request, handler());
  ASSERT_TRUE(run.has_value()) << run.error().message();
  ASSERT_EQ(run->reports.size(), 3u);
  for (const auto& report : run->reports) EXPECT_EQ(report.status, Status::succeeded) << output();
  const std::string family = (folder.path() / "openxc7/share/nextpnr/external/prjxray-db/artix7").string();
  EXPECT_EQ(argumentsOf("fasm2frames").at(3), family);
  EXPECT_EQ(folder.read("project/build/blinky.bit"), "bitstream");
}

TEST_F(OpenXC7BuildRealTools, WithoutOpenXC7TheBuildSaysWhatIsMissing) {
  folder.write("project/constraints/arty.xdc", artyPins("LVCMOS33"));
  controller.openXC7.reset();
  const auto run = controller.run(request, handler());
  ASSERT_FALSE(run.has_value());
  // The stand-in on the PATH has no installation around it.
  const auto placer = folder.path() / "bin/nextpnr-xilinx";
  EXPECT_TRUE(run.error().message().starts_with(
      "This project builds with openXC7, but the nextpnr-xilinx at " + placer.string() +
      " has no openXC7 installation around it: " +
      (folder.path() / "share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json").string() +
      " is missing. To build it with Vivado, choose Vivado in Project Settings \u25B8 General \u25B8 Build With and "
      "set up the remote host it runs on in Settings \u25B8 Toolchains \u25B8 Remote Host (none is set up yet)."))
      << run.error().message();
}

}  // namespace
}  // namespace quarnel
