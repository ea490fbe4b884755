// Setting a folder up as a project: the board, the top and the files the
// sheet proposes for a small SoC, and the project it writes, which builds
// and simulates; attaching a board to a project that has none.
#include "workspace/ProjectSetupModel.hpp"

#include "common/HostileMakefiles.hpp"
#include "common/IcicleFolder.hpp"
#include "common/MakeNetlist.hpp"
#include "common/MadeSourceFolders.hpp"
#include "common/MakeEvaluationFolders.hpp"
#include "common/SetupShapeFolders.hpp"
#include "common/SoCFolder.hpp"
#include "common/MultiBoardFolder.hpp"
#include "common/ParentFolders.hpp"
#include "common/TwoBoardSoCFolder.hpp"
#include "common/TestSupport.hpp"
#include "flow/PinReport.hpp"
#include "packs/BoardScanner.hpp"
#include "support/Json.hpp"
#include "support/TextFile.hpp"
#include "support/TextLines.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr std::string_view icebreaker = "1bitsquared.icebreaker";

// pll.sv as icepll makes it.
constexpr std::string_view madePll = "module pll(input clock_in, output clock_out, output locked);\n"
                                     "  SB_PLL40_PAD pll_i(.PACKAGEPIN(clock_in), .PLLOUTGLOBAL(clock_out), .LOCK(locked));\n"
                                     "endmodule\n";

std::shared_ptr<const BoardLibrary> shippedBoards() {
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  return std::make_shared<const BoardLibrary>(BoardScanner::scan(locations).library);
}

struct SetupFixture {
  test::TempFolder place;
  ManualExecutor main;
  std::shared_ptr<const BoardLibrary> boards = shippedBoards();
  std::shared_ptr<WorkspaceModel> workspace;
  const DeviceDatabase& database = DeviceDatabase::shared().value();

  using Writer = std::function<void(test::TempFolder&)>;

  explicit SetupFixture(bool withConstraints = true)
      : SetupFixture(Writer([withConstraints](test::TempFolder& place) {
          test::writeSoCFolder(place, "soc");
          if (!withConstraints) fs::remove(place.path() / "soc/icebreaker.pcf");
        })) {}
  /// The folder set up is `at` in the place.
  explicit SetupFixture(const Writer& write, const fs::path& at = "soc") {
    write(place);
    auto services = test::installedToolServices();
    services.boards = [boards = boards] { return boards; };
    workspace = WorkspaceModel::create(place.path() / at, main, std::move(services));
    bool loaded = false;
    workspace->reloadTree([&] { loaded = true; });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return loaded; }));
  }
  ~SetupFixture() { workspace->close(); }

  /// Waits for the folder's read that the model starts: a bound, not a
  /// speed goal (a folder of hostile Makefiles takes 16 s under a sanitizer).
  bool read(const ProjectSetupModel& model) {
    return test::pumpUntil(main, [&] { return !model.isReading.get(); }, 120s);
  }
  bool setUp(ProjectSetupModel& model) {
    std::optional<bool> finished;
    model.setUp([&](bool done) { finished = done; });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return finished.has_value(); }, 20s));
    return finished.value_or(false);
  }
  const BoardDefinition& board() const { return boards->entry(icebreaker)->board; }
};

TEST(ProjectSetupModel, TheSoCFolderGetsItsBoardItsTopAndOnlyTheFilesItBuilds) {
  SetupFixture fixture;
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  // The board whose pins the folder's constraints name.
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  EXPECT_EQ(model.top.get(), "soc");
  EXPECT_EQ(model.topCandidates(), (Strings{"soc", "lfsr_demo"}));
  // The board's constraints name the SoC's ports: nothing to ask.
  EXPECT_EQ(model.topQuestion(), std::nullopt);
  EXPECT_EQ(model.reading(), (ProjectSetupModel::Reading{{"rtl/flash_reader.v", "rtl/soc.v", "rtl/uart_sender.v"},
                                                         {"icebreaker.pcf"},
                                                         std::nullopt,
                                                         {"sim/soc_tb.v"},
                                                         {"sim/spiflash.v"},
                                                         {{"tools/lfsr_demo.v", "not under the top module"}}}));
  EXPECT_TRUE(model.canSetUp());
  const auto project = model.project();
  ASSERT_TRUE(project);
  EXPECT_EQ(project->boardId, std::string(icebreaker));
  EXPECT_EQ(project->programmer, fixture.board().programmer);
  EXPECT_EQ(project->flow.nextpnr.freqMHz, 12.0);

  // A top that no file declares can't be set up.
  model.setTop(" top ");
  EXPECT_TRUE(model.topProblem());
  EXPECT_FALSE(model.canSetUp());
  model.setTop("lfsr_demo");
  EXPECT_EQ(model.reading().sources, (Strings{"tools/lfsr_demo.v"}));
  // A part chosen by hand lets the board go; choosing the board brings its part back.
  model.setTarget({"ice40", "hx8k", std::string("ct256"), std::nullopt});
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  model.setBoardID(std::string(icebreaker));
  EXPECT_EQ(model.target->device, "up5k");
}

// The folder is read off the main thread, and a model that goes before
// its read ends drops it. A Makefile that can't be read is said in the
// notes, with its line and why, and the rest of the folder still sets up.
TEST(ProjectSetupModel, AMakefileThatCantBeReadIsToldAndTheFolderStillSetsUp) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    test::writeSoCFolder(place, "soc");
    place.write("soc/Makefile", "A = $(A)$(A)$(A)$(A)$(A)$(A)$(A)$(A)\nall: $(A)\n");
    std::string nested = "PROJ = soc\nall: ";
    for (int i = 0; i < 300'000; ++i) nested += "$(";
    place.write("soc/fpga/build.mk", nested + "PROJ" + std::string(300'000, ')') + "\n");
  }));
  { ProjectSetupModel closedAtOnce(*fixture.workspace, fixture.database, fixture.boards); }
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(model.isReading.get());
  EXPECT_FALSE(model.canSetUp());
  EXPECT_EQ(model.surveyError(), std::nullopt);
  ASSERT_TRUE(fixture.read(model));
  const auto reading = model.reading();
  EXPECT_EQ(reading.notes, (Strings{"fpga/build.mk can't be read at line 2: its references nest more than 64 deep, so "
                                    "Set Up takes nothing from it.",
                                    "The Makefile can't be read at line 2: Recursive variable 'A' references itself "
                                    "(eventually), so Set Up takes nothing from it."}));
  EXPECT_EQ(reading.sources, (Strings{"rtl/flash_reader.v", "rtl/soc.v", "rtl/uart_sender.v"}));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
}

// Eight hostile Makefiles beside the SoC: the folder's read ends within
// its one budget, the first files refused by their own shares of it, and
// the notes say where it ran out and which build files weren't read.
TEST(ProjectSetupModel, AFolderOfHostileMakefilesEndsWithinItsBudgetAndSaysWhatWasntRead) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    test::writeSoCFolder(place, "soc");
    for (int copy = 0; copy < 8; ++copy)
      place.write("soc/hostile" + std::to_string(copy) + "/Makefile", test::referenceChainMakefile());
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  const auto reading = model.reading();
  Strings notes;
  for (int copy = 0; copy < 3; ++copy)
    notes.push_back("hostile" + std::to_string(copy) + "/Makefile can't be read at line 56: expanding it takes more than "
                    "16,777,216 steps, so Set Up takes nothing from it.");
  notes.push_back("Set Up stopped reading the folder's build files at hostile3/Makefile (line 56): together they take "
                  "more than 67,108,864 steps to read. Nothing is taken from it, and the rest weren't read: "
                  "hostile4/Makefile, hostile5/Makefile, hostile6/Makefile, and hostile7/Makefile.");
  EXPECT_EQ(reading.notes, notes);
  EXPECT_EQ(reading.sources, (Strings{"rtl/flash_reader.v", "rtl/soc.v", "rtl/uart_sender.v"}));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_TRUE(model.canSetUp());
}

TEST(ProjectSetupModel, AFolderWithoutConstraintsGetsTheBoardsPinsOnce) {
  SetupFixture fixture(false);
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  // Nothing names the board or the top: the user picks them.
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  ASSERT_TRUE(model.topQuestion());
  EXPECT_NE(model.topQuestion()->find("soc or lfsr_demo"), std::string::npos) << *model.topQuestion();
  EXPECT_EQ(model.reading().boardConstraints, std::nullopt);
  model.setBoardID(std::string(icebreaker));
  EXPECT_EQ(model.reading().boardConstraints, "constraints/icebreaker.pcf");
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  const fs::path folder = fixture.place.path() / "soc";
  EXPECT_NE(fixture.place.read("soc/constraints/icebreaker.pcf").find("set_io"), std::string::npos);
  ASSERT_TRUE(fixture.workspace->project.get());
  EXPECT_EQ(fixture.workspace->project.get()->project.constraints, (Strings{"constraints/icebreaker.pcf"}));
  EXPECT_EQ(fixture.workspace->project.get()->file.url, folder / "soc.quarnel");

  // A second attempt replaces nothing and says why.
  const auto written = fixture.place.read("soc/soc.quarnel");
  EXPECT_FALSE(fixture.setUp(model));
  EXPECT_TRUE(model.error.get());
  EXPECT_EQ(fixture.place.read("soc/soc.quarnel"), written);
  EXPECT_TRUE(fs::exists(folder / "constraints/icebreaker.pcf"));
}

SetupFixture twoBoardFolder() {
  return SetupFixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeTwoBoardSoCFolder(place, "soc"); }));
}

TEST(ProjectSetupModel, ATwoBoardSoCGetsTheChosenBoardsTopPinsAndReadingOrder) {
  auto fixture = twoBoardFolder();
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.topCandidates(), (Strings{"hx8kdemo", "icebreaker", "arty_clock"}));
  // The board's file names the iCEBreaker top's ports; nothing to ask.
  EXPECT_EQ(model.top.get(), "icebreaker");
  EXPECT_EQ(model.topQuestion(), std::nullopt);
  using LeftOut = ProjectSetupModel::LeftOut;
  // The memory the top chooses through a macro is built; the CPU is read
  // after the SoC, as the SoC's guard demands.
  const Strings order{"flash_reader.v", "ice40up5k_spram.v", "icebreaker.v", "minisoc.v", "minirv.v", "uart_sender.v"};
  EXPECT_EQ(model.reading(), (ProjectSetupModel::Reading{order,
                                                         {"icebreaker.pcf"},
                                                         std::nullopt,
                                                         {"icebreaker_tb.v"},
                                                         {},
                                                         {LeftOut{"arty_clock.v", "another vendor's part: uses BUFG, which this part lacks"},
                                                          LeftOut{"hx8kdemo.pcf", "pins of another board than the iCEBreaker"},
                                                          LeftOut{"hx8kdemo.v", "not under the top module"},
                                                          LeftOut{"minirv_alu.v", "included by minirv.v"},
                                                          LeftOut{"minirv_formal.v", "for formal verification only"}}}));
  const auto project = model.project();
  ASSERT_TRUE(project);
  EXPECT_EQ(project->sources, order);
  EXPECT_EQ(project->constraints, (Strings{"icebreaker.pcf"}));

  // Every pin of the board's own file is one of the board's, its SPI flash's too.
  const auto sources = ModuleIndex::indexFile({fixture.place.path() / "soc/icebreaker.v"});
  const auto pins = PinReport::build("icebreaker", sources.ports("icebreaker"),
                                     {{"icebreaker.pcf", fixture.place.read("soc/icebreaker.pcf"), ConstraintFormat::pcf}},
                                     &fixture.board(), std::nullopt);
  for (const auto& row : PinReport::problemRows(pins.rows)) ADD_FAILURE() << row.name << " on " << row.pin.value_or("");

  // With the other board's part and no board, the top's own pins stay,
  // and the sheet says the part lacks them.
  model.setTarget({"ice40", "hx8k", std::string("ct256"), std::nullopt});
  EXPECT_EQ(model.reading().constraints, (Strings{"icebreaker.pcf"}));
  EXPECT_NE(model.partNote().value_or("").find("The hx8k ct256 lacks some of icebreaker.pcf's pins"), std::string::npos)
      << model.partNote().value_or("");
}

// The pins of a PCF: port name to pin.
std::map<std::string, std::string> pinsOf(const std::string& text) {
  std::map<std::string, std::string> pins;
  for (const auto& assignment : ConstraintReader::parse(text, ConstraintFormat::pcf).assignments)
    if (assignment.pin) pins[assignment.name] = *assignment.pin;
  return pins;
}

TEST(ProjectSetupModel, AFolderWithoutConstraintsGetsTheBoardsPinsOnTheTopsOwnPortNames) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/top.v", R"(module top (
    input  wire       CLK,
    input  wire       BTN_N,
    input  wire       RX,
    output wire       TX,
    output wire       LEDR_N,
    output wire       LEDG_N,
    output wire       LED1,
    output wire       P1A1,
    output wire       FLASH_SCK,
    output wire [1:0] debug,
    output wire       DBG,
    output wire [1:0] SPEAKER
);
  assign TX = RX;
  assign {LEDR_N, LEDG_N, LED1, P1A1, FLASH_SCK} = {5{BTN_N}};
  assign debug = {CLK, CLK};
  assign DBG = CLK;
  assign SPEAKER = {RX, RX};
endmodule
)");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  model.setBoardID(std::string(icebreaker));
  // Every port the board has no signal for is named, a bus once.
  EXPECT_EQ(model.reading().notes, (Strings{"The iCEBreaker has no signal for debug[1:0], DBG, and SPEAKER[1:0]: give "
                                            "them pins in the pin planner before building."}));
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  EXPECT_NE(fixture.place.read("soc/constraints/icebreaker.pcf")
                .find("# No signal of the iCEBreaker for: debug[1:0], DBG, SPEAKER[1:0]. Give them pins before building."),
            std::string::npos);
  // No line for a port the design lacks; the others stay for the pin planner.
  EXPECT_EQ(pinsOf(fixture.place.read("soc/constraints/icebreaker.pcf")),
            (std::map<std::string, std::string>{{"CLK", "35"}, {"BTN_N", "10"}, {"RX", "6"}, {"TX", "9"},
                                                {"LEDR_N", "11"}, {"LEDG_N", "37"}, {"LED1", "26"}, {"P1A1", "4"},
                                                {"FLASH_SCK", "15"}}));
}

