/*
 * Checks how installed copies of the tool are found, classified, ordered by version and chosen.
 * The first tests use plain values; then probe runs over a made-up home folder and PATH of small
 * scripts, each failing in its own way, and lastly over the real tool when it is present. Probing
 * runs each copy to learn its version, so the time limit and the handling of copies that give none
 * matter as much as the search.
 */
#include "agent/ClaudeLocator.hpp"

#include "RealAgentCLI.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using InstallKind = ClaudeLocator::Kind;
using namespace std::chrono_literals;

TEST(ClaudeVersion, ReadsTheFirstTripleAndRefusesHugeNumbers) {
  const std::vector<std::pair<std::string, std::optional<ClaudeVersion>>> cases{
      {"2.1.210 (Claude Code)", ClaudeVersion{2, 1, 210}},
      {"v10.20.30.40", ClaudeVersion{10, 20, 30}},
      {"only 2.1", std::nullopt},
      {"99999999999999999999.1.2", std::nullopt},
      {"build 7 then 3.0.0", ClaudeVersion{3, 0, 0}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ClaudeVersion::parse(text), expected) << text;
  // Parts compare as numbers, so 10 is above 9; compared as text, 2.10.0 would sort below 2.9.99.
  EXPECT_LT((ClaudeVersion{2, 9, 99}), (ClaudeVersion{2, 10, 0}));
}

TEST(ClaudeLocator, KindsPathsAndTheChoice) {
  EXPECT_EQ(ClaudeLocator::classify("/usr/lib/node_modules/@anthropic-ai/claude-code/cli.js"), InstallKind::npm);
  EXPECT_EQ(ClaudeLocator::classify("/h/.local/share/claude/versions/2.1.300"), InstallKind::native);
  EXPECT_EQ(ClaudeLocator::classify("/h/.claude/local/claude"), InstallKind::native);
  EXPECT_EQ(ClaudeLocator::classify("/usr/bin/claude"), InstallKind::other);
  EXPECT_TRUE(ClaudeLocator::pathEnvironment({}).empty());
  EXPECT_EQ(ClaudeLocator::pathEnvironment({"/a", "/b c"}).at("PATH"), "/a:/b c");
  // Order matters: the two places under the home folder come first, then the given folders in
  // turn.
  EXPECT_EQ(ClaudeLocator::candidates("/h", {"/x"}, {"/y"}),
            (std::vector<fs::path>{"/h/.local/bin/claude", "/h/.claude/local/claude", "/x/claude", "/y/claude"}));

  const ClaudeLocator::Install managed{"/m/claude", "/m/claude", InstallKind::managed, ClaudeVersion{2, 1, 300}};
  const ClaudeLocator::Install native{"/n/claude", "/n/claude", InstallKind::native, ClaudeVersion{2, 1, 207}};
  const ClaudeLocator::Install unknown{"/u/claude", "/u/claude", InstallKind::other, std::nullopt};
  // Sorted by version, 2.1.300 before 2.1.207, with the copy of unknown version last. install
  // relies on this order, as it takes the first entry when no choice is given or the chosen path
  // matches none.
  const auto ordered = ClaudeLocator::newestFirst({unknown, native, managed});
  EXPECT_EQ(ordered, (std::vector{managed, native, unknown}));
  EXPECT_EQ(ClaudeLocator::install(ordered, std::nullopt), managed);
  EXPECT_EQ(ClaudeLocator::install(ordered, "/n/claude"), native);
  EXPECT_EQ(ClaudeLocator::install(ordered, "/n/claude/"), managed);  // no normalisation
  auto old = managed;
  old.version = ClaudeVersion{2, 1, 206};
  // An older list still gives its first entry, 2.1.206, and only an empty list gives nothing.
  EXPECT_EQ(ClaudeLocator::install({old, ClaudeLocator::Install{"/o", "/o", InstallKind::native, ClaudeVersion{2, 0, 5}}}, {}), old);
  EXPECT_EQ(ClaudeLocator::install({}, {}), std::nullopt);
}

// Copies on a fake home and PATH: one file reached twice through links,
// one that reports on standard error only, one that fails, one that hangs,
// one that is not executable, and a managed copy whose file is gone.
TEST(ClaudeLocator, FindsEachRealFileOnceWithItsVersion) {
  test::TempFolder folder;
  const auto home = folder.path() / "home";
  const auto script = [&](const fs::path& path, const std::string& body) {
    test::writeFile(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
  };
  script(home / ".local/share/claude/versions/2.1.300", "echo '2.1.300 (Claude Code)'");
  fs::create_directories(home / ".local/bin");
  fs::create_symlink(home / ".local/share/claude/versions/2.1.300", home / ".local/bin/claude");
  fs::create_directories(folder.path() / "bin");
  fs::create_symlink(home / ".local/share/claude/versions/2.1.300", folder.path() / "bin/claude");
  script(folder.path() / "stderr/claude", "echo '2.1.400' >&2");
  script(folder.path() / "fails/claude", "echo 2.1.500; exit 1");
  // With exec the sleep takes over the shell's process, so stopping that process leaves no child
  // running.
  script(folder.path() / "hangs/claude", "exec sleep 30");
  // Written without the execute permission, so it must not be listed, whatever version its text
  // names.
  test::writeFile(folder.path() / "plain/claude", "2.1.600");
  const std::vector<fs::path> search{folder.path() / "bin", folder.path() / "stderr", folder.path() / "fails",
                                     folder.path() / "hangs", folder.path() / "plain"};
  const std::vector<AgentInstaller::Installed> managed{{"2.1.1", folder.path() / "store/claude-code/2.1.1/claude"}};
  const auto started = std::chrono::steady_clock::now();
  const auto found = ClaudeLocator::probe(home, {}, search, managed, {}, 1s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);  // the hanging copy is stopped at its limit
  // The two links count as one copy; with the managed one and the scripts that write to standard
  // error, fail and hang that makes five.
  ASSERT_EQ(found.size(), 5u);
  // The home folder is searched before the PATH, so the shared file is reported under its first
  // link.
  EXPECT_EQ(found[0].url, home / ".local/bin/claude");
  EXPECT_EQ(found[0].kind, InstallKind::native);
  EXPECT_EQ(found[0].version, (ClaudeVersion{2, 1, 300}));
  // A version counts only if the copy ran, succeeded and printed it on standard output. Even the
  // managed copy, recorded as 2.1.1, has none because its file can't be run.
  for (std::size_t i = 1; i < found.size(); ++i) EXPECT_FALSE(found[i].version) << found[i].url;
  EXPECT_EQ(found[1].kind, InstallKind::managed);  // listed although its file is gone
}

// The pinned npm package the agent tests install, found as Quarnel's own
// copy and on a PATH, with the version it really reports.
TEST(ClaudeLocatorRealTools, FindsTheRealCLIAsManagedAndOnThePath) {
  const auto cli = test::realAgentCLI();
  if (!cli) QUARNEL_MISSING_TOOL(test::agentCLIMissing());
  test::TempFolder folder;
  fs::create_directories(folder.path() / "bin");
  fs::create_symlink(*cli, folder.path() / "bin/claude");
  const auto found = ClaudeLocator::probe(folder.path() / "home", {}, {folder.path() / "bin"},
                                          {{"x", *cli}}, {});
  // The same file is listed twice here, as the managed copy and through the link on the PATH; only
  // links found by searching are merged.
  ASSERT_EQ(found.size(), 2u);
  // The expected version comes from running the tool directly, so a newer package needs no change
  // here. A failed run leaves nothing to parse, and the next line stops the test.
  const auto reported = ClaudeVersion::parse(Runner::capture(*cli, {"--version"}).value_or(""));
  ASSERT_TRUE(reported);
  for (const auto& install : found) EXPECT_EQ(install.version, reported) << install.url;
  EXPECT_EQ(found[0].kind, InstallKind::managed);
  // The kind follows the link's target inside the npm package; the link's own path, bin/claude,
  // says nothing of npm.
  EXPECT_EQ(found[1].kind, InstallKind::npm);
}

}  // namespace
}  // namespace quarnel
