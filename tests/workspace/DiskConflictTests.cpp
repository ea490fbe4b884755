/*
 * Merges two edits of one base text and checks what the user keeps, how many of the other
 * program's changes are lost and the sentence that explains it. The table runs one merge per row
 * through a single parameterised test, with `mine` fixed and theirs varying. The last test looks
 * at the lost lines as a diff. Expected texts are compared whole, so a change of wording or of a
 * line feed fails here.
 */
#include "workspace/DiskConflict.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct Row {
  std::string name;
  std::optional<std::string> theirs;  ///< absent: the other program deleted the file
  // The whole text that Keep My Version would write, line feeds included.
  std::string kept;
  std::size_t overlaps = 0;
  std::string explanation;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name when a case fails,
// so it has to stay in the namespace of Row.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// Base: six lines; mine changes the second and adds a last one.
const std::string base = "a\nb\nc\nd\ne\nf\n";
// The second line meets changes of theirs, while the added last line shows that an edit away from
// them survives each merge.
const std::string mine = "a\nB mine\nc\nd\ne\nf\ng mine\n";

class DiskConflictMerge : public ::testing::TestWithParam<Row> {};

TEST_P(DiskConflictMerge, KeepsMineWithTheirChangesThatDontOverlap) {
  const auto& row = GetParam();
  const auto conflict = DiskConflict::of(base, mine, row.theirs);
  EXPECT_EQ(conflict.keptText(), row.kept);
  EXPECT_EQ(conflict.merge.overlaps.size(), row.overlaps);
  // Deletion is told apart from an empty text: only an absent `theirs` sets the flag, and then
  // there are no overlaps to count.
  EXPECT_EQ(conflict.deleted, !row.theirs);
  EXPECT_EQ(conflict.explanation(), row.explanation);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DiskConflictMerge,
    ::testing::Values(
        Row{"separate", "a0\na\nb\nc\nD theirs\ne\nf\n", "a0\na\nB mine\nc\nD theirs\ne\nf\ng mine\n", 0,
            "The other program's changes don't overlap yours: Keep My Version keeps both (2 changes of theirs merged "
            "into your text)."},
        Row{"overlapping", "a\nB theirs\nc\nd\ne\nf\n", mine, 1,
            "1 change of the other program overlaps yours. Keep My Version keeps your lines there and drops theirs, "
            "shown below."},
        Row{"adjacentAndSeparate", "x\na\nb\nC theirs\nd\ne\nf\n", "x\na\nB mine\nc\nd\ne\nf\ng mine\n", 1,
            "1 change of the other program overlaps yours. Keep My Version keeps your lines there and drops theirs, "
            "shown below; 1 other change of theirs is merged in."},
        Row{"identical", mine, mine, 0,
            "The other program made the same changes as you: Keep My Version loses nothing."},
        Row{"deleted", std::nullopt, mine, 0,
            "The other program deleted the file. Keep My Version writes your text to it again."}),
    [](const auto& info) { return info.param.name; });

TEST(DiskConflict, TheDroppedLinesOfTheirsAreShownAsADiffOfTheBase) {
  const auto conflict = DiskConflict::of(base, mine, std::string("a\nB theirs\nB2 theirs\nc\nd\ne\nf\n"));
  // One base line became two of theirs, so the diff has one minus and two plus lines under the
  // base's line number.
  EXPECT_EQ(ThreeWayMerge::theirsDiff(conflict.merge.overlaps), "@@ line 2\n-b\n+B theirs\n+B2 theirs\n");
  // A last line without its line feed is still a line of its own in the diff.
  const auto cut = DiskConflict::of("a\nb", "a\nb mine", std::string("a\nb theirs"));
  EXPECT_EQ(ThreeWayMerge::theirsDiff(cut.merge.overlaps), "@@ line 2\n-b\n+b theirs\n");
  EXPECT_EQ(cut.keptText(), "a\nb mine");
}

}  // namespace
}  // namespace quarnel