SetupFixture threeBoardFolder(bool withCPU = true) {
  return SetupFixture(SetupFixture::Writer([withCPU](test::TempFolder& place) {
    test::writeTwoBoardSoCFolder(place, "soc");
    test::addUPduinoBoard(place, "soc");
    if (!withCPU) fs::remove(place.path() / "soc/minirv.v");
  }));
}

bool leftOutAs(const ProjectSetupModel::Reading& reading, const std::string& path, const std::string& reason) {
  return std::ranges::find(reading.leftOut, ProjectSetupModel::LeftOut{path, reason}) != reading.leftOut.end();
}

// Three boards' tops and PCFs: with no board, only the PCF that names the
// chosen top's ports goes in, on a part that has its pins; with a board,
// only the board's own file, though another's pins are all on it too.
TEST(ProjectSetupModel, ThePCFThatGoesInIsTheBoardsElseTheOneNamingTheTopsPorts) {
  auto fixture = threeBoardFolder();
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.reading().constraints, (Strings{"icebreaker.pcf"}));
  EXPECT_TRUE(leftOutAs(model.reading(), "upduino.pcf", "pins of another board than the iCEBreaker"));

  model.setBoardID(std::nullopt);
  model.setTop("hx8kdemo");
  const auto reading = model.reading();
  EXPECT_EQ(reading.constraints, (Strings{"hx8kdemo.pcf"}));
  EXPECT_TRUE(leftOutAs(reading, "icebreaker.pcf", "pins for another top than hx8kdemo"));
  EXPECT_TRUE(leftOutAs(reading, "upduino.pcf", "pins for another top than hx8kdemo"));
  // The iCEBreaker's testbench tests its top, not this one.
  EXPECT_TRUE(reading.testbenches.empty());
  EXPECT_TRUE(leftOutAs(reading, "icebreaker_tb.v", "tests icebreaker, another top than hx8kdemo"));
  // The UltraPlus has none of the demo board's balls; the HX8K, named by the file, has.
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "hx8k", std::string("cm225"), std::nullopt}));
  EXPECT_EQ(model.partNote(), "hx8kdemo.pcf's pins fit the lp4k cm225, lp8k cm225, hx8k cm225, and hx8k ct256: "
                              "check that the hx8k cm225 is the board's.");
  const auto project = model.project();
  ASSERT_TRUE(project);
  EXPECT_EQ(project->constraints, (Strings{"hx8kdemo.pcf"}));
  EXPECT_EQ(project->target.device, "hx8k");

  // A part chosen by hand stays, and the top's own file goes in all the same.
  model.setTarget({"ice40", "up5k", std::string("sg48"), std::nullopt});
  model.setTop("upduino");
  EXPECT_EQ(model.reading().constraints, (Strings{"upduino.pcf"}));
  EXPECT_EQ(model.target->device, "up5k");
  EXPECT_EQ(model.partNote(), std::nullopt);
}

// One top that includes the rest, each board's PCF in boards/ and macros
// in <board>-defines.sv, a PLL and a stand-in for it: the chosen board's
// files alone, the PLL its branch of the Makefile reads, the stand-in its
// simulation reads as the simulations' model, and the yosys script named
// as not read.
TEST(ProjectSetupModel, AMultiBoardFolderGetsTheChosenBoardsPCFMacrosAndPLL) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeMultiBoardFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  model.setBoardID(std::string(icebreaker));
  using LeftOut = ProjectSetupModel::LeftOut;
  const LeftOut script{"synth.ys", "a yosys script of the Makefile: Quarnel builds with its own steps"};
  // The stand-in that the Makefile's simulation reads is the simulations' model.
  EXPECT_EQ(model.reading(),
            (ProjectSetupModel::Reading{{"icebreaker-defines.sv", "pll.sv", "top.sv"},
                                        {"boards/icebreaker.pcf"},
                                        std::nullopt,
                                        {},
                                        {"dummy-pll.sv"},
                                        {LeftOut{"boards/icestick.pcf", "pins of another board than the iCEBreaker"},
                                         LeftOut{"blink.sv", "included by top.sv"},
                                         LeftOut{"icestick-defines.sv", "macros for another board (icestick)"}, script},
                                        {},
                                        std::nullopt,
                                        {{"dummy-pll.sv", "pll.sv"}}}));
  // The other branch of the same test is the iCEstick's.
  model.setBoardID("lattice.icestick");
  EXPECT_EQ(model.reading().sources, (Strings{"dummy-pll.sv", "icestick-defines.sv", "top.sv"}));
  EXPECT_TRUE(leftOutAs(model.reading(), "pll.sv", "declares pll as dummy-pll.sv does, which the Makefile reads for the iCEstick"));

  // Without a build to tell, the stand-in's name does.
  fs::remove(fixture.place.path() / "soc/Makefile");
  ProjectSetupModel unbuilt(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(unbuilt));
  unbuilt.setBoardID(std::string(icebreaker));
  EXPECT_EQ(unbuilt.reading().sources, (Strings{"icebreaker-defines.sv", "pll.sv", "top.sv"}));
  EXPECT_TRUE(leftOutAs(unbuilt.reading(), "dummy-pll.sv", "declares pll as pll.sv does; the name of this one marks a stand-in"));
}

// The CPU of a SoC whose folder doesn't hold it: the sheet names it and
// the instance that needs it.
TEST(ProjectSetupModel, AModuleNoFileDeclaresIsNamedWithTheInstanceThatNeedsIt) {
  auto fixture = threeBoardFolder(false);
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.reading().notes,
            (Strings{"No file in the folder declares minirv, which cpu in minisoc.v (line 35) needs: add its file, or "
                     "the build stops there: the project reads a file named minirv.v or minirv.sv anywhere in the folder."}));
  // The memory the top chooses and the UltraPlus primitives are no such module.
  EXPECT_TRUE(threeBoardFolder().workspace && ProjectSetupModel(*threeBoardFolder().workspace, fixture.database,
                                                                fixture.boards).reading().notes.empty());
}

// A folder whose own build makes files its sources need and gives a macro
// on the command line: the sheet names each with the line that needs it,
// and a memory image beside its reader is one only synthesis finds.
TEST(ProjectSetupModel, FilesAndMacrosTheFoldersBuildMakesAreNamedWithTheLinesThatNeedThem) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/Makefile",
                "defines.sv: boards/$(BOARD)-defines.sv\n\tcp $< $@\n"
                "build/rom.hex: rom.s\n\tca65 rom.s && ld65 -o $@ rom.o\n"
                "top.json: top.v\n\tyosys -D__def_fw_img=\\\"fw.hex\\\" -p 'synth_ice40 -json $@' top.v\n");
    place.write("soc/top.v",
                "module top(input clk, output [7:0] led);\n"
                "`include \"defines.sv\"\n"
                "  cpu u_cpu(.clk(clk), .out(led));\n"
                "endmodule\n");
    place.write("soc/cpu.v",
                "module cpu(input clk, output reg [7:0] out);\n"
                "  reg [7:0] rom [0:255];\n"
                "  reg [7:0] ram [0:255];\n"
                "  reg [7:0] glyphs [0:15];\n"
                "  reg [7:0] pc = 0;\n"
                "  initial $readmemh(\"build/rom.hex\", rom); // made by the Makefile\n"
                "  // initial $readmemh(\"old.hex\", rom);\n"
                "`ifdef __def_fw_img\n"
                "  initial $readmemh(`__def_fw_img, ram);\n"
                "`endif\n"
                "  initial $readmemh(\"glyphs.hex\", glyphs);\n"
                "  always @(posedge clk) begin pc <= pc + 1; out <= rom[pc] ^ ram[pc] ^ glyphs[pc[3:0]]; end\n"
                "endmodule\n");
    place.write("soc/glyphs.hex", "00\n");
    place.write("soc/rtl/font.v",
                "module font(input clk, input [3:0] a, output reg [7:0] d);\n"
                "  reg [7:0] m [0:15];\n"
                "  initial $readmemb(\"font.hex\", m);\n"
                "  always @(posedge clk) d <= m[a];\n"
                "endmodule\n");
    place.write("soc/rtl/font.hex", "00000000\n");
    place.write("soc/unrelated.v", "module unrelated; initial $readmemh(\"gone.hex\", x); endmodule\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  model.setTop("top");
  EXPECT_EQ(model.reading().notes,
            (Strings{"build/rom.hex, which cpu.v reads as a memory (line 6), isn't in the project folder, where the "
                     "tools look for it: the Makefile names it, so the folder's own build makes it. Make it first, or "
                     "the build stops there.",
                     "defines.sv, which top.v includes (line 2), is in no folder the tools look in: the Makefile names "
                     "it, so the folder's own build makes it. Make it first, or the build stops there.",
                     "The Makefile gives yosys -D__def_fw_img=\"fw.hex\", and so does the project's build: Set Up puts "
                     "it in the Yosys Arguments (Project Settings \u25b8 Build), for what `ifdef __def_fw_img holds in "
                     "cpu.v (lines 8-10)."}));
  // Only the define asks nothing of the user: the sheet shows it apart from what the build lacks.
  EXPECT_EQ(model.reading().told, Strings{model.reading().notes.back()});
  EXPECT_EQ(model.project()->flow.yosys.extraArgs, Strings{"-D__def_fw_img=\"fw.hex\""});

  // A reader under the top finds its image only where synthesis looks.
  fixture.place.write("soc/top.v",
                      "module top(input clk, output [7:0] led);\n"
                      "  font u_font(.clk(clk), .a(led[3:0]), .d(led));\n"
                      "endmodule\n");
  ProjectSetupModel again(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(again));
  again.setTop("top");
  // The folder's -D goes in though nothing the top reads tests it, as the folder's build gives it.
  EXPECT_EQ(again.reading().notes,
            (Strings{"font.hex, which rtl/font.v reads as a memory (line 3), lies beside it, where synthesis finds it "
                     "but a simulation doesn't: simulations look in the project folder and leave the memory empty. "
                     "Name it as rtl/font.hex for both to find it.",
                     "The Makefile gives yosys -D__def_fw_img=\"fw.hex\", and so does the project's build: Set Up puts "
                     "it in the Yosys Arguments (Project Settings \u25b8 Build)."}));
}

// A folder of several designs: a board's defines file belongs to the
// design of its folder, and a nested project's build outputs are no files
// of anyone's.
TEST(ProjectSetupModel, ADefinesFileGoesToTheDesignOfItsFolderAndNestedBuildOutputsToNone) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/icicle/top.sv",
                "module icicle(input clk, output [`LEDS-1:0] led);\n  core u_core(.clk(clk), .led(led));\nendmodule\n");
    place.write("soc/icicle/rtl/core.sv",
                "module core(input clk, output [`LEDS-1:0] led);\n  assign led = {`LEDS{clk}};\nendmodule\n");
    place.write("soc/icicle/boards/icebreaker-defines.sv", "`define LEDS 2\n");
    place.write("soc/icicle/boards/icebreaker.pcf", "set_io clk 35\nset_io led[0] 11\nset_io led[1] 37\n");
    place.write("soc/picosoc/picosoc.v", "module picosoc(input clk, output led);\n  assign led = clk;\nendmodule\n");
    place.write("soc/picosoc/icebreaker.pcf", "set_io clk 35\nset_io led 11\n");
    // A project of its own, built once.
    place.write("soc/blinky/blinky.quarnel", "{}");
    place.write("soc/blinky/src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    place.write("soc/blinky/build/constraints.pcf", "set_io clk 35\nset_io led 11\n");
    place.write("soc/blinky/build/la/quarnel_la_top.v",
                "module quarnel_la_top(input clk, output led);\n  blinky u(.clk(clk), .led(led));\nendmodule\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  model.setBoardID(std::string(icebreaker));
  EXPECT_EQ(model.topCandidates(), (Strings{"icicle", "blinky", "picosoc"}));
  model.setTop("picosoc");
  auto reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"picosoc/picosoc.v"}));
  EXPECT_TRUE(leftOutAs(reading, "icicle/boards/icebreaker-defines.sv", "macros of another design (in icicle/boards/)"));
  model.setTop("icicle");
  reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"icicle/boards/icebreaker-defines.sv", "icicle/rtl/core.sv", "icicle/top.sv"}));
  for (const auto& read : {reading.sources, reading.constraints})
    for (const auto& path : read) EXPECT_FALSE(path.starts_with("blinky/build/")) << path;
  for (const auto& left : reading.leftOut) EXPECT_FALSE(left.path.starts_with("blinky/build/")) << left.path;
}

SetupFixture twoDesignFolder() {
  return SetupFixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeTwoDesignFolder(place, "soc"); }));
}

