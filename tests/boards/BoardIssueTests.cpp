/*
 * Checks the rules a finished board must meet and the sentences that report a breach. Tests take a
 * board without issues, spoil one or more fields and compare the whole list, so both the order and
 * the absence of extra issues count. Pin settings are judged by what the target family's
 * constraint format can express, which makes the same signal fine for one family and not for
 * another. Problems with the part itself are wrapped, first in a board issue and then in a draft
 * problem, and keep their own text.
 */
#include "boards/BoardIssue.hpp"

#include "boards/BoardDraft.hpp"

#include "devices/DeviceDatabase.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using I = BoardIssue;

// The baseline has to stay free of issues, or the tests that only ask whether the list is empty
// would mean nothing. It also holds unusual but valid spellings: a $ inside a name, an upper-case
// 0X and hex digits of mixed case.
BoardDefinition goodBoard() {
  BoardDefinition board{.id = "acme.stick", .name = "Stick", .vendor = "Acme", .target = {"ice40", "hx1k", "tq144", {}}};
  board.clocks = {{.name = "clk", .pin = "21", .frequencyMHz = 12}};
  board.signals = {{.name = "led[0]", .pin = "99"}, {.name = "tx$n", .pin = "8"}};
  board.usb = {{.vid = "0x0403", .pid = "0X601A"}};
  board.idcode = "0x0A0b1C2d";
  return board;
}

// The check takes a pointer, and a database that failed to load is passed as null instead of being
// dereferenced.
std::vector<BoardIssue> issuesOf(const BoardDefinition& board) {
  const auto& database = DeviceDatabase::shared();
  return BoardIssue::of(board, database ? &*database : nullptr);
}

TEST(BoardIssue, AGoodBoardHasNoneAndEveryCheckReportsInItsOrder) {
  // Stops here if the database didn't load, since the expected lists below rely on its parts.
  ASSERT_TRUE(DeviceDatabase::shared());
  EXPECT_EQ(issuesOf(goodBoard()), std::vector<BoardIssue>{});

  auto board = goodBoard();
  board.id = "Bad Id";
  board.name = " \t\u3000";
  // " 7" and "7" are the same pin after trimming, so clock and signals share pin 7. The shared pin
  // issue lists clk twice, once for the clock and once for the signal of that name.
  board.clocks = {{.name = "clk", .pin = " 7", .frequencyMHz = 0, .ioStandard = "LVCMOS33"}};
  // The signal 2x has a pin of blanks only: it counts as empty and takes no part in the search for
  // shared pins.
  board.signals = {{.name = "clk", .pin = "7"},
                   {.name = "2x", .pin = " \t"},
                   {.name = "led", .pin = "7", .pull = BoardSignal::Pull::down, .drive = 8}};
  board.usb = {{.vid = "0x403", .pid = "0x6010"}};
  // Nothing in the expected list belongs to this entry: the ids in uartUSB are not checked, unlike
  // those in usb.
  board.uartUSB = {{.vid = "nonsense", .pid = ""}};
  // The blank at the end is enough to make the idcode invalid, as it isn't trimmed like a pin.
  board.idcode = "0x0A0B1C2D ";
  EXPECT_EQ(issuesOf(board), (std::vector<BoardIssue>{
                                 {I::InvalidID{}},
                                 {I::EmptyName{}},
                                 {I::DuplicateSignalName{"clk"}},
                                 {I::InvalidSignalName{"2x"}},
                                 {I::EmptyPin{"2x"}},
                                 {I::SharedPin{"7", {"clk", "clk", "led"}}},
                                 {I::InvalidFrequency{"clk"}},
                                 {I::Unsupported{"clk", "ioStandard"}},
                                 {I::Unsupported{"led", "pull=down"}},
                                 {I::Unsupported{"led", "drive"}},
                                 {I::InvalidUSB{"0x403:0x6010"}},
                                 {I::InvalidIDCode{"0x0A0B1C2D "}},
                             }));
  // A name of a line break alone isn't empty; only blanks are trimmed.
  board = goodBoard();
  board.name = "\n";
  EXPECT_EQ(issuesOf(board), std::vector<BoardIssue>{});
}

