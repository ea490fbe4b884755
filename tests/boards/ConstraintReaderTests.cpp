/*
 * Feeds constraint texts to ConstraintReader::parse, inline, from fixture files and from installed
 * nextpnr examples, and compares assignments and problems with what is expected. One table of PCF
 * lines drives two parameterized suites, so the reader's answer and the exit status of the real
 * nextpnr-ice40 are held to the same rows. Later tests call the Tcl helpers directly, write a
 * board out and parse it back, and match a board's clocks to a design's ports by pin. Expected
 * line numbers count from 1, so a line added to a text or fixture shifts the ones after it.
 */
#include "boards/ConstraintReader.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Assignment = ConstraintReader::Assignment;
using Problem = ConstraintReader::Problem;
using Pull = BoardSignal::Pull;
using Words = std::vector<std::string>;

// A fixture that can't be read fails here under its own name and is then parsed as empty text, so
// the caller goes on to a failed comparison instead of an exception.
ConstraintReader::Result readFixture(std::string_view name, ConstraintFormat format) {
  auto text = readFile(fs::path(QUARNEL_TESTS_DIR) / "boards/constraints" / name);
  EXPECT_TRUE(text) << name;
  return ConstraintReader::parse(text.value_or(""), format);
}

TEST(ConstraintReader, EmptyTextsAndCommentsGiveNothing) {
  for (auto format : allConstraintFormats) {
    EXPECT_EQ(ConstraintReader::parse("", format), ConstraintReader::Result{});
    // CST comments start with two slashes and those of the other formats with a number sign. A
    // comment that no assignment follows leaves nothing behind, neither a section nor a problem,
    // and an indented one counts as a comment too.
    const char* comments = format == ConstraintFormat::cst ? "// a\n\n//\n// b" : "# a\n\n#\n  # b";
    EXPECT_EQ(ConstraintReader::parse(comments, format), ConstraintReader::Result{});
  }
}

TEST(ConstraintReader, PCFStatements) {
  const auto result = ConstraintReader::parse(
      "# LEDs\n"
      "set_io -nowarn -pullup yes led 11 # red\n"
      "set_io -pullup led 12\n"
      "\n"
      "set_io semi 13;\n"
      "set_frequency clk 12.5\n"
      "set_frequency clk fast\n"
      "set_io -pullup_resistor 10K clk 35\n"
      "# clk: 48 MHz\n"
      "# later: 10 MHz\n"
      "set_io later 1\n"
      "bogus command\n",
      ConstraintFormat::pcf);
  EXPECT_EQ(result.assignments,
            (std::vector<Assignment>{
                {.name = "led", .pin = "11", .line = 2, .pull = Pull::up, .label = "red", .section = "LEDs"},
                {.name = "semi", .pin = "13;", .line = 5, .section = "LEDs"},
                {.name = "clk", .pin = "35", .line = 6, .frequencyMHz = 48.0,
                 .attributes = {{"pullup_resistor", "10K"}}, .section = "LEDs"},
                {.name = "later", .pin = "1", .line = 11, .section = "later: 10 MHz"},
            }));
  EXPECT_EQ(result.problems, (std::vector<Problem>{{3, "set_io -pullup led 12"},
                                                   {7, "set_frequency clk fast"},
                                                   {12, "bogus command"}}));
}

// Public PCF lines in their real forms, each alone in a file, with what
// nextpnr-ice40 makes of them: a port's pin and settings, or a refusal.
struct PCFLine {
  // Serves as the test's name in gtest, which takes letters, digits and underscores and wants no
  // duplicates, and as the name of the row's own .pcf file in the real tool's folder.
  const char* name;
  // A refused line is expected back unchanged as the problem's text, so such a row is written
  // without blanks around it.
  const char* line;
  std::optional<Assignment> gives;  ///< none: nextpnr refuses the line
};