// Two designs side by side whose PCFs name the same ports on one board:
// each top gets its own folder's pins and macros, not the other's.
TEST(ProjectSetupModel, EachDesignOfAParentFolderGetsThePinsAndMacrosOfItsOwnFolder) {
  auto fixture = twoDesignFolder();
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  for (const std::string own : {"beta", "alpha"}) {
    const std::string other = own == "beta" ? "alpha" : "beta";
    model.setTop(own + "_top");
    const auto reading = model.reading();
    EXPECT_EQ(reading.sources, (Strings{own + "/" + own + "_defines.v", own + "/" + own + "_top.v"}));
    EXPECT_EQ(reading.constraints, (Strings{own + "/" + own + ".pcf"}));
    EXPECT_TRUE(leftOutAs(reading, other + "/" + other + ".pcf", "pins of another design (in " + other + "/)"));
    EXPECT_TRUE(leftOutAs(reading, other + "/" + other + "_defines.v", "macros of another design (in " + other + "/)"));
    EXPECT_TRUE(reading.notes.empty()) << reading.notes.front();
  }
}

// A collection's example whose Makefile names the part and places with the
// collection's PCF one folder up: the part is the Makefile's, and the PCF,
// which the project can't list where it lies, is copied in and said so.
TEST(ProjectSetupModel, TheMakefilesPartAndPinFileAreTakenAndOnesOutsideTheFolderCopiedIn) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeExampleCollection(place, "examples"); }),
                       "examples/blink");
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  auto reading = model.reading();
  EXPECT_EQ(reading.constraints, (Strings{"icebreaker.pcf"}));
  EXPECT_EQ(reading.copiedConstraints, (ProjectSetupModel::Reading::Copied{"../icebreaker.pcf", "icebreaker.pcf"}));
  EXPECT_EQ(reading.notes, (Strings{"The Makefile places the design with ../icebreaker.pcf, outside the folder, where "
                                    "the project can't list it: Set Up copies it to icebreaker.pcf, and later changes "
                                    "to ../icebreaker.pcf don't reach the build."}));
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  EXPECT_EQ(fixture.place.read("examples/blink/icebreaker.pcf"), fixture.place.read("examples/icebreaker.pcf"));
  EXPECT_EQ(fixture.workspace->project.get()->project.constraints, (Strings{"icebreaker.pcf"}));

  // Without a board the Makefile's part stays, whatever the pins fit;
  // a part it names that Quarnel doesn't know is said.
  const std::vector<std::pair<std::string, std::optional<DeviceTarget>>> cases{
      {"DEVICE = hx8k\nPACKAGE = ct256\n", DeviceTarget{"ice40", "hx8k", std::string("ct256"), std::nullopt}},
      {"DEVICE = 8k\nPACKAGE = CT256\n", DeviceTarget{"ice40", "hx8k", std::string("ct256"), std::nullopt}},
      {"blink.asc:\n\tnextpnr-ice40 --lp1k --package cm36 --pcf ../board.pcf\n",
       DeviceTarget{"ice40", "lp1k", std::string("cm36"), std::nullopt}},
      {"DEVICE = up9k\n", std::nullopt}};
  for (const auto& [makefile, part] : cases) {
    SetupFixture other(SetupFixture::Writer([&](test::TempFolder& place) {
      place.write("soc/blink.v", "module top(input CLK, output LED1);\n  assign LED1 = CLK;\nendmodule\n");
      place.write("soc/Makefile", makefile);
    }));
    ProjectSetupModel unboarded(*other.workspace, other.database, other.boards);
    EXPECT_TRUE(other.read(unboarded));
    EXPECT_EQ(unboarded.boardID.get(), std::nullopt) << makefile;
    if (part) EXPECT_EQ(unboarded.target.get(), *part) << makefile;
    else EXPECT_EQ(unboarded.partNote(), "The Makefile builds for up9k, which is no part Quarnel knows: choose the part.");
  }
}

// An SoC whose Makefile makes pll.sv with icepll and whose simulation
// reads dummy-pll.sv: the build reads pll.sv, made or not yet, and the
// simulations the stand-in in its place; macros the folder's build and
// simulation give on their command lines are named with what they hold.
TEST(ProjectSetupModel, AStandInForAFileTheMakefileMakesIsTheSimulationsAndGivenMacrosAreNamed) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcicleFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.top.get(), "top");
  auto reading = model.reading();
  const Strings built{"rtl/icicle.sv", "rtl/rv32.sv", "rtl/spi_flash.sv", "pll.sv", "top.sv"};
  EXPECT_EQ(reading.sources, built);
  EXPECT_EQ(reading.simulationSources, (Strings{"dummy-pll.sv"}));
  EXPECT_EQ(reading.standIns, (std::map<std::string, std::string>{{"dummy-pll.sv", "pll.sv"}}));
  EXPECT_EQ(reading.made, (std::map<std::string, std::string>{{"pll.sv", "the Makefile"}}));
  EXPECT_EQ(reading.testbenches, (Strings{"top_tb.sv"}));
  const Strings notes{
      "pll.sv, which the Makefile makes (icepll -q -i 12 -o 24 -p -m -f pll.sv), isn't there yet: make it before "
      "building, or the build stops there. Simulations read dummy-pll.sv, which declares pll too, in its place.",
      "icicle.ys gives yosys -DICE40, and so does the project's build: Set Up puts it in the Yosys Arguments (Project "
      "Settings \u25b8 Build), for what `ifdef ICE40 holds in rtl/spi_flash.sv (lines 14-23)."};
  EXPECT_EQ(reading.notes, notes);
  const auto project = model.project();
  ASSERT_TRUE(project);
  EXPECT_EQ(project->sources, built);
  EXPECT_EQ(project->flow.yosys.extraArgs, Strings{"-DICE40"});
  EXPECT_EQ(project->simulation->sources, (Strings{"dummy-pll.sv"}));

  // Once made, pll.sv is the build's and dummy-pll.sv still the simulations'.
  fixture.place.write("soc/pll.sv", madePll);
  ProjectSetupModel made(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(made));
  reading = made.reading();
  EXPECT_EQ(reading.sources, built);
  EXPECT_EQ(reading.simulationSources, (Strings{"dummy-pll.sv"}));
  EXPECT_EQ(reading.standIns, (std::map<std::string, std::string>{{"dummy-pll.sv", "pll.sv"}}));
  EXPECT_TRUE(reading.made.empty());
  EXPECT_EQ(reading.notes, Strings{notes.back()});

  // A testbench whose $finish only the Makefile's -Dicarus lets through.
  SetupFixture cpu(SetupFixture::Writer([](test::TempFolder& place) { test::writeUp5k6502Folder(place, "soc"); }));
  ProjectSetupModel simulated(*cpu.workspace, cpu.database, cpu.boards);
  EXPECT_TRUE(cpu.read(simulated));
  EXPECT_EQ(simulated.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  EXPECT_EQ(simulated.reading().notes,
            (Strings{"The Makefile gives `icarus to its simulator with -D, which Quarnel's simulations don't: they "
                     "leave out what `ifdef icarus holds in tb_up5k_6502.v (line 8), and with it every $finish, so the "
                     "simulation runs to its time limit. Define it at the top of tb_up5k_6502.v to simulate as the "
                     "folder does."}));
}

// icicle's top.sv includes the pll.sv its Makefile makes: pll.sv is read
// through top.sv, never listed as a source, before it is made and after,
// and dummy-pll.sv, which declares pll too, is left out of the build and
// of the simulations, which read top.sv as well.
TEST(ProjectSetupModel, AMadeFileThatASourceIncludesIsReadThroughItAndNeverAsASource) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcicleIncludingFolder(place, "soc"); }));
  const Strings built{"rtl/icicle.sv", "rtl/rv32.sv", "rtl/spi_flash.sv", "top.sv"};
  for (const bool made : {false, true}) {
    if (made) fixture.place.write("soc/pll.sv", madePll);
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    const auto reading = model.reading();
    EXPECT_EQ(reading.sources, built) << made;
    EXPECT_TRUE(reading.simulationSources.empty()) << made;
    EXPECT_TRUE(reading.made.empty()) << made;
    EXPECT_TRUE(leftOutAs(reading, "dummy-pll.sv", "declares pll as pll.sv does, which top.sv includes")) << made;
    EXPECT_EQ(leftOutAs(reading, "pll.sv", "included by top.sv"), made);
    const auto pllNote = "pll.sv, which top.sv includes (line 1), is in no folder the tools look in: the Makefile names "
                         "it, so the folder's own build makes it. Make it first, or the build stops there.";
    EXPECT_EQ(std::ranges::count(reading.notes, pllNote), made ? 0 : 1) << testing::PrintToString(reading.notes);
    for (const auto& note : reading.notes) EXPECT_EQ(note.find("declares pll"), std::string::npos) << note;
    const auto project = model.project();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->sources, built);
  }
}

