/*
 * Checks that ConstraintEditor changes the lines of one port in a constraint file and leaves the
 * rest of the text byte for byte as it was. Three tables run assignPin, applySettings and relabel
 * over the formats, one text in and one expected text out. The plain tests cover line endings,
 * renaming, removal, refusals, quoted names and bus bits. Assigned pins are also read back through
 * ConstraintReader, so the editor and the reader have to agree on the syntax.
 */
#include "boards/ConstraintEditor.hpp"
#include "boards/ConstraintReader.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using F = ConstraintFormat;
using Pull = BoardSignal::Pull;
using Settings = PinOptions::Settings;
using Failure = ConstraintEditor::SettingsFailure;

// One call of assignPin for the port led. The name becomes part of the gtest name, so it has to be
// unique in its table and made of letters and digits.
struct AssignCase {
  const char* name;
  F format;
  std::string text;
  std::string pin;
  std::string expected;
};

class ConstraintEditorAssign : public testing::TestWithParam<AssignCase> {};

TEST_P(ConstraintEditorAssign, WritesThePinInTheFilesOwnSyntax) {
  const auto& c = GetParam();
  // The list in the last argument holds the transceiver pins. Case doesn't matter in the
  // comparison: the mgt1 of one case is found as MGT1 and gets no I/O standard.
  const auto edited = ConstraintEditor::assignPin(c.pin, "led", c.text, c.format, {"MGT1"});
  EXPECT_EQ(edited, c.expected);
  const auto read = ConstraintReader::parse(edited, c.format);
  const auto* led = ConstraintReader::assignmentNamed("led", read.assignments);
  ASSERT_NE(led, nullptr);
  // The reader returns a Quartus pin without its prefix, so PIN_A8 has to be compared as A8.
  EXPECT_EQ(led->pin, c.pin.starts_with("PIN_") ? c.pin.substr(4) : c.pin);
}

