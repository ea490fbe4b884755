/*
 * Scans real folder trees in a scratch folder and checks the resulting library and problem list.
 * Boards come from packs named by path, then from installed packs under Packages/name/version,
 * then from loose user files, and a later one takes the place of an earlier one with the same id.
 * Whatever can't be used becomes a problem without hiding the rest. With a device database, boards
 * are also checked for parts it offers.
 */
#include "packs/BoardScanner.hpp"

#include "common/TestSupport.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace quarnel {
namespace {
namespace fs = std::filesystem;

// Pastes its arguments into JSON unescaped, so they must not contain quotes. The target is a part
// the device database offers, and the replaces key is left out when empty.
std::string board(const std::string& id, const std::string& name, const std::string& vendor = "Acme",
                  const std::string& replaces = "") {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + name + R"(", "vendor": ")" + vendor +
         R"(", "target": {"family": "ice40", "device": "hx1k", "package": "tq144"})" +
         (replaces.empty() ? "" : R"(, "replaces": [")" + replaces + R"("])") + "}";
}

std::string manifest(const std::string& id, const std::string& version) {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": "Boards", "version": ")" + version + R"(", "type": "boards"})";
}

// Keeps the order of the entries, so comparing the ids checks the sorting too.
std::vector<std::string> ids(const std::vector<BoardLibrary::Entry>& entries) {
  std::vector<std::string> found;
  for (const auto& entry : entries) found.push_back(entry.board.id);
  return found;
}

class BoardScannerTest : public ::testing::Test {
 protected:
  ScratchFolder folder = ScratchFolder::make("boards").value();
  fs::path root() const { return folder.path(); }
  // Only names the places and creates nothing; a test writes just the folders it needs, and the
  // scanner copes with the others missing.
  BoardScanner::Locations locations() const {
    return {{root() / "builtin"}, root() / "Packages", root() / "Boards"};
  }
};

TEST_F(BoardScannerTest, PacksThenInstalledThenUserFilesWithTheLastOneWinning) {
  test::writeFile(root() / "builtin/pack.json", manifest("acme.boards", "2.0"));
  test::writeFile(root() / "builtin/boards/stick.fpgaboard", board("stick", "Stick", "Lattice"));
  test::writeFile(root() / "builtin/boards/old.fpgaboard", board("old", "Old board"));
  // Not valid JSON on purpose: if the scan went into subfolders, this file would turn up among the
  // problems.
  test::writeFile(root() / "builtin/boards/deeper/x.fpgaboard", "not read");
  // Two versions of one installed pack, of which only the newest, 1.10, is used. The folder is
  // called other, but the entry's source takes the id from the manifest.
  test::writeFile(root() / "Packages/other/1.9/pack.json", manifest("other.boards", "1.9"));
  test::writeFile(root() / "Packages/other/1.10/pack.json", manifest("other.boards", "1.10"));
  // This board names old as replaced, which moves the built-in board out of the entries although
  // their ids differ.
  test::writeFile(root() / "Packages/other/1.10/boards/new.fpgaboard", board("new", "New board", "Acme", "old"));
  test::writeFile(root() / "Boards/a.fpgaboard", board("mine", "Mine A"));
  // Two user files with one id are no fault: files are taken in name order, and the last one
  // stands.
  test::writeFile(root() / "Boards/b.fpgaboard", board("mine", "Mine B"));
  // The extension must be in small letters, so this file is passed over without a problem.
  test::writeFile(root() / "Boards/c.FPGABOARD", board("upper", "Not read"));
  test::writeFile(root() / "Boards/stick.fpgaboard", board("stick", "My stick", "Lattice"));
  const auto scanned = BoardScanner::scan(locations());
  EXPECT_TRUE(scanned.problems.empty());
  // Sorted by vendor, then name; the replaced pack board kept apart.
  EXPECT_EQ(ids(scanned.library.entries), (std::vector<std::string>{"mine", "new", "stick"}));
  EXPECT_EQ(scanned.library.entry("mine")->board.name, "Mine B");
  EXPECT_EQ(scanned.library.entry("stick")->board.name, "My stick");
  EXPECT_EQ(ids(scanned.library.replaced), (std::vector<std::string>{"old"}));
  // A lookup by id still finds a replaced board, though it is no longer among the entries.
  EXPECT_EQ(scanned.library.entry("old")->board.name, "Old board");
  // Each board says where it was read, a replaced one too.
  using Source = BoardLibrary::Source;
  EXPECT_EQ(scanned.library.entry("stick")->source, (Source{Source::User{}}));
  EXPECT_EQ(scanned.library.entry("stick")->url, root() / "Boards/stick.fpgaboard");
  EXPECT_EQ(scanned.library.entry("new")->source, (Source{Source::Installed{"other.boards", "1.10"}}));
  EXPECT_EQ(scanned.library.entry("old")->source, (Source{Source::BuiltIn{"acme.boards", "2.0"}}));
}