// A module no file declares, that a Makefile's rule makes (a pattern rule,
// one named by a variable, a plain one): the made file is named with its
// rule and line, and is a source of the project, made or not yet.
TEST(ProjectSetupModel, ASourceTheMakefileMakesIsNamedWithItsRuleAndBuilt) {
  struct Case {
    test::TableRule rule;
    std::string path;
    std::string made;
  };
  const std::vector<Case> cases{
      {test::TableRule::pattern, "out/lut_table.v", "out/lut_table.v (line 7: python3 gen/lut_table.py > out/lut_table.v)"},
      {test::TableRule::variable, "lut_table.v", "lut_table.v (line 6: python3 gen/lut_table.py > lut_table.v)"},
      {test::TableRule::plain, "lut_table.v", "lut_table.v (line 6: python3 gen/lut_table.py > lut_table.v)"}};
  for (const auto& c : cases) {
    SetupFixture fixture(SetupFixture::Writer([&](test::TempFolder& place) { test::writeGeneratedTableFolder(place, "soc", c.rule); }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    auto reading = model.reading();
    EXPECT_EQ(reading.sources, (Strings{"top.v", c.path}));
    EXPECT_EQ(reading.made, (std::map<std::string, std::string>{{c.path, "the Makefile"}}));
    EXPECT_EQ(reading.notes, Strings{"No file in the folder declares lut_table, which table_i in top.v (line 6) needs: "
                                     "the Makefile makes it as " + c.made +
                                     ", which the project builds. Make it before building, or the build stops there."});
    ASSERT_TRUE(model.project());
    EXPECT_EQ(model.project()->sources, (Strings{"top.v", c.path}));

    fixture.place.write("soc/" + c.path, "module lut_table(input clk, input [3:0] address, output reg [3:0] value);\n"
                                         "  always @(posedge clk) value <= address;\nendmodule\n");
    ProjectSetupModel made(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(made));
    reading = made.reading();
    EXPECT_EQ(reading.sources, (Strings{c.path, "top.v"}));
    EXPECT_TRUE(reading.made.empty());
    EXPECT_TRUE(reading.notes.empty()) << reading.notes.front();
  }
}

// The frequency the folder's build gives nextpnr, written or through its
// variable, is the project's clock target, and the notes say where it
// came from: a boardless HX8K design timed at 100 MHz, a Tang Nano 9K's
// 27 MHz.
TEST(ProjectSetupModel, TheMakefilesFrequencyIsTheProjectsClockTargetAndSaysWhere) {
  struct Case {
    std::string makefile;
    DeviceTarget target;
    double mhz;
    std::string note;
  };
  const std::vector<Case> cases{
      {"DEVICE  = hx8k\nPACKAGE = ct256\nFREQ    = 100\n\nblink.asc: blink.json\n"
       "\tnextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $< --freq $(FREQ) --asc $@\n",
       {"ice40", "hx8k", std::string("ct256"), std::nullopt},
       100,
       "The Makefile gives nextpnr --freq 100 (line 6), from FREQ (line 3): the project's build is timed at 100 MHz too."},
      {"blink_pnr.json: blink.json\n\tnextpnr-himbaechel --json $< --write $@ --device GW1NR-LV9QN88PC6/I5 "
       "--vopt family=GW1N-9C --vopt cst=tangnano9k.cst --freq 27\n",
       {"gowin", "GW1NR-9", std::nullopt, std::nullopt},
       27,
       "The Makefile gives nextpnr --freq 27 (line 2): the project's build is timed at 27 MHz too."}};
  for (const auto& c : cases) {
    SetupFixture fixture(SetupFixture::Writer([&](test::TempFolder& place) {
      place.write("soc/blink.v", "module top(input CLK, output LED1);\n  assign LED1 = CLK;\nendmodule\n");
      place.write("soc/Makefile", c.makefile);
    }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    EXPECT_TRUE(fixture.read(model));
    EXPECT_EQ(model.boardID.get(), std::nullopt);
    EXPECT_EQ(model.target->device, c.target.device);
    EXPECT_EQ(model.frequencyNote(), c.note);
    const auto project = model.project();
    ASSERT_TRUE(project);
    EXPECT_EQ(project->flow.nextpnr.freqMHz, c.mhz);
  }
}

// A flat Makefile's part, package and pin file choose the board they
// are (the iCEstick, not the iCEBreaker whose PCF lies beside), with the
// reason; one that sets them in ifeq branches is read for its default
// BOARD, and for the board the user picks.
TEST(ProjectSetupModel, TheMakefilesPartAndPinFileChooseTheBoardInEitherForm) {
  const std::string placer = "top.asc: top.json\n\tnextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $< --pcf $(PIN_DEF) --asc $@\n";
  const std::string branches = "ifeq ($(BOARD),icestick)\nDEVICE = hx1k\nPACKAGE = tq144\nelse ifeq ($(BOARD),icebreaker)\n"
                               "DEVICE = up5k\nPACKAGE = sg48\nendif\nPIN_DEF = boards/$(BOARD).pcf\n";
  struct Case {
    std::string makefile;
    std::string board;
    std::string reason;
  };
  const std::vector<Case> cases{
      {"DEVICE = hx1k\nPACKAGE = tq144\nPIN_DEF = boards/icestick.pcf\n" + placer, "lattice.icestick",
       "The Makefile builds for the hx1k tq144 and places with boards/icestick.pcf: the sheet starts on the iCEstick."},
      {"BOARD ?= icestick\n" + branches + placer, "lattice.icestick",
       "The Makefile's BOARD is icestick (line 1): in its branch for icestick (line 2) it builds for the hx1k tq144 and "
       "places with boards/icestick.pcf, so the sheet starts on the iCEstick."},
      {"BOARD ?= icebreaker\n" + branches + placer, std::string(icebreaker),
       "The Makefile's BOARD is icebreaker (line 1): in its branch for icebreaker (line 5) it builds for the up5k sg48 "
       "and places with boards/icebreaker.pcf, so the sheet starts on the iCEBreaker."}};
  for (const auto& c : cases) {
    SetupFixture fixture(SetupFixture::Writer([&](test::TempFolder& place) {
      test::writeMultiBoardFolder(place, "soc");
      place.write("soc/Makefile", c.makefile);
    }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    EXPECT_TRUE(fixture.read(model));
    EXPECT_EQ(model.boardID.get(), c.board) << c.makefile;
    EXPECT_EQ(model.partNote(), c.reason) << c.makefile;
    const auto stem = c.board.substr(c.board.find('.') + 1);
    EXPECT_EQ(model.reading().constraints, Strings{"boards/" + stem + ".pcf"}) << c.makefile;
  }
  // The board picked by hand is read in its own branch.
  SetupFixture fixture(SetupFixture::Writer([&](test::TempFolder& place) {
    test::writeMultiBoardFolder(place, "soc");
    place.write("soc/Makefile", "BOARD ?= icebreaker\n" + branches + placer);
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  model.setBoardID("lattice.icestick");
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "hx1k", std::string("tq144"), std::nullopt}));
  EXPECT_EQ(model.partNote(), std::nullopt);
  EXPECT_EQ(model.reading().constraints, Strings{"boards/icestick.pcf"});
}

// iceZ0mb1e's shape: TARGET (icesugar by default), or a variable of any
// other name, picks the top file, the pin map and the part in a branch of
// its own. The sheet starts on that part, as no board of the library is an
// iCESugar, and says why, the top's file too; the iCEstick, picked, gets
// the other branch's.
TEST(ProjectSetupModel, TheBoardVariablesDefaultChoosesItsBranchsTopPinsAndPartAndSaysWhy) {
  for (const std::string variable : {"TARGET", "HW"}) {
    SetupFixture fixture(SetupFixture::Writer([&](test::TempFolder& place) {
      test::writeTargetBranchFolder(place, "soc");
      auto makefile = place.read("soc/Makefile");
      for (auto at = makefile.find("TARGET"); at != std::string::npos; at = makefile.find("TARGET", at + variable.size()))
        makefile.replace(at, 6, variable);
      place.write("soc/Makefile", makefile);
    }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    EXPECT_EQ(model.boardID.get(), std::nullopt) << variable;
    EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
    EXPECT_EQ(model.partNote(), "The Makefile's " + variable + " is icesugar (line 1): in its branch for icesugar (line 4) it "
                                "builds for the up5k sg48 and places with pinmap/icesugar.pcf. No board of the library is "
                                "the icesugar, so the sheet starts on the part alone.");
    EXPECT_EQ(model.topReason(), "The Makefile reads top/icesugar.v for " + variable +
                                     "=icesugar (line 4): top/hx1k.v declares top too.");
    auto reading = model.reading();
    EXPECT_EQ(reading.sources, (Strings{"rtl/soc.v", "rtl/z80.v", "top/icesugar.v"}));
    EXPECT_EQ(reading.constraints, Strings{"pinmap/icesugar.pcf"});
    EXPECT_TRUE(reading.simulationSources.empty());
    EXPECT_TRUE(leftOutAs(reading, "top/hx1k.v", "declares top as top/icesugar.v does, which the Makefile reads for " +
                                                     variable + "=icesugar"));
    EXPECT_TRUE(leftOutAs(reading, "pinmap/hx1k.pcf", "the Makefile places with pinmap/icesugar.pcf"));
    EXPECT_TRUE(reading.notes.empty()) << reading.notes.front();

    model.setBoardID("lattice.icestick");
    EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "hx1k", std::string("tq144"), std::nullopt}));
    EXPECT_EQ(model.partNote(), std::nullopt);
    EXPECT_EQ(model.topReason(), "The Makefile reads top/hx1k.v for " + variable +
                                     "=hx1k (line 10): top/icesugar.v declares top too.");
    reading = model.reading();
    EXPECT_EQ(reading.sources, (Strings{"rtl/soc.v", "rtl/z80.v", "top/hx1k.v"}));
    EXPECT_EQ(reading.constraints, Strings{"pinmap/hx1k.pcf"});
  }
}

// Shapes whose make builds one design where the sheet proposed another: a
// PLATFORM that ifndef defaults picks its branch's top and pins; a
// Makefile that gives nextpnr --hx8k alone builds on nextpnr's own
// package, ct256, not the database's first.
TEST(ProjectSetupModel, AnIfndefDefaultAndThePlacersOwnPackageAreTakenAsMakeTakesThem) {
  {
    SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeDefaultPlatformFolder(place, "soc"); }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    const auto reading = model.reading();
    EXPECT_EQ(reading.sources, (Strings{"counter.v", "top_y.v"}));
    EXPECT_EQ(reading.constraints, Strings{"pins_y.pcf"});
    EXPECT_TRUE(std::ranges::any_of(reading.leftOut, [](const auto& left) { return left.path == "top_other.v"; }));
    EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  }
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeDefaultPackageFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "hx8k", std::string("ct256"), std::nullopt}));
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  ASSERT_TRUE(model.project());
  EXPECT_EQ(model.project()->target.package, std::string("ct256"));
}

// The iCESugar's icicle as a user meets it: BOARD's own part and pins, the
// board's defines read first, the files the Makefile makes named with what
// makes them, and no word of progmem.hex, which only the `ifndef SPI_FLASH
// that the iCESugar's defines rule out reads; the UPduino, whose defines
// leave SPI_FLASH out, needs it.
TEST(ProjectSetupModel, IcicleNamesTheFilesItsBoardsBuildReachesAndNoOther) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcesugarIcicleFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  // The iCEBreaker of the library is an UltraPlus too, and its own PCF lies in boards/: not make's board.
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  EXPECT_EQ(model.partNote(), "The Makefile's BOARD is icesugar (line 1): through boards/icesugar.mk it builds for the "
                              "up5k sg48 and places with boards/icesugar.pcf. No board of the library is the icesugar, so "
                              "the sheet starts on the part alone.");
  auto reading = model.reading();
  EXPECT_EQ(reading.constraints, Strings{"boards/icesugar.pcf"});
  const auto names = [](const ProjectSetupModel::Reading& reading, const std::string& file) {
    return std::ranges::any_of(reading.notes, [&](const std::string& note) { return note.find(file) != std::string::npos; });
  };
  EXPECT_TRUE(names(reading, "pll.sv")) << ::testing::PrintToString(reading.notes);
  EXPECT_FALSE(names(reading, "progmem.hex")) << ::testing::PrintToString(reading.notes);
  EXPECT_NE(std::ranges::find(reading.sources, "boards/icesugar-defines.sv"), reading.sources.end())
      << ::testing::PrintToString(reading.sources);
  EXPECT_EQ(std::ranges::find(reading.sources, "boards/upduino-defines.sv"), reading.sources.end());

  fixture.place.write("soc/Makefile", "BOARD ?= upduino\n" + fixture.place.read("soc/Makefile").substr(17));
  ProjectSetupModel upduino(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(upduino));
  reading = upduino.reading();
  EXPECT_EQ(reading.constraints, Strings{"boards/upduino.pcf"});
  EXPECT_TRUE(names(reading, "progmem.hex, which rtl/icicle.sv reads as a memory"))
      << ::testing::PrintToString(reading.notes);
}

// icicle's yosys script gives -DICE40: Set Up puts it in the Yosys
// Arguments and says so, naming top.sv's block that holds the flash's IO
// cells, not ram.sv's, which sits inside an `ifdef SPRAM nothing defines;
// the board's note names BOARD, its line and the file it includes.
TEST(ProjectSetupModel, TheFoldersYosysDefinesGoInTheYosysArgumentsWithTheBlocksTheyHold) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcicleFlashFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.partNote(), "The Makefile's BOARD is icebreaker (line 1): through boards/icebreaker.mk it builds for "
                              "the up5k sg48 and places with boards/icebreaker.pcf, so the sheet starts on the iCEBreaker.");
  const auto reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"ram.sv", "top.sv"}));
  EXPECT_EQ(reading.notes, (Strings{"ice40.ys gives yosys -DICE40, and so does the project's build: Set Up puts it in the "
                                    "Yosys Arguments (Project Settings \u25b8 Build), for what `ifdef ICE40 holds in top.sv "
                                    "(lines 45-63)."}));
  EXPECT_EQ(model.project()->flow.yosys.extraArgs, Strings{"-DICE40"});

  // The other board's run includes its own file.
  fixture.place.write("soc/Makefile", "BOARD ?= upduino\n" + fixture.place.read("soc/Makefile").substr(19));
  ProjectSetupModel upduino(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(upduino));
  EXPECT_EQ(upduino.project()->constraints, Strings{"boards/upduino.pcf"});
  EXPECT_EQ(upduino.project()->flow.yosys.extraArgs, Strings{"-DICE40"});
}

// A macro a source needs, given by the folder's yosys line, goes in too and
// the note says the simulations don't get it; one whose value holds a blank
// can't be an argument of the Yosys Arguments, and the note says what then.
TEST(ProjectSetupModel, ANeededMacroGoesInAndOneTheArgumentsCantHoldIsSaid) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/Makefile", "top.json: top.v\n"
                                "\tyosys -q -DWIDTH=8 -p 'verilog_defines -DGREETING=\"hello there\"; read_verilog top.v; "
                                "synth_ice40 -top top -json top.json'\n"
                                "formal: top.v\n\tyosys -DFORMAL -p 'read_verilog -formal top.v; prep -top top'\n");
    place.write("soc/top.v", "module top(input clk, output [`WIDTH-1:0] led);\n"
                             "`ifdef GREETING\n"
                             "  initial $display(`GREETING);\n"
                             "`endif\n"
                             "  assign led = {`WIDTH{clk}};\n"
                             "endmodule\n");
    place.write("soc/sim/top_tb.v", "module top_tb;\n  reg clk = 0;\n  top dut(.clk(clk));\nendmodule\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.reading().notes,
            (Strings{"The Makefile gives yosys -DGREETING=\"hello there\", whose blank the Yosys Arguments can't hold: "
                     "Quarnel's build leaves out what `ifdef GREETING holds in top.v (lines 2-4). Define it in a file the "
                     "build reads first to build that.",
                     "No file in the folder defines `WIDTH, which top.v (line 1) uses: the Makefile gives yosys -DWIDTH=8, "
                     "and Set Up puts it in the Yosys Arguments (Project Settings \u25b8 Build) for the build. "
                     "Simulations don't get it: define it in a file they read first to simulate."}));
  // The tools' own macro, which the formal goal gives, stays out.
  EXPECT_EQ(model.project()->flow.yosys.extraArgs, Strings{"-DWIDTH=8"});
}

// The Yosys Arguments are the -D of the build the sheet takes, as make
// runs it: the default goal's, then the top's own once another is chosen;
// never a lint's, nor a script that no build runs.
TEST(ProjectSetupModel, TheYosysArgumentsAreTheDefinesOfTheBuildTaken) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/Makefile", "FAMILY = -DICE40\n"
                                "all: hx8k.asc\n"
                                "hx8k.asc: top.v\n"
                                "\tyosys $(FAMILY) -DHX8K -p 'synth_ice40 -top hx8k_top -json hx8k.json' top.v\n"
                                "\tnextpnr-ice40 --hx8k --package ct256 --json hx8k.json --asc $@\n"
                                "up5k.asc: top.v\n"
                                "\tyosys -s up5k.ys\n"
                                "\tnextpnr-ice40 --up5k --package sg48 --json up5k.json --asc $@\n"
                                "lint:\n\tyosys -DLINT -p 'read_verilog top.v'\n");
    place.write("soc/up5k.ys", "read_verilog -DICE40 -DUP5K top.v\nsynth_ice40 -top up5k_top -json up5k.json\n");
    place.write("soc/old.ys", "read_verilog -DOLD top.v\n");
    place.write("soc/top.v", "module hx8k_top(input clk, output led);\n"
                             "`ifdef LINT\n  initial $display(\"lint\");\n`endif\n"
                             "`ifdef HX8K\n  assign led = clk;\n`endif\n"
                             "endmodule\n"
                             "module up5k_top(input clk, output led);\n"
                             "`ifdef UP5K\n  assign led = !clk;\n`endif\n"
                             "endmodule\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  ASSERT_EQ(model.top.get(), "hx8k_top");
  EXPECT_EQ(model.project()->flow.yosys.extraArgs, (Strings{"-DICE40", "-DHX8K"}));
  EXPECT_EQ(model.reading().notes,
            (Strings{"The Makefile gives yosys -DHX8K, and so does the project's build: Set Up puts it in the Yosys "
                     "Arguments (Project Settings \u25b8 Build), for what `ifdef HX8K holds in top.v (lines 5-7).",
                     "The Makefile gives yosys -DICE40, and so does the project's build: Set Up puts it in the Yosys "
                     "Arguments (Project Settings \u25b8 Build)."}));
  model.setTop("up5k_top");
  EXPECT_EQ(model.project()->flow.yosys.extraArgs, (Strings{"-DICE40", "-DUP5K"}));
}

