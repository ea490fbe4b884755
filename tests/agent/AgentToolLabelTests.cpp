/*
 * Checks the icon, title and summary that label a tool call, and the text for elapsed time. The
 * labels run as one parameterized test over a table, where each row gives a tool name, its JSON
 * input and the project root, and the three expected answers. Paths in the input are shown
 * relative to that root when they lie under it.
 */
#include "agent/AgentToolLabel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// One row of the table. An empty root stands for the default project folder, and a missing summary
// means that the label has none, which differs from an empty text.
struct LabelCase {
  std::string name;
  std::string input;
  std::int64_t nested = 0;
  std::string root;
  std::string icon;
  std::string title;
  std::optional<std::string> summary;
};

// Ties the rows to the test body: TEST_P and the instantiation below must both name this class, or
// the rows don't run.
class AgentToolLabelTable : public testing::TestWithParam<LabelCase> {};

TEST_P(AgentToolLabelTable, IconTitleAndSummary) {
  const auto& c = GetParam();
  AgentTranscript::ToolCall call{.id = "t", .name = c.name, .input = *JSONValue::parse(c.input)};
  call.nestedCalls = c.nested;
  const std::filesystem::path root(c.root.empty() ? "/Users/me/proj" : c.root);
  // The icon depends on the name alone, while title and summary also read the input and the root.
  EXPECT_EQ(AgentToolLabel::icon(c.name), c.icon);
  EXPECT_EQ(AgentToolLabel::title(call, root), c.title);
  EXPECT_EQ(AgentToolLabel::summary(call, root), c.summary);
}

// Relative paths are cut at whole folder names: /Users/me/proj2/a.v isn't under /Users/me/proj and
// stays absolute, and a trailing slash on the root changes nothing. A file_path that isn't text is
// passed over for notebook_path. Tool names match by exact case, so "edit" is an unknown tool: it
// gets the fallback icon, its own name as title and no summary, even though it has a path.
INSTANTIATE_TEST_SUITE_P(
    Calls, AgentToolLabelTable,
    testing::Values(
        LabelCase{"mcp__quarnel__simulate", "{}", 0, "", "hammer", "Quarnel: simulate", std::nullopt},
        LabelCase{"mcp__quarnel__program_device", "{}", 0, "", "cpu", "Quarnel: program device", std::nullopt},
        LabelCase{"Edit", R"({"file_path": "/Users/me/proj/src/top.v"})", 0, "", "pencil.line", "Edit top.v",
                  "src/top.v"},
        LabelCase{"Edit", R"({"file_path": "/Users/me/proj/src/top.v"})", 0, "/Users/me/proj/", "pencil.line",
                  "Edit top.v", "src/top.v"},
        LabelCase{"Edit", R"({"file_path": "/elsewhere/top.v"})", 0, "", "pencil.line", "Edit top.v",
                  "/elsewhere/top.v"},
        LabelCase{"Edit", R"({"file_path": "/Users/me/proj2/a.v"})", 0, "", "pencil.line", "Edit a.v",
                  "/Users/me/proj2/a.v"},
        LabelCase{"NotebookEdit", R"({"file_path": 3, "notebook_path": "/Users/me/proj/n.ipynb"})", 0, "",
                  "pencil.line", "Edit n.ipynb", "n.ipynb"},
        LabelCase{"Write", "{}", 0, "", "doc.badge.plus", "Write ", std::nullopt},
        LabelCase{"Read", R"({"file_path": "/Users/me/proj/a.v"})", 0, "", "doc.text", "Read a.v", "a.v"},
        LabelCase{"Task", R"({"description": "look"})", 3, "", "person.2", "Subagent (3 steps)", "look"},
        LabelCase{"Agent", "{}", 0, "", "person.2", "Subagent", std::nullopt},
        LabelCase{"Bash", "{}", 0, "", "apple.terminal", "Terminal Command", std::nullopt},
        LabelCase{"Bash", R"({"command": "ls"})", 0, "", "apple.terminal", "Terminal Command", "ls"},
        // A right-to-left override could make a command read as another.
        LabelCase{"Bash", R"({"command": "rm -rf \u202E/ fdp"})", 0, "", "apple.terminal", "Terminal Command",
                  "rm -rf \\u{202E}/ fdp"},
        LabelCase{"Grep", R"({"pattern": "always"})", 0, "", "magnifyingglass", "Search files", "always"},
        LabelCase{"WebFetch", R"({"url": "https://x"})", 0, "", "globe", "Fetch a web page", "https://x"},
        LabelCase{"WebSearch", R"({"query": "ice40"})", 0, "", "globe", "Search the web", "ice40"},
        LabelCase{"TodoWrite", "{}", 0, "", "checklist", "Update the task list", std::nullopt},
        LabelCase{"edit", R"({"file_path": "/Users/me/proj/a.v"})", 0, "", "wrench.and.screwdriver", "edit",
                  std::nullopt}));

TEST(AgentElapsedTimeTest, MinutesAndHoursFromTheFirstMinute) {
  // Below one minute there is no text, and 59.9 isn't rounded up to reach it. Hours appear from
  // 3600 on and aren't padded: 3725 seconds are 1 hour, 2 minutes and 5 seconds. NaN and negative
  // times give none either.
  const std::vector<std::pair<double, std::optional<std::string>>> cases{
      {59.9, std::nullopt}, {60, "1:00"},     {75, "1:15"},        {3599, "59:59"},
      {3600, "1:00:00"},    {3725, "1:02:05"}, {36000, "10:00:00"}, {std::nan(""), std::nullopt},
      {-5, std::nullopt}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(AgentElapsedTime::format(seconds), text) << seconds;
}

}  // namespace
}  // namespace quarnel
