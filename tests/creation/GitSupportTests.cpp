// Finding git and making a new project folder a work tree.
#include "common/TestSupport.hpp"
#include "creation/GitSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Both decoys come before the runnable file in the candidate list, so a search that took the first
// existing path would fail here.
TEST(GitSupport, FindGitSkipsFoldersAndFilesThatDontRun) {
  test::TempFolder folder;
  fs::create_directories(folder.path() / "a" / "git");
  folder.write("b/git", "#!/bin/sh\n");
  const auto runnable = test::writeTool(folder, "git", "exit 0");
  const auto found = GitSupport::findGit(
      GitSupport::candidates({folder.path() / "a", folder.path() / "b", runnable.parent_path()}));
  EXPECT_EQ(found, runnable);
  EXPECT_EQ(GitSupport::findGit({folder.path() / "none" / "git"}), std::nullopt);
}

// The .git here is a file, as in a linked work tree, and still counts. With it in place no git
// program is needed; "sub" has none of its own, and its parent's doesn't help it.
TEST(GitSupport, FolderWithGitNeedsNoGit) {
  test::TempFolder folder;
  folder.write(".git", "gitdir: elsewhere\n");
  EXPECT_TRUE(GitSupport::hasGitFolder(folder.path()));
  EXPECT_TRUE(GitSupport::initGitRepository(folder.path(), std::nullopt));
  EXPECT_FALSE(GitSupport::initGitRepository(folder.path() / "sub", std::nullopt));
}

TEST(GitSupport, StandInsThatLieOrHang) {
  test::TempFolder folder;
  fs::create_directories(folder.path() / "project");
  // Exits 0 but makes nothing: not a work tree.
  const auto liar = test::writeTool(folder, "git-liar", "exit 0");
  EXPECT_FALSE(GitSupport::initGitRepository(folder.path() / "project", liar));
  // Runs past its time limit.
  const auto slow = test::writeTool(folder, "git-slow", "sleep 30; mkdir .git");
  const auto started = std::chrono::steady_clock::now();
  // The limit is 300 ms and the script sleeps 30 s. The 10 s bound below leaves room for a loaded
  // machine, yet still shows that the sleep wasn't waited out.
  EXPECT_FALSE(GitSupport::initGitRepository(folder.path() / "project", slow, {}, 300ms));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  // The slow script would make .git after its sleep, so this also shows that it had not got that
  // far.
  EXPECT_FALSE(GitSupport::hasGitFolder(folder.path() / "project"));
}

TEST(GitSupportRealTools, InitMakesAWorkTree) {
  QUARNEL_NEEDS_PROGRAMS("git");
  test::TempFolder folder;
  const auto git = GitSupport::findGit(GitSupport::loginShellCandidates());
  ASSERT_TRUE(git) << "git is not on the login shell's PATH";
  EXPECT_TRUE(GitSupport::initGitRepository(folder.path(), git));
  EXPECT_TRUE(fs::is_directory(folder.path() / ".git"));
}

// The test's home has no git identity, as on a fresh account: the first
// commit is made all the same and holds every file.
TEST(GitSupportRealTools, ANewRepositoryGetsAFirstCommitOfItsFiles) {
  QUARNEL_NEEDS_PROGRAMS("git");
  test::TempFolder folder;
  folder.write("project/src/top.v", "module top; endmodule\n");
  folder.write("project/p.quarnel", "{}\n");
  const auto git = GitSupport::findGit(GitSupport::loginShellCandidates());
  ASSERT_TRUE(git);
  const auto project = folder.path() / "project";
  ASSERT_TRUE(GitSupport::initGitRepository(project, git, {}, GitSupport::timeLimit, "Start the project"));
  // The three commands print the commit's subject, the tracked files in sorted order and whatever
  // is uncommitted. As the expected text ends after src/top.v, the status printed nothing: no file
  // was left out of the commit. A failing step shows in the exit status through the && chain.
  const auto log = test::runShell("cd '" + project.string() + "' && git log --format=%s && git ls-files && git status --porcelain");
  EXPECT_EQ(log.status, 0) << log.output;
  EXPECT_EQ(log.output, "Start the project\np.quarnel\nsrc/top.v\n");
}

}  // namespace
}  // namespace quarnel
