/*
 * Exercises folder scanning on real temporary folders, and path splitting, file grouping and node
 * lookup on plain paths. The scan tests build a folder, call FolderScanner::scan, assert that it
 * succeeded before reading the result, and then walk the tree with the names and child helpers.
 * The groupTree and FileNode tests use absolute paths such as /p/src that they never create.
 */
#include "project/FolderScanner.hpp"

#include "common/PermissionsBound.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The names of a node list, folders marked with a trailing "/".
std::vector<std::string> names(const std::vector<FileNode>& nodes) {
  // Keeps the order of the nodes, so comparing the result checks sorting as well as membership.
  // Only the last path component is taken, which keeps the temporary folder's location out of the
  // expectations.
  std::vector<std::string> out;
  for (const auto& node : nodes) out.push_back(node.url.filename().string() + (node.isDirectory ? "/" : ""));
  return out;
}

// The node must be a folder, since its children are dereferenced directly. The result refers into
// the tree and lives only as long as it does.
const FileNode& child(const FileNode& node, std::string_view name) {
  for (const auto& c : *node.children)
    if (c.url.filename() == name) return c;
  // GoogleTest reports the exception as a failure of the running test, so callers need no check of
  // their own.
  throw std::runtime_error("no child " + std::string(name));
}

TEST(FolderScanner, ListsFoldersFirstThenFilesInNaturalOrder) {
  test::TempFolder folder;
  // Written out of order on purpose of the comparison: B.v must land between a.v and file2.v, so
  // case is ignored, and file2.v before file10.v, so digits compare as numbers.
  for (const char* name : {"z.v", "a.v", "B.v", "file10.v", "file2.v"}) folder.write(name, "");
  fs::create_directory(folder.path() / "b");
  fs::create_directory(folder.path() / "A");
  const auto result = FolderScanner::scan(folder.path());
  ASSERT_TRUE(result);
  EXPECT_EQ(names(*result->root.children),
            (std::vector<std::string>{"A/", "b/", "a.v", "B.v", "file2.v", "file10.v", "z.v"}));
  EXPECT_TRUE(result->root.isDirectory);
  EXPECT_EQ(result->root.url, folder.path());
  EXPECT_FALSE(result->isTruncated);
  // An empty folder has an empty list of children, whereas a file has no list at all.
  EXPECT_EQ(child(result->root, "A").children, std::vector<FileNode>{});
  EXPECT_EQ(child(result->root, "a.v").children, std::nullopt);
}

TEST(FolderScanner, LeavesOutHiddenEntriesAndToolCachesAtEveryDepth) {
  test::TempFolder folder;
  // Here src/node_modules and the top __pycache__ are plain files, so the names are left out
  // whatever kind of entry bears them.
  for (const char* path : {"node_modules/x.v", "src/node_modules", "src/__pycache__/y.pyc", "src/deep/obj_dir/V.cpp",
                           ".git/config", "src/.hidden.v", "src/deep/keep.v", "__pycache__"})
    folder.write(path, "");
  const auto result = FolderScanner::scan(folder.path());
  ASSERT_TRUE(result);
  EXPECT_EQ(names(*result->root.children), (std::vector<std::string>{"src/"}));
  const auto& src = child(result->root, "src");
  EXPECT_EQ(names(*src.children), (std::vector<std::string>{"deep/"}));
  EXPECT_EQ(names(*child(src, "deep").children), (std::vector<std::string>{"keep.v"}));
}

TEST(FolderScanner, NeverFollowsSymbolicLinks) {
  test::TempFolder folder;
  test::TempFolder outside;
  outside.write("secret/key.v", "");
  folder.write("src/a.v", "");
  fs::create_directory_symlink(outside.path() / "secret", folder.path() / "away");
  // This link points back to the scanned root, so a scan that followed it would descend into the
  // same folders again.
  fs::create_directory_symlink(folder.path(), folder.path() / "src" / "loop");
  fs::create_symlink(folder.path() / "src" / "a.v", folder.path() / "link.v");
  const auto result = FolderScanner::scan(folder.path());
  ASSERT_TRUE(result);
  // The links are plain file nodes and sort among the files.
  EXPECT_EQ(names(*result->root.children), (std::vector<std::string>{"src/", "away", "link.v"}));
  EXPECT_EQ(names(*child(result->root, "src").children), (std::vector<std::string>{"a.v", "loop"}));
  // The target is a folder, but the link has no list of children, just like a file.
  EXPECT_EQ(child(result->root, "away").children, std::nullopt);
}

