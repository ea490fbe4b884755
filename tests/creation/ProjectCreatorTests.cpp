// Planning and writing new projects.
#include "creation/CreationFixtures.hpp"
#include "creation/ShippedBoardProjects.hpp"
#include "common/TestSupport.hpp"
#include "creation/ProjectCreator.hpp"
#include "creation/TemplateLibrary.hpp"
#include "generation/ToolRun.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Failure = ProjectCreator::Failure;

// Loaded once, at the first call, and shared by the tests after it; value() throws if the database
// can't be loaded.
const DeviceDatabase& database() {
  static const DeviceDatabase db = DeviceDatabase::shared().value();
  return db;
}

const DeviceTarget stick{"ice40", "hx1k", "tq144", std::nullopt};

// The default location is for tests that only plan. Tests that write pass a temporary folder.
ProjectCreator::Request request(std::string name, fs::path location = "/nonexistent") {
  return {std::move(name), std::move(location), stick, std::nullopt, std::nullopt, std::nullopt, {}};
}

// An unexpected success is recorded as a test failure and gives a default Failure, because error()
// must not be read on a result that holds a value.
Failure failureOf(const ProjectCreator::Request& r) {
  const auto planned = ProjectCreator::plan(r, database());
  EXPECT_FALSE(planned);
  return planned ? Failure{} : planned.error();
}

// Stands in for the planner's result, so that no PLL tool has to run. Each output's requested and
// achieved frequency are the same number, and the module text is a stub.
ProjectCreator::ClockOutcome clockPlan(std::vector<double> achieved) {
  PLLPlanner::Result result;
  result.primitive = "SB_PLL40_CORE";
  for (double mhz : achieved) result.outputs.push_back({mhz, mhz, std::nullopt});
  result.module = "module pll_fast(); endmodule\n";
  return result;
}

// The name becomes both the project's folder and its .quarnel file, so separators, control
// characters and a leading dot are refused.
TEST(ProjectCreator, Names) {
  for (const char* bad : {" lead", "trail ", "line\n", "a/b", "a:b", ".hidden", "   "})
    EXPECT_EQ(failureOf(request(bad)), Failure{Failure::InvalidName{}}) << bad;
  EXPECT_TRUE(ProjectCreator::isValidName("trail "));  // only planning wants it trimmed
  EXPECT_FALSE(ProjectCreator::isValidName("\t"));
  EXPECT_TRUE(ProjectCreator::isValidName("My Blinky 2"));
}

// The request has two faults at once, an incomplete target and a template without a board. The
// target is reported first, and the missing board shows only once the target is right.
TEST(ProjectCreator, TargetIssuesComeFirst) {
  auto r = request("p");
  r.target = {"ice40", "hx1k", std::nullopt, std::nullopt};
  r.projectTemplate = test::loadedTemplate(test::manifestWith("t", {}), {});  // and no board
  EXPECT_EQ(failureOf(r), Failure{Failure::InvalidTarget{{DeviceTarget::Issue{DeviceTarget::Issue::PackageMissing{}}}}});
  r.target = stick;
  EXPECT_EQ(failureOf(r), Failure{Failure::TemplateNeedsBoard{}});
}

TEST(ProjectCreator, StarterFilesWithoutBoard) {
  const auto plan = ProjectCreator::plan(request("Bare"), database()).value();
  // The plan lists only files with text of their own; the sim folder and .gitignore that a written
  // project also has are not among them.
  ASSERT_EQ(plan.files.size(), 2u);
  EXPECT_EQ(plan.files.at("src/top.v"),
            "// Bare: top-level module.\n// Add your ports here and their pins in constraints/pins.pcf.\n\n"
            "module top (\n);\n\nendmodule\n");
  EXPECT_EQ(plan.files.at("constraints/pins.pcf"),
            "# Pin constraints for the iCE40HX1K.\n# One line per top-level port, for example:\n"
            "#   set_io led 11\n#   set_frequency clk 12\n");
  EXPECT_EQ(plan.project.boardId, std::nullopt);
  EXPECT_EQ(plan.project.top, "top");
  EXPECT_TRUE(plan.data.empty());
}

