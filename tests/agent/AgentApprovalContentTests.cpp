/*
 * Checks what the user is shown when the agent asks to run a tool: the title, the body, the
 * session button and whether everything may be allowed at once. Each test passes a tool name and
 * its JSON input through `make`, which parses the input and supplies a canned file reader, so no
 * disk is touched. The body is a variant, and the tests compare it whole or pick out the
 * alternative they expect.
 */
#include "agent/AgentApprovalContent.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Content = AgentApprovalContent;

// The input must be valid JSON, because the parse result is dereferenced unchecked.
AgentTranscript::ToolCall call(std::string name, std::string_view input) {
  AgentTranscript::ToolCall c;
  c.name = std::move(name);
  c.input = *JSONValue::parse(input);
  return c;
}

// The reader ignores the path it is given; without `file` it plays a file that is missing.
Content make(std::string name, std::string_view input, std::optional<std::string> file = std::nullopt) {
  return Content::make(call(std::move(name), input), [file](std::string_view) { return file; });
}

TEST(AgentApprovalContentTest, EditsShowTheirDiffOrWhyTheyWillFail) {
  const auto edit = make("Edit", R"({"file_path": "a.v", "old_string": "b", "new_string": "c"})", "a\nb\n");
  EXPECT_EQ(edit.title, "Claude wants to edit a file");
  const auto* diff = std::get_if<Content::Diff>(&edit.body);
  ASSERT_TRUE(diff);
  // Replacing "b" in "a\nb\n" changes one of two lines, hence one added and one removed.
  EXPECT_EQ(diff->added, 1);
  EXPECT_EQ(diff->removed, 1);
  EXPECT_EQ(edit.sessionButtonTitle, "Allow Edits for This Session");
  EXPECT_TRUE(edit.offersEverything);
  EXPECT_EQ(make("Edit", R"({"file_path": "/p/src/a.v", "old_string": "b", "new_string": "c"})").body,
            Content::Body{Content::Problem{"a.v doesn\u2019t exist. If you allow it, the edit fails and Claude sees why."}});
  EXPECT_EQ(make("Write", R"({"file_path": "n.v", "content": "x"})").title, "Claude wants to write a file");
}

TEST(AgentApprovalContentTest, CommandsShowHiddenCharactersWrittenOut) {
  // U+202E would show "rm -rf ~" backwards-looking text as something harmless.
  const auto content = make("Bash", R"({"command": "echo hi\u202e\u0007\nls", "description": "List\u2066"})");
  EXPECT_EQ(content.title, "Claude wants to run a command");
  // The raw string holds JSON escapes, so the parser yields the real characters; the content must
  // spell them out again while leaving the newline alone.
  const Content::Body expected = Content::Command{"echo hi\\u{202E}\\x07\nls", "List\\u{2066}"};
  EXPECT_EQ(content.body, expected);
  EXPECT_EQ(content.sessionButtonTitle, "Allow This Command for This Session");
}

TEST(AgentApprovalContentTest, OtherToolsShowTheirArgumentsOrSentence) {
  const auto other = make("WebFetch", R"({"url": "http://x/\u202e", "list": []})");
  EXPECT_EQ(other.title, "Claude wants to use WebFetch");
  // Keys come out sorted: "list" precedes "url" although the input has them the other way round.
  EXPECT_EQ(other.body, Content::Body{Content::Arguments{"{\n  \"list\" : [],\n  \"url\" : \"http://x/\\u{202E}\"\n}"}});
  EXPECT_EQ(other.sessionButtonTitle, "Allow for This Session");
  const auto question = make("AskUserQuestion", R"({"questions": 3})");
  EXPECT_EQ(question.sessionButtonTitle, std::nullopt);
  EXPECT_FALSE(question.offersEverything);
  const auto app = make("mcp__quarnel__la_read", "{}");
  EXPECT_EQ(app.title, "Claude wants to use Quarnel: la read");
  const Content::Body sentence = Content::Explanation{"Read the last capture from the logic analyzer on the board.", ""};
  EXPECT_EQ(app.body, sentence);
}

}  // namespace
}  // namespace quarnel