// The line is fixed at 1 because each row is parsed alone. A pull of nullopt means the text says
// nothing about it, while an explicit "no" or "0" is expected as Pull::floating.
Assignment pinned(const char* name, const char* pin, std::optional<Pull> pull = std::nullopt,
                  std::map<std::string, std::string> attributes = {}, std::optional<std::string> label = std::nullopt) {
  return {.name = name, .pin = pin, .line = 1, .pull = pull, .attributes = std::move(attributes), .label = std::move(label)};
}

// What set_frequency alone gives: a port with a frequency and no pin.
Assignment timed(const char* name, double megahertz) { return {.name = name, .line = 1, .frequencyMHz = megahertz}; }

// Words are taken strictly by position after the known options. In UnknownOptionTakesNoValue the
// unknown option is skipped by itself, so SB_LVCMOS becomes the port, LED1 the pin, and 26 is an
// ignored extra word. In PullUpTakesThePort the option swallows BTN_N as its value and the line is
// refused. Numbers are read from the front, so 12MHz gives 12, while "fast" has no number and is
// refused. A new row must hold for both suites below.
const PCFLine pcfLines[] = {
    {"WarnNoPortIsAFlag", "set_io --warn-no-port CLK 35", pinned("CLK", "35")},
    {"NoWarnIsAFlag", "set_io -nowarn LED1 26", pinned("LED1", "26")},
    {"PullUp", "set_io -pullup yes BTN_N 10", pinned("BTN_N", "10", Pull::up)},
    {"PullUpOne", "set_io -pullup 1 BTN_N 10", pinned("BTN_N", "10", Pull::up)},
    {"PullUpNo", "set_io -pullup no BTN_N 10", pinned("BTN_N", "10", Pull::floating)},
    {"PullUpZero", "set_io -pullup 0 BTN_N 10", pinned("BTN_N", "10", Pull::floating)},
    {"ResistorThenPullUp", "set_io -pullup_resistor 10K -pullup yes BTN 10",
     pinned("BTN", "10", Pull::up, {{"pullup_resistor", "10K"}})},
    {"FlagsAndResistor", "set_io -nowarn -pullup yes -pullup_resistor 3P3K P1A1 4",
     pinned("P1A1", "4", Pull::up, {{"pullup_resistor", "3P3K"}})},
    {"Frequency", "set_frequency CLK 12", timed("CLK", 12)},
    {"FrequencyWithFraction", "set_frequency CLK 25.125", timed("CLK", 25.125)},
    {"FrequencyWithUnit", "set_frequency CLK 12MHz", timed("CLK", 12)},
    {"FrequencyWithMoreWords", "set_frequency CLK 48 # PLL output", timed("CLK", 48)},
    {"Comment", "set_io -nowarn LED1 26 # red", pinned("LED1", "26", std::nullopt, {}, "red")},
    {"CommentWithoutBlank", "set_io LED1 26#red", pinned("LED1", "26", std::nullopt, {}, "red")},
    {"Tabs", "set_io\t--warn-no-port\tLED1\t26", pinned("LED1", "26")},
    {"WordsAfterThePin", "set_io LED1 26 red", pinned("LED1", "26")},
    {"UnknownOptionTakesNoValue", "set_io -io_std SB_LVCMOS LED1 26", pinned("SB_LVCMOS", "LED1")},
    {"QuotesBelongToTheName", "set_io \"LED1\" 26", pinned("\"LED1\"", "26")},
    {"PullUpInUpperCase", "set_io -pullup YES BTN_N 10", std::nullopt},
    {"PullUpTrue", "set_io -pullup true BTN_N 10", std::nullopt},
    {"PullUpTakesThePort", "set_io -pullup BTN_N 10", std::nullopt},
    {"PullUpAtTheEnd", "set_io -pullup", std::nullopt},
    {"ResistorInLowerCase", "set_io -pullup_resistor 10k BTN 10", std::nullopt},
    {"ResistanceNotOffered", "set_io -pullup_resistor 5K BTN 10", std::nullopt},
    {"NoPin", "set_io CLK", std::nullopt},
    {"FlagsOnly", "set_io -nowarn", std::nullopt},
    {"CommandAlone", "set_io", std::nullopt},
    {"CommandInUpperCase", "SET_IO CLK 35", std::nullopt},
    {"FrequencyInUpperCase", "SET_FREQUENCY CLK 12", std::nullopt},
    {"FrequencyWithoutNumber", "set_frequency CLK", std::nullopt},
    {"FrequencyNotANumber", "set_frequency CLK fast", std::nullopt},
    {"FrequencyWithAnOption", "set_frequency -nowarn CLK 12", std::nullopt},
    {"OtherCommand", "set_location CLK 35", std::nullopt},
};