// iceZ0mb1e as a user meets it: TARGET's own branch of five, its top of the
// five files declaring top, its pin map and its part; the other branches'
// tops and pin maps left out, each with why.
TEST(ProjectSetupModel, IceZ0mb1eStartsOnItsTargetsBranchAndLeavesTheOthersOutWithWhy) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIceZ0mb1eFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "up5k", std::string("sg48"), std::nullopt}));
  EXPECT_EQ(model.top.get(), "top");
  const auto reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"rtl/iceZ0mb1e.v", "rtl/tv80_core.v", "top/icesugar.v"}));
  EXPECT_EQ(reading.constraints, Strings{"pinmap/icesugar.pcf"});
  for (const auto* other : {"upduino", "hx1k", "hx8k", "tinybx"}) {
    EXPECT_TRUE(leftOutAs(reading, "top/" + std::string(other) + ".v",
                          "declares top as top/icesugar.v does, which the Makefile reads for TARGET=icesugar"))
        << other;
    EXPECT_TRUE(leftOutAs(reading, "pinmap/" + std::string(other) + ".pcf", "the Makefile places with pinmap/icesugar.pcf"))
        << other;
  }
  EXPECT_TRUE(reading.notes.empty()) << ::testing::PrintToString(reading.notes);
  model.setBoardID("lattice.icestick");
  EXPECT_EQ(model.reading().sources, (Strings{"rtl/iceZ0mb1e.v", "rtl/tv80_core.v", "top/hx1k.v"}));
  EXPECT_EQ(model.reading().constraints, Strings{"pinmap/hx1k.pcf"});
}

// Two files declare the module top, and the board variable's branch names
// the one the build reads; the Makefile gives no part and no pins. The top's
// ports are that file's: they choose the pin file and the board (the other
// file, first by name, fits the iCEstick's pins), and the iCEstick's own
// branch reads the other file and its pins.
TEST(ProjectSetupModel, TheTopsPortsAreThoseOfTheFileTheChosenRunReads) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/Makefile", "TARGET = icesugar\n"
                                "ifeq ($(TARGET),icesugar)\n  TOP = top/icesugar.v\nendif\n"
                                "ifeq ($(TARGET),icestick)\n  TOP = top/hx1k.v\nendif\n"
                                "soc.json: $(TOP) rtl/soc.v\n\tyosys -q -p 'synth_ice40 -top top -json $@' $(TOP) rtl/soc.v\n");
    place.write("soc/rtl/soc.v", "module soc(input clk, output [4:0] leds);\n  assign leds = 5'b10101;\nendmodule\n");
    place.write("soc/top/hx1k.v", "module top(input clk, output [4:0] led, output uart_tx);\n"
                                  "  soc soc_i(.clk(clk), .leds(led));\n  assign uart_tx = 1'b1;\nendmodule\n");
    place.write("soc/top/icesugar.v", "module top(input clk, output [1:0] led, output rgb);\n"
                                      "  wire [4:0] leds;\n  soc soc_i(.clk(clk), .leds(leds));\n"
                                      "  assign led = leds[1:0];\n  assign rgb = leds[2];\nendmodule\n");
    place.write("soc/pinmap/hx1k.pcf", "set_io clk 21\nset_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\n"
                                       "set_io led[3] 96\nset_io led[4] 95\nset_io uart_tx 8\n");
    place.write("soc/pinmap/icesugar.pcf", "set_io clk 35\nset_io led[0] 11\nset_io led[1] 37\nset_io rgb 26\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  auto reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"rtl/soc.v", "top/icesugar.v"}));
  EXPECT_EQ(reading.constraints, Strings{"pinmap/icesugar.pcf"});
  EXPECT_TRUE(reading.notes.empty()) << reading.notes.front();

  model.setBoardID(std::nullopt);
  reading = model.reading();
  EXPECT_EQ(reading.constraints, Strings{"pinmap/icesugar.pcf"});
  EXPECT_TRUE(leftOutAs(reading, "pinmap/hx1k.pcf", "pins for another top than top"));

  model.setBoardID("lattice.icestick");
  reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"rtl/soc.v", "top/hx1k.v"}));
  EXPECT_EQ(reading.constraints, Strings{"pinmap/hx1k.pcf"});
  EXPECT_TRUE(reading.notes.empty()) << reading.notes.front();
}

// A folder of many modules that nothing instantiates: the question names a
// few of them and counts the rest, so that the sheet stays readable.
TEST(ProjectSetupModel, ManyTopCandidatesAreNamedAFewAndCounted) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    for (int i = 0; i < 12; ++i)
      place.write("soc/src/m" + std::to_string(i) + ".v", "module m" + std::to_string(i) + "(input clk);\nendmodule\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.topCandidates().size(), 12u);
  EXPECT_EQ(model.topQuestion(), "Nothing instantiates m0, m1, m10, m11, or 8 more: choose the top module to build.");
  EXPECT_EQ(model.reading().leftOut.size(), 11u);

  // Pins that fit two of three tops alike: the third is named too, and the two said apart.
  SetupFixture three(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/top_x.v", "module top_x(input clk, output led);\n  assign led = clk;\nendmodule\n");
    place.write("soc/top_y.v", "module top_y(input clk, output led);\n  assign led = !clk;\nendmodule\n");
    place.write("soc/top_z.v", "module top_z(input clk, output tx);\n  assign tx = clk;\nendmodule\n");
    place.write("soc/pins.pcf", "set_io clk 35\nset_io led 39\n");
  }));
  ProjectSetupModel tops(*three.workspace, three.database, three.boards);
  ASSERT_TRUE(three.read(tops));
  EXPECT_EQ(tops.topQuestion(), "Nothing instantiates top_x, top_y, or top_z; pins.pcf names the ports of top_x and "
                                "top_y alike: choose the top module to build.");
}

// The part Set Up stores is the one the sheet shows, device and package:
// a Tang Nano 9K's GW1NR-9, the database's part GW1NR-LV9QN88PC6/I5 whose
// QN88 package its name holds (a Gowin part has no package of its own), on
// the pins its Makefile gives nextpnr-himbaechel; an iCESugar's up5k sg48.
TEST(ProjectSetupModel, TheFoldersPartIsStoredAsTheSheetShowsIt) {
  const std::vector<std::pair<SetupFixture::Writer, DeviceTarget>> folders{
      {[](test::TempFolder& place) { test::writeTangNano9kFolder(place, "soc"); },
       {"gowin", "GW1NR-9", std::nullopt, std::nullopt}},
      {[](test::TempFolder& place) { test::writeTargetBranchFolder(place, "soc"); },
       {"ice40", "up5k", std::string("sg48"), std::nullopt}}};
  for (const auto& [write, target] : folders) {
    SetupFixture fixture(write);
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    EXPECT_EQ(model.target.get(), target);
    ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    ASSERT_TRUE(fixture.workspace->project.get());
    EXPECT_EQ(fixture.workspace->project.get()->project.target, target);
  }
  SetupFixture tang(SetupFixture::Writer([](test::TempFolder& place) {
    test::writeTangNano9kFolder(place, "soc");
    place.write("soc/tangnano20k.cst", "IO_LOC \"clk\" 4;\nIO_LOC \"led[0]\" 15;\n");
  }));
  ProjectSetupModel model(*tang.workspace, tang.database, tang.boards);
  ASSERT_TRUE(tang.read(model));
  EXPECT_EQ(tang.database.deviceWithID("gowin", model.target->device)->displayName, "GW1NR-LV9QN88PC6/I5");
  EXPECT_EQ(model.reading().constraints, Strings{"tangnano9k.cst"});
  EXPECT_TRUE(leftOutAs(model.reading(), "tangnano20k.cst", "the Makefile places with tangnano9k.cst"));
}

// Of two tops, the one the Makefile's default target synthesizes, and of
// two PCFs that fit it alike the one it places with, not the first by name.
TEST(ProjectSetupModel, TheTopAndPinsAreThoseOfTheMakefilesDefaultTarget) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/blinky.v", "module blinky(input CLK, output LED1);\n  assign LED1 = CLK;\nendmodule\n");
    place.write("soc/chaser.v", "module chaser(input CLK, output LED1, output LED2);\n  assign LED1 = CLK;\n"
                                "  assign LED2 = !CLK;\nendmodule\n");
    place.write("soc/io.pcf", "set_io CLK 35\nset_io LED1 26\nset_io LED2 27\n");
    place.write("soc/zeta.pcf", "set_io CLK 35\nset_io LED1 25\nset_io LED2 23\n");
    place.write("soc/Makefile", "TARGET = chaser\nPINS = zeta\nall: $(TARGET).bin\n\n$(TARGET).json: $(TARGET).v\n"
                                "\tyosys -p 'synth_ice40 -top $(TARGET) -json $@' $<\n"
                                "$(TARGET).asc: $(TARGET).json\n\tnextpnr-ice40 --json $< --pcf $(PINS).pcf --asc $@\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.topCandidates(), (Strings{"blinky", "chaser"}));
  EXPECT_EQ(model.top.get(), "chaser");
  EXPECT_EQ(model.topReason(), "The Makefile synthesizes chaser (-top chaser).");
  EXPECT_EQ(model.reading().sources, Strings{"chaser.v"});
  EXPECT_EQ(model.reading().constraints, Strings{"zeta.pcf"});
  EXPECT_TRUE(leftOutAs(model.reading(), "io.pcf", "the Makefile places with zeta.pcf"));
}

// icicle's shape: its board's Makefile includes the arch's, whose
// `$(PLL):` makes pll.sv; the sheet's notes come from the files the
// iCEBreaker's build reads alone, and once pll.sv is made dummy-pll.sv
// is the simulations' model, not a second pll.
TEST(ProjectSetupModel, AnArchsIncludedMakefileMakesThePLLAndTheOtherArchsFilesSayNothing) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcicleArchFolder(place, "soc"); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  auto reading = model.reading();
  EXPECT_EQ(reading.standIns, (std::map<std::string, std::string>{{"dummy-pll.sv", "pll.sv"}}));
  for (const auto& note : reading.notes) {
    EXPECT_EQ(note.find("ecp5"), std::string::npos) << note;
    EXPECT_EQ(note.find("ECP5"), std::string::npos) << note;
  }
  const auto has = [&](const std::string& part) {
    return std::ranges::any_of(reading.notes, [&](const std::string& note) { return note.find(part) != std::string::npos; });
  };
  EXPECT_TRUE(has("pll.sv, which arch/ice40.mk makes (icepll -q -i 12 -o 24 -p -m -f pll.sv), isn't there yet"))
      << testing::PrintToString(reading.notes);
  EXPECT_TRUE(has("ice40.ys gives yosys -DICE40, and so does the project's build"));
  EXPECT_EQ(model.project()->flow.yosys.extraArgs, Strings{"-DICE40"});
  EXPECT_TRUE(has("progmem_syn.hex, which rtl/rv32.sv reads as a memory (line 9)"));
  EXPECT_TRUE(has("arch/ice40.mk names it, so the folder's own build makes it"));
  // The 24 MHz is the PLL's: the board's own clock stays timed at its 12.
  EXPECT_EQ(model.frequencyNote(), "arch/ice40.mk gives nextpnr --freq 24 (line 11), from FREQ_PLL (boards/icebreaker.mk, "
                                   "line 5): the project's build times the iCEBreaker's clock at its own 12 MHz instead, "
                                   "and each clock derived from it at its own frequency.");
  EXPECT_EQ(model.project()->flow.nextpnr.freqMHz, 12.0);

  // make BOARD=icebreaker pll.sv
  fixture.place.write("soc/pll.sv", madePll);
  ProjectSetupModel made(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(made));
  reading = made.reading();
  EXPECT_EQ(std::ranges::count(reading.sources, "pll.sv"), 1);
  EXPECT_EQ(std::ranges::count(reading.sources, "dummy-pll.sv"), 0);
  EXPECT_EQ(reading.simulationSources, Strings{"dummy-pll.sv"});
  EXPECT_EQ(reading.standIns, (std::map<std::string, std::string>{{"dummy-pll.sv", "pll.sv"}}));
}

