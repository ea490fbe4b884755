/*
 * Checks how a tool call's JSON input becomes a pair of texts, before and after, and how that pair
 * becomes numbered diff lines. EditPreview::make gets the file through a reader, so the edit tests
 * pass one that answers from memory and touch no files. EditPreview::makeForApproval takes no
 * reader and works from the input alone. Previews and failures are mostly compared as whole
 * values, so a wrong path or flag fails as surely as wrong text. The last test uses real files to
 * cover the reader that fileReader returns.
 */
#include "agent/EditPreview.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarnel {
namespace {

using Line = EditPreview::Line;
using EditPreviewFailure = EditPreview::Failure;

// The text must parse, since the result is dereferenced unchecked.
JSONValue parsedJSON(std::string_view text) { return *JSONValue::parse(text); }

// Gives the same answer for whichever path is asked, with nullopt playing a missing file. The text
// is captured by value, so the reader can outlive the argument.
EditPreview::Reader fileHolding(std::optional<std::string> text) {
  return [text](std::string_view) { return text; };
}

// make returns an optional around the expected, empty for a tool without a preview. That outer
// layer is dereferenced here, so pass only tools that have one; failures stay in the returned
// expected.
std::expected<EditPreview, EditPreviewFailure> previewOf(std::string_view tool, std::string_view input, std::optional<std::string> file) {
  return *EditPreview::make(tool, parsedJSON(input), fileHolding(std::move(file)));
}

std::string numbered(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += "line " + std::to_string(i) + "\n";
  return text;
}

Line context(std::int64_t oldNumber, std::int64_t newNumber, std::string text) {
  return {Line::Context{}, oldNumber, newNumber, std::move(text)};
}
Line gap(std::int64_t count) { return {Line::Gap{count}, {}, {}, {}}; }

TEST(EditPreviewTest, EditsApplyToTheFileOrSayWhyNot) {
  EXPECT_EQ(previewOf("Edit", R"({"file_path": "a.v", "old_string": "x", "new_string": "y"})", "x x"),
            std::unexpected(EditPreviewFailure{EditPreviewFailure::NotUnique{"x", 2}}));
  EXPECT_EQ(previewOf("Edit", R"({"file_path": "a.v", "old_string": "x", "new_string": "y", "replace_all": true})", "x x")
                ->after,
            "y y");
  // An empty old_string creates the file when there is none, and the last field marks it as new.
  // The same input on an existing file fails with NotFound, so it can't overwrite one.
  EXPECT_EQ(previewOf("Edit", R"({"file_path": "a.v", "old_string": "", "new_string": "new"})", std::nullopt),
            (EditPreview{"a.v", "", "new", true}));
  EXPECT_EQ(previewOf("Edit", R"({"file_path": "a.v", "old_string": "", "new_string": "new"})", "there"),
            std::unexpected(EditPreviewFailure{EditPreviewFailure::NotFound{""}}));
  EXPECT_EQ(previewOf("Edit", R"({"file_path": "a.v", "old_string": "q", "new_string": "new"})", std::nullopt),
            std::unexpected(EditPreviewFailure{EditPreviewFailure::FileMissing{"a.v"}}));
  EXPECT_EQ(previewOf("Write", R"({"file_path": "a.v", "content": "new"})", "old"), (EditPreview{"a.v", "old", "new", false}));
  EXPECT_EQ(previewOf("Write", R"({"file_path": "", "content": "new"})", "old"), std::unexpected(EditPreviewFailure{EditPreviewFailure::NoPath{}}));
  EXPECT_FALSE(EditPreview::make("Read", parsedJSON(R"({"file_path": "a.v"})"), fileHolding("x")));
  EXPECT_FALSE(EditPreview::makeForApproval("NotebookEdit", parsedJSON(R"({"file_path": "a.v"})")));
}

TEST(EditPreviewTest, MultiEditStepsWorkOnTheResultOfTheStepBefore) {
  // The first two steps turn "a" into "bc" and then "d". The failure names an empty string, so it
  // comes from the third step and not from a broken chain.
  const auto chained = R"({"file_path": "a.v", "edits": [{"old_string": "a", "new_string": "bc"},
                           {"old_string": "bc", "new_string": "d"}, 7]})";
  EXPECT_EQ(previewOf("MultiEdit", chained, "a"), std::unexpected(EditPreviewFailure{EditPreviewFailure::NotFound{""}}));  // 7: empty step
  const auto twoSteps = R"({"file_path": "a.v", "edits": [{"old_string": "a", "new_string": "bc"},
                           {"old_string": "bc", "new_string": "d"}]})";
  EXPECT_EQ(previewOf("MultiEdit", twoSteps, "a")->after, "d");
  EXPECT_EQ(previewOf("MultiEdit", R"({"file_path": "a.v"})", "same"), (EditPreview{"a.v", "same", "same", false}));
  EXPECT_EQ(previewOf("MultiEdit", R"({"file_path": "n.v", "edits": [{"old_string": "", "new_string": "ab"},
                                  {"old_string": "b", "new_string": "c"}]})",
                 std::nullopt),
            (EditPreview{"n.v", "", "ac", true}));
  // With no file to apply them to, the steps aren't chained: the old strings are joined by a line
  // break, and so are the new ones.
  EXPECT_EQ(EditPreview::makeForApproval("MultiEdit", parsedJSON(twoSteps)), (EditPreview{"a.v", "a\nbc", "bc\nd", false}));
  EXPECT_EQ(EditPreview::makeForApproval("Write", parsedJSON(R"({"file_path": ""})")), (EditPreview{"", "", "", true}));
}

