#include "support/FolderBoundary.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace quarnel {
namespace {

// A project folder and, beside it, a folder of someone else's that holds
// files a link in the project may lead to.
struct Place {
  test::TempFolder temporary;
  fs::path project = temporary.path() / "project";
  fs::path outside = temporary.path() / "outside";
  Place() {
    test::writeFile(project / "src/top.v", "module top; endmodule\n");
    test::writeFile(outside / "la/kept.txt", "theirs");
    test::writeFile(outside / ".usage/kept.txt", "theirs");
    test::writeFile(outside / "x", "theirs");
  }
};

struct Step {
  std::string name;
  std::function<std::expected<void, FileError>(const FolderBoundary&)> run;
};

template <class T>
std::expected<void, FileError> asVoid(const std::expected<T, FileError>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

// Every kind of write and removal, each through the link planted at `link`.
std::vector<Step> stepsThrough(const std::string& link) {
  return {
      {"write", [=](const FolderBoundary& b) { return b.writeFile(link + "/x", "ours"); }},
      {"write below", [=](const FolderBoundary& b) { return b.writeFile(link + "/new/deep.txt", "ours"); }},
      {"create", [=](const FolderBoundary& b) { return b.createFile(link + "/made.txt", "ours"); }},
      {"numbered", [=](const FolderBoundary& b) { return asVoid(b.createNumberedFile(link, "capture", ".vcd", "v")); }},
      {"folders", [=](const FolderBoundary& b) { return b.createFolders(link + "/la/more"); }},
      {"remove all", [=](const FolderBoundary& b) { return b.removeAll(link + "/la"); }},
      {"remove", [=](const FolderBoundary& b) { return asVoid(b.remove(link + "/x")); }},
      {"rename in", [=](const FolderBoundary& b) { return b.rename("src/top.v", link + "/top.v"); }},
      {"rename out", [=](const FolderBoundary& b) { return b.rename(link + "/x", "src/x"); }},
      {"move", [=](const FolderBoundary& b) { return b.moveWithoutReplacing("src/top.v", link + "/y"); }},
      {"copy", [=](const FolderBoundary& b) { return b.copyFile(b.folder() / "src/top.v", link + "/copy.v"); }},
      {"open", [=](const FolderBoundary& b) { return asVoid(b.openFolder(link + "/sim", true)); }},
      {"check", [=](const FolderBoundary& b) { return b.check(link + "/x"); }},
      {"unlink shared", [=](const FolderBoundary& b) { return asVoid(b.unlinkSharedFiles(link)); }},
      {"copy shared", [=](const FolderBoundary& b) { return asVoid(b.copySharedFiles(link)); }},
  };
}

struct LinkPlacement {
  std::string name;
  std::string link;    ///< where the link out is planted, under the project
  std::string within;  ///< the path the steps write through
};

class LinkOut : public ::testing::TestWithParam<LinkPlacement> {};

// A clone can hold a link to any folder at any place; through none of them
// is anything written or removed outside, and the refusal names the link.
TEST_P(LinkOut, WritesAndRemovesNothingOutside) {
  const auto& placement = GetParam();
  for (const auto& step : stepsThrough(placement.within)) {
    Place place;
    fs::create_directories((place.project / placement.link).parent_path());
    fs::create_symlink(place.outside, place.project / placement.link);
    if (placement.within.starts_with("out/")) fs::create_symlink("build", place.project / "out");
    const auto before = test::folderContents(place.outside);
    const auto done = step.run(FolderBoundary(place.project));
    ASSERT_FALSE(done) << step.name;
    EXPECT_TRUE(FolderBoundary::leadsOut(done.error().code)) << step.name << ": " << done.error().message();
    EXPECT_EQ(done.error().path, (place.project / placement.link).string()) << step.name;
    EXPECT_EQ(test::folderContents(place.outside), before) << step.name;
    EXPECT_TRUE(fs::exists(place.project / "src/top.v")) << step.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Placements, LinkOut,
                         ::testing::Values(LinkPlacement{"BuildFolder", "build", "build"},
                                           LinkPlacement{"BelowBuild", "build/sim", "build/sim"},
                                           LinkPlacement{"Generators", "src/fifos", "src/fifos"},
                                           LinkPlacement{"Hidden", "build/.lint", "build/.lint"},
                                           LinkPlacement{"ThroughAnInsideLink", "build/.reports", "out/.reports"}),
                         [](const auto& info) { return info.param.name; });

TEST(FolderBoundary, SaysWhichLinkLeadsOut) {
  Place place;
  fs::create_symlink(place.outside, place.project / "build");
  const auto refused = FolderBoundary(place.project).writeFile("build/la/capture.v", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "\u201c" + (place.project / "build").string() +
                                           "\u201d: It's a link that leads out of the project's folder, so Quarnel "
                                           "writes nothing through it.");
}

// Links that stay inside are the project's own business: followed, also
// by an absolute path, and a project opened through a link is its real
// folder's.
TEST(FolderBoundary, FollowsLinksThatStayInside) {
  Place place;
  fs::create_directories(place.project / "build");
  fs::create_symlink("build", place.project / "out");
  fs::create_symlink(place.project / "build", place.project / "absolute");
  fs::create_symlink(place.project, place.temporary.path() / "opened");
  for (const auto& root : {place.project, place.temporary.path() / "opened"}) {
    const FolderBoundary boundary(root);
    ASSERT_TRUE(boundary.writeFile("out/a.txt", "a"));
    ASSERT_TRUE(boundary.writeFile("absolute/deeper/b.txt", "b"));
    ASSERT_TRUE(boundary.createFolders(root / "absolute/sim"));
    ASSERT_TRUE(boundary.check("absolute/sim/obj"));
    EXPECT_EQ(readFile(place.project / "build/a.txt").value_or(""), "a");
    EXPECT_EQ(readFile(place.project / "build/deeper/b.txt").value_or(""), "b");
    EXPECT_TRUE(fs::is_directory(place.project / "build/sim"));
    ASSERT_TRUE(boundary.removeAll("build/deeper"));
    EXPECT_FALSE(fs::exists(place.project / "build/deeper"));
  }
}

// A removal takes away the links inside what it removes, never what they
// name; a write onto a link replaces the link.
TEST(FolderBoundary, RemovalAndReplacementNeverFollowALink) {
  Place place;
  test::writeFile(place.project / "build/la/own.txt", "ours");
  fs::create_symlink(place.outside / "la", place.project / "build/la/theirs");
  fs::create_symlink(place.outside / "x", place.project / "build/report.txt");
  const auto before = test::folderContents(place.outside);
  const FolderBoundary boundary(place.project);
  ASSERT_TRUE(boundary.removeAll("build/la"));
  EXPECT_FALSE(fs::exists(place.project / "build/la"));
  ASSERT_TRUE(boundary.writeFile("build/report.txt", "new report"));
  EXPECT_FALSE(fs::is_symlink(place.project / "build/report.txt"));
  EXPECT_EQ(readFile(place.project / "build/report.txt").value_or(""), "new report");
  fs::create_symlink(place.outside / "x", place.project / "build/made.txt");
  EXPECT_EQ(boundary.createFile("build/made.txt", "x").error().code, std::errc::file_exists);
  EXPECT_EQ(test::folderContents(place.outside), before);
}

// A tool opens its outputs in place: every file of the build folder with a
// second name loses the one inside, at any depth, and the file the other
// name is keeps its bytes; a link in the folder is neither entered nor
// removed, and a file with one name stays.
TEST(FolderBoundary, FilesWithAnotherNameLoseTheirNameInside) {
  Place place;
  test::writeFile(place.project / "build/own.json", "ours");
  test::writeFile(place.project / "build/.seeds/seed-1/kept.asc", "ours");
  fs::create_hard_link(place.outside / "x", place.project / "build/top.json");
  fs::create_directories(place.project / "build/.seeds/seed-2");
  fs::create_hard_link(place.outside / "la/kept.txt", place.project / "build/.seeds/seed-2/top.asc");
  fs::create_symlink(place.outside, place.project / "build/out");
  test::writeFile(place.outside / "shared", "theirs");
  fs::create_hard_link(place.outside / "shared", place.outside / "shared-again");
  const auto before = test::folderContents(place.outside);

  const auto removed = FolderBoundary(place.project).unlinkSharedFiles("build");
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(test::folderContents(place.outside), before);
  EXPECT_FALSE(fs::exists(place.project / "build/top.json"));
  EXPECT_FALSE(fs::exists(place.project / "build/.seeds/seed-2/top.asc"));
  EXPECT_EQ(readFile(place.project / "build/own.json").value_or(""), "ours");
  EXPECT_EQ(readFile(place.project / "build/.seeds/seed-1/kept.asc").value_or(""), "ours");
  EXPECT_TRUE(fs::is_symlink(place.project / "build/out"));
  EXPECT_EQ(FolderBoundary(place.project).unlinkSharedFiles("none").value_or(99), 0u);
}

// Where the project's own files are, a file with a second name gets a copy
// of its own in its place instead: the same bytes, mode and times under the
// name inside, while the file the other name is stays as it was.
TEST(FolderBoundary, FilesWithAnotherNameGetACopyOfTheirOwn) {
  Place place;
  test::writeFile(place.outside / "shared.v", "module shared; endmodule\n");
  fs::permissions(place.outside / "shared.v", fs::perms(0550));
  const auto time = fs::last_write_time(place.outside / "shared.v") - std::chrono::hours(24);
  fs::last_write_time(place.outside / "shared.v", time);
  fs::create_directories(place.project / "src/deep");
  fs::create_hard_link(place.outside / "shared.v", place.project / "src/deep/shared.v");
  test::writeFile(place.project / "src/own.v", "ours");
  fs::create_symlink(place.outside, place.project / "src/out");
  const auto before = test::folderContents(place.outside);

  const auto copied = FolderBoundary(place.project).copySharedFiles("src");
  ASSERT_TRUE(copied) << copied.error().message();
  EXPECT_EQ(*copied, 1u);
  const auto inside = place.project / "src/deep/shared.v";
  EXPECT_EQ(fs::hard_link_count(inside), 1u);
  EXPECT_EQ(fs::hard_link_count(place.outside / "shared.v"), 1u);
  EXPECT_EQ(readFile(inside).value_or(""), "module shared; endmodule\n");
  EXPECT_EQ(fs::status(inside).permissions(), fs::perms(0550));
  EXPECT_EQ(fs::last_write_time(inside), time);
  EXPECT_EQ(test::folderContents(place.outside), before);
  EXPECT_EQ(test::folderContents(place.project / "src"),
            (std::map<std::string, std::string>{{"deep", "/"},
                                                {"deep/shared.v", "module shared; endmodule\n"},
                                                {"out", "-> " + place.outside.string()},
                                                {"own.v", "ours"},
                                                {"top.v", "module top; endmodule\n"}}))
      << "no temporary left";
  EXPECT_EQ(FolderBoundary(place.project).copySharedFiles("src").value_or(99), 0u);
}

TEST(FolderBoundary, RefusesPathsOutsideItsFolderAndTheFolderItself) {
  Place place;
  const FolderBoundary boundary(place.project);
  EXPECT_FALSE(boundary.writeFile("../outside/x", "ours"));
  EXPECT_FALSE(boundary.writeFile(place.outside / "x", "ours"));
  EXPECT_FALSE(boundary.removeAll(place.project / ".."));
  EXPECT_FALSE(boundary.removeAll(place.project));
  EXPECT_EQ(readFile(place.outside / "x").value_or(""), "theirs");
  EXPECT_TRUE(fs::exists(place.project / "src/top.v"));
  // Missing entries are no error for removals.
  EXPECT_TRUE(boundary.removeAll("build/la"));
  EXPECT_EQ(boundary.remove("build/none"), false);
}

TEST(FolderBoundary, ListsTheFoldersItMade) {
  Place place;
  const FolderBoundary boundary(place.project);
  std::vector<fs::path> created;
  ASSERT_TRUE(boundary.createFolders("src/clocks/new", &created));
  EXPECT_EQ(created, (std::vector<fs::path>{place.project / "src/clocks", place.project / "src/clocks/new"}));
}

// Where openat2 is refused, by a seccomp profile (EPERM) or an old kernel
// (ENOSYS), the boundary walks the path itself: writes keep working, links
// that stay inside are still followed and every link out is still refused
// by name.
class Openat2Refused : public ::testing::TestWithParam<int> {
 protected:
  Openat2Refused() { FolderBoundary::pretendOpenat2Refusal(GetParam()); }
  ~Openat2Refused() override { FolderBoundary::pretendOpenat2Refusal(std::nullopt); }
};

TEST_P(Openat2Refused, TheWalkWritesInsideAndRefusesEveryLinkOut) {
  for (const auto& placement : {std::string("build"), std::string("build/sim"), std::string("src/fifos")}) {
    for (const auto& step : stepsThrough(placement)) {
      Place place;
      fs::create_directories((place.project / placement).parent_path());
      fs::create_symlink(place.outside, place.project / placement);
      const auto before = test::folderContents(place.outside);
      const auto done = step.run(FolderBoundary(place.project));
      ASSERT_FALSE(done) << placement << ": " << step.name;
      EXPECT_TRUE(FolderBoundary::leadsOut(done.error().code)) << step.name << ": " << done.error().message();
      EXPECT_EQ(done.error().path, (place.project / placement).string()) << step.name;
      EXPECT_EQ(test::folderContents(place.outside), before) << step.name;
    }
  }
  Place place;
  fs::create_directories(place.project / "build");
  fs::create_symlink("build", place.project / "out");
  fs::create_symlink(place.project / "build", place.project / "absolute");
  const FolderBoundary boundary(place.project);
  ASSERT_TRUE(boundary.writeFile("src/new.v", "n"));
  ASSERT_TRUE(boundary.writeFile("out/a.txt", "a"));
  ASSERT_TRUE(boundary.writeFile("absolute/deeper/b.txt", "b"));
  ASSERT_TRUE(boundary.check("out/deeper/b.txt"));
  EXPECT_EQ(readFile(place.project / "src/new.v").value_or(""), "n");
  EXPECT_EQ(readFile(place.project / "build/a.txt").value_or(""), "a");
  EXPECT_EQ(readFile(place.project / "build/deeper/b.txt").value_or(""), "b");
  ASSERT_TRUE(boundary.removeAll("out/deeper"));
  EXPECT_FALSE(fs::exists(place.project / "build/deeper"));
}

INSTANTIATE_TEST_SUITE_P(Refusals, Openat2Refused, ::testing::Values(EPERM, ENOSYS),
                         [](const auto& info) { return info.param == EPERM ? "BySeccomp" : "ByAnOldKernel"; });

}  // namespace
}  // namespace quarnel