TEST(BoardIssue, PortNamesUSBIdsAndIdcodes) {
  struct Case {
    std::string name;
    bool valid;
  };
  // A name starts with a letter or underscore, may then hold digits and $, and may end in one
  // index of digits. led[0][1] has one index too many, and a blank or line break at either end
  // isn't forgiven.
  for (const auto& c : std::vector<Case>{{"led", true},      {"_a$b", true},   {"led[12]", true},  {"9led", false},
                                         {"$led", false},    {"a b", false},   {"a-b", false},     {"led[]", false},
                                         {"led[-1]", false}, {"led[x]", false}, {"led[0][1]", false}, {" led", false},
                                         {"led\n", false}}) {
    auto board = goodBoard();
    board.signals = {{.name = c.name, .pin = "99"}};
    EXPECT_EQ(issuesOf(board).empty(), c.valid) << '"' << c.name << '"';
  }
  // An id is 0x or 0X and exactly four hex digits; "0xO403" has the letter O where a zero belongs.
  for (const auto& [vid, valid] : std::vector<std::pair<std::string, bool>>{
           {"0x0403", true}, {"0XABCD", true}, {"0x040", false}, {"0xO403", false}, {"0x04030", false}, {"0403", false}}) {
    auto board = goodBoard();
    // The pid is valid in each case, so the result depends on the vid alone.
    board.usb = {{.vid = vid, .pid = "0x6010"}};
    EXPECT_EQ(issuesOf(board).empty(), valid) << vid;
  }
  // The same rule with exactly eight digits: seven, nine or a missing prefix fail.
  for (const auto& [code, valid] : std::vector<std::pair<std::string, bool>>{
           {"0x0362D093", true}, {"0x0362D09", false}, {"0x0362D0931", false}, {"0362D093", false}}) {
    auto board = goodBoard();
    board.idcode = code;
    EXPECT_EQ(issuesOf(board).empty(), valid) << code;
  }
}

TEST(BoardIssue, SettingsAreCheckedAgainstTheFamilysConstraintFormat) {
  auto board = goodBoard();
  // One signal with three settings, none of which the ice40 format can express, so each brings its
  // own issue. A pull is named together with its value, the others by field only.
  board.signals = {{.name = "a", .pin = "1", .ioStandard = "LVCMOS33", .pull = BoardSignal::Pull::keeper,
                    .attributes = std::map<std::string, std::string>{{"SLEW", "FAST"}}}};
  EXPECT_EQ(issuesOf(board), (std::vector<BoardIssue>{{I::Unsupported{"a", "ioStandard"}},
                                                      {I::Unsupported{"a", "pull=keeper"}},
                                                      {I::Unsupported{"a", "attributes"}}}));
  // For ecp5 the I/O standard and the attributes are accepted, and only the keeper pull remains.
  board.target = {"ecp5", "25k", "CABGA256", "6"};
  EXPECT_EQ(issuesOf(board), (std::vector<BoardIssue>{{I::Unsupported{"a", "pull=keeper"}}}));
  // An unknown family reports the part alone.
  board.target = {"nofamily", "x", {}, {}};
  const auto issues = issuesOf(board);
  // The signal still carries its settings, yet none is reported: without a known family there is
  // no format to judge them by.
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<I::Target>(issues[0].value));
}

// name becomes the last part of the test's name, so it may hold only letters, digits and
// underscores and must be unique in the list.
struct TargetSentenceCase {
  const char* name;
  DeviceTarget::Issue issue;
  std::string sentence;
};

class BoardIssueTargetSentence : public testing::TestWithParam<TargetSentenceCase> {};

// A board issue and a draft problem that wrap a part's problem say that
// problem's sentence and nothing of their own.
TEST_P(BoardIssueTargetSentence, IsThePartsSentenceAlone) {
  const auto& c = GetParam();
  const BoardIssue issue{I::Target{c.issue}};
  EXPECT_EQ(issue.message(), c.sentence);
  EXPECT_EQ((BoardDraft::Problem{BoardDraft::Problem::Board{issue}}).message(), c.sentence);
}

using TargetIssue = DeviceTarget::Issue;

// A new kind of part problem needs a line here, as its sentence is checked nowhere else in these
// tests. The lambda at the end names each case after its name field instead of a bare number.
INSTANTIATE_TEST_SUITE_P(
    Cases, BoardIssueTargetSentence,
    testing::Values(
        TargetSentenceCase{"unknownFamily", {TargetIssue::UnknownFamily{"nexus"}},
                           "Quarnel doesn't know the family \u201cnexus\u201d."},
        TargetSentenceCase{"unknownDevice", {TargetIssue::UnknownDevice{"hx9k"}},
                           "Quarnel doesn't know the device \u201chx9k\u201d."},
        TargetSentenceCase{"packageNotOffered", {TargetIssue::PackageNotOffered{"bg400"}},
                           "The device doesn't come in the package \u201cbg400\u201d."},
        TargetSentenceCase{"speedNotOffered", {TargetIssue::SpeedNotOffered{"9"}},
                           "The device has no speed grade \u201c9\u201d."},
        TargetSentenceCase{"packageMissing", {TargetIssue::PackageMissing{}}, "Choose a package."},
        TargetSentenceCase{"speedMissing", {TargetIssue::SpeedMissing{}}, "Choose a speed grade."},
        TargetSentenceCase{"unexpectedPackage", {TargetIssue::UnexpectedPackage{}}, "This family has no package choice."},
        TargetSentenceCase{"unexpectedSpeed", {TargetIssue::UnexpectedSpeed{}}, "This family has no speed grade."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
