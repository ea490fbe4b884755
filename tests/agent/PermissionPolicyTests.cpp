/*
 * Checks when PermissionPolicy asks the user before a tool runs and when it lets the call through.
 * The fixture builds a real project folder with links in it, because containment depends on where
 * a path leads and not on its text. The tests set the edit policy, the shell allowlist and the
 * session grants, then call decide, where true means ask. Settings carry over from step to step
 * within a test, so the order of the assignments matters.
 */
#include "agent/PermissionPolicy.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Grant = PermissionPolicy::Grant;

class PermissionPolicyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side apart. Tests in one process reuse
    // the name, so leftovers are removed first.
    base = fs::temp_directory_path() / ("policy-" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "project/src");
    fs::create_directories(base / "outside");
    fs::create_directories(base / "project/.git");
    // One link leads out of the project, one reaches .git under a name without a dot, and one
    // points outside at something that doesn't exist.
    fs::create_symlink(base / "outside", base / "project/escape");
    fs::create_symlink(base / "project/.git", base / "project/gitlink");
    fs::create_symlink(base / "outside/missing", base / "project/dangling");
    policy.projectRoot = base / "project";
    // The spaces around " make " are deliberate: "make all" is expected to pass, so entries are
    // trimmed before they are compared.
    policy.shellAllowlist = {"git status", "git diff", "git log", "ls", "yosys -V", " make "};
  }
  void TearDown() override { fs::remove_all(base); }

  bool asks(std::string_view tool, const JSONValue& input) const { return policy.decide(tool, input); }
  static JSONValue edit(std::string_view path) { return JSONValue::object({{"file_path", path}}); }
  static JSONValue bash(std::string_view command) { return JSONValue::object({{"command", command}}); }

  fs::path base;
  PermissionPolicy policy;
};

TEST_F(PermissionPolicyTest, ContainmentIsJudgedOnResolvedPaths) {
  // The folder src/new doesn't exist; a path still counts as inside when its missing part would be
  // created there.
  EXPECT_TRUE(policy.isInsideProject("src/new/top.v"));
  EXPECT_TRUE(policy.isInsideProject((base / "project/src/top.v").string()));
  // This would land in the project once folded, yet a path with ".." is expected to be refused.
  EXPECT_FALSE(policy.isInsideProject("src/../top.v"));
  EXPECT_FALSE(policy.isInsideProject("escape/file.v"));
  EXPECT_FALSE(policy.isInsideProject("dangling"));
  // The project folder isn't inside itself, and project2 only shares its leading characters, so a
  // plain prefix comparison would get both wrong.
  EXPECT_FALSE(policy.isInsideProject((base / "project").string()));
  EXPECT_FALSE(policy.isInsideProject((base / "project2/x").string()));
}

TEST_F(PermissionPolicyTest, EditsAskOutsideTheProjectAndUnderHiddenFolders) {
  // Automatic edits and a grant for file edits are both on, so the asks below show that neither
  // reaches outside the project or into hidden names.
  policy.editPolicy = AgentSettings::EditPolicy::autoWithCheckpoint;
  policy.sessionGrants = {Grant{Grant::FileEdits{}}};
  EXPECT_FALSE(asks("Write", edit("src/new/top.v")));
  EXPECT_FALSE(asks("NotebookEdit", JSONValue::object({{"notebook_path", "n.ipynb"}})));
  for (auto path : {"/etc/passwd", "escape/x.v", ".git/config", ".claude/settings.local.json", ".mcp.json",
                    ".quarnel/sessions.json", "gitlink/hooks/pre-commit", "src/.hidden/x"})
    EXPECT_TRUE(asks("Edit", edit(path))) << path;
  EXPECT_TRUE(asks("Write", JSONValue::object({{"path", "src/a.v"}})));

  policy.editPolicy = AgentSettings::EditPolicy::ask;
  policy.sessionGrants.clear();
  EXPECT_TRUE(asks("Write", edit("src/top.v")));
}

TEST_F(PermissionPolicyTest, ShellCommandsNeedPlainWordsAndKnownOptions) {
  struct Case {
    std::string_view command;
    bool allowed;
  };
  // An entry must match whole words from the start: "git statusx" and "git  status" with two
  // spaces both ask. Outer spaces and tabs are dropped, but a trailing line break is not.
  const std::vector<Case> cases{
      {"git status", true},          {" \tgit status -s\t", true},     {"git statusx", false},
      {"git  status", false},        {"git status; rm x", false},      {"git status > out", false},
      {"git log --oneline -5", true}, {"git log --output=/tmp/x", false}, {"git diff --ext-diff", false},
      {"git diff --stat -- src", true}, {"ls -la src", true},            {"ls $HOME", false},
      {"ls ${HOME}", false},         {"ls ~", false},                  {"ls *.v", false},
      {"ls 'a b'", false},           {"ls\n", false},                  {"yosys -V", true},
      {"yosys -V -p x", false},      {"make", true},                   {"make all", true},
      {"make -C /", false},          {"gitk", false},                  {"rm -rf x", false},
  };
  for (const auto& item : cases)
    EXPECT_EQ(!asks("Bash", bash(item.command)), item.allowed) << item.command;
  policy.shellAllowlist.clear();
  EXPECT_TRUE(asks("Bash", bash("ls")));
}

TEST_F(PermissionPolicyTest, RulesApplyInOrder) {
  EXPECT_FALSE(asks("mcp__quarnel__build", {}));
  EXPECT_FALSE(asks("mcp__quarnel__program_device", {}));
  EXPECT_TRUE(asks("mcp__quarnel__pin_states", {}));
  EXPECT_TRUE(asks("bash", bash("ls")));
  EXPECT_TRUE(asks("Bash", JSONValue::object()));
  EXPECT_TRUE(asks("WebFetch", {}));

  policy.sessionGrants = {Grant{Grant::Tool{"mcp__quarnel__pin_states"}}, Grant{Grant::ShellCommand{"rm x"}},
                          Grant{Grant::Tool{"WebFetch"}}};
  EXPECT_FALSE(asks("mcp__quarnel__pin_states", {}));
  // A granted command must match exactly after trimming; unlike an allowlist entry, it doesn't
  // admit further words.
  EXPECT_FALSE(asks("Bash", bash(" rm x ")));
  EXPECT_TRUE(asks("Bash", bash("rm x y")));
  EXPECT_FALSE(asks("WebFetch", {}));

  // This grant covers even edits outside the project, but the two tools that put something to the
  // user still ask.
  policy.sessionGrants = {Grant{Grant::Everything{}}};
  EXPECT_TRUE(asks("AskUserQuestion", {}));
  EXPECT_TRUE(asks("ExitPlanMode", {}));
  EXPECT_FALSE(asks("Edit", edit("/etc/passwd")));
  EXPECT_FALSE(asks("Bash", bash("rm -rf /")));
}

TEST_F(PermissionPolicyTest, GrantsNameWhatWasAllowed) {
  EXPECT_EQ(PermissionPolicy::grant("MultiEdit", {}), Grant{Grant::FileEdits{}});
  EXPECT_EQ(PermissionPolicy::grant("Bash", bash("\u00a0make\t")), Grant{Grant::ShellCommand{"make"}});
  EXPECT_EQ(PermissionPolicy::grant("Bash", {}), Grant{Grant::Tool{"Bash"}});
  EXPECT_EQ(PermissionPolicy::grant("mcp__other__x", {}), Grant{Grant::Tool{"mcp__other__x"}});
}

}  // namespace
}  // namespace quarnel
