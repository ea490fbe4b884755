// The workspace's pin report and pin edits: each edit rewrites one
// constraint file, keeps every other byte, refuses what a constraint file
// can't safely hold, and the report follows, the newest always winning.
#include "workspace/PinsModel.hpp"

#include "creation/ShippedBoardProjects.hpp"
#include "workspace/PinPlannerPresentation.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The pin is taken as it comes, without a check, which lets a test pass one with a line break in
// it. Pull, standard and drive are filled in so that the tests can see which of them reach the
// constraint file.
BoardSignal ledSignal(int index, std::string pin) {
  return BoardSignal{.name = "led[" + std::to_string(index) + "]", .pin = std::move(pin), .group = "LED",
                     .ioStandard = "SB_LVCMOS", .pull = BoardSignal::Pull::up, .drive = 12};
}

struct PinsFixture : test::WorkspaceFixture {
  std::shared_ptr<const BoardLibrary> boards;

  // The base class is constructed before the boards member, so only the member's address is taken
  // here. The closure reads through it when called, which lets a test put another library in place
  // after construction.
  static WorkspaceModel::Services servicesWith(std::shared_ptr<const BoardLibrary>* boards) {
    WorkspaceModel::Services services;
    services.boards = [boards] { return *boards; };
    return services;
  }

  static constexpr std::string_view stickTarget = R"({"family":"ice40","device":"hx1k","package":"tq144"})";

