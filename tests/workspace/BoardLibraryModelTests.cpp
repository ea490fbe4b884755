/*
 * Drives the board library's model over a real BoardStore whose folders lie in a temporary
 * directory. The set-up writes a built-in pack with two boards and a user folder with two more,
 * one of which has the id of a pack board and hides it. The tests act on the model by search,
 * selection, import, save and delete, then read the outcome from its `editor`, `errorMessage` and
 * `selection`, and from the files on disk. The store is built on first use, so the files have to
 * be written before that.
 */
#include "workspace/BoardLibraryModel.hpp"

#include "devices/DeviceDatabase.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>


namespace quarnel {
namespace {
namespace fs = std::filesystem;

// A minimal board file for the ice40 family. The values go into the JSON unescaped, so they must
// not contain quotes or backslashes.
std::string boardFile(const std::string& id, const std::string& name, const std::string& device = "hx1k",
                      const std::string& package = "tq144") {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + name +
         R"(", "vendor": "Acme", "target": {"family": "ice40", "device": ")" + device + R"(", "package": ")" + package +
         R"("}})";
}

class BoardLibraryModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store checks boards against this database and gets its address below; if it can't be
    // loaded, the failed assertion keeps the test body from running.
    ASSERT_TRUE(DeviceDatabase::shared());
    folder.write("builtin/pack.json",
          R"({"schema": 1, "id": "acme.boards", "name": "Boards", "version": "1.0", "type": "boards"})");
    folder.write("builtin/boards/stick.fpgaboard", boardFile("acme.stick", "Stick"));
    folder.write("builtin/boards/break.fpgaboard", boardFile("acme.breakout", "Br\u00e9akout", "up5k", "sg48"));
    // Same id as the pack's Stick, under another name, so a test can tell by the name which of the
    // two is in use.
    folder.write("Boards/acme.stick.fpgaboard", boardFile("acme.stick", "My Stick"));
    folder.write("Boards/mine.fpgaboard", boardFile("acme.mine", "Mine"));
  }
  // Makes the store at the first call and returns the same one afterwards. `main` is passed for
  // both executors, so the test controls all of the store's queued work. Nothing is written to
  // "Packages", which leaves the installed section empty.
  BoardStore& store() {
    if (!store_)
      store_ = BoardStore::make(main, main, BoardScanner::Locations{{root() / "builtin"}, root() / "Packages", root() / "Boards"},
                                &*DeviceDatabase::shared());
    return *store_;
  }
  fs::path root() const { return folder.path(); }
  // Keeps the order of the entries, so comparing the names checks the sorting as well.
  static std::vector<std::string> names(const std::vector<BoardStore::Entry>& entries) {
    std::vector<std::string> found;
    for (const auto& entry : entries) found.push_back(entry.board.name);
    return found;
  }

  test::TempFolder folder;
  std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
  std::shared_ptr<BoardStore> store_;
};

TEST_F(BoardLibraryModelTest, SectionsAndSearchIgnoringCaseAccentsAndBlanks) {
  BoardLibraryModel model(store());
  using Section = BoardLibraryModel::Section;
  EXPECT_EQ(names(model.entries(Section::mine)), (std::vector<std::string>{"Mine", "My Stick"}));
  // The pack's Stick is missing here because the user's board with the same id stands in for it.
  EXPECT_EQ(names(model.entries(Section::builtIn)), (std::vector<std::string>{"Bréakout"}));
  EXPECT_TRUE(model.entries(Section::installed).empty());
  struct Case {
    std::string search;
    std::vector<std::string> found;
  };
  // Blanks alone filter nothing, and blanks around a word are dropped. "UP5K" matches the device
  // and "acme.b" the id acme.breakout, while the family "ice40" isn't searched and finds nothing.
  for (const auto& c : std::vector<Case>{{" \t", {"Bréakout"}},
                                         {"BREAKOUT", {"Bréakout"}},
                                         {"  UP5K ", {"Bréakout"}},
                                         {"ice40", {}},
                                         {"acme.b", {"Bréakout"}}}) {
    model.search.set(c.search);
    EXPECT_EQ(names(model.entries(Section::builtIn)), c.found) << "\"" << c.search << "\"";
  }
  model.selection.set("acme.mine");
  model.search.set("nothing");
  ASSERT_TRUE(model.selectedEntry());  // a hidden selection stays
  EXPECT_EQ(model.selectedEntry()->board.name, "Mine");
}