// The constraints file takes the board id without its vendor part, up to the first dot only:
// "acme.stick.v2" gives stick.v2.pcf.
TEST(ProjectCreator, StarterFilesWithBoard) {
  auto board = test::stickBoard(2);
  board.id = "acme.stick.v2";
  board.programmer = ProgrammerSettings{.tool = "openFPGALoader"};
  // Given out of order and with a duplicate on purpose: the project must hold each pin once, in a
  // fixed order.
  board.configPinsAsGPIO = {ConfigurationPin::done, ConfigurationPin::jtag, ConfigurationPin::done};
  auto r = request("Boarded");
  r.board = board;
  const auto plan = ProjectCreator::plan(r, database()).value();
  EXPECT_TRUE(plan.files.at("src/top.v").contains("// Add ports named like the signals in constraints/stick.v2.pcf."));
  // Each board signal gets a line even though the starter top has no port for it; -nowarn keeps
  // nextpnr quiet about those.
  EXPECT_TRUE(plan.files.at("constraints/stick.v2.pcf").contains("set_io -nowarn led[1] 98"));
  EXPECT_EQ(plan.project.boardId, "acme.stick.v2");
  EXPECT_EQ(plan.project.programmer->tool, "openFPGALoader");
  EXPECT_EQ(plan.project.flow.configPinsAsGPIO, (std::vector{ConfigurationPin::jtag, ConfigurationPin::done}));
  EXPECT_EQ(plan.project.flow.nextpnr.freqMHz, 12.0);
  board.clocks[0].name = "CLK";  // only an exact "clk" counts
  r.board = board;
  EXPECT_EQ(ProjectCreator::plan(r, database())->project.flow.nextpnr.freqMHz, std::nullopt);
}

// The same request goes through the three states of a template clock: no result yet, a planner
// failure whose message is passed on, and a result. Planning doesn't run the planner; it reads
// clockResults by the clock's name.
TEST(ProjectCreator, TemplateClocks) {
  auto manifest = test::manifestWith("t", {TemplateUse::clk, TemplateUse::leds});
  manifest.clocks = std::vector<ProjectTemplate::TemplateClock>{{"pll_fast", {48}}};
  auto r = request("Clocked");
  r.board = test::stickBoard();
  r.projectTemplate = test::loadedTemplate(manifest, {{"src/top.v", "// {{CLOCK_PLL_FAST_0_HZ}}\n"}});
  EXPECT_EQ(failureOf(r), (Failure{Failure::TemplateClock{"pll_fast", std::string(ProjectCreator::notComputedReason)}}));

  r.clockResults["pll_fast"] = std::unexpected(PLLPlanner::Failure{PLLPlanner::Failure::ToolMissing{"icepll"}});
  EXPECT_EQ(failureOf(r), (Failure{Failure::TemplateClock{"pll_fast", "icepll wasn't found. It comes with the toolchain: install it in Settings ▸ Toolchains"}}));

  // 47.25 MHz differs from the 48 asked for, to show that the placeholder and the project take
  // what the PLL achieves: 47.25 MHz becomes 47250000 Hz. The 0 in the placeholder is the output's
  // index.
  r.clockResults["pll_fast"] = clockPlan({47.25});
  const auto plan = ProjectCreator::plan(r, database()).value();
  EXPECT_EQ(plan.files.at("src/top.v"), "// 47250000\n");
  EXPECT_TRUE(plan.files.contains("src/clocks/pll_fast.v"));
  ASSERT_TRUE(plan.project.clocks);
  EXPECT_EQ(plan.project.clocks->front().outputs.front().achievedMHz, 47.25);
  EXPECT_EQ(plan.project.clocks->front().inputPin, "21");

  EXPECT_EQ(ProjectCreator::validateClock("1st", {48}, test::stickBoard()).error(),
            (Failure{Failure::TemplateClock{"1st", "not a Verilog name"}}));
  auto noClk = test::stickBoard();
  noClk.clocks.clear();
  // Here both the name and the board are wrong, and the missing clk is reported before the name.
  EXPECT_EQ(ProjectCreator::validateClock("1st", {48}, noClk).error(),
            (Failure{Failure::TemplateClock{"1st", "the board has no clk"}}));
}

