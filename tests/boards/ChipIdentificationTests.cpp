/*
 * Checks ChipIdentification without a tool or an adapter: text, boards and settings go in, and
 * chips, match outcomes or argument lists come out. The parser tests use made-up, recorded and
 * random text. The BoardsMatching fixture holds one chip, a small board library and a device
 * database, and runs boardsMatching on different candidate lists with or without that database.
 * The last tests compare whole argument lists, so the order of the options counts as well.
 */
#include "boards/ChipIdentification.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

namespace quarnel {
namespace {

using Chip = ChipIdentification::Chip;
using Outcome = ChipIdentification::Outcome;

// Spaces around the text, an upper-case prefix and a missing prefix are accepted, and seven digits
// stand for a value with a leading zero. A bare prefix, a ninth digit or a letter that isn't
// hexadecimal gives no value instead of a partial one.
TEST(ChipIdentification, ParsesIDCODEText) {
  EXPECT_EQ(ChipIdentification::parseIDCODE("  0X0362D093 "), 0x0362D093u);
  EXPECT_EQ(ChipIdentification::parseIDCODE("362d093"), 0x0362D093u);
  for (auto bad : {"0x", "0x123456789", "0x12g4", ""}) EXPECT_EQ(ChipIdentification::parseIDCODE(bad), std::nullopt) << bad;
}

// A line counts only with the "JTAG tap:" marker and a readable IDCODE. The index is the position
// among the lines that were read, not the number in the tap's name: the cut auto2 line takes no
// index, so auto3 becomes chip 2. A line without the part in parentheses still gives a chip, with
// no manufacturer.
TEST(ChipIdentification, ReadsOpenOCDScanLines) {
  const auto chips = ChipIdentification::parseScanOutput(
      "Info : JTAG tap: auto0.tap tap/device found: 0x0362d093 (mfg: 0x049 (Xilinx), part: 0x362d, ver: 0x0)\n"
      "Warn : device found: 0x41111043 without the tap marker\n"
      "\n"
      "Info : JTAG tap: auto1.tap tap/device found: 0x41111043 (mfg: 0x021 (Lattice Semi.), part: 0x1111, ver: 0x4)\n"
      "Info : JTAG tap: auto2.tap tap/device found: 0xZZ (cut)\n"
      "Info : JTAG tap: auto3.tap tap/device found: 0x0100581b\n");
  ASSERT_EQ(chips.size(), 3u);
  EXPECT_EQ(chips[0], (Chip{0, 0x0362D093, "Xilinx", {}, {}, {}}));
  EXPECT_EQ(chips[1], (Chip{1, 0x41111043, "Lattice Semi.", {}, {}, {}}));
  EXPECT_EQ(chips[2], (Chip{2, 0x0100581B, {}, {}, {}, {}}));
}

// Here the index comes from the table itself, so the last chip keeps 3 although it is the second
// in the result. Blocks 1 and 2 vanish because they have no readable IDCODE, and "index x:" opens
// no chip. An unreadable irlength costs only that field: chip 0 stays, with the length unset.
// Values may follow a space, several spaces or a tab.
TEST(ChipIdentification, ReadsOpenFPGALoaderDetectTables) {
  const auto chips = ChipIdentification::parseDetectTable(
      "idcode 0x11111111\n"  // before any chip: ignored
      "index 0:\n"
      "\tidcode 0x41111043\n"
      "\tmanufacturer lattice\n"
      "\tfamily ECP5\n"
      "\tmodel  LFE5U-25\n"
      "\tirlength x\n"
      "index 1:\n"
      "\tmodel orphan\n"
      "index x:\n"
      "index 2:\n"
      "\tidcode zz\n"
      "index 3:\n"
      "\tidcode 0x0362d093\n"
      "\tirlength 6\n"
      "\tfamily\tartix\n");
  ASSERT_EQ(chips.size(), 2u);
  EXPECT_EQ(chips[0], (Chip{0, 0x41111043, "lattice", "ECP5", "LFE5U-25", std::nullopt}));
  EXPECT_EQ(chips[1], (Chip{3, 0x0362D093, {}, {}, {}, 6}));
}

// A file that can't be opened gives an empty string, so the caller has to check what it parsed;
// the ASSERT on the chips does that here.
std::string fixture(const std::string& name) {
  std::ifstream file(std::string(QUARNEL_TESTS_DIR) + "/boards/detection/" + name);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Output of Debian's openFPGALoader 0.10 over XVC; every cut at a line end
// gives a prefix of its chips, never another chip.
TEST(ChipIdentification, RealDetectTableAndItsCuts) {
  const auto text = fixture("openfpgaloader-0.10-xvc-detect.txt");
  const auto chips = ChipIdentification::parseDetectTable(text);
  ASSERT_EQ(chips, (std::vector<Chip>{{0, 0x0362D093, "xilinx", "artix a7 35t", "xc7a35", 6}}));
  EXPECT_EQ(ChipIdentification::describe(chips[0]), "xilinx xc7a35");
  // Each pass keeps the text up to and including one more line end. Cuts before the IDCODE line
  // give no chip, which is allowed; once there is one, its IDCODE must already be the full one.
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', end + 1)) {
    const auto cut = ChipIdentification::parseDetectTable(std::string_view(text).substr(0, end + 1));
    if (!cut.empty()) { EXPECT_EQ(cut[0].idcode, chips[0].idcode) << end; }
  }
}

// The seed is fixed, so a failing round comes back on the next run. The alphabet is made of the
// words and marks the parsers look for, which makes near misses likelier than with arbitrary
// bytes.
TEST(ChipIdentification, RandomTextNeverBreaksTheParsers) {
  std::mt19937 random(113);
  const std::string alphabet = "index 0123456789abcdefx:\t\nidcode JTAG tap: device found: 0x(mfg: )";
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 200, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    // An IDCODE of zero must not come out as a chip, even when random digits happen to spell one.
    for (const auto& chip : ChipIdentification::parseDetectTable(text)) EXPECT_NE(chip.idcode, 0u);
    (void)ChipIdentification::parseScanOutput(text);
  }
}

// The model wins over the family. With no manufacturer text the name comes from the IDCODE, whose
// bits 11 to 1 hold the JTAG manufacturer number: 0x0362D093 ends in 0x093, which gives 0x049, the
// number openocd prints beside Xilinx above. A number without a known name leaves the IDCODE
// itself in hexadecimal.
TEST(ChipIdentification, Describe) {
  EXPECT_EQ(ChipIdentification::describe({0, 0x41111043, "Lattice", "ECP5", {}, {}}), "Lattice ECP5");
  EXPECT_EQ(ChipIdentification::describe({0, 0x41111043, "Lattice", "ECP5", "LFE5U-25", {}}), "Lattice LFE5U-25");
  EXPECT_EQ(ChipIdentification::describe({0, 0x0900281B, {}, {}, {}, {}}), "Gowin");
  EXPECT_EQ(ChipIdentification::describe({0, 0x0362D093, {}, {}, {}, {}}), "Xilinx");
  EXPECT_EQ(ChipIdentification::describe({0, 0x12345FFF, {}, {}, {}, {}}), "0x12345fff");
}

// A run that failed is never read as "no chip", even with lines parsed.
TEST(ChipIdentification, NonZeroExitIsAFailure) {
  const std::vector<Chip> chips{{0, 0x0362D093, {}, {}, {}, {}}};
  EXPECT_EQ(ChipIdentification::detectionResult(0, chips, ""), chips);
  // The chips are passed in even though the status is 1, and must be dropped. The last line is the
  // last one with text, trimmed, so the two line ends and the space after "failed" don't show in
  // the message.
  const auto failed = ChipIdentification::detectionResult(1, chips, "index 0:\nJTAG init failed \n\n");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().lastLine, "JTAG init failed");
  EXPECT_EQ(failed.error().message(), "The chip detection run ended with status 1: JTAG init failed");
  EXPECT_FALSE(ChipIdentification::detectionResult(127, {}, ""));
}