  // Writes a project of one clock and a six-bit led port, then loads it and waits for its first
  // report, so a test can ask for rows at once. The extra text is spliced in just before the
  // closing brace of the JSON and has to begin with a comma of its own. Failures are noted with
  // EXPECT because the ASSERT macros return from the function, which a constructor doesn't allow.
  explicit PinsFixture(std::string_view projectExtra = "", std::string_view constraintName = "constraints/top.pcf",
                       std::string_view constraintText = "set_io clk 21\n", std::string_view target = stickTarget,
                       std::string_view constraintPatterns = R"(["constraints/*"])")
      : test::WorkspaceFixture(servicesWith(&boards)) {
    BoardLibrary::Entry stick;
    stick.board.id = "stick";
    stick.board.name = "Stick";
    stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
    // Four signals for a port of six bits: a bus put on this group leaves led[4] and led[5] over.
    stick.board.signals = {ledSignal(0, "99"), ledSignal(1, "98"), ledSignal(2, "97"), ledSignal(3, "96")};
    boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
    folder.write("p.quarnel", R"({"schema":1,"name":"p","target":)" + std::string(target) + "," +
                                  R"("top":"top","sources":["src/*.v"],"constraints":)" + std::string(constraintPatterns) +
                                  std::string(projectExtra) + "}");
    folder.write("src/top.v", "module top(input clk, output [5:0] led);\nendmodule\n");
    folder.write(constraintName, constraintText);
    EXPECT_TRUE(load());
    EXPECT_TRUE(settled());
  }

  /// Waits until the report matches the files on disk.
  bool settled() {
    bool done = false;
    // The report is made in the background and delivered on the main queue, so it can't arrive
    // unless the test pumps. An edit changes the file at once but not the rows, which is why tests
    // call this before they read a row again.
    model->pins().refreshPinReport([&] { done = true; });
    return test::pumpUntil(main, [&] { return done; });
  }
  // Returns a copy, so a row taken earlier survives the arrival of a new report. An unknown name
  // fails the test and gives an empty row instead of ending it.
  PinReport::Row row(std::string_view name) const {
    for (const auto& row : model->pins().pinReport.get()->rows)
      if (row.name == name) return row;
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  std::string text(std::string_view name = "constraints/top.pcf") const { return folder.read(name); }
};

TEST(WorkspacePins, TheReportFollowsReindexAndEveryEdit) {
  PinsFixture pins;
  ASSERT_TRUE(pins.model->pins().pinReport.get());
  EXPECT_EQ(pins.model->pins().pinReport.get()->top, "top");
  EXPECT_EQ(pins.row("clk").pin, "21");
  EXPECT_EQ(pins.row("led[0]").status, PinReport::Status::unassigned);

  // The spaces around the pin are trimmed before it is looked up and written. The bit has no line
  // yet, so one is added at the end of the file.
  EXPECT_EQ(pins.model->pins().setPin("  99 ", pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text(), "set_io clk 21\nset_io -nowarn led[0] 99\n");
  ASSERT_TRUE(pins.settled());
  EXPECT_EQ(pins.row("led[0]").pin, "99");
  EXPECT_EQ(pins.row("led[0]").file, "constraints/top.pcf");

  // The row now has a line of its own, so this rewrites it in place: 99 becomes 98 and no second
  // line for led[0] appears.
  EXPECT_EQ(pins.model->pins().setPin("98", pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text(), "set_io clk 21\nset_io -nowarn led[0] 98\n");
  // An empty pin removes the bit's line; removing it again writes nothing.
  ASSERT_TRUE(pins.settled());
  // A blank trims to an empty pin, which counts as a removal.
  EXPECT_EQ(pins.model->pins().setPin(" ", pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text(), "set_io clk 21\n");
  ASSERT_TRUE(pins.settled());
  EXPECT_EQ(pins.model->pins().removePinConstraint(pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.model->pins().removePinConstraint(pins.row("clk")), std::nullopt);
  EXPECT_EQ(pins.text(), "");
}

// Pins outside the package, and anything a constraint line could be cut
// or run with, are refused before the file is touched.
TEST(WorkspacePins, RefusesWhatTheFileCantSafelyHold) {
  PinsFixture pins;
  const auto led = pins.row("led[0]");
  EXPECT_EQ(pins.model->pins().setPin("999", led), "The package has no pin 999.");
  // The whole text is looked up as one pin name, so the part before the semicolon doesn't let it
  // through, although 99 alone is a pin of the package.
  EXPECT_EQ(pins.model->pins().setPin("99; set_io x 1", led), "The package has no pin 99; set_io x 1.");
  EXPECT_EQ(pins.text(), "set_io clk 21\n");

  // This pin comes from board data instead of from typing and takes the other way in,
  // writePinConstraint. Its line break would begin a second set_io line, so that path has to
  // refuse it as well.
  BoardSignal hostile = ledSignal(0, "99\nset_io evil 1");
  EXPECT_THAT(pins.model->pins().writePinConstraint(hostile, led).value_or(""), testing::HasSubstr("can't be written"));
  EXPECT_EQ(pins.text(), "set_io clk 21\n");

  PinReport::Row escaped = led;
  // An escaped Verilog name begins with a backslash and ends with a space. In a format that splits
  // its lines at spaces the name would fall apart, so even the valid pin 99 is refused.
  escaped.name = "\\a[0]x ";
  EXPECT_TRUE(pins.model->pins().setPin("99", escaped)) << "a line format refuses a name with spaces";
  EXPECT_EQ(pins.text(), "set_io clk 21\n");
}

TEST(WorkspacePins, WithoutPackageDataPinsArePlainNames) {
  // With an unknown device there is no list of pins to check against, so only the characters
  // count: A1_2 passes with letters, digits and an underscore, while a hyphen, brackets or a space
  // don't.
  PinsFixture pins("", "constraints/top.pcf", "set_io clk 21\n", R"({"family":"ice40","device":"nosuch"})");
  const auto led = pins.row("led[0]");
  EXPECT_EQ(pins.model->pins().setPin("A1_2", led), std::nullopt);
  EXPECT_TRUE(pins.model->pins().setPin("A-1", led));
  EXPECT_TRUE(pins.model->pins().setPin("[exec rm]", led));
}

// A folder set up as a project lists constraint patterns but may hold no
// file behind them: the first pin makes the one the patterns name, which
// the project then lists; a row's own file of another format is refused.
TEST(WorkspacePins, TheFirstPinMakesTheFileTheProjectsPatternsName) {
  PinsFixture pins("", "constraints/top.sdc", "create_clock -period 10 [get_ports clk]\n");
  PinReport::Row sdc = pins.row("led[0]");
  // Points the row at a file that exists but can't hold pins for this family. The edit has to be
  // refused, not sent to a new file the user didn't ask for.
  sdc.file = "constraints/top.sdc";
  EXPECT_EQ(pins.model->pins().setPin("99", sdc), PinsModel::noConstraintFileText);
  EXPECT_EQ(pins.model->pins().applyPinSettings({}, sdc), "Choose a pin for led[0] first.");

  EXPECT_EQ(pins.model->pins().setPin(" ", pins.row("led[0]")), std::nullopt) << "removing a pin makes nothing";
  EXPECT_FALSE(std::filesystem::exists(pins.folder.path() / "constraints/p.pcf"));
  EXPECT_EQ(pins.model->pins().setPin("99", pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text("constraints/p.pcf"), "set_io -nowarn led[0] 99\n");
  // No refresh is asked for here, so the new pin can only show up if the edit itself starts a new
  // report.
  ASSERT_TRUE(test::pumpUntil(pins.main, [&] {
    const auto& report = pins.model->pins().pinReport.get();
    return report && std::ranges::any_of(report->rows, [](const auto& row) { return row.pin == "99"; });
  }));
  EXPECT_EQ(pins.row("led[0]").file, "constraints/p.pcf");
  EXPECT_EQ(pins.model->pins().setPin("98", pins.row("led[1]")), std::nullopt);
  EXPECT_EQ(pins.text("constraints/p.pcf"), "set_io -nowarn led[0] 99\nset_io -nowarn led[1] 98\n");
}

TEST(WorkspacePins, TheNewFileIsOnlyWhereAPatternOfTheProjectNamesIt) {
  // A star in the file name is filled with the project's name, and a name without one is used as
  // it stands. Patterns of another format are passed over, as *.sdc is in the second case. No file
  // is made where the folder is left open by **, lies outside the project or is given as an
  // absolute path.
  const struct {
    std::string_view patterns;
    std::optional<std::string> made;
  } cases[] = {
      {R"(["constraints/*"])", "constraints/p.pcf"},
      {R"(["*.sdc","pins/*.pcf"])", "pins/p.pcf"},
      {R"(["board.pcf"])", "board.pcf"},
      {R"(["constraints/*.sdc"])", std::nullopt},
      {R"(["**/*.pcf"])", std::nullopt},
      {R"(["../outside/*.pcf"])", std::nullopt},
      {R"(["/tmp/*.pcf"])", std::nullopt},
      {R"([])", std::nullopt},
  };
  for (const auto& [patterns, made] : cases) {
    PinsFixture pins("", "constraints/top.sdc", "", PinsFixture::stickTarget, patterns);
    const auto url = pins.model->pins().newConstraintFileURL();
    // Compares paths relative to the project with forward slashes, since the temporary folder's
    // own path differs from run to run.
    EXPECT_EQ(url ? std::optional(url->lexically_relative(pins.model->rootURL).generic_string()) : std::nullopt, made)
        << patterns;
    if (!made) { EXPECT_EQ(pins.model->pins().setPin("99", pins.row("led[0]")), PinsModel::noConstraintFileText) << patterns; }
  }
}

TEST(WorkspacePins, ABusOntoABoardGroupLeavesTheRestNamed) {
  PinsFixture pins(R"(,"boardId":"stick")");
  // Bits and signals are paired in order, led[0] with 99 down to led[3] with 96. The returned text
  // is a notice, not a refusal: the four lines have been written all the same.
  EXPECT_EQ(pins.model->pins().assignPins("led", "LED"),
            "LED has 4 pins; led[4], led[5] still need one.");
  // PCF states neither standard nor drive; the pull up it does.
  EXPECT_EQ(pins.text(), "set_io clk 21\nset_io -pullup yes -nowarn led[0] 99\nset_io -pullup yes -nowarn led[1] 98\n"
                         "set_io -pullup yes -nowarn led[2] 97\nset_io -pullup yes -nowarn led[3] 96\n");
  EXPECT_EQ(pins.model->pins().assignPins("nosuch", "LED"), std::nullopt) << "a port without rows writes nothing";
}

// The file the first bit makes isn't listed until the tree is read again;
// the other bits, and the next pin, go into it all the same.
TEST(WorkspacePins, ABusWithoutAConstraintFileGoesWhollyIntoTheFileItsFirstBitMakes) {
  // The SDC file is the project's only constraint file, so the first bit has to create one that
  // can hold pins.
  PinsFixture pins(R"(,"boardId":"stick")", "constraints/top.sdc", "");
  EXPECT_EQ(pins.model->pins().assignPins("led", "LED"), "LED has 4 pins; led[4], led[5] still need one.");
  EXPECT_EQ(pins.text("constraints/p.pcf"),
            "set_io -pullup yes -nowarn led[0] 99\nset_io -pullup yes -nowarn led[1] 98\n"
            "set_io -pullup yes -nowarn led[2] 97\nset_io -pullup yes -nowarn led[3] 96\n");
  // There is no settled() before this edit, so it can't count on a fresh report to list the new
  // file. Only the pin is passed, not a board signal, so the line gets no pull-up, unlike those of
  // the bus.
  EXPECT_EQ(pins.model->pins().setPin("95", pins.row("led[4]")), std::nullopt);
  EXPECT_THAT(pins.text("constraints/p.pcf"), testing::EndsWith("set_io -nowarn led[4] 95\n"));
}

// One edit in a CR LF file changes its own line only.
TEST(WorkspacePins, XDCEditsKeepEveryOtherByte) {
  const std::string before =
      "# clock\r\nset_property -dict { PACKAGE_PIN E3 IOSTANDARD LVCMOS33 } [get_ports {clk}]\r\n"
      "set_property -dict { PACKAGE_PIN H5 IOSTANDARD LVCMOS33 } [get_ports {led[0]}]\r\n";
  PinsFixture pins("", "constraints/top.xdc", before, R"({"family":"xilinx7","device":"XC7A35T","package":"CSG324"})");
  EXPECT_EQ(pins.model->pins().setPin("J5", pins.row("led[0]")), std::nullopt);
  std::string expected = before;
  // The expected text is the original with two characters exchanged, so a changed line ending,
  // space or comment anywhere else would fail the comparison.
  expected.replace(expected.find("H5"), 2, "J5");
  EXPECT_EQ(pins.text("constraints/top.xdc"), expected);
  ASSERT_TRUE(pins.settled());

  EXPECT_EQ(pins.model->pins().applyPinSettings({.ioStandard = "LVCMOS18", .drive = 8}, pins.row("led[0]")), std::nullopt);
  EXPECT_THAT(pins.text("constraints/top.xdc"), testing::HasSubstr("IOSTANDARD LVCMOS18"));
  ASSERT_TRUE(pins.settled());
  EXPECT_EQ(pins.row("led[0]").settings.ioStandard, "LVCMOS18");
  // In Tcl the brace would close the property list and the semicolon would begin a new command.
  // The value is therefore held to a small set of characters before anything is written.
  EXPECT_EQ(pins.model->pins().applyPinSettings({.ioStandard = "LVCMOS18 } ; exec"}, pins.row("led[0]")),
            "\u201CLVCMOS18 } ; exec\u201D isn't an I/O standard: use letters, digits, \u201C_\u201D, \u201C.\u201D and "
            "\u201C-\u201D.");
  // A setting without a pin is accepted here because clk already has one in the file. led[1] below
  // has none, so the same kind of edit is refused.
  EXPECT_EQ(pins.model->pins().applyPinSettings({.pull = BoardSignal::Pull::up}, pins.row("clk")), std::nullopt);
  EXPECT_EQ(pins.model->pins().applyPinSettings({}, pins.row("led[1]")), "Choose a pin for led[1] first.");
}

// Ports of 65,536 bits, ten or twenty, hold more than any package has pins:
// the window's report keeps the bound's rows at most (it took 600 MB and more
// for a row per bit), with the ports it leaves out.
class WorkspacePinsBound : public testing::TestWithParam<int> {};

TEST_P(WorkspacePinsBound, TheReportOfHugePortsHoldsTheBound) {
  PinsFixture pins;
  std::string top = "module top(input clk";
  for (int i = 1; i <= GetParam(); ++i) top += ",\n  output [65535:0] bus" + std::to_string(i);
  pins.folder.write("src/top.v", top + ");\nendmodule\n");
  // The source was changed after the fixture had loaded it, so the project is loaded again before
  // a new report is awaited.
  ASSERT_TRUE(pins.load());
  ASSERT_TRUE(pins.settled());
  const auto& report = *pins.model->pins().pinReport.get();
  EXPECT_LE(report.rows.size(), std::size_t(VerilogStructure::Port::bitLimit));
  EXPECT_EQ(report.rows.size(), 1u) << "clk alone";
  ASSERT_TRUE(report.leftOut);
  // The bit total includes clk while the port count names only the buses left out. With ten buses
  // that is 1 + 10 × 65,536 = 655,361 bits and 10 ports.
  EXPECT_EQ(report.leftOut->portBits, 1 + std::uint64_t(GetParam()) * 65536);
  EXPECT_EQ(report.leftOut->ports, GetParam());
  // The summary counts a left-out port once, not once per bit, and clk adds nothing because it is
  // placed.
  EXPECT_EQ(PinPlannerPresentation::summary(report)->text, std::to_string(GetParam()) + " to look at");
}

INSTANTIATE_TEST_SUITE_P(Ports, WorkspacePinsBound, testing::Values(10, 20),
                         [](const auto& info) { return std::to_string(info.param) + "Ports"; });

// Refreshes started one after another: only the last one's report shows,
// whatever order the workers finish in.
TEST(WorkspacePins, TheNewestReportWins) {
  PinsFixture pins;
  int heard = 0;
  pins.model->pins().refreshPinReport([&] { ++heard; });
  // The file changes between the two refreshes, so the first may still have read pin 21. Its
  // callback is called even when its report is dropped, which is why the wait below can count to
  // 2.
  pins.folder.write("constraints/top.pcf", "set_io clk 22\n");
  pins.model->pins().refreshPinReport([&] { ++heard; });
  ASSERT_TRUE(test::pumpUntil(pins.main, [&] { return heard == 2; }));
  EXPECT_EQ(pins.row("clk").pin, "22");
  // Pumps a little longer, so that an older report still on its way would have the chance to
  // overwrite the new one and be noticed.
  test::pumpFor(pins.main, std::chrono::milliseconds(50));
  EXPECT_EQ(pins.row("clk").pin, "22");
}

TEST(WorkspacePins, AnOpenConstraintFileIsSavedFirstAndReloaded) {
  PinsFixture pins;
  pins.model->openFile(pins.folder.path() / "constraints/top.pcf");
  ASSERT_TRUE(pins.model->document.get());
  // This text exists only in the editor so far. The pin edit has to save it before changing the
  // file, or the line would be lost or the two versions would conflict.
  pins.type("# mine\n");
  EXPECT_EQ(pins.model->pins().setPin("99", pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text(), "set_io clk 21\n# mine\nset_io -nowarn led[0] 99\n");
  // The editor has to show the file as the edit left it, or its next save would take the new pin
  // out again.
  EXPECT_EQ(pins.editor().text(), pins.text());
  EXPECT_FALSE(pins.model->hasConflict.get());
}

// A pin change takes the board's label of the old pin off the line and
// puts the new pin's there; a comment of the user's own stays.
TEST(WorkspacePins, TheBoardLabelMovesWithThePin) {
  PinsFixture pins(R"(,"boardId":"stick")", "constraints/top.pcf",
                   "set_io clk 21\nset_io led[0] 99  # LED0 (PMOD)\nset_io led[1] 98 # mine\n");
  // The shared library is const, so labels are added to a copy that then replaces it. The services
  // see the new one through the pointer they hold, and a fresh report picks the labels up.
  auto labelled = *pins.boards;
  labelled.entries[0].board.signals[0].label = "LED0 (PMOD)";
  labelled.entries[0].board.signals[1].label = "LED1 (PMOD)";
  pins.boards = std::make_shared<const BoardLibrary>(labelled);
  ASSERT_TRUE(pins.settled());
  ASSERT_EQ(pins.row("led[0]").boardLabel, "LED0 (PMOD)");
  EXPECT_EQ(pins.model->pins().setPin("97", pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text(), "set_io clk 21\nset_io led[0] 97\nset_io led[1] 98 # mine\n") << "97 has no label";
  ASSERT_TRUE(pins.settled());
  EXPECT_EQ(pins.model->pins().setPin("96", pins.row("led[1]")), std::nullopt);
  // The old pin 98 does have a label, LED1 (PMOD), but the comment on the line isn't that text, so
  // it counts as the user's own and stays.
  EXPECT_EQ(pins.text(), "set_io clk 21\nset_io led[0] 97\nset_io led[1] 96 # mine\n");

  pins.folder.write("constraints/top.pcf", "set_io led[0] 99  # LED0 (PMOD)\n");
  ASSERT_TRUE(pins.settled());
  // The signal of pin 98 is written onto the row of led[0]: the port keeps its name, while pin,
  // pull-up and label come from the signal. The line had no -nowarn and doesn't gain one.
  auto signal = labelled.entries[0].board.signals[1];
  EXPECT_EQ(pins.model->pins().writePinConstraint(signal, pins.row("led[0]")), std::nullopt);
  EXPECT_EQ(pins.text(), "set_io -pullup yes led[0] 98  # LED1 (PMOD)\n");
}

TEST(WorkspacePins, WhatThePlannerReadsAndReveal) {
  PinsFixture pins(R"(,"boardId":"stick")");
  ASSERT_TRUE(pins.model->pins().board());
  EXPECT_EQ(pins.model->pins().board()->name, "Stick");
  const auto banks = pins.model->pins().packageBanks();
  ASSERT_FALSE(banks.empty());
  EXPECT_EQ(banks.front().name, "0");
  EXPECT_EQ(pins.model->pins().pinOptions(), PinOptions::row(ConstraintFormat::pcf));
  pins.model->pins().reveal(pins.row("clk"));
  EXPECT_EQ(pins.model->selection.get(), pins.folder.path() / "constraints/top.pcf");
  PinReport::Row elsewhere = pins.row("clk");
  elsewhere.file = (pins.folder.path() / "src/top.v").string();
  pins.model->pins().reveal(elsewhere);
  EXPECT_EQ(pins.model->selection.get(), pins.folder.path() / "src/top.v") << "an absolute file as it is";
  // The row of led[0] has no constraint file to show, so the selection stays on the file revealed
  // before.
  pins.model->pins().reveal(pins.row("led[0]"));
  EXPECT_EQ(pins.model->selection.get(), pins.folder.path() / "src/top.v") << "no file: nothing";
}

// On the shipped iCEBreaker the RGB LED's pins are board signals, driven
// through the LED driver; with the analyzer on its UART, the pins it reads
// through are taken in the planner's menus and on a port put there.
TEST(WorkspacePins, TheICEBreakersRGBLEDIsOnTheBoardAndTheAnalyzersPinsAreTaken) {
  PinsFixture pins(R"(,"boardId":"1bitsquared.icebreaker","logicAnalyzer":{"enabled":true,"probes":[{"path":"led"}]})",
                   "constraints/top.pcf", "set_io clk 35\nset_io led[0] 39\nset_io led[1] 9\nset_io led[2] 41\n",
                   R"({"family":"ice40","device":"up5k","package":"sg48"})");
  // The fixture starts with its own small library, which lacks this board. The shipped one is put
  // in place first, and the report is then made anew so that its rows carry the board's signals
  // and labels.
  pins.boards = test::shippedBoards();
  ASSERT_TRUE(pins.settled());
  const auto rgb = pins.row("led[0]");
  EXPECT_EQ(rgb.status, PinReport::Status::ok);
  EXPECT_EQ(rgb.boardSignal, "rgb[0]");
  EXPECT_THAT(rgb.boardLabel.value_or(""), testing::HasSubstr("driven through SB_RGBA_DRV"));
  EXPECT_EQ(pins.row("led[2]").boardSignal, "rgb[2]");

  const auto readout = pins.model->pins().instrumentPins();
  EXPECT_EQ(readout, (std::vector<LogicAnalyzerChecks::ReadoutPin>{{"9", "uart_tx"}, {"6", "uart_rx"}}));
  const auto instruments = PinPlannerPresentation::instrumentUsers(readout);
  // Combines the report's ports with the pins the analyzer reads through. Both claim pin 9, where
  // the port's name wins; pin 6 has no port, so the analyzer is named there.
  const auto users = PinPlannerPresentation::users(*pins.model->pins().pinReport.get(), instruments);
  EXPECT_EQ(users.at("9"), "led[1]") << "a port on the pin is named first";
  EXPECT_EQ(users.at("6"), "the logic analyzer (uart_rx)");
  const auto onUART = PinRowPresentation::statusLabel(pins.row("led[1]"), instruments);
  EXPECT_EQ(onUART.text, "Instrument's pin");
  EXPECT_EQ(onUART.tone, PinRowPresentation::Tone::red);
  EXPECT_THAT(onUART.toolTip.value_or(""), testing::HasSubstr("taken by the logic analyzer (uart_tx)"));
  EXPECT_EQ(PinRowPresentation::statusLabel(rgb, instruments).text, "Placed");
  EXPECT_EQ(PinPlannerPresentation::summary(pins.model->pins().pinReport.get(), instruments)->text, "4 to look at")
      << "led[3] to led[5] without a pin, and led[1] on the analyzer's";
  // Only the UART section is compared, as the pins in conflict are there. Taken pins stay in the
  // menu and say who uses them.
  std::vector<std::string> uartItems;
  for (const auto& section : PinRowPresentation::signalMenu(pins.row("led[3]"), *pins.model->pins().board(), users))
    if (section.title == "UART")
      for (const auto& item : section.items) uartItems.push_back(item.text);
  EXPECT_EQ(uartItems, (std::vector<std::string>{"uart_rx \u00B7 from the FT2232H \u00B7 6 \u2014 used by the logic analyzer (uart_rx)",
                                                 "uart_tx \u00B7 to the FT2232H \u00B7 9 \u2014 used by led[1]"}));

  // Moved to pins of its own, the analyzer takes the first PMOD's.
  pins.folder.write("p.quarnel", R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k","package":"sg48"},)"
                                 R"("top":"top","sources":["src/*.v"],"constraints":["constraints/*"],)"
                                 R"("boardId":"1bitsquared.icebreaker","logicAnalyzer":{"enabled":true,)"
                                 R"("probes":[{"path":"led"}],"transport":"uartPins"}})");
  // The changed project file has to be loaded before the analyzer's new pins show. No report is
  // awaited, because they are asked for directly.
  ASSERT_TRUE(pins.load());
  EXPECT_EQ(pins.model->pins().instrumentPins(),
            (std::vector<LogicAnalyzerChecks::ReadoutPin>{{"4", "la_uart_tx"}, {"2", "la_uart_rx"}}));
}

TEST(WorkspacePins, SettingsMessages) {
  using F = ConstraintEditor::SettingsFailure;
  // The failures are built by hand, so the wording is checked without a project or a file,
  // including a transceiver pin and a list of two settings joined by a comma.
  EXPECT_EQ(PinsModel::pinSettingsMessage({F::NoPin{"a"}}), "Choose a pin for a first.");
  EXPECT_EQ(PinsModel::pinSettingsMessage({F::Unsupported{{"ioStandard", "pull=keeper"}}}),
            "This family's constraints can't set ioStandard, pull=keeper.");
  EXPECT_EQ(PinsModel::pinSettingsMessage({F::TransceiverPin{"rx"}}),
            "rx is on a transceiver pin, which takes no I/O standard, pull or drive.");
}

}  // namespace
}  // namespace quarnel
