/*
 * Checks that tool arguments naming a path outside the project folder are noticed. Words are
 * judged by their text alone or, when the project folder is passed as well, also by following
 * symbolic links on disk. The search over the flow settings builds on this and returns the first
 * offending argument with its tool. Loading a project is a separate step that doesn't refuse such
 * arguments.
 */
#include "project/OutsideArgument.hpp"
#include "project/ProjectFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(OutsideArgument, WordsThatLeaveTheFolderAreFoundWhereverAToolReadsThem) {
  // A path may follow "=", a comma, a quote or "@", or be glued to short options as in "-qvl../x".
  // "build/../../x" goes one folder down and two up, so it ends above the project.
  for (const char* word : {"/tmp/notes.txt", "~/x.blif", "~", "../x", "build/../../x", "--log=/etc/passwd",
                           "-l/tmp/notes.txt", "fasm=/tmp/x", "cst=../x.cst", "a,/tmp/b", "\"/tmp/x\"", "@/tmp/args",
                           "-o..", "out=a=/x", "+/ice40/cells_sim.v", "-ql/tmp/x", "-qvl../x", "--json=+/x",
                           "-vq~/x"})
    EXPECT_TRUE(OutsideArgument::namesOutside(word)) << word;
  // Two dots count only as a whole path component, so "a..b" and "..x" are plain names. Likewise
  // "+/" matters at the start of a path, not inside "x+/y".
  for (const char* word : {"--log", "build/notes.txt", "./x.blif", "-abc9", "-retime", "12", "--freq", "a..b",
                           "fasm=build/x.fasm", "-dsp", "--placer=heap", "..x", "x+/y", "-ql"})
    EXPECT_FALSE(OutsideArgument::namesOutside(word)) << word;
}

TEST(OutsideArgument, FindsTheFirstArgumentOfEitherToolAndWordsWithinOne) {
  FlowSettings flow;
  // The second argument holds an option and its path in one string, so the words within an
  // argument have to be judged separately.
  flow.yosys.extraArgs = {"-abc9", "-blif /tmp/x.blif"};
  flow.nextpnr.extraArgs = {"--log", "/tmp/notes.txt"};
  // Both tools have an offending argument here; yosys is searched first, and the whole argument is
  // reported, not just the word with the path.
  EXPECT_EQ(OutsideArgument::find(flow), (OutsideArgument{"yosys", "-blif /tmp/x.blif"}));
  flow.yosys.extraArgs = {"-blif", "build/x.blif"};
  const auto found = OutsideArgument::find(flow);
  EXPECT_EQ(found, (OutsideArgument{"nextpnr", "/tmp/notes.txt"}));
  EXPECT_EQ(found->message(),
            "The place-and-route argument \u201c/tmp/notes.txt\u201d names a path outside the project folder, which a "
            "project may not; use a path inside it.");
  // U+202E reverses the display order of the text after it, so the message shows it as an escape
  // and the path can't appear as something else.
  EXPECT_NE((OutsideArgument{"nextpnr", "/tmp/a\u202Eb"}).message().find("\u201c/tmp/a\\u202Eb\u201d"), std::string::npos)
      << "shown as it runs";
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
  // The folder "new" doesn't exist, which is no reason to refuse: no link leads out, so the path
  // stays inside.
  EXPECT_FALSE(OutsideArgument::namesOutside("new/notes.txt", &project.path()));
}

TEST(OutsideArgument, ALinkToAFileNotThereYetOrAChainOfLinksIsFollowedOut) {
  test::TempFolder project;
  test::TempFolder elsewhere;
  fs::create_directory(project.path() / "build");
  // The tool would create the outside file through the link.
  fs::create_symlink(elsewhere.path() / "new.txt", project.path() / "build" / "log.txt");
  // A relative link target counts from the folder that holds the link, so this one leads to
  // build/log.txt and from there outside.
  fs::create_symlink("log.txt", project.path() / "build" / "chain.txt");
  fs::create_symlink("../build/chain.txt", project.path() / "second.txt");
  // These two links point at each other and never reach a file. Following them has to end all the
  // same, and the word is then treated as leading outside.
  fs::create_symlink("loop-b", project.path() / "loop-a");
  fs::create_symlink("loop-a", project.path() / "loop-b");
  // The target is missing but lies inside the project, so this link stays allowed. A missing
  // target alone is no ground for refusal.
  fs::create_symlink("build/inside.txt", project.path() / "inside-link.txt");
  for (const char* word : {"build/log.txt", "build/chain.txt", "second.txt", "--log=second.txt", "-qlbuild/log.txt",
                           "loop-a"})
    EXPECT_TRUE(OutsideArgument::namesOutside(word, &project.path())) << word;
  for (const char* word : {"inside-link.txt", "build/missing.txt", "--log=build/other.log"})
    EXPECT_FALSE(OutsideArgument::namesOutside(word, &project.path())) << word;
  // Judging a word must not create anything through the link.
  EXPECT_FALSE(fs::exists(elsewhere.path() / "new.txt"));
}

TEST(OutsideArgument, AProjectThatNamesAnOutsidePathStillOpensAndReads) {
  test::TempFolder project;
  const auto file = project.write("hostile.quarnel", R"({"schema":1,"name":"hostile",
    "target":{"family":"ice40","device":"hx1k","package":"tq144"},
    "flow":{"yosys":{"extraArgs":["-abc9"]},"nextpnr":{"extraArgs":["--log","/tmp/notes.txt"]}}})");
  const auto loaded = ProjectFile::load(file);
  ASSERT_TRUE(loaded) << loaded.error().message();
  // The arguments come through loading unchanged, so whoever is about to run the tools has to call
  // find on the loaded flow.
  EXPECT_EQ(OutsideArgument::find(loaded->project.flow), (OutsideArgument{"nextpnr", "/tmp/notes.txt"}));
}

}  // namespace
}  // namespace quarnel
