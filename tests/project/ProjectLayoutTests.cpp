/*
 * Checks how a project's source, constraint and testbench entries become ordered lists of files on
 * disk, and how a project is created, inferred, renamed or pruned around those files. A typical
 * test writes a small tree into a TempFolder, builds a Project with projectWith, passes both to
 * ProjectLayout::files and compares the result with paths made by under. Those comparisons are on
 * whole vectors, so they pin the order as well as the contents. Folders are locals of the test
 * that uses them, so tests can run in any order. Later tests call the layout functions directly,
 * without going through files.
 */
#include "project/ProjectLayout.hpp"

#include "project/FolderScanner.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// Leaving testbenches out keeps project.simulation unset, which is a different state from passing
// an empty list: that would give settings with no entries. Tests that expect no simulation rely on
// the default.
Project projectWith(Strings sources, Strings constraints = {}, std::optional<Strings> testbenches = std::nullopt) {
  Project project;
  project.name = "p";
  project.sources = std::move(sources);
  project.constraints = std::move(constraints);
  if (testbenches) project.simulation = SimulationSettings{"iverilog", *testbenches};
  return project;
}

// Joins paths without looking at the disk, so an expected path need not exist. Order is kept,
// which makes each comparison against it a check of read order too.
std::vector<fs::path> under(const fs::path& root, Strings relative) {
  std::vector<fs::path> out;
  for (const auto& r : relative) out.push_back(root / r);
  return out;
}

TEST(StateFolder, PrefersTheCurrentNameAndNeverCreatesIt) {
  test::TempFolder folder;
  // The same folder is asked three times as its contents grow: empty, then with .vintrop, then
  // with both names. The first answer is a path that doesn't exist yet, so callers can't take the
  // returned folder as present.
  EXPECT_EQ(ProjectLayout::stateFolder(folder.path()), folder.path() / ".quarnel");
  EXPECT_FALSE(fs::exists(folder.path() / ".quarnel"));
  folder.write(".vintrop/sessions/a.json", "{}");
  EXPECT_EQ(ProjectLayout::stateFolder(folder.path()), folder.path() / ".vintrop");
  folder.write(".quarnel", "");  // anything at the current path wins
  EXPECT_EQ(ProjectLayout::stateFolder(folder.path()), folder.path() / ".quarnel");
}

TEST(ProjectFiles, ExpandsEachListInEntryThenScanOrder) {
  test::TempFolder folder;
  for (const char* path : {"src/a.v", "src/ip/b.sv", "src/ip/c.v", "constraints/top.pcf", "sim/a_tb.v", "sim/x.v",
                           "top.v"})
    folder.write(path, "");
  const auto project = projectWith({"src/**/*.v", "src/*.v", "top.v", "src/**/*.sv"}, {"constraints/*.pcf"},
                                   Strings{"sim/*_tb.v", "sim/*_tb.sv"});
  const auto files = ProjectLayout::files(project, folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, under(folder.path(), {"src/ip/c.v", "src/a.v", "top.v", "src/ip/b.sv"}));
  EXPECT_EQ(files->constraints, under(folder.path(), {"constraints/top.pcf"}));
  EXPECT_EQ(files->testbenches, under(folder.path(), {"sim/a_tb.v"}));
  EXPECT_TRUE(files->missingFiles.empty());
  EXPECT_FALSE(files->isTruncated);
}

TEST(ProjectFiles, PatternsReadAMacrosDefinitionBeforeItsUsersAndListedFilesKeepTheirPlace) {
  test::TempFolder folder;
  folder.write("src/a_soc.v", "`ifndef CORE_V\n`error \"core.v must be read before a_soc.v\"\n`endif\nmodule soc;\nendmodule\n");
  folder.write("src/b_uart.v", "module uart #(parameter W = `WIDTH) ();\nendmodule\n");
  folder.write("src/core.v", "`define CORE_V\nmodule core;\nendmodule\n");
  folder.write("src/defs.sv", "`define WIDTH 8\n");
  // A failed lookup becomes an empty list, so it shows up as a mismatch in the comparisons below
  // instead of dereferencing an error.
  const auto order = [&](Strings sources) {
    const auto files = ProjectLayout::files(projectWith(std::move(sources)), folder.path());
    return files ? files->sources : std::vector<fs::path>{};
  };
  EXPECT_EQ(order({"src/**/*.v"}), under(folder.path(), {"src/core.v", "src/a_soc.v", "src/b_uart.v"}));
  // Consecutive patterns are one run; a listed file stays where it is listed.
  EXPECT_EQ(order({"src/**/*.v", "src/**/*.sv"}),
            under(folder.path(), {"src/core.v", "src/a_soc.v", "src/defs.sv", "src/b_uart.v"}));
  // Listing a_soc.v by name fixes it in first place even though its guard wants core.v earlier.
  // The pattern then adds just the one file not yet listed, core.v.
  EXPECT_EQ(order({"src/a_soc.v", "src/b_uart.v", "src/*.v"}),
            under(folder.path(), {"src/a_soc.v", "src/b_uart.v", "src/core.v"}));
}