// gtest finds this by argument lookup, so it has to stay in PCFLine's namespace. Without it a
// failure would show the row as raw bytes.
void PrintTo(const PCFLine& row, std::ostream* out) { *out << row.line; }

std::string pcfLineName(const ::testing::TestParamInfo<PCFLine>& info) { return info.param.name; }

class ConstraintReaderPCFLines : public ::testing::TestWithParam<PCFLine> {};

TEST_P(ConstraintReaderPCFLines, ReadAsNextpnrReadsThem) {
  const auto& row = GetParam();
  const auto read = ConstraintReader::parse(row.line, ConstraintFormat::pcf);
  if (row.gives) {
    EXPECT_EQ(read.assignments, std::vector<Assignment>{*row.gives});
    EXPECT_TRUE(read.problems.empty());
  } else {
    EXPECT_TRUE(read.assignments.empty());
    EXPECT_EQ(read.problems, (std::vector<Problem>{{1, row.line}}));
  }
}

INSTANTIATE_TEST_SUITE_P(Public, ConstraintReaderPCFLines, ::testing::ValuesIn(pcfLines), pcfLineName);

// The same lines given to the installed nextpnr-ice40 with a design whose
// ports they name: it takes a line the reader takes and refuses the others.
class ConstraintReaderPCFLinesRealTools : public ::testing::TestWithParam<PCFLine> {
 protected:
  // Runs once for the suite, because the rows share one synthesized design and differ only in
  // their PCF file. Without the programs it returns early and leaves the folder null; the test
  // checks for the programs before it touches the folder.
  static void SetUpTestSuite() {
    if (!test::hasProgram("yosys") || !test::hasProgram("nextpnr-ice40")) return;
    folder_ = new test::TempFolder;
    // The ports carry the names that the table uses. CLK clocks a register, so a set_frequency row
    // finds a clock net to constrain, and both buttons reach an output.
    folder_->write("top.v",
                   "module top(input CLK, input BTN, input BTN_N, output LED1, output P1A1);\n"
                   "  reg [3:0] c = 0;\n  always @(posedge CLK) c <= c + 1'b1;\n"
                   "  assign LED1 = c[3] ^ BTN;\n  assign P1A1 = c[2] ^ BTN_N;\nendmodule\n");
    // The exit status is not looked at here: a failed synthesis shows up in each test as a missing
    // top.json.
    test::runShell("cd '" + folder_->path().string() + "' && yosys -q -p 'synth_ice40 -top top -json top.json' top.v");
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, which covers the early return of the setup.
    delete folder_;
    folder_ = nullptr;
  }
  static inline test::TempFolder* folder_ = nullptr;
};