// PCFs of two boards that both name the top's ports: the sheet starts on
// the board whose own PCF puts the top's clock on the board's clock, and
// says why; where both do, it says which it took and that the choice is the user's.
TEST(ProjectSetupModel, TheSheetStartsOnTheBoardWhosePinsCarryTheTopsClockAndSaysWhy) {
  const auto fixture = [](bool clockOnBoth) {
    return SetupFixture(SetupFixture::Writer([clockOnBoth](test::TempFolder& place) {
      test::writeMultiBoardFolder(place, "soc");
      fs::remove(place.path() / "soc/Makefile");
      // As nextpnr's blinky names the iCEstick's pins: its clock is no port of this top.
      place.write("soc/boards/icestick.pcf", std::string(clockOnBoth ? "set_io clk_in 21\n" : "set_io clk 21\n") +
                                                 "set_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\n"
                                                 "set_io led[3] 96\nset_io led[4] 95\n");
    }));
  };
  auto clockOnOne = fixture(false);
  ProjectSetupModel model(*clockOnOne.workspace, clockOnOne.database, clockOnOne.boards);
  EXPECT_TRUE(clockOnOne.read(model));
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.reading().constraints, (Strings{"boards/icebreaker.pcf"}));
  EXPECT_EQ(model.partNote(), "The sheet starts on the iCEBreaker: boards/icebreaker.pcf puts top's clk_in on its clock "
                              "pin, which boards/icestick.pcf doesn't do for the iCEstick.");
  // A board chosen by hand needs no reason.
  model.setBoardID("lattice.icestick");
  model.setBoardID(std::string(icebreaker));
  EXPECT_EQ(model.partNote(), std::nullopt);

  auto clockOnBoth = fixture(true);
  ProjectSetupModel alike(*clockOnBoth.workspace, clockOnBoth.database, clockOnBoth.boards);
  EXPECT_TRUE(clockOnBoth.read(alike));
  EXPECT_EQ(alike.boardID.get(), "lattice.icestick");
  EXPECT_EQ(alike.partNote(), "boards/icestick.pcf and boards/icebreaker.pcf fit top on the iCEstick and the iCEBreaker "
                              "alike: the sheet starts on the iCEstick, whose own pin names the folder uses most. "
                              "Choose the board to build for.");
}

// Folders whose part, top file, sources and pins only make's own
// evaluation tells: each set up on the part, the top's file and the pin
// file of the branch or build make takes, never another branch's by its
// words, and the board guessed from that pin file alone.
TEST(ProjectSetupModel, EachShapeTakesThePartTopFileSourcesAndPinsMakeTakes) {
  struct Shape {
    std::string name;
    SetupFixture::Writer write;
    fs::path at;
    std::optional<std::string> board;
    DeviceTarget target;
    std::string top;
    Strings sources, constraints;
  };
  const DeviceTarget up5k{"ice40", "up5k", std::string("sg48"), std::nullopt};
  const DeviceTarget hx1k{"ice40", "hx1k", std::string("tq144"), std::nullopt};
  const std::vector<Shape> shapes{
      {"iceZ0mb1e", [](test::TempFolder& place) { test::writePublishedIceZ0mb1eFolder(place, "soc"); }, "soc", std::nullopt,
       up5k, "top", {"rtl/iceZ0mb1e.v", "rtl/tv80_core.v", "top/icesugar.v"}, {"pinmap/icesugar.pcf"}},
      {"iceZ0mb1e for the icezum", [](test::TempFolder& place) { test::writePublishedIceZ0mb1eFolder(place, "soc", "icezum"); },
       "soc", std::nullopt, hx1k, "top", {"rtl/iceZ0mb1e.v", "rtl/tv80_core.v", "top/icezum.v"}, {"pinmap/icezum.pcf"}},
      {"else ifeq", [](test::TempFolder& place) { test::writeThreeTopFolder(place, "soc", test::platformChain()); }, "soc",
       std::nullopt, up5k, "top", {"counter.v", "top_y.v"}, {"pins_y.pcf"}},
      {"ifdef", [](test::TempFolder& place) { test::writeThreeTopFolder(place, "soc", test::definedChain()); }, "soc",
       std::string(icebreaker), up5k, "top", {"counter.v", "top_y.v"}, {"pins_y.pcf"}},
      {"picosoc", [](test::TempFolder& place) { test::writePicosocFolder(place, "picorv32"); }, "picorv32/picosoc",
       std::string(icebreaker), up5k, "icebreaker",
       {"ice40up5k_spram.v", "icebreaker.v", "picosoc.v", "simpleuart.v", "spimemio.v", "picorv32.v"}, {"icebreaker.pcf"}},
      {"icebitsy", [](test::TempFolder& place) { test::writeIcebitsyFolder(place, "icebitsy"); }, "icebitsy/blink",
       std::string(icebreaker), up5k, "top", {"blink.v", "dfu_helper.v"}, {"icebitsy.pcf"}}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    SetupFixture fixture(shape.write, shape.at);
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    EXPECT_EQ(model.boardID.get(), shape.board) << model.partNote().value_or("");
    EXPECT_EQ(model.target.get(), shape.target) << model.partNote().value_or("");
    EXPECT_EQ(model.top.get(), shape.top);
    const auto reading = model.reading();
    EXPECT_EQ(reading.sources, shape.sources);
    EXPECT_EQ(reading.constraints, shape.constraints);
    EXPECT_EQ(model.topProblem(), std::nullopt);
  }
}

// iceZ0mb1e's chain as published, placed by arachne-pnr: the part is its
// -d and -P (a bare 5k the UltraPlus) and icetime's, the branch make
// takes says so, and the other branches' tops are left out for the one
// the Makefile's SRC gives; an `ifdef … else` whose variable no line sets
// builds its last branch's top.
TEST(ProjectSetupModel, TheBranchMakeTakesChoosesThePartAndTheTopsFileAndSaysWhy) {
  {
    SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writePublishedIceZ0mb1eFolder(place, "soc"); }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    EXPECT_EQ(model.partNote(), "The Makefile's TARGET is icesugar (line 1): in its branch for icesugar (line 21) it builds for "
                                "the up5k sg48 and places with pinmap/icesugar.pcf. No board of the library is the icesugar, "
                                "so the sheet starts on the part alone.");
    EXPECT_EQ(model.topReason(), "The Makefile reads top/icesugar.v for TARGET=icesugar (line 21): top/hx1k.v, top/icezum.v, "
                                 "and top/upduino.v declare top too.");
    const auto reading = model.reading();
    for (const auto* other : {"hx1k", "icezum", "upduino"}) {
      EXPECT_TRUE(leftOutAs(reading, "top/" + std::string(other) + ".v",
                            "declares top as top/icesugar.v does, which the Makefile reads for TARGET=icesugar"))
          << other;
      EXPECT_TRUE(leftOutAs(reading, "pinmap/" + std::string(other) + ".pcf", "the Makefile places with pinmap/icesugar.pcf"));
    }
    EXPECT_TRUE(reading.notes.empty()) << ::testing::PrintToString(reading.notes);
    ASSERT_TRUE(model.project());
    EXPECT_EQ(model.project()->flow.nextpnr.freqMHz, 12.0);
  }
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeThreeTopFolder(place, "soc", test::definedChain()); }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  const auto reading = model.reading();
  EXPECT_TRUE(leftOutAs(reading, "top_x.v", "declares top as top_y.v does, which the Makefile reads"));
  EXPECT_TRUE(leftOutAs(reading, "top_z.v", "declares top as top_y.v does, which the Makefile reads"));
  // Its pins are all the iCEBreaker's; a part chosen by hand lets the board go.
  ASSERT_EQ(model.boardID.get(), std::string(icebreaker));
  model.setTarget({"ice40", "hx8k", std::string("ct256"), std::nullopt});
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  ASSERT_TRUE(model.project());
  EXPECT_EQ(model.project()->boardId, std::nullopt);
  EXPECT_EQ(model.project()->target.device, "hx8k");
}

// picosoc: its default goal simulates, and it builds the HX8K demo and
// the iCEBreaker's SoC from the CPU one folder up. The sheet sets up one
// build whole, the iCEBreaker's, whose board the library has: its top,
// its files, the CPU copied in and said so, its pins and part; the other
// top, chosen, brings its own build.
TEST(ProjectSetupModel, AMakefileOfSeveralBuildsSetsOneUpWholeWithItsCPUFromOutside) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writePicosocFolder(place, "picorv32"); }),
                       "picorv32/picosoc");
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  EXPECT_EQ(model.topReason(), "The Makefile synthesizes icebreaker (-top icebreaker) for icebreaker.asc (line 39); it builds "
                               "hx8kdemo for hx8kdemo.asc (line 15) too: choose hx8kdemo as the top to set that build up.");
  // The commands of the build taken, as make runs them for its goal.
  Strings commands;
  for (const auto& command : model.buildCommands()) commands.push_back(joinedText(command.words, " "));
  EXPECT_EQ(commands, (Strings{"yosys -ql icebreaker.log -p synth_ice40 -dsp -top icebreaker -json icebreaker.json icebreaker.v "
                               "ice40up5k_spram.v spimemio.v simpleuart.v picosoc.v ../picorv32.v",
                               "nextpnr-ice40 --freq 13 --up5k --package sg48 --asc icebreaker.asc --pcf icebreaker.pcf --json "
                               "icebreaker.json"}));
  auto reading = model.reading();
  EXPECT_EQ(reading.copiedSources, (std::vector<ProjectSetupModel::Reading::Copied>{{"../picorv32.v", "picorv32.v"}}));
  EXPECT_EQ(reading.notes, (Strings{"The Makefile's synthesis reads ../picorv32.v, outside the folder, where the project can't "
                                    "list it: Set Up copies it to picorv32.v, and later changes to ../picorv32.v don't reach "
                                    "the build."}));
  EXPECT_TRUE(leftOutAs(reading, "hx8kdemo.pcf", "pins of another board than the iCEBreaker"));

  // The board was the sheet's guess: the other top's build, for a part no board of the library has, lets it go.
  model.setTop("hx8kdemo");
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "hx8k", std::string("ct256"), std::nullopt}));
  EXPECT_EQ(model.topReason(), "The Makefile synthesizes hx8kdemo (-top hx8kdemo) for hx8kdemo.asc (line 15); it builds "
                               "icebreaker for icebreaker.asc (line 39) too: choose icebreaker as the top to set that build up.");
  model.setTop("icebreaker");
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  // A board the user chose stays, and the note says why the part doesn't match it.
  model.setBoardID(std::string(icebreaker));
  model.setTop("hx8kdemo");
  EXPECT_EQ(model.boardID.get(), std::string(icebreaker));
  EXPECT_EQ(model.partNote(), "The Makefile builds for the hx8k ct256, not the iCEBreaker's up5k sg48: check which the board carries.");
  model.setBoardID(std::nullopt);
  EXPECT_EQ(model.target.get(), (DeviceTarget{"ice40", "hx8k", std::string("ct256"), std::nullopt}));
  reading = model.reading();
  EXPECT_EQ(reading.sources, (Strings{"hx8kdemo.v", "picosoc.v", "simpleuart.v", "spimemio.v", "picorv32.v"}));
  EXPECT_EQ(reading.constraints, Strings{"hx8kdemo.pcf"});

  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  EXPECT_EQ(fixture.place.read("picorv32/picosoc/picorv32.v"), fixture.place.read("picorv32/picorv32.v"));
  ASSERT_TRUE(fixture.workspace->project.get());
  EXPECT_NE(std::ranges::find(fixture.workspace->project.get()->project.sources, "picorv32.v"),
            fixture.workspace->project.get()->project.sources.end());
}

// An icebitsy example: ../main.mk's pattern rules build it with
// ADD_SRC's ../common/dfu_helper.v, which Set Up copies in. Where that
// file can't be read, the notes say so, and a file the user adds for the
// module later is one the project reads: its sources are no list that
// leaves it out.
TEST(ProjectSetupModel, ASourceTheMakefileTakesFromOutsideIsCopiedInOrOneAddedLaterIsRead) {
  {
    SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcebitsyFolder(place, "icebitsy"); }),
                         "icebitsy/blink");
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    EXPECT_EQ(model.reading().notes,
              (Strings{"The Makefile's synthesis reads ../common/dfu_helper.v, outside the folder, where the project can't "
                       "list it: Set Up copies it to dfu_helper.v, and later changes to ../common/dfu_helper.v don't reach the "
                       "build."}));
    ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    EXPECT_EQ(fixture.place.read("icebitsy/blink/dfu_helper.v"), fixture.place.read("icebitsy/common/dfu_helper.v"));
  }
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
                         test::writeIcebitsyFolder(place, "icebitsy");
                         fs::remove(place.path() / "icebitsy/common/dfu_helper.v");
                       }),
                       "icebitsy/blink");
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  const auto notes = model.reading().notes;
  ASSERT_EQ(notes.size(), 2u) << ::testing::PrintToString(notes);
  EXPECT_EQ(notes[0], "No file in the folder declares dfu_helper, which dfu in blink.v (line 11) needs: add its file, or the "
                      "build stops there: the project reads a file named dfu_helper.v or dfu_helper.sv anywhere in the folder.");
  EXPECT_TRUE(notes[1].starts_with("The Makefile's synthesis reads ../common/dfu_helper.v, outside the folder, which can't be "
                                   "read: "))
      << notes[1];
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  const auto folder = fixture.place.path() / "icebitsy/blink";
  fixture.place.write("icebitsy/blink/rtl/dfu_helper.v", "module dfu_helper(input clk, input usr_btn, output btn_val);\n"
                                                         "  assign btn_val = usr_btn;\nendmodule\n");
  const auto files = ProjectLayout::files(fixture.workspace->project.get()->project, folder);
  ASSERT_TRUE(files);
  EXPECT_NE(std::ranges::find(files->sources, folder / "rtl/dfu_helper.v"), files->sources.end());
}

