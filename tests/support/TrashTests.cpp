#include "support/Trash.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(Trash, MovesItemsWithTheirRecordAndNumbersARepeatedName) {
  test::TempFolder folder;
  const fs::path trash = folder.path() / "Trash";
  folder.write("src/uart 1%.v", "module a; endmodule\n");
  const auto first = Trash::move(FolderBoundary(folder.path()), folder.path() / "src/uart 1%.v", trash);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_FALSE(fs::exists(folder.path() / "src/uart 1%.v"));
  EXPECT_EQ(folder.read("Trash/files/uart 1%.v"), "module a; endmodule\n");
  const std::string info = folder.read("Trash/info/uart 1%.v.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (folder.path() / "src/uart%201%25.v").string() + "\n"
                                                                                                            "DeletionDate="))
      << info;

  folder.write("src/uart 1%.v", "again\n");
  folder.write("src/sub/x.v", "x\n");
  const auto second = Trash::move(FolderBoundary(folder.path()), folder.path() / "src/uart 1%.v", trash);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "uart 1%.v.2");
  const auto whole = Trash::move(FolderBoundary(folder.path()), "src", trash);
  ASSERT_TRUE(whole);
  EXPECT_EQ(folder.read("Trash/files/src/sub/x.v"), "x\n");
}

TEST(Trash, AMissingItemFailsAndLeavesNoRecord) {
  test::TempFolder folder;
  const auto moved = Trash::move(FolderBoundary(folder.path()), "gone.v", folder.path() / "Trash");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(fs::is_empty(folder.path() / "Trash/info"));
}

// The item is moved from the folder the boundary opened: a link out of the
// project on the way refuses the move by name, and puts nothing back there.
TEST(Trash, AnItemBehindALinkOutOfTheProjectStaysWhereItIs) {
  test::TempFolder folder;
  folder.write("project/top.v", "module top; endmodule\n");
  folder.write("theirs/notes.txt", "theirs\n");
  fs::create_symlink(folder.path() / "theirs", folder.path() / "project/src");
  const FolderBoundary boundary(folder.path() / "project");
  const auto moved = Trash::move(boundary, "src/notes.txt", folder.path() / "Trash");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(FolderBoundary::leadsOut(moved.error().code)) << moved.error().message();
  EXPECT_EQ(folder.read("theirs/notes.txt"), "theirs\n");
  EXPECT_FALSE(fs::exists(folder.path() / "Trash"));

  const auto trashed = Trash::move(boundary, "top.v", folder.path() / "Trash");
  ASSERT_TRUE(trashed);
  EXPECT_FALSE(Trash::putBack(*trashed, boundary, "src/top.v", folder.path() / "Trash"));
  EXPECT_FALSE(fs::exists(folder.path() / "theirs/top.v"));
  ASSERT_TRUE(Trash::putBack(*trashed, boundary, "top.v", folder.path() / "Trash"));
  EXPECT_EQ(folder.read("project/top.v"), "module top; endmodule\n");
  EXPECT_TRUE(fs::is_empty(folder.path() / "Trash/info"));
}

}  // namespace
}  // namespace quarnel