TEST_P(ConstraintReaderPCFLinesRealTools, NextpnrAgrees) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40");
  // Has to be an ASSERT, since the lines below dereference the folder.
  ASSERT_TRUE(folder_ && fs::exists(folder_->path() / "top.json"));
  const auto& row = GetParam();
  const auto pcf = folder_->write(std::string(row.name) + ".pcf", std::string(row.line) + "\n");
  // Packing is as far as the run must go, as the PCF file has been applied by then. Unconstrained
  // ports are allowed because a row pins at most one of the five. nextpnr logs to standard error,
  // so that is joined to the output that is searched below.
  const auto run = test::runShell("cd '" + folder_->path().string() +
                                  "' && nextpnr-ice40 --up5k --package sg48 --pack-only --pcf-allow-unconstrained "
                                  "--json top.json --pcf '" + pcf.string() + "' 2>&1");
  // The exit status alone decides whether nextpnr took the line; its output is only shown when the
  // two disagree.
  EXPECT_EQ(run.status == 0, row.gives.has_value()) << row.line << "\n" << run.output;
  if (row.gives && row.gives->frequencyMHz) {
    // nextpnr prints the frequency with two decimals, so the 12 of a row is looked for as "12.00
    // MHz". This checks the value that was read, which the exit status can't show.
    EXPECT_NE(run.output.find(fmt::format("constraining clock net '{}' to {:.2f} MHz", row.gives->name,
                                          *row.gives->frequencyMHz)),
              std::string::npos)
        << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Public, ConstraintReaderPCFLinesRealTools, ::testing::ValuesIn(pcfLines), pcfLineName);

TEST(ConstraintReader, LPFFixture) {
  const auto result = readFixture("ulx3s.lpf", ConstraintFormat::lpf);
  // The location, the port settings and the frequency of clk_25mhz meet in one assignment. A DRIVE
  // of "strong" is no number, so it stays among the attributes while the 4 of led[0] fills the
  // drive field. clk_slow has a frequency and no pin, and is still listed.
  EXPECT_EQ(result.assignments,
            (std::vector<Assignment>{
                {.name = "clk_25mhz", .pin = "G2", .line = 5, .ioStandard = "LVCMOS33", .pull = Pull::floating,
                 .frequencyMHz = 25.0, .section = "# Clock"},
                {.name = "led[0]", .pin = "B2", .line = 10, .ioStandard = "LVCMOS33", .drive = 4, .label = "red",
                 .section = "LEDs"},
                {.name = "led[1]", .pin = "C2", .line = 11, .ioStandard = "LVCMOS33",
                 .attributes = {{"SLEWRATE", "FAST"}, {"DRIVE", "strong"}}, .section = "LEDs"},
                {.name = "clk_slow", .line = 17, .frequencyMHz = 100.0, .section = "LEDs"},
            }));
  EXPECT_EQ(result.problems, (std::vector<Problem>{{15, R"(LOCATE COMP "btn" "D6")"},
                                                   {16, R"(FREQUENCY PORT "clk_25mhz" fast)"}}));
}

TEST(ConstraintReader, CSTFixture) {
  const auto result = readFixture("tangnano9k.cst", ConstraintFormat::cst);
  // The number sign in "led#1" belongs to the name, as it starts no comment in this format.
  // BANK_VCCIO has no field of its own and is kept as an attribute.
  EXPECT_EQ(result.assignments,
            (std::vector<Assignment>{
                {.name = "clk", .pin = "52", .line = 2, .ioStandard = "LVCMOS33", .pull = Pull::up,
                 .section = "Tang Nano 9K"},
                {.name = "led[0]", .pin = "10", .line = 5, .ioStandard = "LVCMOS18", .drive = 8,
                 .attributes = {{"BANK_VCCIO", "1.8"}}, .label = "first LED", .section = "LEDs"},
                {.name = "led#1", .pin = "11", .line = 7, .section = "LEDs"},
            }));
  EXPECT_EQ(result.problems, (std::vector<Problem>{{8, R"(IO_LOC "short")"}, {9, "IO_PORT"}}));
}

TEST(ConstraintReader, CCFFixture) {
  const auto result = readFixture("gatemate.ccf", ConstraintFormat::ccf);
  // Spelled out as an optional string because auto would make it a plain character pointer. The
  // three assignments share it.
  const auto section = std::optional<std::string>("GateMate evaluation board");
  // Only settings with a field of their own leave the attributes: the drive of led and the pull of
  // btn do, while KEEPER, SLEW and SCHMITT_TRIGGER stay there under their own names.
  EXPECT_EQ(result.assignments,
            (std::vector<Assignment>{
                {.name = "clk", .pin = "IO_SB_A8", .line = 2, .attributes = {{"SCHMITT_TRIGGER", "true"}},
                 .section = section},
                {.name = "led", .pin = "IO_EB_B1", .line = 3, .drive = 3, .attributes = {{"SLEW", "fast"}},
                 .label = "D1", .section = section},
                {.name = "btn", .pin = "IO_EB_B2", .line = 4, .pull = Pull::up, .attributes = {{"KEEPER", "false"}},
                 .section = section},
            }));
  // One word too many refuses the whole statement, so "rst" has no assignment even though its pin
  // could be read.
  EXPECT_EQ(result.problems, (std::vector<Problem>{{5, R"(NET "rst" Loc = "IO_EB_B3" extra)"},
                                                   {6, R"(Bogus "x" Loc = "IO_EB_B4")"}}));
}