TEST(FolderScanner, ScanOfALinkedProjectFolderListsIt) {
  test::TempFolder folder;
  folder.write("real/a.v", "");
  fs::create_directory_symlink(folder.path() / "real", folder.path() / "linked");
  // A link given as the starting folder is followed, unlike the links met during a scan.
  const auto result = FolderScanner::scan(folder.path() / "linked");
  ASSERT_TRUE(result);
  EXPECT_EQ(names(*result->root.children), (std::vector<std::string>{"a.v"}));
}

TEST(FolderScanner, MissingFolderFailsWithTheSystemError) {
  test::TempFolder folder;
  const auto missing = FolderScanner::scan(folder.path() / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);
  folder.write("file", "");
  // An existing path that is no folder gets its own error, distinct from a missing one.
  EXPECT_EQ(FolderScanner::scan(folder.path() / "file").error().code, std::errc::not_a_directory);
}

TEST(FolderScanner, UnreadableSubfolderHasNoChildren) {
  test::TempFolder folder;
  folder.write("locked/a.v", "");
  folder.write("b.v", "");
  fs::permissions(folder.path() / "locked", fs::perms::none);
  const test::PermissionsBound bound;
  // Some users, such as root, can read the folder despite its mode; the test would then prove
  // nothing and is skipped.
  if (!bound.unreadable((folder.path() / "locked").c_str())) GTEST_SKIP() << "permissions do not bind here";
  const auto result = FolderScanner::scan(folder.path());
  // Restored before the first assertion, because a failing ASSERT_TRUE returns at once and would
  // leave the folder locked.
  fs::permissions(folder.path() / "locked", fs::perms::owner_all);
  ASSERT_TRUE(result);
  EXPECT_EQ(names(*result->root.children), (std::vector<std::string>{"locked/", "b.v"}));
  // An unreadable folder stays in the tree with an empty list and does not fail the whole scan.
  EXPECT_EQ(child(result->root, "locked").children, std::vector<FileNode>{});
}

struct BudgetCase {
  const char* name;
  // Counts folders and files together, without the scanned root.
  int entries;
  bool truncated;
};

class FolderScannerBudget : public testing::TestWithParam<BudgetCase> {};

// Files spread over folders so that the last entry is deep down: "f/0999"
// holds files, and the folder entries count as well.
TEST_P(FolderScannerBudget, StopsAtTheLimit) {
  test::TempFolder folder;
  const int folders = 10;
  // For 20001 entries this leaves 19991 files. Dealt out in turn, d0 gets 2000 of them, f0.v to
  // f1999.v, and each other folder 1999, ending with f1998.v.
  const int files = GetParam().entries - folders;
  for (int f = 0; f < folders; ++f) fs::create_directory(folder.path() / ("d" + std::to_string(f)));
  for (int i = 0; i < files; ++i)
    folder.write("d" + std::to_string(i % folders) + "/f" + std::to_string(i / folders) + ".v", "");
  const auto result = FolderScanner::scan(folder.path());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->isTruncated, GetParam().truncated);
  // Reaching the limit differs from leaving something out: the "exactly" row expects isTruncated,
  // but stoppedIn names a folder only when an entry did not fit.
  if (GetParam().entries > FolderScanner::nodeLimit) EXPECT_EQ(result->stoppedIn, folder.path() / "d9");
  else EXPECT_EQ(result->stoppedIn, std::nullopt);
  int counted = 0;
  // One for the folder itself plus its files, matching how the entries were made up.
  for (const auto& d : *result->root.children) counted += 1 + int(d.children->size());
  EXPECT_EQ(counted, std::min(GetParam().entries, FolderScanner::nodeLimit));
  if (GetParam().entries > FolderScanner::nodeLimit) {
    // The last entry in depth-first display order is the one left out.
    const auto& last = result->root.children->back();
    EXPECT_EQ(last.url.filename(), "d9");
    EXPECT_EQ(last.children->back().url.filename(), "f1997.v");  // f1998.v is left out
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FolderScannerBudget,
                         testing::Values(BudgetCase{"below", 19999, false}, BudgetCase{"exactly", 20000, true},
                                         BudgetCase{"above", 20001, true}),
                         [](const auto& info) { return info.param.name; });