BoardLibrary::Entry board(std::string id, std::string family, std::string device,
                          std::optional<std::string> idcode = {}, std::optional<std::string> variantOf = {}) {
  BoardDefinition definition;
  definition.id = std::move(id);
  definition.target.family = std::move(family);
  definition.target.device = std::move(device);
  definition.idcode = std::move(idcode);
  definition.variantOf = std::move(variantOf);
  return {definition};
}

// The chip's IDCODE is 0x5362D093 while the boards say 0x0362D093. The two differ in the top four
// bits alone, the JTAG version field, so the exact matches below also check that a chip's revision
// is ignored.
class BoardsMatching : public testing::Test {
 protected:
  BoardsMatching() {
    library.entries = {
        board("arty", "xilinx7", "XC7A35T", "0x0362D093"),
        board("arty-rev-e", "xilinx7", "XC7A35T", "0x1362D093", "arty"),
        board("cmod", "xilinx7", "XC7A35T", "0x0362D093"),
        board("basys", "xilinx7", "XC7A35T", "not an idcode"),
        board("mystery", "xilinx7", "XC7A999"),
        board("other", "xilinx7", "XC7A35T"),
        board("ulx3s", "ecp5", "25k", "0x41111043"),
        board("icebreaker", "ice40", "up5k", "0x0362D093"),
        board("new-base", "xilinx7", "XC7A35T", "0x0362D093"),
        board("child-of-old", "xilinx7", "XC7A35T", "0x0362D093", "old-base"),
    };
    // The index 8 means new-base, so an entry added before it in the list must move this number
    // too. old-base exists only among the replaced boards, and child-of-old has to be traced
    // through it to new-base.
    library.entries[8].board.replaces = {"old-base"};
    library.replaced = {board("old-base", "xilinx7", "XC7A35T", "0x0362D093")};
    DeviceEntry xc7a35t;
    xc7a35t.family = "xilinx7";
    xc7a35t.id = "XC7A35T";
    xc7a35t.idcode = "0x0362D093";
    database.devices = {xc7a35t};
  }
  Outcome match(std::vector<std::string> candidates, bool withDatabase = false) const {
    return ChipIdentification::boardsMatching(chips, candidates, library, withDatabase ? &database : nullptr);
  }
  BoardLibrary library;
  DeviceDatabase database;
  std::vector<Chip> chips{{0, 0x5362D093, "Xilinx", {}, {}, {}}};
};