TEST(ConstraintReader, XDCFixture) {
  const auto result = readFixture("arty.xdc", ConstraintFormat::xdc);
  EXPECT_EQ(result.assignments,
            (std::vector<Assignment>{
                {.name = "CLK100MHZ", .pin = "E3", .line = 2, .ioStandard = "LVCMOS33", .frequencyMHz = 100.0,
                 .label = "IO_L12P_T1_MRCC_35 Sch=gclk[100]", .section = "# Clock signal"},
                {.name = "led[0]", .pin = "H5", .line = 6, .ioStandard = "LVCMOS33", .label = "Red LED",
                 .section = "# LEDs"},
                {.name = "led[1]", .pin = "J5", .line = 7, .pull = Pull::down, .section = "# LEDs"},
                {.name = "led[2]", .pin = "J5", .line = 7, .drive = 12, .attributes = {{"SLEW", "FAST"}},
                 .section = "# LEDs"},
                {.name = "clk2", .line = 15, .frequencyMHz = 133.333, .section = "# LEDs"},
            }));
  // A property without its value is refused, both as a plain command and inside a -dict list.
  // Neither x nor y appears among the assignments.
  EXPECT_EQ(result.problems,
            (std::vector<Problem>{{12, "set_property IOSTANDARD [get_ports x]"},
                                  {13, "set_property -dict { PACKAGE_PIN } [get_ports {y}]"}}));
}

TEST(ConstraintReader, QSFFixture) {
  const auto result = readFixture("de10lite.qsf", ConstraintFormat::qsf);
  EXPECT_EQ(result.assignments,
            (std::vector<Assignment>{
                {.name = "MAX10_CLK1_50", .pin = "P11", .line = 5, .ioStandard = "3.3-V LVTTL", .section = "CLOCK"},
                {.name = "LEDR[0]", .pin = "A8", .line = 8, .ioStandard = "3.3-V LVTTL", .drive = 8, .section = "LEDR"},
                {.name = "LEDR[1]", .pin = "A9", .line = 9, .ioStandard = "3.3-V LVTTL", .label = "Green LED",
                 .section = "LEDR"},
                {.name = "KEY[0]", .pin = "B8", .line = 12, .pull = Pull::up, .label = "KEY0", .section = "LEDR"},
                {.name = "LEDR[2]", .pin = "C11", .line = 16, .section = "LEDR"},
            }));
  EXPECT_EQ(result.problems, (std::vector<Problem>{{14, "set_location_assignment -to SW[0] PIN_C10"},
                                                   {15, "set_instance_assignment -name IO_STANDARD"}}));
}

// A wildcard target from a Latin-1 file (an accented port name) matches byte
// for byte; it is no pattern of a regular expression.
TEST(ConstraintReader, QSFWildcardsMatchBytesOfAnyEncoding) {
  // The byte E9 alone is Latin-1 and no valid UTF-8, so a reader that decoded the text first would
  // stumble over it. The star in the third line covers the bytes after the first E9, and in the
  // fourth it stands for the "1" between literal parentheses.
  const auto result = ConstraintReader::parse("set_location_assignment PIN_A8 -to \xe9t\xe9[0]\n"
                                              "set_location_assignment PIN_A9 -to led(1)\n"
                                              "set_instance_assignment -name IO_STANDARD \"3.3-V LVTTL\" -to \xe9*\n"
                                              "set_instance_assignment -name IO_STANDARD \"2.5 V\" -to led(*)\n",
                                              ConstraintFormat::qsf);
  // Four lines give two assignments: a wildcard adds its setting to the ports that it matches and
  // creates no port of its own.
  ASSERT_EQ(result.assignments.size(), 2u);
  EXPECT_EQ(result.assignments[0].ioStandard, "3.3-V LVTTL");
  EXPECT_EQ(result.assignments[1].ioStandard, "2.5 V") << "parentheses are no group";
  EXPECT_TRUE(result.problems.empty());
}

