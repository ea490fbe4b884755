/*
 * Checks the editable form of a board and the storing of finished boards in a folder. A draft
 * starts empty or from an existing board, derives an id from vendor and name unless it holds its
 * own, lists its problems and turns into a BoardDefinition. Saving takes that definition, names
 * the file after the id and needs to be told which file the board came from, or it treats the
 * board as new. The store tests work in a scratch folder.
 */
#include "boards/BoardDraft.hpp"
#include "boards/UserBoards.hpp"

#include "devices/DeviceDatabase.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {
namespace fs = std::filesystem;

TEST(BoardDraft, SuggestedIDsFoldAndJoinTheParts) {
  struct Case {
    std::string vendor, name, id;
  };
  // An empty vendor becomes "my" and an empty name "board". "Ünï  Corp." loses its accents and
  // capitals, its two blanks become one hyphen and the final dot goes, which gives "uni-corp".
  // "***" leaves nothing usable, so it counts as empty.
  for (const auto& c : std::vector<Case>{
           {"", "", "my.board"},
           {"", "X-1", "my.x-1"},
           {"\u00dcn\u00ef  Corp.", "", "uni-corp.board"},
           {"Acme Labs", "Dev Board 2", "acme-labs.dev-board-2"},
           {"Acme", "***", "acme.board"},
           {"  Acme  ", "Ｓｔｉｃｋ", "acme.stick"},  // full-width letters
       })
    EXPECT_EQ(BoardDraft::suggestedID(c.vendor, c.name), c.id) << c.vendor << " / " << c.name;
}

TEST(BoardDraft, MakingTheBoardTrimsTextsAndOrdersConfigurationPins) {
  auto draft = BoardDraft::initEmpty({"ice40", "up5k", "sg48", std::nullopt});
  draft.vendor = "  Acme  ";
  draft.name = "   ";
  draft.revision = " \n ";
  draft.note = "\tkeep me ";
  draft.idcode = "  ";
  // Given as i2c, jtag, i2c; the board gets jtag, i2c, without the repeat and in the fixed order.
  draft.configPinsAsGPIO = {ConfigurationPin::i2c, ConfigurationPin::jtag, ConfigurationPin::i2c};
  const auto board = draft.makeBoard();
  EXPECT_EQ(board.vendor, "Acme");
  EXPECT_EQ(board.name, "");
  EXPECT_EQ(board.id, "acme.board");  // white space only separates
  EXPECT_EQ(board.revision, std::nullopt);
  EXPECT_EQ(board.note, "keep me");
  // The idcode is passed on untrimmed, unlike the revision, where blanks alone turn into nullopt.
  EXPECT_EQ(board.idcode, "  ");
  EXPECT_EQ(board.configPinsAsGPIO, (std::vector{ConfigurationPin::jtag, ConfigurationPin::i2c}));
}

TEST(BoardDraft, ABoardComesBackWithItsIDAndFreshRows) {
  BoardDefinition own{.id = "acme.stick", .name = "Stick", .vendor = "Acme"};
  own.clocks = {{.name = "clk", .pin = "35", .frequencyMHz = 12}};
  BoardDefinition custom = own;
  custom.id = "acme.stick-v2";
  // "acme.stick" is just what vendor and name suggest, so the draft stores no customID and the id
  // will follow a later change of name. "acme.stick-v2" differs from the suggestion and is kept as
  // the user's own.
  const auto a = BoardDraft::initFromBoard(own);
  EXPECT_EQ(a.customID, std::nullopt);
  EXPECT_EQ(BoardDraft::initFromBoard(custom).customID, "acme.stick-v2");
  EXPECT_EQ(a.makeBoard().id, "acme.stick");
  EXPECT_EQ(BoardDraft::initFromBoard(custom).makeBoard().id, "acme.stick-v2");
  EXPECT_NE(a, BoardDraft::initFromBoard(own));  // rows get new ids
  // Only a copy keeps the row ids. Comparing a draft with a second one made from the same board
  // would therefore report a change where there is none.
  const auto copy = a;
  EXPECT_EQ(copy, a);
}