// A PLL fed from its own pad takes that pin over, so logic can't use the board clock straight from
// it. The plan therefore adds an output at the input's frequency and moves the template's logic
// onto that output.
TEST(ProjectCreator, ATemplateClockOnThePLLsOwnPadHandsTheBoardClockOnToTheTop) {
  auto manifest = test::manifestWith("t", {TemplateUse::clk, TemplateUse::leds});
  manifest.clocks = std::vector<ProjectTemplate::TemplateClock>{{"pll_fast", {48}}};
  auto board = test::stickBoard();
  // Pin 49 is what sets this test apart; on stickBoard's own pin 21 no second output is needed.
  board.clocks[0].pin = "49";
  auto r = request("Clocked");
  r.board = board;
  r.projectTemplate = test::loadedTemplate(
      manifest, {{"src/top.v", "module top (input wire clk, output wire [1:0] led);\n"
                               "    reg a = 0, b = 0;\n"
                               "    always @(posedge clk) a <= ~a;\n"
                               "    pll_fast u_pll (.clock_in(clk), .clock_out(fast), .locked());\n"
                               "    always @(posedge fast) b <= ~b;\n"
                               "endmodule\n"}});
  // From here on this name hides the request() helper, so r has to be built above.
  const auto request = ProjectCreator::validateClock("pll_fast", {48}, board);
  ASSERT_TRUE(request);
  ASSERT_EQ(request->outputs.size(), 2u) << "the board clock, handed on";
  EXPECT_EQ(request->outputs[1].mhz, 12.0);
  // The frequencies stand in the order of the request's outputs: index 0 is the template's 48 MHz,
  // index 1 the 12 MHz handed on, which the module gives as clock_out1.
  auto planned = clockPlan({48, 12});
  planned->primitive = "SB_PLL40_2_PAD";
  planned->padChoice = PLLPlanner::padChoice(*request, board.target);
  ASSERT_TRUE(planned->padChoice && planned->padChoice->pad());
  r.clockResults["pll_fast"] = planned;
  const auto plan = ProjectCreator::plan(r, database()).value();
  // The wire is declared before the logic moved onto it uses it.
  EXPECT_EQ(plan.files.at("src/top.v"),
            "module top (input wire clk, output wire [1:0] led);\n"
            "    wire pll_fast_clk1;\n"
            "    reg a = 0, b = 0;\n"
            "    always @(posedge pll_fast_clk1) a <= ~a;\n"
            "    pll_fast u_pll (.clock_in(clk), .clock_out(fast), .locked(), .clock_out1(pll_fast_clk1));\n"
            "    always @(posedge fast) b <= ~b;\n"
            "endmodule\n");
  ASSERT_TRUE(plan.project.clocks);
  EXPECT_EQ(plan.project.clocks->front().outputs.size(), 2u);
  // The stub module text has no such line, so the note must have been added when the plan made the
  // file.
  EXPECT_NE(plan.files.at("src/clocks/pll_fast.v").find("// Pin 49 is the PLL's own pad on the TQ144 package"),
            std::string::npos);
}

