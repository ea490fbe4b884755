/*
 * Checks the command line and environment that ClaudeInvocation builds from its fields, how it
 * recognises two kinds of error output, and the MCP configuration that MCPConfig writes. Argument
 * lists are compared whole and in order, so adding or moving an option means updating them here.
 * The bridge's inline JSON links the two halves: the invocation passes the same text that
 * MCPConfig produces.
 */
#include "agent/ClaudeInvocation.hpp"
#include "agent/MCPConfig.hpp"
#include "mcp/JSONValue.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Ends with the option --permission-mode, so the first element given to withHead must be that
// option's value, default or plan.
const std::vector<std::string> fixedHead{"-p", "--input-format", "stream-json", "--output-format", "stream-json",
                                         "--verbose", "--include-partial-messages", "--permission-prompt-tool",
                                         "stdio", "--permission-mode"};

std::vector<std::string> withHead(std::vector<std::string> tail) {
  auto list = fixedHead;
  list.insert(list.end(), tail.begin(), tail.end());
  return list;
}

TEST(ClaudeInvocationTest, ArgumentsFollowTheChoices) {
  ClaudeInvocation invocation;
  // The ID is given in upper case and expected in lower case, while the resumed Old-ID further
  // down is passed on exactly as it is.
  invocation.start = ClaudeInvocation::New{*Uuid::parse("ABCDEF01-2345-6789-ABCD-EF0123456789")};
  invocation.systemPrompt = "be brief";
  // Has no effect yet: the tools belong to the bridge, so without one no --allowedTools appears.
  // Once the bridge is set, each name gets the prefix mcp__quarnel__.
  invocation.allowedVintropTools = {"build"};
  // Without the bridge no MCP server is started either: never the project's .mcp.json.
  EXPECT_EQ(invocation.arguments(), withHead({"default", "--strict-mcp-config", "--append-system-prompt", "be brief",
                                              "--session-id", "abcdef01-2345-6789-abcd-ef0123456789"}));
  invocation.loadsProjectSettings = false;
  EXPECT_EQ(invocation.arguments(),
            withHead({"default", "--setting-sources", "user", "--strict-mcp-config", "--append-system-prompt",
                      "be brief", "--session-id", "abcdef01-2345-6789-abcd-ef0123456789"}));
  invocation.loadsProjectSettings = true;

  invocation.bridge = "/Apps/Q Q/quarnel-mcp";
  invocation.allowedVintropTools = {"a", "b", "c"};
  invocation.planMode = true;
  invocation.start = ClaudeInvocation::Resume{"Old-ID"};
  invocation.model = "opus";
  invocation.effort = "high";
  EXPECT_EQ(invocation.arguments(),
            withHead({"plan", "--mcp-config", MCPConfig::bridgeJSON("/Apps/Q Q/quarnel-mcp"), "--strict-mcp-config",
                      "--allowedTools", "mcp__quarnel__a", "mcp__quarnel__b", "mcp__quarnel__c",
                      "--append-system-prompt", "be brief", "--resume", "Old-ID", "--model", "opus", "--effort",
                      "high"}));
}

