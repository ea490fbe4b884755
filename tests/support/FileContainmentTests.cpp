/*
 * Checks two ways of telling whether a path lies in a folder: relativeInside, given plain paths
 * that the test never creates, and isInsideOnDisk, run on a real temporary tree with a symbolic
 * link and "..". A table of cases drives the first, a single test the second.
 */
#include "support/FileContainment.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct ContainmentCase {
  std::string name;
  std::string path;
  std::string root;
  // Empty when the path is outside the root; the root itself is inside and gives ".".
  std::optional<std::string> relative;
};

class FileContainment : public testing::TestWithParam<ContainmentCase> {};

TEST_P(FileContainment, GoesByComponents) {
  const auto relative = relativeInside(GetParam().path, GetParam().root);
  EXPECT_EQ(relative ? std::optional(relative->generic_string()) : std::nullopt, GetParam().relative);
}

// In sharedPrefix the text "/a/proj2/top.v" starts with "/a/proj", yet the component "proj2" is
// not "proj", so comparing characters alone would accept it.
INSTANTIATE_TEST_SUITE_P(Paths, FileContainment,
                         testing::Values(ContainmentCase{"inside", "/a/proj/src/top.v", "/a/proj", "src/top.v"},
                                         ContainmentCase{"sharedPrefix", "/a/proj2/top.v", "/a/proj", std::nullopt},
                                         ContainmentCase{"rootItself", "/a/proj", "/a/proj/", "."},
                                         ContainmentCase{"rootWithSlash", "/a/proj/x", "/a/proj/", "x"},
                                         ContainmentCase{"parent", "/a", "/a/proj", std::nullopt}),
                         [](const auto& info) { return info.param.name; });

TEST(FileContainmentOnDisk, FollowsLinksAndDotDots) {
  test::TempFolder outside, root;
  // By its spelling the link is inside root; the file it names is in the other temporary folder.
  fs::create_symlink(outside.write("key", "k"), root.path() / "link");
  root.write("src/top.v", "");
  EXPECT_TRUE(isInsideOnDisk(root.path() / "src" / "top.v", root.path()));
  EXPECT_TRUE(isInsideOnDisk(root.path() / "src" / "new.v", root.path())) << "a file yet to be made";
  EXPECT_FALSE(isInsideOnDisk(root.path() / "link", root.path()));
  EXPECT_FALSE(isInsideOnDisk(root.path() / "src" / ".." / ".." / "x", root.path()));
}

}  // namespace
}  // namespace quarnel
