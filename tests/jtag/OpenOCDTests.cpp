/*
 * Checks the pure text functions around an openocd session, with no process or socket involved.
 * They cover the session's command line, the reading of its startup output, the cutting and
 * parsing of Tcl replies, and the scan commands with the bits they return. Replies pass through
 * these functions in steps: ReplyBuffer splits the stream, checkReply separates result from error,
 * and the hex parsers turn a result into bits. Failures come back as values that the tests compare
 * directly.
 */
#include "jtag/OpenOCD.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Problem = OpenOCD::StartProblem;

TEST(OpenOCD, SessionArgumentsPutEachCommandAfterItsFlag) {
  auto session = OpenOCD::sessionCommands({"adapter driver x", "adapter speed 1000"}, 6, 50123);
  EXPECT_EQ(session.tclPort, 50123);
  // Two adapter commands and eight fixed ones make ten, each with its own flag, hence 20.
  // Asserting this even count also keeps the i + 1 below in range.
  ASSERT_EQ(session.arguments.size(), 20u);
  std::vector<std::string> commands;
  for (std::size_t i = 0; i < session.arguments.size(); i += 2) {
    EXPECT_EQ(session.arguments[i], "-c");
    commands.push_back(session.arguments[i + 1]);
  }
  EXPECT_EQ(commands, (std::vector<std::string>{
                          "adapter driver x", "adapter speed 1000", "transport select jtag",
                          "reset_config none", "gdb_port disabled", "telnet_port disabled",
                          "tcl_port 50123", "bindto 127.0.0.1", "jtag newtap quarnel tap -irlen 6",
                          "init"}));
}

TEST(OpenOCD, StartProblemsFollowTheErrorLinesInGroupOrder) {
  struct Case {
    std::vector<std::string> lines;
    Problem expected;
  };
  // Only error lines are matched, so "all ones" in an Info line is no chain problem. The bind
  // error also contains "all zeros" but must give PortInUse, so the order of the checks matters.
  // An unrecognized error loses its prefix and outer spaces; without an error line the last line
  // is used, and no lines give an empty text.
  const std::vector<Case> cases{
      {{"Info : x", "Error: JTAG scan chain interrogation failed: all ones"}, {Problem::NoChain{}}},
      {{"Error: couldn't bind tcl to socket on port 6666: all zeros"}, {Problem::PortInUse{}}},
      {{"Error: libusb_open() failed with LIBUSB_ERROR_ACCESS"}, {Problem::ProbeBusy{}}},
      {{"Error: unable to open ftdi device with vid 0403"}, {Problem::NoProbe{}}},
      {{"Error: jtag_vpi: Can't connect to 10.0.0.2"}, {Problem::AdapterUnreachable{}}},
      {{"Error : broken: really "}, {Problem::Other{"broken: really"}}},
      {{"Info : all ones here", "last line"}, {Problem::Other{"last line"}}},
      {{}, {Problem::Other{""}}},
  };
  for (const auto& c : cases) EXPECT_EQ(OpenOCD::startProblem(c.lines), c.expected) << c.lines.size();
}

TEST(OpenOCD, StartOutputGivesTheTclPortAndTheTapsIDCODE) {
  EXPECT_EQ(OpenOCD::tclPort("Info : Listening on port 50421 for tcl connections"), 50421);
  // The telnet line has the same shape, so the protocol name has to be checked as well as the
  // number.
  EXPECT_EQ(OpenOCD::tclPort("Info : Listening on port 4444 for telnet connections"), std::nullopt);
  EXPECT_EQ(OpenOCD::parseScanOutput(
                "Info : JTAG tap: quarnel.tap tap/device found: 0x1234abcd (mfg: 0x5e6 (Xilinx))"),
            0x1234ABCDu);
  // Only the session's own tap, quarnel.tap, counts; an IDCODE reported for another tap is
  // ignored.
  EXPECT_EQ(OpenOCD::parseScanOutput("Info : JTAG tap: other.tap tap/device found: 0x1234abcd"),
            std::nullopt);
}

TEST(OpenOCD, ReplyBufferCutsTheStreamAtEveryTerminator) {
  OpenOCD::ReplyBuffer buffer;
  EXPECT_TRUE(buffer.append("0 {").empty());
  // The literals are split because a hex escape takes in every hex digit after it: "\x1a1" would
  // be read as one escape.
  EXPECT_EQ(buffer.append(std::string("}\x1a") + "1 x\x1a" + "0"),
            (std::vector<std::string>{"0 {}", "1 x"}));
  EXPECT_EQ(buffer.pending, "0");
  // The pending "0" is joined to the new bytes before the cut, and the invalid byte 0xFF becomes
  // U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(buffer.append("\xff\x1a"), (std::vector<std::string>{"0\xEF\xBF\xBD"}));
}

TEST(OpenOCD, TclWordsReadBracedQuotedAndBareWords) {
  // Inside braces the text is kept as written, backslash included, and an escaped brace doesn't
  // count towards the nesting. Quoted and bare words do have \n and \t replaced.
  EXPECT_EQ(OpenOCD::tclWords("0 {a {b} \\} c}"), (std::vector<std::string>{"0", "a {b} \\} c"}));
  EXPECT_EQ(OpenOCD::tclWords(" \"a b\\n\" c\\td {}"), (std::vector<std::string>{"a b\n", "c\td", ""}));
  EXPECT_TRUE(OpenOCD::tclWords(" \n ").empty());
}