// A port that has a pin line is edited in place, with its flags and comment kept; otherwise a line
// is added at the end, after trailing empty lines are dropped. In xdc a port without a standard
// gains LVCMOS33, but a standard on a line of its own is left there. A transceiver pin loses its
// IOSTANDARD and DRIVE lines, while the line of the port named other stays. In qsf a new location
// comes with a standard line, an edit in place changes the location alone, and B2 is written as
// PIN_B2.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConstraintEditorAssign,
    testing::Values(
        AssignCase{"pcfInPlace", F::pcf, "set_io led A1", "B2", "set_io led B2"},
        AssignCase{"pcfKeepsItsFlags", F::pcf, "set_io --warn-no-port -pullup_resistor 10K led A1 # red", "B2",
                   "set_io --warn-no-port -pullup_resistor 10K led B2 # red"},
        AssignCase{"pcfAppendDropsTrailingEmptyLines", F::pcf, "set_io clk 35\n\n\n", "B2",
                   "set_io clk 35\nset_io -nowarn led B2\n"},
        AssignCase{"lpfInPlace", F::lpf, "LOCATE COMP \"led\" SITE \"A1\"; # red\n", "B2",
                   "LOCATE COMP \"led\" SITE \"B2\"; # red\n"},
        AssignCase{"cstAppend", F::cst, "", "10", "IO_LOC \"led\" 10;\n"},
        AssignCase{"ccfInPlace", F::ccf, "Net \"led\" Loc = \"IO_EB_B1\" | DRIVE=3;", "IO_EB_B2",
                   "Net \"led\" Loc = \"IO_EB_B2\" | DRIVE=3;"},
        AssignCase{"xdcGainsTheDefaultStandard", F::xdc, "set_property PACKAGE_PIN A1 [get_ports {led}]\n", "B2",
                   "set_property -dict { PACKAGE_PIN B2 IOSTANDARD LVCMOS33 } [get_ports {led}]\n"},
        AssignCase{"xdcKeepsItsOwnStandardLine", F::xdc,
                   "set_property PACKAGE_PIN A1 [get_ports {led}]\nset_property IOSTANDARD LVCMOS18 [get_ports {led}]",
                   "B2", "set_property PACKAGE_PIN B2 [get_ports {led}]\nset_property IOSTANDARD LVCMOS18 [get_ports {led}]"},
        AssignCase{"xdcTransceiverPinTakesALocationOnly", F::xdc,
                   "set_property PACKAGE_PIN A1 [get_ports {led}]\nset_property IOSTANDARD LVCMOS18 [get_ports {led}]\n"
                   "set_property DRIVE 8 [get_ports {led}]\nset_property PACKAGE_PIN C3 [get_ports {other}]\n",
                   "mgt1", "set_property -dict { PACKAGE_PIN mgt1 } [get_ports {led}]\n"
                   "set_property PACKAGE_PIN C3 [get_ports {other}]\n"},
        AssignCase{"qsfAppendsLocationAndStandard", F::qsf, "set_global_assignment -name FAMILY \"MAX 10\"", "PIN_A8",
                   "set_global_assignment -name FAMILY \"MAX 10\"\nset_location_assignment PIN_A8 -to led\n"
                   "set_instance_assignment -name IO_STANDARD \"3.3-V LVTTL\" -to led\n"},
        AssignCase{"qsfInPlace", F::qsf, "set_location_assignment PIN_A1 -to led\n", "B2",
                   "set_location_assignment PIN_B2 -to led\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConstraintEditor, EveryLineKeepsItsOwnEnding) {
  // A CR LF file stays CR LF, and only the edited line changes.
  const std::string crlf = "# pins\r\nset_io clk 35\r\nset_io led A1\r\n";
  EXPECT_EQ(ConstraintEditor::assignPin("B2", "led", crlf, F::pcf, {}), "# pins\r\nset_io clk 35\r\nset_io led B2\r\n");
  // A new line takes the ending the file already uses, here CR LF.
  EXPECT_EQ(ConstraintEditor::assignPin("B2", "rx", crlf, F::pcf, {}),
            "# pins\r\nset_io clk 35\r\nset_io led A1\r\nset_io -nowarn rx B2\r\n");
  EXPECT_EQ(ConstraintEditor::removePort("clk", crlf, F::pcf), "# pins\r\nset_io led A1\r\n");
  // Mixed endings: every other byte stays as it was.
  const std::string mixed = "set_io a 1\nset_io led A1\r\nset_io b 2\r";
  // The file mixes LF, CR LF and a lone CR. Splitting the text and joining it with a single ending
  // would change two of the three lines.
  EXPECT_EQ(ConstraintEditor::assignPin("C3", "led", mixed, F::pcf, {}), "set_io a 1\nset_io led C3\r\nset_io b 2\r");
  // The IOBUF line goes directly after the port's LOCATE line and copies its CR LF, although the
  // last line of the file has no ending.
  const auto lpf = ConstraintEditor::applySettings({"LVCMOS33", {}, {}}, "led",
                                                   "LOCATE COMP \"led\" SITE \"B2\";\r\nLOCATE COMP \"x\" SITE \"C1\";",
                                                   F::lpf, {}, false);
  EXPECT_EQ(lpf, "LOCATE COMP \"led\" SITE \"B2\";\r\nIOBUF PORT \"led\" IO_TYPE=LVCMOS33;\r\nLOCATE COMP \"x\" SITE \"C1\";");
  // The last line without an ending: the new line goes after it, still without.
  EXPECT_EQ(ConstraintEditor::applySettings({"LVCMOS33", {}, {}}, "led", "LOCATE COMP \"led\" SITE \"B2\";", F::lpf, {},
                                            false),
            "LOCATE COMP \"led\" SITE \"B2\";\nIOBUF PORT \"led\" IO_TYPE=LVCMOS33;");
  // The removed line was the last and had no ending, so the line before it gives up its own, and
  // the file still ends without one.
  EXPECT_EQ(ConstraintEditor::removePort("led", "set_io a 1\r\nset_io led A1", F::pcf), "set_io a 1");
}

// The board's line for a name the design lacks takes the port's name: its
// pin and its settings, not a name that merely holds it nor its comment.
TEST(ConstraintEditor, RenamingAPortRenamesEveryLineOfItAndNoOther) {
  // The name has to match as a whole word of the command: clk2 is left alone, and so is the clk in
  // both comments. The set_frequency line is renamed too, since it would otherwise refer to a port
  // that no longer has a pin.
  EXPECT_EQ(ConstraintEditor::renamePort("clk", "clk_12m",
                                         "# clk: the board's oscillator\r\nset_io -nowarn clk 35 # clk\r\n"
                                         "set_frequency clk 12\r\nset_io clk2 36\r\nset_io led 11",
                                         F::pcf),
            "# clk: the board's oscillator\r\nset_io -nowarn clk_12m 35 # clk\r\nset_frequency clk_12m 12\r\n"
            "set_io clk2 36\r\nset_io led 11");
  // Names that differ only in case are different ports, so this is a real change and not a no-op.
  EXPECT_EQ(ConstraintEditor::renamePort("clk", "CLK", "LOCATE COMP \"clk\" SITE \"B2\";\n", F::lpf),
            "LOCATE COMP \"CLK\" SITE \"B2\";\n");
  // A port that isn't in the text leaves the text as it is.
  EXPECT_EQ(ConstraintEditor::renamePort("rx", "uart_rx", "set_io tx 9\n", F::pcf), "set_io tx 9\n");
}

// One call of applySettings for the port led. The settings are the standard, the pull and the
// drive, in that order, and an empty field means the setting is not chosen.
struct SettingsCase {
  const char* name;
  F format;
  std::string text;
  Settings settings;
  std::string expected;
};

class ConstraintEditorSettings : public testing::TestWithParam<SettingsCase> {};

// No standard of the board's own is passed, and the pin is not a transceiver pin, so the settings
// are judged by the format alone.
TEST_P(ConstraintEditorSettings, RewritesOnlyThePortsSettingLines) {
  const auto& c = GetParam();
  EXPECT_EQ(ConstraintEditor::applySettings(c.settings, "led", c.text, c.format, std::nullopt, false), c.expected);
}

// The given settings replace the old ones rather than adding to them: an empty standard turns
// LVCMOS18 back into the xdc default LVCMOS33, and empty settings remove an lpf IOBUF line.
// Attributes outside the three settings, such as SLEW, BANK_VCCIO or the pcf flags, stay. A
// floating pin is written differently per format: cst says PULL_MODE=NONE, while ccf and pcf drop
// the pull-up. In qsf the port's setting lines are gathered below its location and label comment,
// and the line of the port named other doesn't change.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConstraintEditorSettings,
    testing::Values(
        SettingsCase{"xdcKeeperAndDriveAfterThePin", F::xdc,
                     "set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS18 SLEW FAST } [get_ports {led}] ;# red",
                     {{}, Pull::keeper, 8},
                     "set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS33 PULLTYPE KEEPER DRIVE 8 SLEW FAST } "
                     "[get_ports {led}]  ;# red"},
        SettingsCase{"xdcSingleSettingLinesGo", F::xdc,
                     "set_property PACKAGE_PIN H4 [get_ports {led}]\nset_property PULLUP true [get_ports {led}]\n",
                     {"LVCMOS25", {}, {}},
                     "set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS25 } [get_ports {led}]\n"},
        SettingsCase{"lpfInsertsAnIOBUFLine", F::lpf, "LOCATE COMP \"led\" SITE \"B2\";\n", {"LVCMOS33", Pull::down, 8},
                     "LOCATE COMP \"led\" SITE \"B2\";\nIOBUF PORT \"led\" IO_TYPE=LVCMOS33 PULLMODE=DOWN DRIVE=8;\n"},
        SettingsCase{"lpfRemovesAnEmptiedIOBUFLine", F::lpf,
                     "LOCATE COMP \"led\" SITE \"B2\";\nIOBUF PORT \"led\" IO_TYPE=LVCMOS33 DRIVE=8;\n", {},
                     "LOCATE COMP \"led\" SITE \"B2\";\n"},
        SettingsCase{"cstFloatingIsNone", F::cst, "IO_LOC \"led\" 10;\nIO_PORT \"led\" IO_TYPE=LVCMOS33 BANK_VCCIO=3.3;",
                     {"LVCMOS33", Pull::floating, {}}, "IO_LOC \"led\" 10;\nIO_PORT \"led\" IO_TYPE=LVCMOS33 BANK_VCCIO=3.3 PULL_MODE=NONE;"},
        SettingsCase{"ccfFloatingDropsThePullUp", F::ccf, "Net \"led\" Loc = \"IO_EB_B1\" | PULLUP=true | SLEW=fast;",
                     {{}, Pull::floating, 6}, "Net \"led\" Loc = \"IO_EB_B1\" | SLEW=fast | DRIVE=6;"},
        SettingsCase{"pcfPullUp", F::pcf, "set_io -nowarn led A1 # red", {{}, Pull::up, {}},
                     "set_io -pullup yes -nowarn led A1 # red"},
        SettingsCase{"pcfFloatingDropsThePullUpAndItsValue", F::pcf, "set_io -pullup yes led A1", {{}, Pull::floating, {}},
                     "set_io led A1"},
        SettingsCase{"pcfPullUpKeepsTheOtherFlags", F::pcf, "set_io --warn-no-port -pullup no -pullup_resistor 10K led A1",
                     {{}, Pull::up, {}}, "set_io -pullup yes --warn-no-port -pullup_resistor 10K led A1"},
        SettingsCase{"qsfMovesTheSettingsUnderTheLocation", F::qsf,
                     "set_instance_assignment -name IO_STANDARD \"2.5 V\" -to led\n"
                     "set_location_assignment PIN_A8 -to led\n# led: red\n"
                     "set_instance_assignment -name CURRENT_STRENGTH_NEW 8MA -to led\n"
                     "set_instance_assignment -name IO_STANDARD \"2.5 V\" -to other\n",
                     {"1.8 V", Pull::up, 4},
                     "set_location_assignment PIN_A8 -to led\n# led: red\n"
                     "set_instance_assignment -name IO_STANDARD \"1.8 V\" -to led\n"
                     "set_instance_assignment -name WEAK_PULL_UP_RESISTOR ON -to led\n"
                     "set_instance_assignment -name CURRENT_STRENGTH_NEW 4MA -to led\n"
                     "set_instance_assignment -name IO_STANDARD \"2.5 V\" -to other\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConstraintEditor, SettingsRefusalsChangeNothing) {
  const std::string xdc = "set_property PACKAGE_PIN H4 [get_ports {led}]\n";
  // The table above sets a drive of 8 in xdc; 24 is refused, and the error names the setting
  // instead of writing a nearby value.
  EXPECT_EQ(ConstraintEditor::applySettings({{}, {}, 24}, "led", xdc, F::xdc, {}, false),
            std::unexpected(Failure{Failure::Unsupported{{"drive"}}}));
  // The last argument marks led as being on a transceiver pin. Even empty settings are refused
  // then, because xdc would write the default standard.
  EXPECT_EQ(ConstraintEditor::applySettings({}, "led", xdc, F::xdc, {}, true),
            std::unexpected(Failure{Failure::TransceiverPin{"led"}}));
  // An IO_PORT line holds settings but no location. Settings need a pin line to go with, so this
  // counts as a port without a pin.
  EXPECT_EQ(ConstraintEditor::applySettings({}, "led", "IO_PORT \"led\" IO_TYPE=LVCMOS33;", F::cst, {}, false),
            std::unexpected(Failure{Failure::NoPin{"led"}}));
  // "-pullup" takes "led" as its value, so the line gives led no pin.
  EXPECT_EQ(ConstraintEditor::applySettings({}, "led", "set_io -pullup led A1", F::pcf, {}, false),
            std::unexpected(Failure{Failure::NoPin{"led"}}));
  EXPECT_EQ((Failure{Failure::Unsupported{{"pull=down", "drive"}}}.message()),
            "This family's constraints can't set pull=down, drive.");
  // A board's own standard passes; a standard that would cut the line
  // never does, whatever the board calls it.
  EXPECT_TRUE(ConstraintEditor::applySettings({"SSTL15", {}, {}}, "led", xdc, F::xdc, "sstl15", false));
  // The first closing brace would end the -dict list, and Tcl would run what stands in the
  // brackets. The same text is passed as the board's standard, to show that the check on its
  // characters comes before that exception.
  const std::string hostile = "LVCMOS33 } [exec sh -c {rm -rf ~}] {";
  EXPECT_EQ(ConstraintEditor::applySettings({hostile, {}, {}}, "led", xdc, F::xdc, hostile, false),
            std::unexpected(Failure{Failure::Unsupported{{"ioStandard"}}}));
}

// One call of relabel for the port led[0]. Without a new label the old one is removed and nothing
// takes its place.
struct RelabelCase {
  const char* name;
  F format;
  std::string text;
  std::optional<std::string> newLabel;
  std::string expected;
};

// The bit index in led[0] matters here: its brackets are part of the name and must be matched
// literally.
class ConstraintEditorRelabel : public testing::TestWithParam<RelabelCase> {};

// The old pin's label was "LED1"; a comment of the user's own stays.
TEST_P(ConstraintEditorRelabel, TheBoardLabelFollowsThePin) {
  const auto& c = GetParam();
  EXPECT_EQ(ConstraintEditor::relabel("led[0]", c.text, c.format, "LED1", c.newLabel), c.expected);
}

// A comment is replaced only if its text is the old label and it belongs to the port: clk keeps
// its "# LED1", and "# my wire" stays. The space after the mark is optional, as in "#LED1", and a
// new label is written after two spaces. pcf, lpf and cst hold the label at the end of the pin
// line, cst with two slashes. xdc and qsf hold it on a line of its own that starts with the port's
// name, and that whole line goes when there is no new label.
INSTANTIATE_TEST_SUITE_P(
    Formats, ConstraintEditorRelabel,
    testing::Values(
        RelabelCase{"pcfNewLabel", F::pcf, "set_io led[0] 11  # LED1\r\nset_io clk 35  # LED1\r\n", "red LED",
                    "set_io led[0] 11  # red LED\r\nset_io clk 35  # LED1\r\n"},
        RelabelCase{"pcfNoLabelDropsTheComment", F::pcf, "set_io led[0] 11 #LED1\n", std::nullopt, "set_io led[0] 11\n"},
        RelabelCase{"pcfOwnCommentStays", F::pcf, "set_io led[0] 11  # my wire\n", "red LED",
                    "set_io led[0] 11  # my wire\n"},
        RelabelCase{"lpf", F::lpf, "LOCATE COMP \"led[0]\" SITE \"B2\"; # LED1\n", "D1",
                    "LOCATE COMP \"led[0]\" SITE \"B2\";  # D1\n"},
        RelabelCase{"cst", F::cst, "IO_LOC \"led[0]\" 10; // LED1\n", std::nullopt, "IO_LOC \"led[0]\" 10;\n"},
        RelabelCase{"xdcLabelLine", F::xdc,
                    "set_property -dict { PACKAGE_PIN B2 IOSTANDARD LVCMOS33 } [get_ports {led[0]}]\n# led[0]: LED1\n",
                    "LD0",
                    "set_property -dict { PACKAGE_PIN B2 IOSTANDARD LVCMOS33 } [get_ports {led[0]}]\n# led[0]: LD0\n"},
        RelabelCase{"qsfLabelLineGoes", F::qsf, "set_location_assignment PIN_B2 -to led[0]\n# led[0]: LED1\nx\n",
                    std::nullopt, "set_location_assignment PIN_B2 -to led[0]\nx\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConstraintEditor, RemovingAPortKeepsOtherPortsLines) {
  const std::string qsf =
      "set_location_assignment PIN_A8 -to led\n# led: red\n"
      "set_instance_assignment -name IO_STANDARD \"3.3-V LVTTL\" -to led\n"
      "set_location_assignment PIN_B1 -to ledb\n";
  // The location, the label comment and the standard of led go together. ledb merely starts with
  // the same letters, so its line stays.
  EXPECT_EQ(ConstraintEditor::removePort("led", qsf, F::qsf), "set_location_assignment PIN_B1 -to ledb\n");
  // Removal works on whole lines, so taking out a here would also take the location of b.
  EXPECT_EQ(ConstraintEditor::removePort("a", "LOCATE COMP \"a\" SITE \"1\"; LOCATE COMP \"b\" SITE \"2\";\n", F::lpf),
            "LOCATE COMP \"a\" SITE \"1\"; LOCATE COMP \"b\" SITE \"2\";\n")
      << "a line that places two ports stays";
}

TEST(ConstraintEditor, PortNamesThatNeedQuotingInTcl) {
  // Escaped Verilog identifiers are quoted for Vivado and Quartus, and read
  // back as one name; the line formats refuse them with a sentence.
  for (const std::string name : {"a b", "x]y", "p;q", "data}{"}) {
    // Of these names xdc refuses just the one whose braces don't pair up in order; the other three
    // can be quoted. The pcf format has no quoting, so it refuses all four.
    EXPECT_EQ(ConstraintReader::nameProblem(name, F::xdc).has_value(), name == "data}{") << name;
    EXPECT_TRUE(ConstraintReader::nameProblem(name, F::pcf)) << name;
    if (name == "data}{") continue;
    for (const auto format : {F::xdc, F::qsf}) {
      const auto text = ConstraintEditor::assignPin("A1", name, "", format, {});
      const auto read = ConstraintReader::parse(text, format);
      // One assignment means the name was read as a single word. Without quoting, "a b" would be
      // two words to Tcl, and the semicolon in "p;q" would end the command.
      ASSERT_EQ(read.assignments.size(), 1u) << text;
      EXPECT_EQ(read.assignments.front().name, name) << text;
      EXPECT_EQ(read.assignments.front().pin, "A1") << text;
      // Removal has to recognise the quoted form as well. In qsf that covers two lines, the
      // location and the standard that assignPin added, and nothing may be left over.
      EXPECT_EQ(ConstraintEditor::removePort(name, text, format), "") << text;
    }
  }
  // The outer braces hold the list given to get_ports, and the inner pair keeps "a b" together as
  // one element of it.
  EXPECT_EQ(ConstraintEditor::assignPin("A1", "a b", "", F::xdc, {}),
            "set_property -dict { PACKAGE_PIN A1 IOSTANDARD LVCMOS33 } [get_ports {{a b}}]\n");
  // A line break would start a second command in the file, so it is refused even where names can
  // be quoted. The same goes for the backslash in qsf below.
  EXPECT_TRUE(ConstraintReader::nameProblem("led\nset_io x 1", F::xdc));
  EXPECT_TRUE(ConstraintReader::nameProblem("a\\b", F::qsf));
  EXPECT_EQ(ConstraintReader::nameProblem("led[3]", F::pcf), std::nullopt);
  EXPECT_EQ(*ConstraintReader::nameProblem("a b", F::cst),
            "\u201ca b\u201d can't be written in a cst file: its names may hold only letters, digits, \u201c_\u201d, "
            "\u201c$\u201d, \u201c.\u201d and \u201c-\u201d, with bit indexes like \u201c[0]\u201d.");
}

TEST(ConstraintEditor, PinLinesAndBusBits) {
  const std::string xdc =
      "set_property IOSTANDARD LVCMOS33 [get_ports {led}]\n# led\nset_property PACKAGE_PIN H4 [get_ports {led}]\n";
  // Lines count from 1, and the line that sets the location is the one that matters: the
  // IOSTANDARD line and the comment before it don't count, which gives 3.
  EXPECT_EQ(ConstraintEditor::pinLine("led", xdc, F::xdc), 3);
  EXPECT_EQ(ConstraintEditor::pinLine("le", xdc, F::xdc), std::nullopt);
  EXPECT_EQ(ConstraintEditor::pinLines(xdc, F::xdc), (std::map<std::string, std::int64_t>{{"led", 3}}));
  EXPECT_EQ(ConstraintEditor::busIndex("led[12]"), 12);
  EXPECT_EQ(ConstraintEditor::busIndex("led"), std::nullopt);
  // An index too large for 64 bits gives no index, instead of a wrapped or clamped number.
  EXPECT_EQ(ConstraintEditor::busIndex("led[99999999999999999999]"), std::nullopt);
  std::vector<std::string> names{"led[10]", "led[2]", "x", "led[1]", "y"};
  // Names without an index come first and keep their order, x before y. The rest is sorted by
  // number and not by text, which would put led[10] before led[2].
  ConstraintEditor::sortByBitIndex(names);
  EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "led[1]", "led[2]", "led[10]"}));
  // The bits are sorted before they are paired, so d[0] gets s0 and d[1] gets s1 whatever order
  // they came in. With three bits and two signals the highest bit, d[2], is left over and
  // reported.
  const auto pairing = ConstraintEditor::pairBitsWithSignals({"d[2]", "d[0]", "d[1]"},
                                                             {BoardSignal{.name = "s0"}, BoardSignal{.name = "s1"}});
  ASSERT_EQ(pairing.pairs.size(), 2u);
  EXPECT_EQ(pairing.pairs[0].first, "d[0]");
  EXPECT_EQ(pairing.pairs[1].second.name, "s1");
  EXPECT_EQ(pairing.leftovers, std::vector<std::string>{"d[2]"});
}

}  // namespace
}  // namespace quarnel