// a_top.v must come first: its guard refuses z_core.v's macro, and
// z_core.v's guard requires a_top.v's.
const char* readFirstTop = "`ifdef CORE_READ `error \"a_top.v must be read before z_core.v\" `endif\n`define TOP_READ\n";
// Defines CORE_READ after its own check, so a file that tests CORE_READ sees it only when read
// after this one. That is what lets the two guards settle a single order.
const char* readAfterTopCore = "`ifndef TOP_READ\n`error \"z_core.v must be read after a_top.v\"\n`endif\n`define CORE_READ\n";

TEST(ProjectFiles, AGuardAgainstAMacroReadsItsFileBeforeTheDefinerAndConflictsAreNamed) {
  test::TempFolder folder;
  folder.write("src/a_top.v", readFirstTop);
  folder.write("src/z_core.v", readAfterTopCore);
  folder.write("src/m_plain.v", "`ifdef CORE_READ\n`endif\nmodule plain;\nendmodule\n");
  const auto ordered = ProjectLayout::files(projectWith({"src/*.v"}), folder.path());
  ASSERT_TRUE(ordered);
  // Name order would put m_plain.v second. It tests CORE_READ without raising an error, so it
  // counts as a user of the macro and follows the definer z_core.v. a_top.v raises an error when
  // CORE_READ is set, so it must come before z_core.v.
  EXPECT_EQ(ordered->sources, under(folder.path(), {"src/a_top.v", "src/z_core.v", "src/m_plain.v"}));
  EXPECT_TRUE(ordered->macroConflicts.empty());

  // Each guard now wants the other file first.
  folder.write("src/a_top.v", "`ifndef CORE_READ\n`error \"z_core.v first\"\n`endif\n`define TOP_READ\n");
  // a_top.v now needs CORE_READ from z_core.v, while z_core.v still needs TOP_READ from a_top.v,
  // so neither can go first. The call still succeeds and lists all three files; the cycle is
  // reported beside them as one conflict, not as two, and m_plain.v isn't part of it.
  const auto files = ProjectLayout::files(projectWith({"src/*.v"}), folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources.size(), 3u);
  ASSERT_EQ(files->macroConflicts.size(), 1u);
  const auto& conflict = files->macroConflicts[0];
  EXPECT_EQ(conflict, (ProjectLayout::MacroConflict{under(folder.path(), {"src/a_top.v", "src/z_core.v"}),
                                                    {"CORE_READ", "TOP_READ"}}));
  EXPECT_EQ(conflict.message(folder.path()),
            "src/a_top.v and src/z_core.v can't be read in any order that suits their uses and guards of the macros "
            "CORE_READ and TOP_READ.");
}

TEST(ProjectFiles, ReportsMissingLiteralEntriesInListOrderAndSkipsInvalidOnes) {
  test::TempFolder folder;
  folder.write("src/a.v", "");
  const auto project = projectWith({"src/old.v", "src/*.vhd", "../outside.v", "/etc/passwd", "src/a.v"},
                                   {"constraints/top.pcf"}, Strings{"sim/t_tb.v", "./sim//u_tb.v"});
  const auto files = ProjectLayout::files(project, folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, under(folder.path(), {"src/a.v"}));
  // Missing entries run sources, constraints, testbenches, and keep the spelling of the project's
  // list: "./sim//u_tb.v" isn't normalised, so it can be matched with the entry it came from.
  EXPECT_EQ(files->missingFiles, (Strings{"src/old.v", "constraints/top.pcf", "sim/t_tb.v", "./sim//u_tb.v"}));
  // Without simulation settings no testbench is looked for.
  EXPECT_TRUE(ProjectLayout::files(projectWith({}), folder.path())->testbenches.empty());
}