TEST(BoardDraft, ProblemsComeInOrderAndTheUsersOwnIDWinsOverAPackBoard) {
  const auto& database = DeviceDatabase::shared();
  ASSERT_TRUE(database);
  auto draft = BoardDraft::initEmpty({"ice40", "up5k", "sg48", std::nullopt});
  draft.vendor = "Acme";
  draft.name = "Stick";
  draft.clocks = {{.clock = {.name = "clk", .pin = "35", .frequencyMHz = 0}}};
  draft.signals = {{.signal = {.name = "led", .pin = "35"}}, {.signal = {.name = "2bad", .pin = ""}}};
  // The second argument holds the ids of the user's own boards, the third maps pack board ids to
  // their names. The draft's suggested id, acme.stick, is in both, and only the clash with the
  // user's own board is reported.
  const auto problems = draft.problems(&*database, {"acme.stick"}, {{"acme.stick", "Pack Stick"}});
  std::vector<std::string> messages;
  for (const auto& problem : problems) messages.push_back(problem.message());
  // The order is part of the contract: names, missing pins, shared pins, clock frequencies, USB,
  // programmer and last the id. In the shared pin message the clock stands before the signal.
  EXPECT_EQ(messages, (std::vector<std::string>{
                          "\u201c2bad\u201d can't be a port name (letters, digits and \u201c_\u201d, optionally a bit "
                          "like \u201cled[0]\u201d).",
                          "\u201c2bad\u201d has no pin.",
                          "Pin 35 is used by clk, led.",
                          "The clock \u201cclk\u201d needs a frequency above 0 MHz.",
                          "No USB match: Quarnel can't tell when this board is connected. Add the vendor and product "
                          "id of its USB bridge, and its product name if it reports one.",
                          "No programmer: projects made from this board can't be programmed until you set one, e.g. "
                          "openFPGALoader with -b <board name>.",
                          "Another of your boards already has the id \u201cacme.stick\u201d. Change the name or the id.",
                      }));
  std::vector<bool> blocking;
  for (const auto& problem : problems) blocking.push_back(problem.isBlocking());
  // A shared pin, a missing USB match and a missing programmer are warnings; the other four
  // problems block.
  EXPECT_EQ(blocking, (std::vector{true, true, false, true, false, false, true}));
  EXPECT_EQ(draft.problems(&*database, {}, {{"acme.stick", "Pack Stick"}}).back(),
            (BoardDraft::Problem{BoardDraft::Problem::Replaces{"acme.stick"}}));
}

class UserBoardsTest : public ::testing::Test {
 protected:
  ScratchFolder scratch = ScratchFolder::make("user-boards").value();
  // The tests never create this subfolder themselves, so the first save has to succeed without
  // their help.
  fs::path folder() const { return scratch.path() / "Boards"; }
  static BoardDefinition board(const std::string& id) {
    return {.id = id, .name = "Stick", .vendor = "Acme", .target = {"ice40", "up5k", "sg48", std::nullopt}};
  }
};

TEST_F(UserBoardsTest, SavesUnderTheIDAndNeverOverwritesAnotherBoard) {
  // nullopt as the last argument means a new board. Passing the path of the file it was read from
  // means an edit, which may replace that file.
  const auto saved = UserBoards::save(board("acme.stick"), folder(), std::nullopt);
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, folder() / "acme.stick.fpgaboard");
  std::ifstream in(*saved);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(BoardDefinition::load(text)->id, "acme.stick");

  // The same board and id again, but without the original path, so it counts as a different board
  // and the file stays as it is.
  const auto again = UserBoards::save(board("acme.stick"), folder(), std::nullopt);
  EXPECT_EQ(again.error(), (UserBoards::Failure{UserBoards::Failure::IDInUse{"acme.stick"}}));
  EXPECT_EQ(again.error().message(), "Another of your boards already has the id \u201cacme.stick\u201d.");
  EXPECT_EQ(UserBoards::save(board("Bad Id"), folder(), std::nullopt).error().message(),
            "\u201cBad Id\u201d isn't a valid board id.");

  // Saved over itself, and renamed: the original file goes.
  EXPECT_TRUE(UserBoards::save(board("acme.stick"), folder(), *saved));
  const auto renamed = UserBoards::save(board("acme.stick-2"), folder(), *saved);
  ASSERT_TRUE(renamed);
  EXPECT_FALSE(fs::exists(*saved));
  EXPECT_TRUE(fs::exists(*renamed));
}

TEST_F(UserBoardsTest, AFailedRemovalReadsAsAFailedSave) {
  // Removing a file that isn't there is an error and not a silent success. Removal shares its
  // failure type with saving, hence the wording expected below.
  const auto removed = UserBoards::remove(folder() / "gone.fpgaboard");
  ASSERT_FALSE(removed);
  EXPECT_TRUE(removed.error().message().starts_with("The board couldn't be saved: ")) << removed.error().message();
}

}  // namespace
}  // namespace quarnel