// Where the reading can't know what the synthesis reads (a branch on a
// shell's output, which never runs), the sheet says which words and why,
// and asks the user to check.
TEST(ProjectSetupModel, WhatTheReadingCantDecideIsSaidAndAsked) {
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    place.write("soc/Makefile", "ifeq ($(shell uname -m),x86_64)\n  EXTRA = fast.v\nelse\n  EXTRA = small.v\nendif\n"
                                "STAMP := $(shell touch ran-by-make)\n\nall: top.json\n\n"
                                "top.json: top.v $(EXTRA)\n\tyosys -q -p 'synth_ice40 -top top -json $@' top.v $(EXTRA)\n");
    place.write("soc/top.v", "module top(input clk, output led);\n  core core_i(.clk(clk), .led(led));\nendmodule\n");
    place.write("soc/fast.v", "module core(input clk, output reg led = 0);\n  always @(posedge clk) led <= !led;\nendmodule\n");
    place.write("soc/small.v", "module core(input clk, output led);\n  assign led = clk;\nendmodule\n");
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  const auto notes = model.reading().notes;
  EXPECT_NE(std::ranges::find(notes, "Set Up can't tell which files the Makefile's synthesis (line 11) reads in $(EXTRA): it "
                                     "depends on ifeq ($(shell uname -m),x86_64) (line 1), which only running make decides. "
                                     "Check that Built below holds every file make builds, and add those it lacks."),
            notes.end())
      << ::testing::PrintToString(notes);
  EXPECT_FALSE(fs::exists(fixture.place.path() / "soc/ran-by-make"));
}