TEST(ClaudeInvocationTest, EnvironmentAndUnknownSessions) {
  ClaudeInvocation invocation;
  // An empty path adds no PATH entry at all; setting an empty PATH would leave the child unable to
  // find its tools.
  invocation.loginShellPath = "";
  EXPECT_TRUE(invocation.environment().empty());
  invocation.loginShellPath = "/opt/bin:/usr/bin";
  invocation.disablesAutoUpdater = true;
  invocation.pythonCaches = "/home/u/.cache/quarnel/python";
  EXPECT_EQ(invocation.environment(),
            (std::map<std::string, std::string>{{"DISABLE_AUTOUPDATER", "1"},
                                                {"PATH", "/opt/bin:/usr/bin"},
                                                {"PYTHONPYCACHEPREFIX", "/home/u/.cache/quarnel/python"}}));
  EXPECT_TRUE(invocation.request().removedEnvironment.contains("CLAUDECODE"));

  EXPECT_FALSE(ClaudeInvocation::isUnknownSession({}));
  // The wording is matched exactly: this lower-case form without the colon doesn't count, while
  // the real message is found on any line and behind a prefix.
  EXPECT_FALSE(ClaudeInvocation::isUnknownSession({"no conversation found with session id x"}));
  EXPECT_TRUE(ClaudeInvocation::isUnknownSession({"x", "Error: No conversation found with session ID: 12"}));

  EXPECT_FALSE(ClaudeInvocation::isUnknownOption({}, "--setting-sources"));
  // The option name must match to its end, so a longer name that merely starts with it is not
  // taken for it. The next case shows that a hint on a following line does no harm.
  EXPECT_FALSE(ClaudeInvocation::isUnknownOption({"error: unknown option '--setting-sourcesx'"}, "--setting-sources"));
  EXPECT_TRUE(ClaudeInvocation::isUnknownOption({"error: unknown option '--setting-sources'", "(Did you mean --settings?)"},
                                                "--setting-sources"));
}

TEST(MCPConfigTest, InlineConfigAndUserCommand) {
  EXPECT_EQ(MCPConfig::bridgeJSON("/a b/quarnel-mcp"),
            R"({"mcpServers":{"quarnel":{"args":[],"command":"/a b/quarnel-mcp","type":"stdio"}}})");
  EXPECT_EQ(MCPConfig::userCommand("/opt/q/quarnel-mcp"), "claude mcp add --scope user quarnel -- /opt/q/quarnel-mcp");
  // Only a path that needs it is quoted. Inside single quotes the shell has no escape, so the
  // apostrophe is written by closing the quotes, adding \' and opening them again.
  EXPECT_EQ(MCPConfig::userCommand("/a b/it's"), R"(claude mcp add --scope user quarnel -- '/a b/it'\''s')");
}

TEST(MCPConfigTest, MergingKeepsOtherEntriesAndDropsTheFormerName) {
  const auto fresh = MCPConfig::mergedProjectFile(std::nullopt, "/b/quarnel-mcp");
  ASSERT_TRUE(fresh);
  // Compared as parsed values, so the file's layout and key order may differ from the inline form.
  EXPECT_EQ(*JSONValue::parse(*fresh), *JSONValue::parse(MCPConfig::bridgeJSON("/b/quarnel-mcp")));
  EXPECT_TRUE(fresh->ends_with("\n"));

  // Covers the four outcomes: vintrop is removed, quarnel gets the new command, and the server
  // keep and the unrelated key other survive unchanged.
  const auto merged = MCPConfig::mergedProjectFile(
      R"({"other":{"k":1.5},"mcpServers":{"vintrop":{"command":"/old"},"quarnel":{"command":"/x"},"keep":{"command":"k"}}})",
      "/b/quarnel-mcp");
  ASSERT_TRUE(merged);
  const auto document = *JSONValue::parse(*merged);
  EXPECT_EQ(document.member("other"), JSONValue::parse(R"({"k":1.5})").value());
  const auto servers = document.member("mcpServers");
  EXPECT_FALSE(servers->member("vintrop"));
  EXPECT_EQ(servers->member("keep"), JSONValue::parse(R"({"command":"k"})").value());
  EXPECT_EQ(servers->member("quarnel")->member("command"), JSONValue("/b/quarnel-mcp"));
  // Slashes in paths must be written plainly, not as \/, which is also valid JSON and would pass
  // every parsed comparison above.
  EXPECT_EQ(merged->find("\\/"), std::string::npos);

  // Valid JSON of another type and text that doesn't parse fail alike, so no merged text is
  // returned to put in place of the existing content.
  for (auto bad : {"[1, 2]", "not json", "\"text\""})
    EXPECT_EQ(MCPConfig::mergedProjectFile(std::string(bad), "/b"), std::unexpected(MCPConfig::Failure{MCPConfig::Failure::NotAnObject{}}));
}

}  // namespace
}  // namespace quarnel