// A board whose IDCODE fits beats boards that can't be judged: arty wins over mystery, which has
// no IDCODE and an unlisted device. With two fits the answer is narrowed, fits first and then the
// undecided boards, so mystery moves behind arty and cmod. A variant that fits along with its base
// counts as the base. icebreaker carries a fitting IDCODE but belongs to the ice40 family, and is
// ruled out for this Xilinx chip.
TEST_F(BoardsMatching, Outcomes) {
  struct Case {
    std::vector<std::string> candidates;
    bool withDatabase;
    Outcome outcome;
  };
  const Case cases[] = {
      {{}, false, {Outcome::NoMatch{chips[0]}}},
      {{"ulx3s"}, false, {Outcome::NoMatch{chips[0]}}},
      {{"icebreaker"}, false, {Outcome::NoMatch{chips[0]}}},
      {{"icebreaker", "mystery"}, false, {Outcome::Identified{"mystery"}}},
      {{"nosuchboard", "ulx3s", "arty", "mystery"}, false, {Outcome::Identified{"arty"}}},
      {{"mystery", "arty", "cmod", "ulx3s", "basys"}, false, {Outcome::Narrowed{{"arty", "cmod", "mystery", "basys"}}}},
      {{"mystery", "other"}, false, {Outcome::Narrowed{{"mystery", "other"}}}},
      {{"arty-rev-e", "arty"}, false, {Outcome::Identified{"arty"}}},
      {{"child-of-old", "new-base"}, false, {Outcome::Identified{"new-base"}}},
      // An unreadable board IDCODE falls back to the device database.
      {{"basys", "mystery"}, true, {Outcome::Identified{"basys"}}},
      {{"basys", "mystery"}, false, {Outcome::Narrowed{{"basys", "mystery"}}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(match(c.candidates, c.withDatabase), c.outcome) << testing::PrintToString(c.candidates);
  EXPECT_EQ(ChipIdentification::boardsMatching({}, {"arty"}, library, nullptr), Outcome{Outcome::NoChip{}});
}

ProgrammerSettings settings(std::vector<std::string> args, std::optional<std::string> cable = {},
                            std::optional<std::int64_t> frequencyHz = {}) {
  ProgrammerSettings s;
  s.tool = "openFPGALoader";
  s.args = std::move(args);
  s.cable = std::move(cable);
  s.frequencyHz = frequencyHz;
  return s;
}

TEST(ChipIdentification, DetectionArguments) {
  using Args = std::vector<std::string>;
  EXPECT_EQ(ChipIdentification::probeArguments(nullptr, nullptr), Args{"--detect"});

  USBDevice serialOnly;
  serialOnly.vendorID = 0x0403;
  serialOnly.productID = 0x6010;
  serialOnly.serial = "ABC";
  EXPECT_EQ(ChipIdentification::probeArguments(nullptr, &serialOnly), (Args{"--usb-serial-num", "ABC", "--detect"}));
  // The option's name follows the help text: a tool that lists --ftdi-serial gets that one instead
  // of the default --usb-serial-num.
  const auto old = OpenFPGALoaderDialect::fromHelp("      --ftdi-serial arg     FTDI chip serial number\n");
  EXPECT_EQ(ChipIdentification::probeArguments(nullptr, &serialOnly, old), (Args{"--ftdi-serial", "ABC", "--detect"}));

  // With a bus and an address known, they replace the serial number, although the device still has
  // one. The bus is the top byte of the location ID: 0x03120000 gives 3, and with address 7 that
  // makes 3:7.
  USBDevice addressed = serialOnly;
  addressed.locationID = 0x03120000;
  addressed.address = 7;
  // Of the tool's own arguments the board and cable options stay, --verify goes, and so does the
  // last -c, which has no value after it. The -c ft2232 in the result comes from the cable
  // setting.
  const auto s = settings({"-b", "arty", "--verify", "--cable=x", "-c"}, "ft2232", 6000000);
  EXPECT_EQ(ChipIdentification::cableArguments(&s), (Args{"-b", "arty", "--cable=x"}));
  EXPECT_EQ(ChipIdentification::probeArguments(&s, &addressed),
            (Args{"-b", "arty", "--cable=x", "-c", "ft2232", "--freq", "6000000", "--busdev-num", "3:7", "--detect"}));

  // This device has neither a serial number nor an address, so the vendor and product IDs are what
  // is left to select it.
  USBDevice lpcLink;
  lpcLink.vendorID = 0xC251;
  lpcLink.productID = 0xF002;
  lpcLink.product = "LPC-Link CMSIS-DAP";
  const auto cmsisdap = settings({"-c", "cmsisdap"});
  EXPECT_EQ(ChipIdentification::probeArguments(&cmsisdap, &lpcLink),
            (Args{"-c", "cmsisdap", "--vid", "0xc251", "--pid", "0xf002", "--detect"}));
}

// Cable options go in both spellings, and so does the cable setting, because the adapter brings
// its own -c xvc-client. The board options and the frequency stay. An adapter that announces no
// xvc service has no arguments at all, which differs from an empty list.
TEST(ChipIdentification, AdapterDetectionArgumentsKeepOnlyBoardOptions) {
  using Args = std::vector<std::string>;
  const auto adapter = NetworkJTAGAdapter::fromAnnouncement("bench", "10.0.0.5", 80, {{"xvc", "2542"}});
  const auto s = settings({"-b", "arty", "-c", "digilent", "--cable=ft2232", "--board=x"}, "ft2232", 1000000);
  EXPECT_EQ(ChipIdentification::adapterProbeArguments(&s, *adapter),
            (Args{"-b", "arty", "--board=x", "-c", "xvc-client", "--ip", "10.0.0.5", "--port", "2542", "--freq",
                  "1000000", "--detect"}));
  const auto vpiOnly = NetworkJTAGAdapter::fromAnnouncement("bench", "10.0.0.5", 80, {{"vpi", "5555"}});
  EXPECT_EQ(ChipIdentification::adapterProbeArguments(&s, *vpiOnly), std::nullopt);
}

}  // namespace
}  // namespace quarnel