TEST(OpenOCD, CheckReplyGivesTheResultOrTheError) {
  EXPECT_EQ(OpenOCD::checkReply("0 {}"), "");
  EXPECT_EQ(OpenOCD::checkReply("0 049249"), "049249");
  EXPECT_EQ(OpenOCD::checkReply("1 { invalid command name \"x\" }").error().message,
            "invalid command name \"x\"");
  // A reply must have exactly two words, a numeric code and a result. These have one word, three
  // words, and a code that is no number.
  for (std::string bad : {"0", "0 a b", "x y"})
    EXPECT_EQ(OpenOCD::checkReply(bad).error().message, "Unexpected reply from openocd: " + bad);
}

TEST(OpenOCD, ScanTextsAndTheirReplies) {
  // The opcode text has its most significant bit first: 001001 is 0x9.
  EXPECT_EQ(OpenOCD::irscanCommand("001001"), "irscan quarnel.tap 0x9");
  EXPECT_EQ(OpenOCD::irscanCommand("0000"), "irscan quarnel.tap 0x0");
  for (std::string bad : {std::string(), std::string(65, '1'), std::string("01X1")})
    EXPECT_EQ(OpenOCD::irscanCommand(bad).error(),
              (OpenOCD::ScanFailure{OpenOCD::ScanFailure::Kind::badOpcode, bad}));
  // Full fields come first and the rest last: 2000 = 3 * 512 + 464.
  EXPECT_EQ(OpenOCD::scanFields(2000, 512), (std::vector<std::int64_t>{512, 512, 512, 464}));
  EXPECT_EQ(OpenOCD::scanFields(2000, 2000), (std::vector<std::int64_t>{2000}));
  EXPECT_EQ(OpenOCD::drscanZerosCommand({1024, 5}), "drscan quarnel.tap 1024 0 5 0");
  // Bytes are least significant first, so 34 12 is 0x1234, and the low 12 bits are 0x234.
  EXPECT_EQ(OpenOCD::drscanCommand({0x34, 0x12}, 12), "drscan quarnel.tap 12 0x234");

  EXPECT_EQ(OpenOCD::parseHexReply("0x1F", {5}), std::vector<bool>(5, true));
  // Each field lists its lowest bit first: 1f in 8 bits is five ones and three zeros, then 0 gives
  // four more zeros.
  EXPECT_EQ(OpenOCD::parseHexReply("1f 0", {8, 4}),
            (std::vector<bool>{true, true, true, true, true, false, false, false, false, false, false, false}));
  // The digit count must fit the width exactly: 4 bits take one digit and 8 bits take two, so both
  // 0x1F for 4 and 1 for 8 are refused.
  for (auto [reply, width] : {std::pair{"0x1F", 4}, std::pair{"0x", 4}, std::pair{"1g", 8}, std::pair{"1", 8}})
    EXPECT_FALSE(OpenOCD::parseHexReply(reply, {width})) << reply;
  EXPECT_FALSE(OpenOCD::parseHexReply("1 2", {8}));
  EXPECT_EQ(OpenOCD::replyBits("0x0102", 16), (std::vector<std::uint8_t>{0x02, 0x01}));
  EXPECT_EQ(OpenOCD::replyBits("00", 0), std::vector<std::uint8_t>{});
  // A field of width 0 accepts only zero digits in value: "00" gives no bytes, "01" is an error.
  EXPECT_FALSE(OpenOCD::replyBits("01", 0));
}

TEST(OpenOCD, SamplingUsesSampleOrSamplePreload) {
  BSDL bsdl;
  bsdl.instructionLength = 4;
  bsdl.boundaryLength = 10;
  // The name matches in lower case, and SAMPLE/PRELOAD serves when there is no plain SAMPLE. Its
  // opcode 0010 becomes 0x2.
  bsdl.instructions = {{"sample/preload", {"0010"}}, {"BYPASS", {"1111"}}};
  EXPECT_EQ(OpenOCD::sampleOpcode(bsdl, std::nullopt),
            (OpenOCD::Sampling{"irscan quarnel.tap 0x2", "drscan quarnel.tap 10 0", {10}}));
  bsdl.instructions = {{"BYPASS", {"1111"}}};
  EXPECT_EQ(OpenOCD::sampleOpcode(bsdl, std::nullopt).error().message(),
            "The BSDL file has no SAMPLE instruction.");
}

// Values reach openocd as one Tcl word that reads back unchanged; a
// semicolon or a bracket can never start a second command.
TEST(OpenOCD, QuotedTextsStayOneWord) {
  for (std::string text : {"a{b\\c", "x; shutdown", "[exec rm]", "a b\"c$d", "two\nlines", ""}) {
    auto words = OpenOCD::tclWords(OpenOCD::quoted(text));
    // The empty text must also give one word, and the assertion guards words[0].
    ASSERT_EQ(words.size(), 1u) << text;
    EXPECT_EQ(words[0], text);
  }
}

}  // namespace
}  // namespace quarnel
