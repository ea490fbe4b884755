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
  const auto first = Trash::move(folder.path() / "src/uart 1%.v", trash);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_FALSE(fs::exists(folder.path() / "src/uart 1%.v"));
  EXPECT_EQ(folder.read("Trash/files/uart 1%.v"), "module a; endmodule\n");
  const std::string info = folder.read("Trash/info/uart 1%.v.trashinfo");
  EXPECT_TRUE(info.starts_with("[Trash Info]\nPath=" + (folder.path() / "src/uart%201%25.v").string() + "\n"
                                                                                                            "DeletionDate="))
      << info;

  folder.write("src/uart 1%.v", "again\n");
  folder.write("src/sub/x.v", "x\n");
  const auto second = Trash::move(folder.path() / "src/uart 1%.v", trash);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->filename(), "uart 1%.v.2");
  const auto whole = Trash::move(folder.path() / "src", trash);
  ASSERT_TRUE(whole);
  EXPECT_EQ(folder.read("Trash/files/src/sub/x.v"), "x\n");
}

TEST(Trash, AMissingItemFailsAndLeavesNoRecord) {
  test::TempFolder folder;
  const auto moved = Trash::move(folder.path() / "gone.v", folder.path() / "Trash");
  ASSERT_FALSE(moved);
  EXPECT_TRUE(fs::is_empty(folder.path() / "Trash/info"));
}

}  // namespace
}  // namespace quarnel