TEST(ProjectFiles, LeaveOutTopLevelBuildToolCachesHiddenFoldersAndOutsideLinks) {
  test::TempFolder folder;
  test::TempFolder outside;
  outside.write("lib/evil.v", "");
  // build is left out only at the top level, so src/build/keep.v stays. node_modules, __pycache__,
  // obj_dir and hidden folders are left out below src as well.
  for (const char* path : {"build/gen.v", "src/build/keep.v", "src/node_modules/n.v", "src/__pycache__/p.v",
                           "src/obj_dir/o.v", "src/.cache/h.v", ".hidden/x.v", "src/real.v"})
    folder.write(path, "");
  // Points to a real folder holding a .v file, so following the link would add linked/evil.v to
  // the sources and fail the comparison below.
  fs::create_directory_symlink(outside.path() / "lib", folder.path() / "src" / "linked");
  const auto files = ProjectLayout::files(projectWith({"**/*.v"}), folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, under(folder.path(), {"src/build/keep.v", "src/real.v"}));
}

// A file the folder's own make made in build/ (BUILD = build) that the
// project names by itself is read where it lies; a pattern still leaves
// the build folder out, and so does an entry where Quarnel's own outputs
// lie (its folders, a file named after the top or one it writes).
TEST(ProjectFiles, AFileMakeMadeInTheBuildFolderIsReadWhenNamedApartFromQuarnelsOutputs) {
  test::TempFolder folder;
  for (const char* path : {"build/lut_table.v", "build/gen/rom.v", "build/la/capture.v", "build/top.v",
                           "build/constraints.pcf", "build/.reports/x.v", "src/top.v"})
    folder.write(path, "");
  auto project = projectWith({"src/*.v", "build/*.v", "build/lut_table.v", "build/gen/rom.v", "build/la/capture.v",
                              "build/top.v", "build/.reports/x.v", "build/missing.v"},
                             {"build/constraints.pcf"});
  // The top's name decides which file in build/ counts as an output: with "top", build/top.v is
  // refused as a source, while build/lut_table.v beside it is accepted.
  project.top = "top";
  const auto files = ProjectLayout::files(project, folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, under(folder.path(), {"src/top.v", "build/lut_table.v", "build/gen/rom.v"}));
  EXPECT_TRUE(files->constraints.empty());
  EXPECT_EQ(files->missingFiles, (Strings{"build/la/capture.v", "build/top.v", "build/.reports/x.v", "build/missing.v",
                                          "build/constraints.pcf"}));
}

// Every file a tool is given is a regular file inside the project: a
// device, a FIFO or a link out matched by a pattern is named, never listed.
TEST(ProjectFiles, FilesNoToolMayBeGivenAreRefusedByName) {
  using Reason = ProjectLayout::RefusedFile::Reason;
  using Role = ProjectLayout::RefusedFile::Role;
  test::TempFolder folder;
  test::TempFolder outside;
  folder.write("src/a.v", "module a; endmodule\n");
  folder.write("src/real/b.v", "module b; endmodule\n");
  folder.write("constraints/top.pcf", "set_io a 1\n");
  outside.write("secret.v", "module secret; endmodule\n");
  // Opening a FIFO for reading blocks until something writes to it, so code that opened one of
  // these before checking its type would hang the test rather than fail it.
  for (const char* fifo : {"src/pipe.v", "constraints/pipe.pcf", "sim/pipe_tb.v", "src/defs.vh"})
    test::makeFifo(folder, fifo);
  fs::create_symlink("/dev/zero", folder.path() / "src/zero.v");
  fs::create_symlink(outside.path() / "secret.v", folder.path() / "src/out.v");
  fs::create_symlink(folder.path() / "src/real", folder.path() / "src/folder.v");
  // A link whose target stays inside the project is accepted and listed under the link's own path.
  // It shows that the links around it are refused for where they lead or what they lead to, not
  // for being links.
  fs::create_symlink(folder.path() / "src/real/b.v", folder.path() / "src/inside.v");
  fs::create_symlink(folder.path() / "src/none", folder.path() / "src/dangling.v");
  const auto files = ProjectLayout::files(projectWith({"src/*.v"}, {"constraints/*.pcf"}, Strings{"sim/*_tb.v"}),
                                          folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, under(folder.path(), {"src/a.v", "src/inside.v"}));
  EXPECT_EQ(files->constraints, under(folder.path(), {"constraints/top.pcf"}));
  EXPECT_TRUE(files->testbenches.empty());
  // Entries are grouped by role, with sources first and headers last, and sorted by name within
  // the sources. zero.v is reported as outside because its target lies outside the project, before
  // its being a device matters. defs.vh is reported although no entry names it, since headers are
  // found by the scan.
  const std::vector<ProjectLayout::RefusedFile> refused{
      {"src/dangling.v", Reason::unreadable, Role::source},
      {"src/folder.v", Reason::folder, Role::source},
      {"src/out.v", Reason::outside, Role::source},
      {"src/pipe.v", Reason::namedPipe, Role::source},
      {"src/zero.v", Reason::outside, Role::source},
      {"constraints/pipe.pcf", Reason::namedPipe, Role::constraints},
      {"sim/pipe_tb.v", Reason::namedPipe, Role::testbench},
      {"src/defs.vh", Reason::namedPipe, Role::header}};
  EXPECT_EQ(files->refusedFiles, refused);
  // refusal gives the message for a refused file in one of the given roles, here the only
  // testbench, at index 6. With nothing refused it gives no value.
  EXPECT_EQ(files->refusal({Role::testbench}), refused[6].message());
  EXPECT_FALSE(ProjectLayout::Files{}.refusal({Role::source}));
  EXPECT_EQ(refused[3].message(),
            "src/pipe.v is left out of the design: it's a named pipe (FIFO), not a regular file. The tools are given "
            "only regular files inside the project.");
}