TEST_F(BoardScannerTest, WhatCannotBeUsedIsAProblemBesideTheRest) {
  test::writeFile(root() / "builtin/pack.json", manifest("acme.boards", "1.0"));
  // Inside a single pack a repeated id spoils the whole pack, so neither board is listed. Between
  // user files it would merely override.
  test::writeFile(root() / "builtin/boards/a.fpgaboard", board("same", "A"));
  test::writeFile(root() / "builtin/boards/b.fpgaboard", board("same", "B"));
  test::writeFile(root() / "Boards/broken.fpgaboard", "{");
  // Nothing but a schema, yet the failure is the unsupported schema and not the missing fields.
  test::writeFile(root() / "Boards/future.fpgaboard", R"({"schema": 2})");
  // A folder with a board's extension is reported, not skipped.
  fs::create_directories(root() / "Boards/folder.fpgaboard");
  test::writeFile(root() / "Boards/good.fpgaboard", board("good", "Good"));
  const auto scanned = BoardScanner::scan(locations());
  EXPECT_EQ(ids(scanned.library.entries), (std::vector<std::string>{"good"}));
  // One problem for the pack and one for each of the three unusable user entries; the pack comes
  // first and the files follow by name.
  ASSERT_EQ(scanned.problems.size(), 4u);
  const auto* pack = std::get_if<BoardScanner::Problem::Pack>(&scanned.problems[0].value);
  ASSERT_TRUE(pack);
  EXPECT_EQ(pack->failure.message(), "duplicateBoardID(\"same\")");
  std::vector<std::string> files;
  for (std::size_t i = 1; i < scanned.problems.size(); ++i)
    files.push_back(std::get<BoardScanner::Problem::Board>(scanned.problems[i].value).location.filename().string());
  EXPECT_EQ(files, (std::vector<std::string>{"broken.fpgaboard", "folder.fpgaboard", "future.fpgaboard"}));
  EXPECT_EQ(std::get<BoardScanner::Problem::Board>(scanned.problems[3].value).error.text(), "unsupportedSchema(2)");
}

// Checked against the device database, a board of a pack or a user file
// whose part isn't offered is a problem and no entry; without a database
// every board is kept. An archive pack counts like a folder.
TEST_F(BoardScannerTest, BoardsOfUnknownPartsAreProblemsWithADatabase) {
  const auto& database = DeviceDatabase::shared();
  ASSERT_TRUE(database.has_value());
  // An archive pack is one JSON document that maps inner paths to file texts. dump escapes the
  // manifest and boards nested in it as strings.
  const std::string boardsPack = nlohmann::json{
      {"schema", 1},
      {"files",
       {{"pack.json", manifest("acme.boards", "1.0")},
        {"boards/good.fpgaboard", board("good", "Good")},
        {"boards/odd.fpgaboard", R"({"schema": 1, "id": "odd", "name": "Odd", "vendor": "Acme",
            "target": {"family": "ice40", "device": "hx1k", "package": "nosuch"}})"}}}}.dump();
  test::writeFile(root() / "acme.fpgapack", boardsPack);
  test::writeFile(root() / "Boards/mine.fpgaboard", R"({"schema": 1, "id": "mine", "name": "Mine", "vendor": "Me",
      "target": {"family": "nosuch", "device": "x"}})");
  const BoardScanner::Locations where{{root() / "acme.fpgapack"}, std::nullopt, root() / "Boards"};
  // Without a database even unknown parts are kept, sorted by vendor: both Acme boards, then the
  // one by Me.
  EXPECT_EQ(ids(BoardScanner::scan(where).library.entries), (std::vector<std::string>{"good", "odd", "mine"}));

  const auto checked = BoardScanner::scan(where, &*database);
  EXPECT_EQ(ids(checked.library.entries), (std::vector<std::string>{"good"}));
  using Unknown = BoardScanner::Problem::UnknownTarget;
  ASSERT_EQ(checked.problems.size(), 2u);
  // The location is the archive's path with the inner path appended, so it names the board
  // although no such file is on disk.
  EXPECT_EQ(std::get<Unknown>(checked.problems[0].value).location, root() / "acme.fpgapack/boards/odd.fpgaboard");
  // Here the family itself is unknown, while the odd board failed on its package alone.
  EXPECT_EQ(std::get<Unknown>(checked.problems[1].value).target.family, "nosuch");
}

// Every entry carries what the board checks found, the same checks the
// board editor shows; such a board stays in the library.
TEST_F(BoardScannerTest, EntriesCarryTheirBoardsIssues) {
  // Pin " 1" differs from "1" only by a leading blank and must count as the same pin. The board is
  // still an entry, since its part is known.
  test::writeFile(root() / "Boards/leds.fpgaboard", R"({"schema": 1, "id": "me.leds", "name": "Leds", "vendor": "Me",
      "target": {"family": "ice40", "device": "hx1k", "package": "tq144"},
      "signals": [{"name": "a", "pin": "1"}, {"name": "b", "pin": " 1", "pull": "down"}],
      "usb": [{"vid": "0x403", "pid": "0x6010"}]})");
  const auto scanned = BoardScanner::scan(locations(), &*DeviceDatabase::shared());
  ASSERT_EQ(scanned.library.entries.size(), 1u);
  // The shared pin is named in trimmed form with both signals, the pull by signal and value, and
  // the USB pair as written, with its three-digit vid.
  EXPECT_EQ(scanned.library.entries[0].issues,
            (std::vector<BoardIssue>{{BoardIssue::SharedPin{"1", {"a", "b"}}},
                                     {BoardIssue::Unsupported{"b", "pull=down"}},
                                     {BoardIssue::InvalidUSB{"0x403:0x6010"}}}));
}

// Missing folders are an ordinary state: the result equals a default one, so there are no problems
// either.
TEST_F(BoardScannerTest, MissingFoldersGiveAnEmptyLibrary) {
  const auto scanned = BoardScanner::scan({{}, root() / "none", root() / "none"});
  EXPECT_EQ(scanned, BoardScanner::Result{});
}

}  // namespace
}  // namespace quarnel
