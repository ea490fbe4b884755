#include "project/OutsideArgument.hpp"
#include "project/ProjectFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(OutsideArgument, WordsThatLeaveTheFolderAreFoundWhereverAToolReadsThem) {
  for (const char* word : {"/tmp/notes.txt", "~/x.blif", "~", "../x", "build/../../x", "--log=/etc/passwd",
                           "-l/tmp/notes.txt", "fasm=/tmp/x", "cst=../x.cst", "a,/tmp/b", "\"/tmp/x\"", "@/tmp/args",
                           "-o..", "out=a=/x"})
    EXPECT_TRUE(OutsideArgument::namesOutside(word)) << word;
  for (const char* word : {"--log", "build/notes.txt", "./x.blif", "-abc9", "-retime", "12", "--freq", "a..b",
                           "fasm=build/x.fasm", "-dsp", "--placer=heap", "..x"})
    EXPECT_FALSE(OutsideArgument::namesOutside(word)) << word;
}

TEST(OutsideArgument, FindsTheFirstArgumentOfEitherToolAndWordsWithinOne) {
  FlowSettings flow;
  flow.yosys.extraArgs = {"-abc9", "-blif /tmp/x.blif"};
  flow.nextpnr.extraArgs = {"--log", "/tmp/notes.txt"};
  EXPECT_EQ(OutsideArgument::find(flow), (OutsideArgument{"yosys", "-blif /tmp/x.blif"}));
  flow.yosys.extraArgs = {"-blif", "build/x.blif"};
  const auto found = OutsideArgument::find(flow);
  EXPECT_EQ(found, (OutsideArgument{"nextpnr", "/tmp/notes.txt"}));
  EXPECT_EQ(found->message(),
            "The place-and-route argument \u201c/tmp/notes.txt\u201d names a path outside the project folder, which a "
            "project may not; use a path inside it.");
  flow.nextpnr.extraArgs = {"--log", "build/notes.txt"};
  EXPECT_EQ(OutsideArgument::find(flow), std::nullopt);
}

TEST(OutsideArgument, ALinkInsideTheFolderThatLeadsOutIsRefusedWithTheFolder) {
  test::TempFolder project;
  test::TempFolder elsewhere;
  fs::create_directory_symlink(elsewhere.path(), project.path() / "out");
  fs::create_directory(project.path() / "build");
  EXPECT_FALSE(OutsideArgument::namesOutside("out/notes.txt")) << "words alone can't see links";
  EXPECT_TRUE(OutsideArgument::namesOutside("out/notes.txt", &project.path()));
  EXPECT_TRUE(OutsideArgument::namesOutside("--log=out/notes.txt", &project.path()));
  EXPECT_FALSE(OutsideArgument::namesOutside("build/notes.txt", &project.path()));
  EXPECT_FALSE(OutsideArgument::namesOutside("new/notes.txt", &project.path()));
}

TEST(OutsideArgument, AClonedProjectThatNamesAnOutsidePathIsRefusedWhenRead) {
  test::TempFolder project;
  const auto file = project.write("hostile.quarnel", R"({"schema":1,"name":"hostile",
    "target":{"family":"ice40","device":"hx1k","package":"tq144"},
    "flow":{"yosys":{"extraArgs":["-abc9"]},"nextpnr":{"extraArgs":["--log","/tmp/notes.txt"]}}})");
  const auto loaded = ProjectFile::load(file);
  ASSERT_FALSE(loaded);
  EXPECT_EQ(loaded.error(), ProjectFile::Failure{(OutsideArgument{"nextpnr", "/tmp/notes.txt"})});

  test::TempFolder elsewhere;
  fs::create_directory_symlink(elsewhere.path(), project.path() / "out");
  const auto linked = project.write("hostile.quarnel", R"({"schema":1,"name":"hostile",
    "target":{"family":"ice40","device":"hx1k","package":"tq144"},
    "flow":{"yosys":{"extraArgs":["-blif","out/x.blif"]}}})");
  EXPECT_EQ(ProjectFile::load(linked).error(), ProjectFile::Failure{(OutsideArgument{"yosys", "out/x.blif"})});
  project.write("hostile.quarnel", R"({"schema":1,"name":"fine",
    "target":{"family":"ice40","device":"hx1k","package":"tq144"},
    "flow":{"yosys":{"extraArgs":["-blif","build/x.blif"]},"nextpnr":{"extraArgs":["--log","build/notes.txt"]}}})");
  EXPECT_TRUE(ProjectFile::load(linked));
}

}  // namespace
}  // namespace quarnel