TEST(ProjectBoardModel, AttachingABoardSetsThePartAndKeepsTheProjectsPins) {
  SetupFixture fixture;
  fixture.place.write("soc/soc.quarnel",
                      R"({"schema":1,"name":"soc","target":{"family":"ice40","device":"lp384","package":"qn32"},)"
                      R"("top":"soc","sources":["rtl/*.v"],"constraints":["icebreaker.pcf"]})");
  bool loaded = false;
  fixture.workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return loaded && fixture.workspace->project.get(); }));
  auto& boards = fixture.workspace->projectBoard();
  EXPECT_TRUE(std::ranges::any_of(boards.attachableBoards(), [](const auto& e) { return e.board.id == icebreaker; }));
  std::optional<std::optional<std::string>> outcome;
  boards.attachBoard(fixture.board(), [&](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::nullopt);
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return fixture.workspace->project.get()->project.boardId.has_value(); }));
  const auto& project = fixture.workspace->project.get()->project;
  EXPECT_EQ(project.boardId, std::string(icebreaker));
  EXPECT_EQ(project.target, fixture.board().target);
  EXPECT_EQ(project.programmer, fixture.board().programmer);
  EXPECT_EQ(project.constraints, (Strings{"icebreaker.pcf"}));
  EXPECT_FALSE(fs::exists(fixture.place.path() / "soc/constraints"));
}

TEST(ProjectBoardModel, AttachingABoardToAProjectWithoutPinsWritesTheBoards) {
  SetupFixture fixture(false);
  fixture.place.write("soc/soc.quarnel",
                      R"({"schema":1,"name":"soc","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                      R"("top":"soc","sources":["rtl/*.v"],"constraints":["constraints/*.pcf"]})");
  bool loaded = false;
  fixture.workspace->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return loaded && fixture.workspace->project.get(); }));
  std::optional<std::optional<std::string>> outcome;
  fixture.workspace->projectBoard().attachBoard(fixture.board(), [&](auto failure) { outcome = failure; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::nullopt);
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return fixture.workspace->project.get()->project.boardId.has_value(); }));
  EXPECT_EQ(fixture.workspace->project.get()->project.constraints, (Strings{"constraints/icebreaker.pcf"}));
  EXPECT_NE(fixture.place.read("soc/constraints/icebreaker.pcf").find("set_io"), std::string::npos);
}

TEST(ProjectSetupRealTools, TheSoCFolderBuildsAndItsTestbenchPassesWithNoFileEdited) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
  SetupFixture fixture;
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  auto& workspace = *fixture.workspace;
  ASSERT_TRUE(workspace.project.get());
  const auto idle = [&] { return !workspace.isBuilding.get() && !workspace.isSimulating.get(); };
  ASSERT_TRUE(workspace.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, idle, 180s));
  ASSERT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
  ASSERT_EQ(workspace.lastRun->value().status(), BuildReport::Status::succeeded) << workspace.console.buffer().plainText();

  // The testbench reads the flash model, which reads its contents through the plusarg's default.
  EXPECT_EQ(workspace.simulation().testbenches(), (Strings{"sim/soc_tb.v"}));
  ASSERT_TRUE(workspace.simulation().simulate("sim/soc_tb.v"));
  ASSERT_TRUE(test::pumpUntil(fixture.main, idle, 120s));
  ASSERT_TRUE(workspace.lastSimulation.get());
  EXPECT_EQ(workspace.lastSimulation->value().status, SimulationRun::Status::passed)
      << workspace.console.buffer().plainText();
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A boardless HX8K folder whose own make fails at 100 MHz (its multiplier
// reaches about 86): set up, its build is timed at the Makefile's figure
// and fails as make does, where a Makefile asking 50 MHz builds.
TEST(ProjectSetupRealTools, AFolderIsTimedAtItsMakefilesFrequencyAndFailsWhereMakeDoes) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  const std::vector<std::pair<std::string, BuildReport::Status>> cases{{"100", BuildReport::Status::failed},
                                                                       {"50", BuildReport::Status::succeeded}};
  for (const auto& [mhz, status] : cases) {
    const auto figure = mhz;
    SetupFixture fixture(SetupFixture::Writer([&figure](test::TempFolder& place) {
      place.write("soc/slow.v", "module top(input CLK, input [7:0] A, output reg [15:0] P);\n"
                                "  reg [15:0] a = 0, b = 0;\n"
                                "  always @(posedge CLK) begin\n"
                                "    a <= {a[7:0], A};\n"
                                "    b <= {A, b[15:8]};\n"
                                "    P <= a * b;\n"
                                "  end\n"
                                "endmodule\n");
      place.write("soc/slow.pcf", "set_io CLK J3\nset_io A[0] B1\nset_io A[1] B2\nset_io A[2] C1\nset_io A[3] C2\nset_io A[4] D1\nset_io A[5] D2\nset_io A[6] E2\nset_io A[7] F1\nset_io P[0] B5\nset_io P[1] B4\nset_io P[2] A2\nset_io P[3] A1\nset_io P[4] C5\nset_io P[5] C4\nset_io P[6] B3\nset_io P[7] C3\nset_io P[8] E4\nset_io P[9] F5\nset_io P[10] G5\nset_io P[11] H5\nset_io P[12] J5\nset_io P[13] K5\nset_io P[14] L5\nset_io P[15] M5\n");
      place.write("soc/Makefile", "DEVICE = hx8k\nPACKAGE = ct256\nFREQ = " + figure +
                                      "\n\nslow.asc: slow.json slow.pcf\n\tnextpnr-ice40 --$(DEVICE) --package $(PACKAGE) "
                                      "--json $< --pcf slow.pcf --freq $(FREQ) --asc $@\n");
    }));
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    EXPECT_TRUE(fixture.read(model));
    EXPECT_EQ(model.boardID.get(), std::nullopt);
    ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    auto& workspace = *fixture.workspace;
    ASSERT_TRUE(workspace.project.get());
    EXPECT_EQ(workspace.project.get()->project.flow.nextpnr.freqMHz, std::stod(mhz));
    ASSERT_TRUE(workspace.builds().build());
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
    ASSERT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
    EXPECT_EQ(workspace.lastRun->value().status(), status) << mhz << " MHz:\n" << workspace.console.buffer().plainText();
  }
}

// What a build of a set-up folder tells: the module the folder lacks with
// the instance that needs it, every port without a pin, and that the
// chosen board's files of a multi-board folder build.
TEST(ProjectSetupRealTools, ProblemsNameTheMissingModuleAndEveryPortWithoutAPin) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  const auto build = [](SetupFixture& fixture, const std::optional<std::string>& board) {
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    EXPECT_TRUE(fixture.read(model));
    if (board) model.setBoardID(board);
    EXPECT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    auto& workspace = *fixture.workspace;
    EXPECT_TRUE(workspace.builds().build());
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
    return workspace.lastRun.get() ? std::optional(workspace.lastRun->value()) : std::nullopt;
  };
  const auto messages = [](const BuildRun& run, BuildReport::Phase phase) {
    Strings found;
    for (const auto& report : run.reports)
      if (report.phase == phase)
        for (const auto& diagnostic : report.diagnostics)
          if (diagnostic.severity == BuildDiagnostic::Severity::error) found.push_back(diagnostic.message);
    return found;
  };
  {
    auto fixture = threeBoardFolder(false);
    const auto run = build(fixture, std::nullopt);
    ASSERT_TRUE(run);
    EXPECT_EQ(messages(*run, BuildReport::Phase::synthesis),
              (Strings{"No source declares the module minirv, which the instance cpu in minisoc.v needs."}));
  }
  {
    SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
      place.write("soc/top.v", R"(module top (
    input  wire       CLK,
    output wire       LED1,
    output wire       DBG,
    output wire [1:0] SPEAKER
);
  assign {LED1, DBG, SPEAKER} = {4{CLK}};
endmodule
)");
    }));
    const auto run = build(fixture, std::string(icebreaker));
    ASSERT_TRUE(run);
    // One problem for them all, before the placer's "Loading PCF failed."
    const auto found = messages(*run, BuildReport::Phase::placeAndRoute);
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), "Ports without a pin location: DBG, SPEAKER[1:0].");
    EXPECT_EQ(std::ranges::count_if(found, [](const auto& m) { return m.find("unconstrained") != std::string::npos; }), 0);
  }
  {
    SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeMultiBoardFolder(place, "soc"); }));
    const auto run = build(fixture, std::string(icebreaker));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->status(), BuildReport::Status::succeeded) << fixture.workspace->console.buffer().plainText();
  }
}

// What the sheet proposes builds with the real tools: a design beside
// another, with its own folder's pins and macros; an example placed with
// its collection's PCF; and an SoC whose PLL its Makefile makes, simulated
// with the stand-in the Makefile's simulation reads in its place.
TEST(ProjectSetupRealTools, DesignsBesideOthersMakefilesPinsAndStandInsBuildAsSetUp) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "iverilog", "vvp");
  const auto built = [](SetupFixture& fixture, ProjectSetupModel& model) {
    EXPECT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    auto& workspace = *fixture.workspace;
    EXPECT_TRUE(workspace.builds().build());
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
    const bool succeeded = workspace.lastRun.get() && workspace.lastRun->value().status() == BuildReport::Status::succeeded;
    EXPECT_TRUE(succeeded) << workspace.console.buffer().plainText();
    return succeeded;
  };
  {
    auto fixture = twoDesignFolder();
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    EXPECT_TRUE(fixture.read(model));
    model.setTop("beta_top");
    EXPECT_TRUE(built(fixture, model));
    EXPECT_EQ(fixture.workspace->project.get()->project.constraints, (Strings{"beta/beta.pcf"}));
  }
  {
    SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeExampleCollection(place, "examples"); }),
                         "examples/blink");
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    EXPECT_TRUE(fixture.read(model));
    EXPECT_TRUE(built(fixture, model));
  }
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    test::writeIcicleFolder(place, "soc");
    const auto made = test::runShell("cd '" + (place.path() / "soc").string() + "' && icepll -q -i 12 -o 24 -p -m -f pll.sv");
    EXPECT_EQ(made.status, 0) << made.output;
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  ASSERT_TRUE(built(fixture, model));
  auto& workspace = *fixture.workspace;
  ASSERT_TRUE(workspace.simulation().simulate("top_tb.sv"));
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isSimulating.get(); }, 120s));
  ASSERT_TRUE(workspace.lastSimulation.get());
  EXPECT_EQ(workspace.lastSimulation->value().status, SimulationRun::Status::passed) << workspace.console.buffer().plainText();
}

// icicle's shape after `make BOARD=icebreaker defines.sv pll.sv
// progmem_syn.hex`, as the sheet's notes ask: dummy-pll.sv is the
// simulations' model, so the build has one pll and succeeds.
TEST(ProjectSetupRealTools, AnArchsMadePLLBuildsWithItsStandInLeftToTheSimulations) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll", "icebram");
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) {
    test::writeIcicleArchFolder(place, "soc");
    const auto made = test::runShell("cd '" + (place.path() / "soc").string() +
                                     "' && cp boards/icebreaker-defines.sv defines.sv && icepll -q -i 12 -o 24 -p -m -f pll.sv"
                                     " && icebram -g 32 256 > progmem_syn.hex");
    EXPECT_EQ(made.status, 0) << made.output;
  }));
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  EXPECT_EQ(model.reading().simulationSources, Strings{"dummy-pll.sv"});
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  auto& workspace = *fixture.workspace;
  ASSERT_TRUE(workspace.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
  ASSERT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
  EXPECT_EQ(workspace.lastRun->value().status(), BuildReport::Status::succeeded) << workspace.console.buffer().plainText();
}

// Set up before the folder's own build made its files, the project builds
// once they are made, as the notes said: icicle's included pll.sv read
// once, and the table module a pattern rule makes.
TEST(ProjectSetupRealTools, AFolderSetUpBeforeItsFilesAreMadeBuildsOnceTheyAre) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "icepll");
  const std::vector<std::pair<SetupFixture::Writer, std::string>> folders{
      {[](test::TempFolder& place) { test::writeIcicleIncludingFolder(place, "soc"); },
       "icepll -q -i 12 -o 24 -p -m -f pll.sv"},
      {[](test::TempFolder& place) { test::writeGeneratedTableFolder(place, "soc", test::TableRule::pattern); },
       "mkdir -p out && printf 'module lut_table(input clk, input [3:0] address, output reg [3:0] value);\\n"
       "  always @(posedge clk) value <= address * address;\\nendmodule\\n' > out/lut_table.v"}};
  for (const auto& [write, make] : folders) {
    SetupFixture fixture(write);
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    const auto made = test::runShell("cd '" + (fixture.place.path() / "soc").string() + "' && " + make);
    ASSERT_EQ(made.status, 0) << made.output;
    auto& workspace = *fixture.workspace;
    ASSERT_TRUE(workspace.builds().build());
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
    ASSERT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
    EXPECT_EQ(workspace.lastRun->value().status(), BuildReport::Status::succeeded) << workspace.console.buffer().plainText();
  }
}

// Each shape built through the sheet's project and by the folder's own
// make, once the files the sheet's notes ask for are made: both netlists
// hold the same design, and the placer takes the same part's pins.
TEST(ProjectSetupRealTools, EachShapeBuildsTheDesignItsOwnMakeBuilds) {
  QUARNEL_NEEDS_PROGRAMS("make", "yosys", "nextpnr-ice40", "icepack", "icepll", "python3");
  struct Shape {
    std::string name;
    SetupFixture::Writer write;
    std::string prepare;  ///< what the notes ask to make first
    std::string netlist;  ///< make's
  };
  const std::vector<Shape> shapes{
      {"ifndef", [](test::TempFolder& place) { test::writeDefaultPlatformFolder(place, "soc"); }, "", "top.json"},
      {"default package", [](test::TempFolder& place) { test::writeDefaultPackageFolder(place, "soc"); }, "", "blink.json"},
      {"build folder", [](test::TempFolder& place) { test::writeGeneratedTableFolder(place, "soc", test::TableRule::buildFolder); },
       "make build/lut_table.v", "top.json"},
      {"icicle", [](test::TempFolder& place) { test::writeIcesugarIcicleFolder(place, "soc"); }, "make defines.sv pll.sv",
       "top.json"},
      {"iceZ0mb1e", [](test::TempFolder& place) { test::writeIceZ0mb1eFolder(place, "soc"); }, "", "iceZ0mb1e.json"}};
  const auto buildsAsMake = [](const Shape& shape) {
    SetupFixture fixture(shape.write);
    const auto folder = fixture.place.path() / "soc";
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    if (!shape.prepare.empty()) {
      const auto made = test::runShell("cd '" + folder.string() + "' && " + shape.prepare);
      ASSERT_EQ(made.status, 0) << made.output;
    }
    const auto copy = test::madeCopy(folder);
    ASSERT_TRUE(copy);
    auto& workspace = *fixture.workspace;
    ASSERT_TRUE(workspace.builds().build());
    ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
    ASSERT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
    ASSERT_EQ(workspace.lastRun->value().status(), BuildReport::Status::succeeded) << workspace.console.buffer().plainText();
    const auto top = workspace.project.get()->project.top;
    const auto built = test::netlistShape(folder / "build" / (top + ".json"), top);
    ASSERT_TRUE(built);
    EXPECT_EQ(built, test::netlistShape(*copy / shape.netlist, top));
  };
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    buildsAsMake(shape);
  }
}

// Runs the last build's placer again, asked for its placement as JSON:
// where it wrote it; none, with why, where no placement ran.
std::optional<fs::path> placedAgain(SetupFixture& fixture, const fs::path& folder) {
  auto& workspace = *fixture.workspace;
  const auto report = workspace.lastRun->value().reportForPhase(BuildReport::Phase::placeAndRoute);
  if (!report) {
    ADD_FAILURE() << "No placement ran:\n" << workspace.console.buffer().plainText();
    return std::nullopt;
  }
  const auto placed = fixture.place.path() / "placed.json";
  std::string command = "cd '" + folder.string() + "' &&";
  for (const auto& argument : report->commandLine) command += " '" + argument + "'";
  const auto ran = test::runShell(command + " --write '" + placed.string() + "'");
  if (ran.status != 0) {
    ADD_FAILURE() << ran.output;
    return std::nullopt;
  }
  return placed;
}

// Builds the set-up project and places it again as above.
std::optional<fs::path> builtAndPlaced(SetupFixture& fixture, const fs::path& folder) {
  auto& workspace = *fixture.workspace;
  if (!workspace.builds().build() || !test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s) ||
      !workspace.lastRun.get() || workspace.lastRun->value().status() != BuildReport::Status::succeeded) {
    ADD_FAILURE() << "The build didn't succeed:\n" << workspace.console.buffer().plainText();
    return std::nullopt;
  }
  return placedAgain(fixture, folder);
}

// Each folder whose build only make's own evaluation reads (its files, its
// part, its pins, its yosys -D), set up as the sheet proposes and built by
// Quarnel, against the folder's own make run beside it (its placers stood
// in where Debian lacks them, each writing its placement): the same cells,
// the same ports, on the same pads.
TEST(ProjectSetupRealTools, EachShapeBuildsTheCellsAndPadsItsOwnMakeBuilds) {
  QUARNEL_NEEDS_PROGRAMS("make", "yosys", "nextpnr-ice40", "icepack", "icetime");
  struct Shape {
    std::string name;
    SetupFixture::Writer write;
    fs::path at;
    std::string goal;     ///< make's, empty for its default
    std::string netlist;  ///< make's, in its folder
  };
  const std::vector<Shape> shapes{
      {"iceZ0mb1e", [](test::TempFolder& place) { test::writePublishedIceZ0mb1eFolder(place, "soc"); }, "soc", "",
       "build/iceZ0mb1e.blif.json"},
      {"iceZ0mb1e for the icezum", [](test::TempFolder& place) { test::writePublishedIceZ0mb1eFolder(place, "soc", "icezum"); },
       "soc", "", "build/iceZ0mb1e.blif.json"},
      {"else ifeq", [](test::TempFolder& place) { test::writeThreeTopFolder(place, "soc", test::platformChain()); }, "soc", "",
       "top.json"},
      {"ifdef", [](test::TempFolder& place) { test::writeThreeTopFolder(place, "soc", test::definedChain()); }, "soc", "",
       "top.json"},
      {"picosoc", [](test::TempFolder& place) { test::writePicosocFolder(place, "picorv32"); }, "picorv32/picosoc",
       "icebreaker.asc", "icebreaker.json"},
      {"icebitsy", [](test::TempFolder& place) { test::writeIcebitsyFolder(place, "icebitsy"); }, "icebitsy/blink", "",
       "blink.json"},
      {"icicle's -DICE40", [](test::TempFolder& place) { test::writeIcicleFlashFolder(place, "soc"); }, "soc", "", "top.json"}};
  const std::map<std::string, std::string> chipdbs{{"hx1k", "chipdb-1k.txt"}, {"up5k", "chipdb-5k.txt"}, {"hx8k", "chipdb-8k.txt"}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    SetupFixture fixture(shape.write, shape.at);
    const auto folder = fixture.place.path() / shape.at;
    ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
    ASSERT_TRUE(fixture.read(model));
    ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
    const auto placed = builtAndPlaced(fixture, folder);
    ASSERT_TRUE(placed);
    auto& workspace = *fixture.workspace;

    const auto made = test::madeCopy(folder, shape.goal, test::writePlacerStandIns(fixture.place));
    ASSERT_TRUE(made);
    const auto& project = workspace.project.get()->project;
    const auto built = test::netlistShape(folder / "build" / (project.top + ".json"), project.top);
    ASSERT_TRUE(built);
    EXPECT_EQ(built, test::netlistShape(*made / shape.netlist, project.top));
    const auto& chipdb = chipdbs.at(project.target.device);
    const auto pads = test::placedPads(*placed, chipdb, *project.target.package);
    EXPECT_FALSE(pads.empty());
    EXPECT_EQ(pads, test::placedPads(*made / "placed-by-make.json", chipdb, *project.target.package));
  }
}

TEST(ProjectSetupRealTools, ATwoBoardSoCBuildsWithTheChosenBoardsPadsAsSetUp) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
  auto fixture = twoBoardFolder();
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  EXPECT_TRUE(fixture.read(model));
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  auto& workspace = *fixture.workspace;
  // The design hierarchy holds the memory the top chooses and the module
  // the CPU includes, with nothing missing.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return workspace.hierarchy.get().has_value(); }));
  const auto& hierarchy = *workspace.hierarchy.get();
  ASSERT_TRUE(hierarchy.root);
  std::vector<std::string> types;
  for (const auto& child : hierarchy.root->children.at(0).children) types.push_back(child.type);
  EXPECT_EQ(types, (Strings{"minirv", "ice40up5k_spram", "flash_reader", "uart_sender"}));
  EXPECT_EQ(hierarchy.root->children.at(0).children.at(0).children.at(0).kind,
            (DesignHierarchy::Node::Kind{DesignHierarchy::Node::Module{fixture.place.path() / "soc/minirv_alu.v", 1}}));
  for (const auto& issue : hierarchy.issues) ADD_FAILURE() << issue.message();

  const auto placed = builtAndPlaced(fixture, fixture.place.path() / "soc");
  ASSERT_TRUE(placed);
  const auto pads = test::placedPads(*placed, "chipdb-5k.txt", "sg48");
  EXPECT_EQ(pads.size(), 16u);
  EXPECT_EQ(pads, pinsOf(fixture.place.read("soc/icebreaker.pcf")));
}

// A placed design's SB_IO cells, each with its package pin: the port's
// own name for the cells the placer adds, the instance's for the design's.
std::map<std::string, std::string> placedPadsOf(SetupFixture& fixture) {
  const auto placed = placedAgain(fixture, fixture.place.path() / "soc");
  return placed ? test::placedPads(*placed, "chipdb-5k.txt", "sg48") : std::map<std::string, std::string>{};
}

// icicle set up builds what its own make builds, the flash's two SB_IO
// cells on their pins among them, first time. Without the -DICE40 Set Up
// gave it, the build still succeeds but warns that it left top.sv's block
// out; "-D ICE40" typed as two words builds it again.
TEST(ProjectSetupRealTools, IcicleBuildsItsFlashCellsAsItsMakeDoesAndSaysWhenABlockIsLeftOut) {
  QUARNEL_NEEDS_PROGRAMS("make", "yosys", "nextpnr-ice40", "icepack");
  SetupFixture fixture(SetupFixture::Writer([](test::TempFolder& place) { test::writeIcicleFlashFolder(place, "soc"); }));
  const auto folder = fixture.place.path() / "soc";
  ProjectSetupModel model(*fixture.workspace, fixture.database, fixture.boards);
  ASSERT_TRUE(fixture.read(model));
  ASSERT_TRUE(fixture.setUp(model)) << model.error.get().value_or("");
  const auto copy = test::madeCopy(folder);
  ASSERT_TRUE(copy);
  const auto made = test::netlistShape(*copy / "top.json", "top");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->cells.at("SB_IO"), 2);

  auto& workspace = *fixture.workspace;
  const auto build = [&] {
    EXPECT_TRUE(workspace.builds().build());
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return !workspace.isBuilding.get(); }, 180s));
    EXPECT_TRUE(workspace.lastRun.get()) << workspace.console.buffer().plainText();
    EXPECT_EQ(workspace.lastRun->value().status(), BuildReport::Status::succeeded) << workspace.console.buffer().plainText();
    std::vector<BuildDiagnostic> leftOut;
    const auto synthesis = workspace.lastRun->value().reportForPhase(BuildReport::Phase::synthesis);
    for (const auto& problem : synthesis ? synthesis->diagnostics : std::vector<BuildDiagnostic>{})
      if (problem.code == BuildDiagnostic::Code::blockLeftOut) leftOut.push_back(problem);
    return std::pair(test::netlistShape(folder / "build/top.json", "top"), leftOut);
  };
  const auto [built, warned] = build();
  EXPECT_EQ(built, made);
  EXPECT_TRUE(warned.empty()) << warned.front().message;
  auto pins = pinsOf(fixture.place.read("soc/boards/icebreaker.pcf"));
  pins["flash_io0_buf"] = pins.extract("flash_io0").mapped();
  pins["flash_io1_buf"] = pins.extract("flash_io1").mapped();
  EXPECT_EQ(placedPadsOf(fixture), pins);

  const auto withArguments = [&](Strings arguments) {
    auto changed = workspace.project.get()->project;
    changed.flow.yosys.extraArgs = std::move(arguments);
    std::optional<bool> saved;
    workspace.saveProject(changed, [&](auto outcome) { saved = outcome.has_value(); });
    EXPECT_TRUE(test::pumpUntil(fixture.main, [&] { return saved.has_value(); }));
  };
  withArguments({});
  const auto [without, warnings] = build();
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->cells.contains("SB_IO"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].severity, BuildDiagnostic::Severity::warning);
  EXPECT_EQ(warnings[0].message, "The folder's own build gives yosys -DICE40 (ice40.ys), which this build doesn't: it "
                                 "leaves out what `ifdef ICE40 holds in top.sv (lines 45-63). Add -DICE40 to the Yosys "
                                 "Arguments to build it.");
  EXPECT_EQ(warnings[0].file, "top.sv");
  EXPECT_EQ(warnings[0].line, 45);
  // Never a plain "Build Succeeded": the warning is counted beside it.
  const auto status = BuildPresentation::status(workspace, workspace.problems());
  EXPECT_EQ(status.title, "Build Succeeded");
  EXPECT_GE(status.warnings, 1);

  withArguments({"-D", "ICE40"});
  const auto [again, none] = build();
  EXPECT_EQ(again, made);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quarnel

