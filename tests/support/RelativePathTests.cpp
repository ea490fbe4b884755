/*
 * Checks two ways to shorten paths for display: relative to a root after links are resolved, and
 * down to the last components that tell several paths apart. The first test builds a tree with
 * links and holds the batch function to the results of the single one; the second works on path
 * texts alone.
 */
#include "support/RelativePath.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Many files at once give what each gives alone: links of files and
// folders resolved, a root reached through a link, missing files.
TEST(RelativePath, ManyFilesResolveAsEachAlone) {
  test::TempFolder outside, folder;
  outside.write("far.v", "x");
  outside.write("lib/deep.v", "x");
  folder.write("real/src/top.v", "x");
  folder.write("real/src/sub/a.v", "x");
  fs::create_symlink(outside.path() / "far.v", folder.path() / "real/src/link.v");
  fs::create_symlink(outside.path() / "lib", folder.path() / "real/src/lib");
  fs::create_symlink(folder.path() / "real", folder.path() / "alias");
  // The root is itself a link to real. A file named through real still comes out as src/top.v,
  // since both sides are resolved before they are compared.
  const auto root = folder.path() / "alias";
  const std::vector<fs::path> files{root / "src/top.v", root / "src/sub/a.v", root / "src/link.v",
                                    root / "src/lib/deep.v", root / "src/gone.v", folder.path() / "real/src/top.v",
                                    outside.path() / "far.v"};
  std::vector<std::string> alone;
  for (const auto& file : files) alone.push_back(relativePathUnderRoot(file, root));
  EXPECT_EQ(relativePathsUnderRoot(files, root), alone);
  EXPECT_EQ(alone[0], "src/top.v");
  EXPECT_EQ(alone[1], "src/sub/a.v");
  EXPECT_EQ(alone[2], (root / "src/link.v").generic_string());  // a link out of the project stays absolute
  EXPECT_EQ(alone[4], "src/gone.v");
  EXPECT_EQ(alone[5], "src/top.v");
}

TEST(TellingTails, AsFewLastComponentsAsTellEachPathFromTheOthers) {
  EXPECT_EQ(tellingTails({"/home/you/a/blinky", "/home/you/b/blinky"}), (std::vector<std::string>{"a/blinky", "b/blinky"}));
  // The two paths ending in blinky need a second component. blinky-copy only begins alike and
  // differs as a whole component, so one is enough.
  EXPECT_EQ(tellingTails({"/x/blinky", "/x/blinky-copy", "/y/blinky"}),
            (std::vector<std::string>{"x/blinky", "blinky-copy", "y/blinky"}));
  // Equal paths can't be told apart by any tail, so the search has to end with all components. The
  // trailing slash doesn't count as one.
  EXPECT_EQ(tellingTails({"/a/p", "/a/p/"}), (std::vector<std::string>{"a/p", "a/p"})) << "the same folder twice";
  EXPECT_EQ(tellingTails({"/only"}), std::vector<std::string>{"only"});
  EXPECT_EQ(tellingTails({}), std::vector<std::string>{});
}

}  // namespace
}  // namespace quarnel