// Past the scan's limit every entry is still looked up in full: literal
// entries, patterns in one folder and patterns that reach deeper, with the
// scan's rules (hidden names left out) and the place it stopped named.
TEST(ProjectFiles, ATruncatedScanStillFindsEveryFileTheEntriesName) {
  test::TempFolder folder;
  // Fills src up to the limit by itself, so the scan must stop before it has covered the tree.
  // f19999.v and the "20,000" in the note below are written out, so a change to nodeLimit means
  // changing both.
  for (int i = 0; i < FolderScanner::nodeLimit; ++i) folder.write("src/f" + std::to_string(i) + ".v", "");
  folder.write("src/z/deep.sv", "");
  folder.write("src/.hidden.v", "");
  folder.write("top.v", "");
  folder.write("sim/top_tb.v", "");
  folder.write("constraints/board.pcf", "");
  const auto files = ProjectLayout::files(
      projectWith({"src/*.v", "src/**/*.sv", "top.v", "src/.hidden.v"}, {"constraints/*.pcf"}, Strings{"sim/*_tb.v"}),
      folder.path());
  ASSERT_TRUE(files);
  EXPECT_TRUE(files->isTruncated);
  EXPECT_EQ(files->scanStoppedIn, "src");
  // The two beyond the limit are src/z/deep.sv and top.v. src/.hidden.v is named literally but
  // isn't counted, and turns up in missingFiles instead.
  EXPECT_EQ(files->sources.size(), std::size_t(FolderScanner::nodeLimit + 2));
  for (const char* named : {"src/f19999.v", "src/z/deep.sv", "top.v"})
    EXPECT_NE(std::ranges::find(files->sources, folder.path() / named), files->sources.end()) << named;
  EXPECT_EQ(files->constraints, std::vector<fs::path>{folder.path() / "constraints/board.pcf"});
  EXPECT_EQ(files->testbenches, std::vector<fs::path>{folder.path() / "sim/top_tb.v"});
  EXPECT_EQ(files->missingFiles, Strings{"src/.hidden.v"}) << "the scan leaves hidden names out, past its limit too";
  EXPECT_EQ(files->truncationNote(),
            "The project folder holds more than 20,000 files and folders: its scan stopped in \u201csrc\u201d, so the "
            "file tree shows only part of it. The files the project's entries name are read all the same.");
  EXPECT_FALSE(ProjectLayout::Files{}.truncationNote());
}

