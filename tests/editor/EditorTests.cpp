/*
 * Checks the two line commands that turn a block of lines into new text without a document:
 * shifting by one indent step, and toggling line comments.
 */
#include "editor/Editor.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Lines = std::vector<std::u16string>;

TEST(EditorTest, ShiftingRewritesIndentationAndLeavesBlankLines) {
  const IndentPolicy spaces{false, 4, 4}, tabs{true, 4, 4};
  struct Case {
    Lines lines;
    bool right;
    IndentPolicy policy;
    Lines shifted;
  };
  // Indentation is measured in columns and written anew. Two spaces and a tab reach column 4, one
  // step more is 8, hence two tabs; six spaces become column 10, two tabs and two spaces. Shifting
  // left stops at column 0.
  for (const Case& c : std::initializer_list<Case>{
           {{u"a;", u"", u"  b;"}, true, spaces, {u"    a;", u"", u"      b;"}},
           {{u" a;", u"  ", u"\tb;"}, false, spaces, {u"a;", u"  ", u"b;"}},
           {{u"  a;"}, false, spaces, {u"a;"}},
           {{u"a;"}, false, spaces, {u"a;"}},
           {{u"  \ta;"}, true, tabs, {u"\t\ta;"}},
           {{u"      a;"}, true, tabs, {u"\t\t  a;"}},
       }) {
    EXPECT_EQ(Editor::shiftLines(c.lines, c.right, c.policy), c.shifted);
  }
}

TEST(EditorTest, CommentToggleAddsAtTheLeastIndentationAndRemovesOneSpace) {
  struct Case {
    Lines lines;
    std::u16string_view prefix;
    Lines toggled;
  };
  // Markers are removed only if each line that is not blank has one. In a mixed block the
  // commented line gets a second marker, so toggling again restores it.
  for (const Case& c : std::initializer_list<Case>{
           {{u"  a;", u"", u"    b;"}, u"//", {u"  // a;", u"", u"  //   b;"}},
           {{u"  // a;", u"", u"  //   b;"}, u"//", {u"  a;", u"", u"    b;"}},
           {{u"  a;", u"  // b;"}, u"//", {u"  // a;", u"  // // b;"}},
           {{u"//a;", u"//  b;"}, u"//", {u"a;", u" b;"}},
           {{u"x <= 1;"}, u"--", {u"-- x <= 1;"}},
           {{u"", u" "}, u"#", {u"", u" "}},
           {{u"a;"}, u"", {u"a;"}},
       }) {
    EXPECT_EQ(Editor::commentToggle(c.lines, c.prefix), c.toggled);
  }
}

}  // namespace
}  // namespace quarnel