TEST_F(BoardLibraryModelTest, NewAndCopiedBoards) {
  // Without any folder there is no board and no selection, so a new board starts from the model's
  // own defaults: a part, and a 12 MHz clock that still lacks its pin.
  auto empty = BoardStore::make(main, main, BoardScanner::Locations{{}, std::nullopt, std::nullopt});
  BoardLibraryModel bare(*empty);
  bare.newBoard();
  ASSERT_TRUE(*bare.editor);
  EXPECT_EQ(bare.editor->value().draft.target, (DeviceTarget{"ice40", "up5k", "sg48", std::nullopt}));
  ASSERT_EQ(bare.editor->value().draft.clocks.size(), 1u);
  EXPECT_EQ(bare.editor->value().draft.clocks[0].clock, (BoardClock{.name = "clk", .pin = "", .frequencyMHz = 12}));

  BoardLibraryModel model(store());
  model.selection.set("acme.breakout");
  model.newBoard();
  EXPECT_EQ(model.editor->value().draft.target.device, "up5k");
  // Each opened editor has an id of its own, so replacing one draft by another can be noticed even
  // when their contents are alike.
  const auto first = model.editor->value().id;
  model.duplicate(*model.selectedEntry());
  const auto& copy = model.editor->value();
  EXPECT_NE(copy.id, first);
  EXPECT_EQ(copy.draft.name, "Bréakout Copy");
  // The copy takes over neither a fixed id nor a link to the board it came from, so it stands as a
  // board of its own.
  EXPECT_EQ(copy.draft.customID, std::nullopt);
  EXPECT_EQ(copy.original, std::nullopt);
}

TEST_F(BoardLibraryModelTest, ImportsAcceptConstraintFilesOnlyAndReportWhatWasLeft) {
  BoardLibraryModel model(store());
  // The content would be fine in a .pcf file; the extension alone decides, and no editor opens.
  folder.write("notes.txt", "set_io led 1\n");
  model.importConstraints(root() / "notes.txt");
  EXPECT_EQ(*model.errorMessage, "notes.txt isn't a constraints file (.pcf, .lpf, .cst, .ccf or .xdc).");
  EXPECT_FALSE(*model.editor);

  // These two bytes are not valid UTF-8, so the file passes the check of its extension and fails
  // at the reading.
  folder.write("bad.pcf", "\xff\xfe");
  model.importConstraints(root() / "bad.pcf");
  EXPECT_EQ(*model.errorMessage, "bad.pcf couldn't be read.");

  std::string text = "set_io led 1\nset_frequency clk 12\n";
  for (int i = 0; i < 7; ++i) text += "junk\n";
  // The extension counts in capitals too, and the name without it becomes the draft's name.
  folder.write("Stick.PCF", text);
  model.importConstraints(root() / "Stick.PCF");
  ASSERT_TRUE(*model.editor);
  const auto& notes = model.editor->value().notes;
  ASSERT_EQ(notes.size(), 8u);
  EXPECT_EQ(notes[0], "1 pins from Stick.PCF. Check the part, name the vendor, and give clocks their frequency.");
  EXPECT_EQ(notes[1], "Line 3 couldn't be read: junk");
  EXPECT_EQ(notes[6], "2 more lines couldn't be read.");
  EXPECT_EQ(notes[7], "Settings without a pin were left out: clk.");
  EXPECT_EQ(model.editor->value().draft.name, "Stick");

  Project project;
  project.name = "blinky";
  project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  // A file that isn't a constraints file adds no pins here, even though it holds a set_io line.
  // Unlike an import, this still opens a draft, with the project's name and target.
  model.boardFromProject(project, {root() / "notes.txt"});
  EXPECT_EQ(model.editor->value().notes[0],
            "0 pins from blinky. Check the part, name the vendor, and give clocks their frequency.");
  EXPECT_EQ(model.editor->value().draft.target, project.target);
}

TEST_F(BoardLibraryModelTest, SavingAndDeletingUserBoards) {
  BoardLibraryModel model(store());
  model.newBoard();
  // A copy of the editor's value: changes to it reach the model only through `editor.set`.
  auto editor = **model.editor;
  editor.draft.vendor = "Acme";
  editor.draft.name = "Mine";  // acme.mine is taken by another user board
  editor.draft.clocks[0].clock.pin = "35";
  model.editor.set(editor);
  EXPECT_FALSE(model.save());
  EXPECT_EQ(*model.errorMessage, std::nullopt);  // refused without a message
  // The id is made from vendor and name: "Acme" and "Fresh" give acme.fresh, which is free. The
  // same id then names the file and becomes the selection, and the editor closes.
  editor.draft.name = "Fresh";
  model.editor.set(editor);
  ASSERT_TRUE(model.save());  // no USB match and no programmer only warn
  EXPECT_EQ(*model.selection, "acme.fresh");
  EXPECT_FALSE(*model.editor);
  EXPECT_TRUE(fs::exists(root() / "Boards/acme.fresh.fpgaboard"));
  EXPECT_TRUE(store().entryWithID("acme.fresh"));

  // The user's stick stands in for the pack's: deleting it brings the
  // pack board back under the same selection.
  model.selection.set("acme.stick");
  model.remove(*model.selectedEntry());
  ASSERT_TRUE(model.selectedEntry());
  EXPECT_EQ(model.selectedEntry()->board.name, "Stick");
  EXPECT_FALSE(model.selectedEntry()->source.isUser());
  // A pack board is never removed.
  model.remove(*model.selectedEntry());
  EXPECT_TRUE(store().entryWithID("acme.stick"));
  // No pack board has this id, so deleting the file leaves nothing to show and the selection is
  // cleared, unlike with acme.stick above.
  model.selection.set("acme.fresh");
  model.remove(*model.selectedEntry());
  EXPECT_EQ(*model.selection, std::nullopt);
  EXPECT_FALSE(fs::exists(root() / "Boards/acme.fresh.fpgaboard"));
}

}  // namespace
}  // namespace quarnel