// Debian's nextpnr-ice40 examples, read as shipped.
TEST(ConstraintReader, RealPCFFilesFromNextpnrExamples) {
  const fs::path examples = "/usr/share/doc/nextpnr-ice40/examples";
  // Only the blinky file is probed; the floorplan file below is taken to come with the same
  // package.
  if (!fs::exists(examples / "blinky/blinky.pcf")) QUARNEL_MISSING_TOOL("nextpnr-ice40's examples are not installed (Debian package nextpnr-ice40).");
  const auto blinky = ConstraintReader::parse(readFile(examples / "blinky/blinky.pcf").value(), ConstraintFormat::pcf);
  EXPECT_TRUE(blinky.problems.empty());
  ASSERT_EQ(blinky.assignments.size(), 6u);
  EXPECT_EQ(blinky.assignments.front().name, "led1");
  EXPECT_EQ(blinky.assignments.front().pin, "99");
  // assignmentNamed gives a pointer that is null when no assignment has the name, as the last
  // check of this test shows, so a missing clki would not fail gracefully here.
  EXPECT_EQ(ConstraintReader::assignmentNamed("clki", blinky.assignments)->pin, "21");

  const auto icebreaker =
      ConstraintReader::parse(readFile(examples / "floorplan/icebreaker.pcf").value(), ConstraintFormat::pcf);
  EXPECT_TRUE(icebreaker.problems.empty());
  ASSERT_FALSE(icebreaker.assignments.empty());
  // A port known only from a frequency would have no pin. This file is expected to hold none of
  // those.
  for (const auto& assignment : icebreaker.assignments) EXPECT_TRUE(assignment.pin) << assignment.name;
  EXPECT_EQ(ConstraintReader::assignmentNamed("LED1", icebreaker.assignments)->pin, "26");
  // Port names are compared with their case: the file has LED1, and "led1" does not find it.
  EXPECT_EQ(ConstraintReader::assignmentNamed("led1", icebreaker.assignments), nullptr);
}

TEST(ConstraintReader, LineBreaksAndRepeatedPorts) {
  // A carriage return followed by a line feed is one break. Counted as two, it would double the
  // line numbers, which the comparison of whole results would show.
  const auto crlf = ConstraintReader::parse("# A\r\nset_io a 1\r\n\r\n# B\r\nset_io a 2\r\nset_io A 3", ConstraintFormat::pcf);
  const auto lf = ConstraintReader::parse("# A\nset_io a 1\n\n# B\nset_io a 2\nset_io A 3", ConstraintFormat::pcf);
  EXPECT_EQ(crlf, lf);
  EXPECT_EQ(lf.assignments, (std::vector<Assignment>{{.name = "a", .pin = "2", .line = 2, .section = "A"},
                                                     {.name = "A", .pin = "3", .line = 6, .section = "B"}}));
  const auto breaks = ConstraintReader::parse("set_io a 1\rset_io b 2\x0c" "bad\xE2\x80\xA8set_io c 3", ConstraintFormat::pcf);
  EXPECT_EQ(breaks.assignments.back().line, 4);
  EXPECT_EQ(breaks.problems, (std::vector<Problem>{{3, "bad"}}));
}