// Without a library the core named by the template can't be found and planning fails. With the
// shipped pack loaded, the core is entered in the project and its sources are copied below
// src/lib/uart_tx/.
TEST(ProjectCreator, TemplateCoresComeFromTheLibrary) {
  auto manifest = test::manifestWith("t", {TemplateUse::clk});
  manifest.cores = std::vector<std::string>{"uart_tx"};
  auto r = request("Cored");
  r.board = test::stickBoard();
  r.projectTemplate = test::loadedTemplate(manifest, {{"src/top.v", "module top; endmodule\n"}});
  EXPECT_EQ(failureOf(r), (Failure{Failure::MissingCore{"uart_tx"}}));
  r.library = CoreLibrary::load({{fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores"}, std::nullopt});
  ASSERT_TRUE(r.library);
  const auto plan = ProjectCreator::plan(r, database()).value();
  ASSERT_TRUE(plan.project.cores);
  EXPECT_EQ(plan.project.cores->front().id, "uart_tx");
  EXPECT_TRUE(std::ranges::any_of(plan.files, [](const auto& f) { return f.first.starts_with("src/lib/uart_tx/"); }));
}

// Neither the picture nor the font is among the template's files, so a valid name gets as far as
// the converter and fails there as unreadable.
TEST(ProjectCreator, TemplatePicturesAndFonts) {
  auto r = request("Roms");
  r.board = test::stickBoard();
  auto manifest = test::manifestWith("t", {TemplateUse::clk});
  ImageROMRequest image;
  image.name = "logo";
  image.source = "logo.png";
  manifest.images = std::vector{image};
  r.projectTemplate = test::loadedTemplate(manifest, {{"src/top.v", "x"}});
  EXPECT_EQ(failureOf(r), (Failure{Failure::TemplateImage{
                              "logo", "logo.png", ImageConverter::Problem{ImageConverter::Problem::Unreadable{"logo.png"}}}}));
  // A ROM name from a manifest becomes a module and a file name: it must be one.
  manifest.images->front().name = "../../evil";
  // loadedTemplate takes the manifest by value, so a change to the local one reaches the request
  // only by building the template again.
  r.projectTemplate = test::loadedTemplate(manifest, {{"src/top.v", "x"}});
  // The empty problem tells this case from the one above: the name was refused, and no converter
  // error is reported even though the picture is still missing.
  EXPECT_EQ(failureOf(r), (Failure{Failure::TemplateImage{"../../evil", "logo.png", std::nullopt}}));

  // The broken picture has to go, or its failure could be reported in place of the font's.
  manifest.images.reset();
  FontROMRequest font;
  font.name = "glyphs";
  font.source = "fonts/missing.bdf";
  manifest.fonts = std::vector{font};
  r.projectTemplate = test::loadedTemplate(manifest, {{"src/top.v", "x"}});
  EXPECT_EQ(failureOf(r), (Failure{Failure::TemplateFont{
                              "glyphs", "fonts/missing.bdf", FontConverter::Problem{FontConverter::Problem::Unreadable{"fonts/missing.bdf"}}}}));
  manifest.fonts->front().name = "wire";  // a Verilog keyword
  r.projectTemplate = test::loadedTemplate(manifest, {{"src/top.v", "x"}});
  EXPECT_EQ(failureOf(r), (Failure{Failure::TemplateFont{"wire", "fonts/missing.bdf", std::nullopt}}));
}

// The folder "deep" doesn't exist beforehand, so this also covers making missing parent folders.
TEST(ProjectCreator, WriteMakesTheFolderAndLoadsTheProject) {
  test::TempFolder place;
  const auto written = ProjectCreator::write(request("New One", place.path() / "deep"), database());
  ASSERT_TRUE(written);
  const fs::path folder = place.path() / "deep" / "New One";
  EXPECT_EQ(written->file.url, folder / "New One.quarnel");
  EXPECT_EQ(written->project.name, "New One");
  for (const char* entry : {"src/top.v", "constraints/pins.pcf", "sim", ".gitignore"})
    EXPECT_TRUE(fs::exists(folder / entry)) << entry;
}

// A folder counts as empty when it holds only hidden entries, and those are kept. A visible file
// makes it taken.
TEST(ProjectCreator, WriteIntoExistingFolders) {
  test::TempFolder place;
  place.write("Hidden/.keep", "kept");
  ASSERT_TRUE(ProjectCreator::write(request("Hidden", place.path()), database()));
  EXPECT_EQ(place.read("Hidden/.keep"), "kept");

  place.write("Taken/notes.txt", "mine");
  const auto taken = ProjectCreator::write(request("Taken", place.path()), database());
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error(), (Failure{Failure::FolderNotEmpty{place.path() / "Taken"}}));
  EXPECT_EQ(fs::directory_iterator(place.path() / "Taken")->path().filename(), "notes.txt");

  place.write("File", "a file by the project's name");
  const auto onFile = ProjectCreator::write(request("File", place.path()), database());
  ASSERT_FALSE(onFile);
  // A plain file in the folder's place is a write failure, not FolderNotEmpty, and its text must
  // survive.
  EXPECT_TRUE(std::holds_alternative<Failure::Write>(onFile.error().value));
  EXPECT_EQ(place.read("File"), "a file by the project's name");
}

// A template file where the skeleton already made a folder fails the write.
ProjectCreator::Request clashing(const fs::path& location) {
  auto r = request("Clash", location);
  r.board = test::stickBoard();
  r.projectTemplate = test::loadedTemplate(test::manifestWith("t", {TemplateUse::clk}), {{"a.v", "a"}, {"sim", "x"}});
  return r;
}

TEST(ProjectCreator, FailedWriteRemovesWhatItMade) {
  test::TempFolder place;
  const auto made = ProjectCreator::write(clashing(place.path()), database());
  ASSERT_FALSE(made);
  EXPECT_TRUE(std::holds_alternative<Failure::Write>(made.error().value));
  EXPECT_FALSE(fs::exists(place.path() / "Clash"));

  // In a folder that was there, only what this write made goes, so that
  // the same project can be created there afterwards.
  place.write("Clash/.git/HEAD", "ref: refs/heads/main\n");
  ASSERT_FALSE(ProjectCreator::write(clashing(place.path()), database()));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(place.path() / "Clash")) left.push_back(entry.path().filename());
  // The failed attempt left none of its own entries behind, neither src, sim nor .gitignore, while
  // the folder that was there before stays.
  EXPECT_EQ(left, std::vector<std::string>{".git"});
  auto fixed = clashing(place.path());
  // Without the clashing file the same request succeeds, which it could not if leftovers made the
  // folder count as taken.
  fixed.projectTemplate->files.erase("sim");
  EXPECT_TRUE(ProjectCreator::write(fixed, database()));
}

TEST(ProjectCreator, WriteNeverLeavesTheFolder) {
  test::TempFolder place;
  auto r = request("Escape", place.path());
  r.board = test::stickBoard();
  // Made by hand, past the checks of loading.
  r.projectTemplate = test::loadedTemplate(test::manifestWith("t", {TemplateUse::clk}), {{"../outside.v", "x"}});
  const auto written = ProjectCreator::write(r, database());
  ASSERT_FALSE(written);
  EXPECT_TRUE(std::holds_alternative<Failure::UnsafePath>(written.error().value));
  EXPECT_FALSE(fs::exists(place.path() / "outside.v"));
  // The refused path leaves no trace at all, not even the project's own folder.
  EXPECT_FALSE(fs::exists(place.path() / "Escape"));
}

// Files and folders both take a name. Numbering starts at 2 and gives the first free one: with
// "design" and "design 3" taken it is "design 2", and once that is taken too, "design 4". The call
// itself creates nothing.
TEST(ProjectCreator, UniqueName) {
  test::TempFolder place;
  EXPECT_EQ(ProjectCreator::uniqueName("design", place.path()), "design");
  place.write("design", "");
  place.write("design 3/x", "");
  EXPECT_EQ(ProjectCreator::uniqueName("design", place.path()), "design 2");
  place.write("design 2", "");
  EXPECT_EQ(ProjectCreator::uniqueName("design", place.path()), "design 4");
}

TEST(ProjectCreator, ShippedBlinkyPlansOnTheShippedBoard) {
  BoardScanner::Locations locations;
  // Read from the source tree, so the test checks the packs as they are shipped and fails when an
  // edit to them breaks the plan.
  locations.builtInPacks = {fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.boards"};
  const auto scan = BoardScanner::scan(locations, &database());
  EXPECT_TRUE(scan.problems.empty());
  const auto* icestick = scan.library.entry("lattice.icestick");
  ASSERT_TRUE(icestick);
  EXPECT_TRUE(icestick->issues.empty());
  const auto library = TemplateLibrary::load(locations);
  auto r = request("Blink");
  r.target = icestick->board.target;
  r.board = icestick->board;
  r.projectTemplate = *library.templateWithID("blinky");
  const auto plan = ProjectCreator::plan(r, database());
  ASSERT_TRUE(plan);
  // The top, its constraints and the testbench.
  EXPECT_EQ(plan->files.size(), 3u);
  EXPECT_TRUE(plan->files.at("src/top.v").contains("input  wire       uart_rx,"));
  EXPECT_TRUE(plan->files.at("constraints/icestick.pcf").contains("set_io -nowarn uart_tx 8"));
  EXPECT_FALSE(plan->files.at("constraints/icestick.pcf").contains("pmod"));
  // A board without buttons gets a design without them, not a stand-in.
  EXPECT_FALSE(plan->files.at("src/top.v").contains("btn")) << plan->files.at("src/top.v");
  // The LED port ends its line without a comma: it is the last port once the button port is left
  // out.
  EXPECT_TRUE(plan->files.at("src/top.v").contains("    output wire [4:0] led\n"));
  EXPECT_TRUE(plan->files.at("src/top.v").contains("    assign led = pattern;\n"));
  const auto* icebreaker = scan.library.entry("1bitsquared.icebreaker");
  ASSERT_TRUE(icebreaker);
  // Only the target and the board change; the template stays, so the differences below come from
  // the board alone.
  r.target = icebreaker->board.target;
  r.board = icebreaker->board;
  const auto second = ProjectCreator::plan(r, database());
  ASSERT_TRUE(second);
  // The main board's red and green LEDs (lit on a 0) and its user button
  // (pressed at 0) join the snap-off's five LEDs and three buttons.
  EXPECT_TRUE(second->files.at("src/top.v").contains("    input  wire [3:0] btn,\n")) << second->files.at("src/top.v");
  // The XOR turns the one button that reads 0 when pressed. At rest btn is 0001 and 0001 ^ 0001 is
  // 0, not pressed; holding that button gives 0000 ^ 0001, which is 1.
  EXPECT_TRUE(second->files.at("src/top.v").contains("    wire pressed = |(btn ^ 4'b0001);\n"));
  // Seven LEDs, the main board's two first. A pattern of all zeros drives 0000011, which keeps
  // those two dark as well.
  EXPECT_TRUE(second->files.at("src/top.v").contains("    assign led = pattern ^ 7'b0000011;\n"));
  EXPECT_TRUE(second->files.at("constraints/icebreaker.pcf").contains("set_io -nowarn led[0] 11"));
  EXPECT_TRUE(second->files.at("constraints/icebreaker.pcf").contains("set_io -nowarn btn[0] 10"));
  // Three line ends in a row would be a double blank line, the gap a left-out optional section
  // could leave.
  for (const auto* made : {&*plan, &*second})
    for (const char* file : {"src/top.v", "sim/top_tb.v"})
      EXPECT_FALSE(made->files.at(file).contains("\n\n\n")) << made->files.at(file);
}

// Blinky's logic moved onto a 36 MHz PLL output as Add Clock moves logic,
// its testbench unchanged: it counts its steps in cycles of that clock, and
// the stand-in runs it three times as fast as the 10 ns board clock.
TEST(ProjectCreatorRealTools, BlinkysTestbenchPassesWithTheLogicOnAPLLOutput) {
  QUARNEL_NEEDS_PROGRAMS("icepll", "iverilog", "vvp");
  test::TempFolder place;
  const auto made = test::newBlinkyProject(place.path(), "blink", "1bitsquared.icebreaker");
  ASSERT_TRUE(made);
  const auto board = test::shippedBoards()->entry("1bitsquared.icebreaker")->board;
  ClockRequest request{"pll36", 12, "clk", board.clocks.at(0).pin, {{36, std::nullopt, std::nullopt}}, std::nullopt};
  // This has to come before the planner runs: where the PLL takes the clock's pad for itself, the
  // request gains an output for the input clock, and the plan must cover it.
  request = PLLPlanner::keepingInputClock(request, board.target);
  const auto plan = PLLPlanner::run(request, board.target, [](std::string_view tool) {
    return std::optional(std::filesystem::path("/usr/bin") / tool);
  });
  ASSERT_TRUE(plan) << plan.error().message();
  // The achieved frequencies go into the request before any text is made from it, as the module
  // and the instance are both generated from this copy. 36 MHz is three times the 12 MHz input and
  // must be met exactly.
  const auto stored = request.withAchievedFrequencies(plan->achievedMHz());
  ASSERT_EQ(stored.effectiveMHz(0), 36.0);
  const auto folder = *made;
  ASSERT_TRUE(writeFileAtomically(folder / "src/pll36.v", ClockGenerator::moduleText(stored, *plan)));
  const auto top = readFile(folder / "src/top.v");
  ASSERT_TRUE(top);
  const auto inserted = ClockGenerator::insertingInstance(*ClockGenerator::instanceText(stored, "clk"), "top", *top);
  ASSERT_TRUE(inserted);
  // Works on the text that already has the PLL instance, so the order of the two edits matters.
  // The 0 picks the 36 MHz output as the one the logic moves to.
  const auto moved = ClockGenerator::passingInputOn(*inserted, "top", stored, 0);
  ASSERT_TRUE(moved);
  ASSERT_TRUE(writeFileAtomically(folder / "src/top.v", *moved));
  // iverilog doesn't create the folder of its output file.
  fs::create_directories(folder / "build");
  const auto compiled =
      test::runTool("iverilog", {"-g2012", "-o", "build/sim", "src/top.v", "src/pll36.v", "sim/top_tb.v"}, folder);
  ASSERT_EQ(compiled.status, 0) << compiled.text;
  // With -n a $stop in the testbench ends the run instead of waiting at a prompt.
  const auto run = test::runTool("vvp", {"-n", "build/sim"}, folder);
  // The verdict is the text the testbench prints; on failure the rewritten top is shown with it.
  EXPECT_TRUE(run.text.contains("PASS")) << *moved << run.text;
}

}  // namespace
}  // namespace quarnel