// The search past the scan is bounded as the scan is: a pattern from the
// project folder's top never enters the build folder or hidden ones, and
// the entry that runs out of entries is named while the others still work.
TEST(ProjectFiles, TheSearchPastTheScanLeavesTheBuildFolderOutAndStopsAtItsLimit) {
  test::TempFolder folder;
  for (int i = 0; i < 50; ++i) folder.write("build/out/f" + std::to_string(i) + ".v", "");
  folder.write(".git/x.v", "");
  folder.write("src/top.v", "");
  folder.write("src/build/kept.v", "");
  // The last argument lowers the search limit to 10. build/out alone holds 50 files, so entering
  // it would use up the limit and set stoppedFor; an unset stoppedFor shows that the folder was
  // never entered, not merely filtered from the result.
  auto past = ProjectLayout::namedPastTheScan(projectWith({"**/*.v"}), folder.path(), {}, 10);
  EXPECT_EQ(past.paths, (Strings{"src/build/kept.v", "src/top.v"})) << "only the top-level build folder is the builds'";
  EXPECT_FALSE(past.stoppedFor);

  for (int i = 0; i < 20; ++i) folder.write("src/gen/g" + std::to_string(i) + ".v", "");
  folder.write("sim/top_tb.v", "");
  past = ProjectLayout::namedPastTheScan(projectWith({"**/*.v", "src/gen/**/*.v", "src/*.v"}), folder.path(), {}, 10);
  EXPECT_EQ(past.stoppedFor, "**/*.v");
  EXPECT_LT(past.paths.size(), std::size_t(10));
  EXPECT_NE(std::ranges::find(past.paths, "src/top.v"), past.paths.end()) << "a pattern in one folder isn't cut short";
  EXPECT_EQ(std::ranges::find(past.paths, "src/gen/g19.v"), past.paths.end());

  // Filled in by hand to check the wording without building a tree that large. A stop in "." is
  // worded as the project folder itself, and pastScanStoppedFor adds the second sentence.
  ProjectLayout::Files files;
  files.isTruncated = true;
  files.scanStoppedIn = ".";
  files.pastScanStoppedFor = "**/*.v";
  EXPECT_EQ(files.truncationNote(),
            "The project folder holds more than 20,000 files and folders: its scan stopped in the project folder "
            "itself, so the file tree shows only part of it. The search for \u201c**/*.v\u201d stopped too, after "
            "another 100,000, so some files it names may be left out: start the pattern in the folder that holds "
            "them.");
}

TEST(ProjectFiles, FailsOnlyWhenTheFolderCannotBeListed) {
  test::TempFolder folder;
  // src/a.v is absent too, but an absent entry alone would only land in missingFiles. The failure
  // comes from the root, and carries the system's error code.
  const auto files = ProjectLayout::files(projectWith({"src/a.v"}), folder.path() / "gone");
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().code, std::errc::no_such_file_or_directory);
}

// One tree and the include folders expected from it. The name becomes part of the test's name, so
// GoogleTest needs it to be unique and made of letters, digits and underscores.
struct IncludeCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> files;
  Strings sources;
  Strings expected;
};

// The parameterised cases run as "Cases/IncludeDirectories", apart from the plain tests below that
// use the suite name IncludeDirectories, so a test filter has to cover both.
class IncludeDirectories : public testing::TestWithParam<IncludeCase> {};

TEST_P(IncludeDirectories, FollowHeadersAndIncludingSources) {
  test::TempFolder folder;
  for (const auto& [path, text] : GetParam().files) folder.write(path, text);
  const auto files = ProjectLayout::files(projectWith(GetParam().sources), folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->includeDirectories, GetParam().expected);
}