TEST(ConstraintReader, LabelCommentsAreTclOnly) {
  const auto lpf = ConstraintReader::parse("LOCATE COMP \"led\" SITE \"B2\";\n# led: Red", ConstraintFormat::lpf);
  EXPECT_EQ(lpf.assignments.front().label, std::nullopt);
  // The first comment names a port that already has its pin and becomes its label. The second
  // names "other" while only its IO standard is known; the pin on the last line comes too late for
  // the comment to count as a label.
  const auto xdc = ConstraintReader::parse("set_property LOC B2 [get_ports led]\n# led: Red\n"
                                           "set_property IOSTANDARD X [get_ports other]\n# other: Blue\n"
                                           "set_property LOC B3 [get_ports other]",
                                           ConstraintFormat::xdc);
  EXPECT_EQ(xdc.assignments[0].label, "Red");
  EXPECT_EQ(xdc.assignments[1].label, std::nullopt);
  EXPECT_EQ(xdc.assignments[1].section, std::nullopt);
}

TEST(ConstraintReader, XDCCommentNeedsACommandStart) {
  // In Tcl a number sign starts a comment only where a command could start, such as after a
  // semicolon. Without one, the sign and the words after it are further arguments of set_property.
  const std::string dict = "set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS33 } [get_ports {led}]";
  const auto withSemicolon = ConstraintReader::parse(dict + " ; # Red LED", ConstraintFormat::xdc);
  ASSERT_EQ(withSemicolon.assignments.size(), 1u);
  EXPECT_EQ(withSemicolon.assignments[0].label, "Red LED");
  const auto without = ConstraintReader::parse(dict + " # Red LED", ConstraintFormat::xdc);
  // The line without the semicolon is passed over in silence: it gives no assignment, and no
  // problem either.
  EXPECT_TRUE(without.assignments.empty() && without.problems.empty());
}

TEST(ConstraintReader, TclHelpers) {
  // The text before the semicolon and the comment after the sign both come back trimmed, and the
  // semicolon belongs to neither. When there is no comment the second part is nullopt, as in the
  // checks below, where braces, quotes or a backslash keep the semicolon from ending the command.
  EXPECT_EQ(ConstraintReader::splitTclComment("a b; # c "), (std::pair<std::string, std::optional<std::string>>{"a b", "c"}));
  EXPECT_EQ(ConstraintReader::splitTclComment("  # c").first, "");
  EXPECT_EQ(ConstraintReader::splitTclComment("a {;# x}").second, std::nullopt);
  EXPECT_EQ(ConstraintReader::splitTclComment("a \"; # x\"").second, std::nullopt);
  EXPECT_EQ(ConstraintReader::splitTclComment("a \\; # x").second, std::nullopt);
  // Only the outer braces or quotes of a word are removed, so the third word keeps its inner
  // braces and quotes. Brackets nest and stay, which keeps "[h [i]]" whole, and braces in the
  // middle of a word are plain characters. Both "" and {} count as empty words; dropping them
  // would shift the arguments that follow.
  EXPECT_EQ(ConstraintReader::tclWords(R"(a "b c" {d {e} "f"} g[1] "" {} x\ y [h [i]] k{l})"),
            (Words{"a", "b c", R"(d {e} "f")", "g[1]", "", "", "x y", "[h [i]]", "k{l}"}));
  EXPECT_EQ(ConstraintReader::getPortsTargets("[get_ports {a[0] a[1] b}]"), (Words{"a[0]", "a[1]", "b"}));
  EXPECT_EQ(ConstraintReader::getPortsTargets("[get_ports x]"), Words{"x"});
  // Anything but a plain list of names gives nullopt: a bare word, another command, an option, no
  // name at all, or a missing bracket. An empty list would be a different answer.
  for (const char* word : {"x", "[get_cells x]", "[get_ports -filter {x}]", "[get_ports]", "[get_ports x"})
    EXPECT_EQ(ConstraintReader::getPortsTargets(word), std::nullopt) << word;
}


