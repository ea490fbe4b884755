/*
 * Checks how a document keeps its change count and dirty state, first when its text is replaced
 * from disk, then when a save is recorded against an older count.
 */
#include "workspace/TextEditorDocument.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct DiskCase {
  // Becomes the test's name suffix, so it must be unique among the cases and hold only characters
  // GoogleTest accepts.
  std::string name;
  std::string before;
  std::string after;
};

class TextEditorDocumentFromDisk : public testing::TestWithParam<DiskCase> {};

TEST_P(TextEditorDocumentFromDisk, TakesTheTextExactlyAndCountsAsSaved) {
  TextEditorDocument document(GetParam().before);
  int edits = 0;
  document.setEditCallback([&] { ++edits; });
  document.applyFromDisk(GetParam().after);
  EXPECT_EQ(document.text(), GetParam().after);
  EXPECT_FALSE(document.isDirty());
  EXPECT_EQ(edits, 0);
  // The count advances although the edit callback stays silent, even where only line endings
  // differ, as from "a\nb\n" to "a\r\nb\r\n".
  EXPECT_EQ(document.changeCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Texts, TextEditorDocumentFromDisk,
                         testing::Values(DiskCase{"middleLine", "a\r\nb\r\nc\r\n", "a\r\nB\r\nc\r\n"},
                                         DiskCase{"appended", "a\nb\n", "a\nb\nc\n"},
                                         DiskCase{"emptied", "a\rb\r", ""},
                                         DiskCase{"fromEmpty", "", "x\r\ny"},
                                         DiskCase{"repeatedLines", "x\nx\nx\n", "x\nx\n"},
                                         DiskCase{"endingsOnly", "a\nb\n", "a\r\nb\r\n"}),
                         [](const auto& info) { return info.param.name; });

TEST(TextEditorDocument, SavedAtAnOlderCountStaysDirty) {
  TextEditorDocument document("");
  document.replace(0, 0, u"a");
  const auto count = document.changeCount();
  document.replace(1, 0, u"b");
  // The count was taken at "a" and the text is now "ab", so this save doesn't cover the second
  // edit.
  document.markSaved(count);
  EXPECT_TRUE(document.isDirty());
  document.markSaved(document.changeCount());
  EXPECT_FALSE(document.isDirty());
}

}  // namespace
}  // namespace quarnel