// Include folders are needed once there is a header or an include directive; with neither, the
// list is empty. Header folders come first, then those of the sources: src/defs.vh gives "src",
// then src/rtl/a.v and top.v give "src/rtl" and ".". A single directive is enough to add the
// folders of all sources, so a/x.v contributes "a" though only b/y.v includes something.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncludeDirectories,
    testing::Values(
        IncludeCase{"noHeaderNoInclude", {{"src/a.v", "module a; endmodule\n"}}, {"src/**/*.v"}, {}},
        IncludeCase{"headerAddsItsFolderAndTheSources",
                    {{"src/defs.vh", ""}, {"src/rtl/a.v", ""}, {"top.v", ""}},
                    {"src/**/*.v", "top.v"},
                    {"src", "src/rtl", "."}},
        IncludeCase{"upperCaseHeaderExtension", {{"inc/X.SVH", ""}}, {}, {"inc"}},
        IncludeCase{"includeDirectiveWithoutHeader",
                    {{"a/x.v", "module x; endmodule"}, {"b/y.v", "`include \"defs.vh\"\n"}},
                    {"**/*.v"},
                    {"a", "b"}},
        IncludeCase{"noSources", {}, {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(IncludeDirectories, PipeNamedLikeASourceIsNotRead) {
  test::TempFolder folder;
  // a.v sorts before b.v, so a search that opened files in order would block here before it
  // reached the include directive in b.v that yields ".".
  ASSERT_EQ(::mkfifo((folder.path() / "a.v").c_str(), 0600), 0);
  folder.write("b.v", "`include \"x.vh\"\n");
  const auto files = ProjectLayout::files(projectWith({"*.v"}), folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->includeDirectories, (Strings{"."}));
}

TEST(IncludeDirectories, LinkedSourceCountsWhereItPoints) {
  test::TempFolder folder;
  folder.write("lib/real.v", "");
  folder.write("src/defs.vh", "");
  fs::create_symlink(folder.path() / "lib" / "real.v", folder.path() / "src" / "link.v");
  const auto files = ProjectLayout::files(projectWith({"src/*.v"}), folder.path());
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, under(folder.path(), {"src/link.v"}));
  // "src" comes from the header, not from the link. The link adds "lib", the folder of its target,
  // while the source list keeps the link's own path.
  EXPECT_EQ(files->includeDirectories, (Strings{"src", "lib"}));
}

TEST(IncludeDirectories, SourceOutsideTheFolderKeepsItsFullPath) {
  test::TempFolder folder;
  test::TempFolder outside;
  outside.write("lib/ext.v", "");
  folder.write("src/defs.vh", "");
  // Headers are passed relative to the project and sources as full paths. A source below the root
  // is given back as a relative folder, but one outside it has no such form and keeps its absolute
  // folder.
  const auto dirs = ProjectLayout::includeDirectories({"src/defs.vh"}, {outside.path() / "lib" / "ext.v"},
                                                      folder.path());
  EXPECT_EQ(dirs, (Strings{"src", (outside.path() / "lib").string()}));
}

TEST(IncludeDirectories, ASourceTooLargeToSearchIsNamedNotRead) {
  test::TempFolder folder;
  const auto huge = folder.write("src/x.v", "");
  fs::resize_file(huge, std::uintmax_t{2} << 40);  // sparse: 2 TB that cost nothing
  folder.write("src/top.v", "module top; endmodule\n");
  const auto files = ProjectLayout::files(projectWith({"src/*.v"}), folder.path());
  // The whole call fails rather than leaving the file out, and the message names it so the user
  // can tell which source to look at. top.v being readable doesn't help.
  ASSERT_FALSE(files);
  EXPECT_EQ(files.error().code, std::errc::file_too_large);
  EXPECT_NE(files.error().message().find("src/x.v"), std::string::npos) << files.error().message();
}

TEST(Skeleton, WritesFoldersAndGitignoreWithoutReplacingAnything) {
  test::TempFolder folder;
  ASSERT_TRUE(ProjectLayout::writeSkeleton(folder.path()));
  for (const char* name : {"src", "constraints", "sim"}) EXPECT_TRUE(fs::is_directory(folder.path() / name));
  EXPECT_EQ(folder.read(".gitignore"), "# Quarnel\n/build/\n/.quarnel/\n*.vcd\n*.fst\n.DS_Store\n");
  // Guards the exact bytes, including the final newline: the six lines take 10, 8, 11, 6, 6 and 10
  // characters.
  EXPECT_EQ(folder.read(".gitignore").size(), 51u);
  EXPECT_FALSE(fs::exists(folder.path() / ".quarnel"));

  test::TempFolder mine;
  // An existing .gitignore is kept as it is, even though it lacks the build folder's line; nothing
  // is appended or merged.
  mine.write(".gitignore", "mine\n");
  mine.write("src/top.v", "keep");
  ASSERT_TRUE(ProjectLayout::writeSkeleton(mine.path()));
  EXPECT_EQ(mine.read(".gitignore"), "mine\n");
  EXPECT_EQ(mine.read("src/top.v"), "keep");
}

TEST(Skeleton, NeverWritesThroughALinkOutOfTheFolder) {
  test::TempFolder folder;
  test::TempFolder outside;
  // The link's target doesn't exist, so opening .gitignore for writing would create "stolen"
  // outside the project. The link itself counts as a file already there, so it is left alone and
  // the call succeeds.
  fs::create_symlink(outside.path() / "stolen", folder.path() / ".gitignore");
  ASSERT_TRUE(ProjectLayout::writeSkeleton(folder.path()));
  EXPECT_FALSE(fs::exists(outside.path() / "stolen"));

  // A dangling link in place of a folder is refused, not followed.
  test::TempFolder other;
  fs::create_symlink(outside.path() / "made", other.path() / "src");
  EXPECT_FALSE(ProjectLayout::writeSkeleton(other.path()));
  EXPECT_FALSE(fs::exists(outside.path() / "made"));
}

TEST(Skeleton, StopsAtTheFirstFolderThatCannotBeMade) {
  test::TempFolder folder;
  // Folders are made in the order src, constraints, sim, and .gitignore is written last. A plain
  // file named constraints stops the work at the second step, and src, already made, isn't removed
  // again.
  folder.write("constraints", "a file in the way");
  const auto written = ProjectLayout::writeSkeleton(folder.path());
  ASSERT_FALSE(written);
  EXPECT_TRUE(fs::is_directory(folder.path() / "src"));
  EXPECT_FALSE(fs::exists(folder.path() / "sim"));
  EXPECT_FALSE(fs::exists(folder.path() / ".gitignore"));
}

TEST(PathChanges, RemovingDropsLiteralEntriesAtOrBelowThePath) {
  // "src/uart" must match whole path parts: src/uart_top.v begins with the same letters but lies
  // beside the folder, so it stays. The pattern stays too, although it reaches only below the
  // removed folder, because just literal entries are dropped.
  const auto project = projectWith({"src/uart", "src/uart/rx.v", "src/uart_top.v", "src/uart/**/*.v"},
                                   {"src/uart/pins.pcf"}, Strings{"src/uart/tb.v", "sim/a_tb.v"});
  const auto removed = ProjectLayout::removingPath("src/uart", project);
  EXPECT_EQ(removed.sources, (Strings{"src/uart_top.v", "src/uart/**/*.v"}));
  EXPECT_TRUE(removed.constraints.empty());
  EXPECT_EQ(removed.simulation->testbenches, (Strings{"sim/a_tb.v"}));
  EXPECT_EQ(removed.name, project.name);
}

TEST(PathChanges, RenamingFollowsTheFileOrFolder) {
  const auto project = projectWith({"src/uart/rx.v", "src/uart_top.v", "src/uart", "src/uart/*.v", "[bad"});
  const auto renamed = ProjectLayout::renamingPath("src/uart", "src/serial", project);
  EXPECT_EQ(renamed.sources, (Strings{"src/serial/rx.v", "src/uart_top.v", "src/serial", "src/uart/*.v", "[bad"}));
  EXPECT_EQ(renamed.simulation, std::nullopt);
}

TEST(Testbench, ByNameOrFolder) {
  // Case is ignored, and a folder named tb, test or tests marks whatever lies below it, at any
  // depth.
  for (const char* path : {"tb/top.v", "tests/x/top.v", "counter_tb.v", "tb_counter.sv", "TestBench2.v", "TB.v",
                           "a/Test/x.v"})
    EXPECT_TRUE(ProjectLayout::isTestbench(path)) << path;
  // In a file name, tb has to stand apart: "tbx" and "mytb" don't count, while "counter_tb" does.
  // A folder called sim isn't enough, and neither is one called "tb.v", since its whole name is
  // compared.
  for (const char* path : {"sim/top.v", "top.v", "tbx.v", "src/mytb.v", "tb.v/x.v"})
    EXPECT_FALSE(ProjectLayout::isTestbench(path)) << path;
}

// Holds what inferredProject needs from a device family: the id to compare with the target's
// family, and the constraint format to look for.
struct Family {
  std::string id;
  ConstraintFormat constraintFormat;
};

TEST(InferredProject, FlatFolderListsItsFiles) {
  test::TempFolder folder;
  for (const char* path : {"pins.pcf", "other.lpf", "notes.txt"}) folder.write(path, "");
  folder.write("top.v", "module top(input clk); part p(); endmodule\n");
  // The brackets are part of the file's name. Written unescaped as an entry, "top[1].v" would be a
  // pattern that matches top1.v instead, so the inferred entry turns "[" into "[[]".
  folder.write("top[1].v", "module part; endmodule\n");
  folder.write("top_tb.v", "module top_tb; top dut(); endmodule\n");
  folder.write("build/x.v", "module x; endmodule\n");
  const DeviceTarget target{"ice40", "up5k", "sg48", std::nullopt};
  const std::vector<Family> families{{"ecp5", ConstraintFormat::lpf}, {"ice40", ConstraintFormat::pcf}};
  const auto project = ProjectLayout::inferredProject(folder.path(), target, "top", families);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->name, folder.path().filename().string());
  EXPECT_EQ(project->target, target);
  EXPECT_EQ(project->top, "top");
  EXPECT_EQ(project->boardId, std::nullopt);
  EXPECT_EQ(project->sources, (Strings{"top.v", "top[[]1].v"}));
  // The target's family ice40 maps to pcf, so pins.pcf is taken and other.lpf is left out,
  // although ecp5 comes first in the list of families.
  EXPECT_EQ(project->constraints, (Strings{"pins.pcf"}));
  EXPECT_EQ(project->simulation, (SimulationSettings{"iverilog", {"top_tb.v"}}));
  // The record finds its own files again.
  const auto files = ProjectLayout::files(*project, folder.path());
  EXPECT_EQ(files->sources, under(folder.path(), {"top.v", "top[1].v"}));
}

TEST(InferredProject, StandardFoldersKeepTheDefaultPatterns) {
  test::TempFolder folder;
  folder.write("src/a.v", "module a(input clk); endmodule\n");
  folder.write("constraints/a.lpf", "");
  folder.write("sim/a_tb.v", "module a_tb; a dut(); endmodule\n");
  const std::vector<Family> families{{"ecp5", ConstraintFormat::lpf}};
  const auto project = ProjectLayout::inferredProject(folder.path(), DeviceTarget{"ecp5", "25k", {}, {}}, "a", families);
  ASSERT_TRUE(project);
  // With files in the standard folders, the record must equal a new project's field by field, so
  // it holds patterns and not the names found. Files added to those folders later are then picked
  // up without a change to the project.
  EXPECT_EQ(*project, Project::newProject(folder.path().filename().string(), DeviceTarget{"ecp5", "25k", {}, {}},
                                          ConstraintFormat::lpf, "a", std::nullopt));
  // An unknown family takes pcf.
  const auto unknown = ProjectLayout::inferredProject(folder.path(), DeviceTarget{"x", "y", {}, {}}, "a", std::vector<Family>{});
  // The folder holds constraints/a.lpf, which this pattern doesn't match: the format follows the
  // family list, not the files present.
  EXPECT_EQ(unknown->constraints, (Strings{"constraints/*.pcf"}));
  EXPECT_FALSE(ProjectLayout::inferredProject(folder.path() / "none", DeviceTarget{"x", "y", {}, {}}, "a", families));
}

TEST(ProjectLayoutRealTools, InfersTheIce40BlinkyExample) {
  const fs::path example = "/usr/share/doc/nextpnr-ice40/examples/blinky";
  if (!fs::exists(example / "blinky.v")) QUARNEL_MISSING_TOOL("nextpnr-ice40's example is not installed (Debian package nextpnr-ice40).");
  const std::vector<Family> families{{"ice40", ConstraintFormat::pcf}};
  // Infers the entries, then resolves them again, so an entry that was written but can't be found
  // would appear in missingFiles below. The example is flat, so its files are listed by name.
  const auto project =
      ProjectLayout::inferredProject(example, {"ice40", "hx1k", std::string("tq144"), std::nullopt}, "blinky", families);
  ASSERT_TRUE(project);
  EXPECT_EQ(project->sources, (Strings{"blinky.v"}));
  EXPECT_EQ(project->constraints, (Strings{"blinky.pcf"}));
  EXPECT_EQ(project->simulation->testbenches, (Strings{"blinky_tb.v"}));
  const auto files = ProjectLayout::files(*project, example);
  ASSERT_TRUE(files);
  EXPECT_EQ(files->sources, (std::vector<fs::path>{example / "blinky.v"}));
  EXPECT_EQ(files->constraints, (std::vector<fs::path>{example / "blinky.pcf"}));
  EXPECT_EQ(files->testbenches, (std::vector<fs::path>{example / "blinky_tb.v"}));
  EXPECT_TRUE(files->missingFiles.empty());
}

}  // namespace
}  // namespace quarnel