TEST(ConstraintReader, BoardConstraintFilesReadBackInEveryFormat) {
  BoardDefinition board;
  board.id = "demo";
  board.name = "Demo";
  board.revision = "B";
  board.clocks = {BoardClock{.name = "clk", .pin = "P1", .frequencyMHz = 12, .ioStandard = "LVCMOS33"}};
  board.signals = {BoardSignal{.name = "rx", .pin = "P2", .ioStandard = "LVCMOS33", .pull = Pull::up},
                   BoardSignal{.name = "led", .pin = "P3"}};
  for (const auto format : allConstraintFormats) {
    // The set names the signals to write. The board also has "led", which is left out, so two
    // assignments have to come back and not three.
    const auto text = ConstraintReader::boardConstraintsFile(board, format, std::set<std::string>{"clk", "rx"});
    // This header stands in the file as a comment, so the parse below also shows that it is read
    // back without a problem in each format.
    EXPECT_NE(text.find("from the board \"Demo\", revision B (demo)."), std::string::npos) << text;
    const auto read = ConstraintReader::parse(text, format);
    EXPECT_TRUE(read.problems.empty()) << text;
    ASSERT_EQ(read.assignments.size(), 2u) << text;
    EXPECT_EQ(read.assignments[0].name, "clk");
    EXPECT_EQ(read.assignments[0].pin, "P1");
    EXPECT_EQ(read.assignments[1].pin, "P2");
    EXPECT_EQ(read.assignments[1].pull, Pull::up) << text;
    // These two formats have no place for an IO standard, which fits their rows in PinOptions, so
    // the value can't come back from them.
    if (format != ConstraintFormat::pcf && format != ConstraintFormat::ccf) {
      EXPECT_EQ(read.assignments[1].ioStandard, "LVCMOS33") << text;
    }
  }
}

// The board's clock is the design's port on its pin, whatever the design
// calls it; a board clock whose pin holds none of the top's ports keeps
// the board's name.
TEST(ConstraintReader, TheBoardClockTakesTheNameOfTheDesignsPortOnItsPin) {
  // The second clock sits on "A9" while a case below writes "a9", which shows that pins are
  // compared without regard to case.
  const std::vector<BoardClock> board{BoardClock{.name = "clk", .pin = "35", .frequencyMHz = 12},
                                      BoardClock{.name = "osc", .pin = "A9", .frequencyMHz = 25}};
  struct Case {
    // Each row lists the expected names in the order of the board's clocks, first for pin 35 and
    // then for A9. In the third row the design has a port named clk as well, yet i_clk is
    // expected, because the pin decides and not the name.
    std::string pcf;
    std::set<std::string> ports;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases{
      {"set_io CLK 35\nset_io LED1 26\n", {"CLK", "LED1"}, {"CLK", "osc"}},
      {"set_io -nowarn clk_12m 35\nset_io i_clk a9\n", {"clk_12m", "i_clk"}, {"clk_12m", "i_clk"}},
      {"set_io i_clk 35\n", {"i_clk", "clk"}, {"i_clk", "osc"}},
      // A board file's own line for a signal the top lacks names no port.
      {"set_io clk 35\nset_io CLK 35\n", {"CLK"}, {"CLK", "osc"}},
      {"set_io LED1 26\n", {"LED1"}, {"clk", "osc"}},
      {"", {}, {"clk", "osc"}},
  };
  for (const auto& c : cases) {
    const auto read = ConstraintReader::parse(c.pcf, ConstraintFormat::pcf);
    std::vector<std::string> names;
    for (const auto& clock : ConstraintReader::designClocks(board, read.assignments, c.ports))
      names.push_back(clock.name);
    EXPECT_EQ(names, c.names) << c.pcf;
    const auto* onPin = ConstraintReader::portOnPin("35", read.assignments, c.ports);
    // The expected port is derived from the row: a first name of "clk" means that the board's own
    // name was kept and pin 35 holds no port. A row whose port on pin 35 is itself called clk
    // would not fit this shortcut.
    EXPECT_EQ(onPin ? std::optional(onPin->name) : std::nullopt,
              c.names.front() == "clk" ? std::nullopt : std::optional(c.names.front()))
        << c.pcf;
  }
}

}  // namespace
}  // namespace quarnel