TEST(FolderScanner, SortedEntriesPutFoldersFirstAndLinksAmongFiles) {
  test::TempFolder folder;
  folder.write("b.v", "");
  folder.write("sub/x", "");
  fs::create_directory_symlink(folder.path() / "sub", folder.path() / "a-link");
  const auto p = [&](const char* name) { return folder.path() / name; };
  // The link sorts as a file although it leads to a folder, and a path that does not exist is kept
  // among the files as well.
  EXPECT_EQ(FolderScanner::sortedEntries({p("b.v"), p("a-link"), p("sub"), p("gone")}),
            (std::vector<fs::path>{p("sub"), p("a-link"), p("b.v"), p("gone")}));
}

TEST(FolderScanner, PathComponentsResolveDotsAndDropEmptyParts) {
  // The ".." removes the rtl before it, while "." and the doubled slash add nothing.
  EXPECT_EQ(FolderScanner::pathComponents("/p/./src//rtl/../top.v"),
            (std::vector<std::string>{"p", "src", "top.v"}));
  EXPECT_EQ(FolderScanner::pathComponents("/p/src/"), (std::vector<std::string>{"p", "src"}));
  EXPECT_TRUE(FolderScanner::pathComponents("/").empty());
}

TEST(GroupTree, ShowsFilesBelowTheirDeepestCommonFolder) {
  const fs::path root = "/p";
  // The deepest common folder is /p/src/rtl. It gets no node of its own: its content forms the top
  // level, with uart ahead of top.v.
  const auto tree = FolderScanner::groupTree({"/p/src/rtl/top.v", "/p/src/rtl/uart/tx.v"}, root);
  const std::vector<FileNode> expected{
      {"/p/src/rtl/uart", true, std::vector<FileNode>{{"/p/src/rtl/uart/tx.v", false, std::nullopt}}},
      {"/p/src/rtl/top.v", false, std::nullopt}};
  EXPECT_EQ(tree, expected);
}

TEST(GroupTree, OutsideFilesFollowAndTheRootItselfIsOutside) {
  // Files below the root are sorted, a.v before b.v despite the input order, and come before the
  // outside ones.
  const auto tree = FolderScanner::groupTree({"/elsewhere/x.v", "/p", "/p/b.v", "/p/a.v"}, "/p");
  EXPECT_EQ(tree, (std::vector<FileNode>{{"/p/a.v", false, std::nullopt},
                                         {"/p/b.v", false, std::nullopt},
                                         {"/elsewhere/x.v", false, std::nullopt},
                                         {"/p", false, std::nullopt}}));
  EXPECT_TRUE(FolderScanner::groupTree({}, "/p").empty());
}

TEST(GroupTree, FrontFileBringsItsFolderFirst) {
  const std::vector<fs::path> files{"/p/a/one.v", "/p/b/two.v", "/p/c/three.v", "/p/top.v"};
  // The front file is spelled with a "./" and still matches /p/b/two.v; its folder moves ahead
  // while the others keep their order.
  const auto tree = FolderScanner::groupTree(files, "/p", fs::path("/p/./b/two.v"));
  EXPECT_EQ(names(tree), (std::vector<std::string>{"b/", "a/", "c/", "top.v"}));
  // A front file directly in the root even goes before the folders.
  EXPECT_EQ(names(FolderScanner::groupTree(files, "/p", fs::path("/p/top.v"))),
            (std::vector<std::string>{"top.v", "a/", "b/", "c/"}));
  // A front file that is not in the list changes nothing.
  EXPECT_EQ(names(FolderScanner::groupTree(files, "/p", fs::path("/q/none.v"))),
            (std::vector<std::string>{"a/", "b/", "c/", "top.v"}));
}

TEST(FileNode, ContainsByComponentsAtAnyDepth) {
  const FileNode tree{"/p/src", true,
                      std::vector<FileNode>{{"/p/src/ip", true, std::vector<FileNode>{{"/p/src/ip/a.v", false, {}}}},
                                            {"/p/src/b.v", false, {}}}};
  // The dots are resolved before comparing, so this spelling finds /p/src/ip/a.v two levels down.
  EXPECT_TRUE(tree.contains("/p/src/ip/../ip/a.v"));
  EXPECT_TRUE(tree.contains("/p/src/b.v"));
  EXPECT_FALSE(tree.contains("/p/src/ip"));  // a folder node holds only its files
  // Lookup respects case, unlike the display order.
  EXPECT_FALSE(tree.contains("/p/src/B.v"));
  // A copy has its own child storage, so equal hashes here require hashing the content and not its
  // address.
  EXPECT_EQ(std::hash<FileNode>{}(tree), std::hash<FileNode>{}(FileNode(tree)));
}

}  // namespace
}  // namespace quarnel