TEST(EditPreviewTest, DiffLinesShowContextAndGaps) {
  const EditPreview one{"a.v", numbered(1, 30), numbered(1, 9) + "changed\n" + numbered(11, 30), false};
  EXPECT_EQ(one.lines(3), (std::vector<Line>{gap(6), context(7, 7, "line 7"), context(8, 8, "line 8"),
                                              context(9, 9, "line 9"), {Line::Removed{}, 10, {}, "line 10"},
                                              {Line::Added{}, {}, 10, "changed"}, context(11, 11, "line 11"),
                                              context(12, 12, "line 12"), context(13, 13, "line 13"), gap(17)}));
  EXPECT_EQ(one.counts(), std::make_pair(std::int64_t(1), std::int64_t(1)));

  // Six equal lines are used up as 3 after the first change and 3 before the second. A seventh is
  // hidden as gap(1), at index 5 after one removed, one added and three context lines.
  const auto between = [](int equal) {
    const EditPreview p{"", "a\n" + numbered(1, equal) + "b\n", "A\n" + numbered(1, equal) + "B\n", false};
    return p.lines(3);
  };
  EXPECT_EQ(between(6).size(), 10u);  // 2 removed, 2 added, 6 context
  const auto seven = between(7);
  ASSERT_EQ(seven.size(), 11u);
  EXPECT_EQ(seven[5], gap(1));

  EXPECT_TRUE((EditPreview{"", "same\n", "same\n", false}).lines(3).empty());
  const auto fresh = EditPreview{"", "", "1\n2\n3\n4", true}.lines(3);
  ASSERT_EQ(fresh.size(), 4u);
  EXPECT_EQ(fresh[3], (Line{Line::Added{}, {}, 4, "4"}));
  // A line break added after the last line changes that line.
  EXPECT_EQ(EditPreview({"", "a\nb", "a\nb\n", false}).lines(0),
            (std::vector<Line>{gap(1), {Line::Removed{}, 2, {}, "b"}, {Line::Added{}, {}, 2, "b"}}));
}

TEST(EditPreviewTest, TheFileReaderReadsOnlyRegularFilesWithinTheLimit) {
  test::TempFolder folder;
  folder.write("a.v", "text");
  folder.write("big.v", std::string(100, 'x'));
  ASSERT_EQ(::mkfifo((folder.path() / "pipe").c_str(), 0600), 0);
  const auto read = EditPreview::fileReader(folder.path(), 50);
  EXPECT_EQ(read("a.v"), "text");
  EXPECT_EQ(read((folder.path() / "a.v").string()), "text");
  EXPECT_EQ(read("big.v"), std::nullopt);
  EXPECT_EQ(read("pipe"), std::nullopt);  // returns at once, nothing is waiting on the other end
  EXPECT_EQ(read("missing"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
