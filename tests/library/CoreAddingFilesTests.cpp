// Carrying a plan out in a project folder, the project files read for
// planning, the licence list, and a built-in core added to a real project
// that then compiles, passes the core's testbench and takes the snippet.

#include "library/CoreAdding.hpp"

#include "common/TestSupport.hpp"
#include "project/PathGlob.hpp"
#include "support/Files.hpp"

#include "generation/ToolRun.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ranges>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using R = CoreAdding::Refusal;
using CoreAddingApplyFailure = CoreAdding::ApplyFailure;
using ::testing::HasSubstr;

// Takes the built-in uart_rx core through planning and applying in temporary project folders, and
// checks the text of the licence list separately. A plan is made first from the project and a
// reader of its folder; apply then gets that plan and the project file, so the tests can change
// the folder between the two steps. The results are judged by what lies on disk afterwards and, in
// the last test, by running the real tools on the files added.
const fs::path builtInPack = fs::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores";

CoreLibrary builtInLibrary() {
  auto pack = PackLoader::load(builtInPack);
  EXPECT_TRUE(pack);
  auto library = CoreLibrary::build({*pack});
  // A problem found while building the library is a test failure of its own, so later failures are
  // not blamed on the adding of cores.
  EXPECT_TRUE(library.problems.empty());
  return library;
}

/// A saved project "blinky.quarnel" in a temporary folder.
struct Disk {
  // Declared before the project file that is saved into it. Each Disk has its own folder, so the
  // cases below start from the same untouched state.
  test::TempFolder folder;
  ProjectFile file;
  Disk() {
    Project project;
    project.name = "blinky";
    project.target = DeviceTarget{"ice40", "up5k", std::nullopt, std::nullopt};
    project.top = "top";
    file = *ProjectFile::save(project, folder.path() / "blinky.quarnel");
  }
  bool exists(const std::string& path) const { return fs::exists(folder.path() / path); }
};

// The plan reflects the folder as it is at this moment. Whatever a test changes afterwards can be
// noticed by apply alone, which is what the refusal tests depend on.
std::expected<CoreAdding::Plan, R> planUartRx(const CoreLibrary& library, const Disk& disk) {
  return CoreAdding::plan(*library.core("uart_rx"), library, disk.file.project, {}, {},
                          CoreAdding::reader(disk.folder.path()));
}

TEST(CoreAddingFiles, ReaderTellsMissingTextAndUnreadable) {
  test::TempFolder project, outside;
  project.write("src/a.v", "module a; endmodule\n");
  // The byte E9 is é in Latin-1, but in UTF-8 it opens a sequence of three bytes, so followed by a
  // line break it is not valid text.
  project.write("src/latin1.v", "// caf\xe9\n");
  outside.write("secret.v", "outside\n");
  fs::create_symlink(outside.path() / "secret.v", project.path() / "src/link.v");
  fs::create_symlink(outside.path(), project.path() / "elsewhere");
  fs::create_directories(project.path() / "src/folder.v");
  const auto read = CoreAdding::reader(project.path());
  using E = CoreAdding::Existing;
  EXPECT_EQ(read("src/a.v"), E(std::string("module a; endmodule\n")));
  EXPECT_EQ(read("src/none.v"), E(std::monostate{}));
  // A missing parent folder counts as a missing file, since a plan may have to create the folders
  // too.
  EXPECT_EQ(read("nowhere/none.v"), E(std::monostate{}));
  // None of these may pass for missing, or a plan could write over something it was not able to
  // read. They cover bad encoding, a linked file, a linked folder on the way, a folder with a
  // file's name, and a path that leaves the project.
  for (const char* unreadable : {"src/latin1.v", "src/link.v", "elsewhere/secret.v", "src/folder.v", "../x.v"})
    EXPECT_EQ(read(unreadable), E(CoreAdding::Unreadable{})) << unreadable;
}

TEST(CoreAddingFiles, AppliesThePlanAndStoresTheProject) {
  const auto library = builtInLibrary();
  Disk disk;
  const auto plan = planUartRx(library, disk);
  ASSERT_TRUE(plan) << plan.error().message();
  // A file already holding the planned text is no conflict and stays.
  const auto& [samePath, sameText] = *plan->writes.begin();
  disk.folder.write(samePath, sameText);
  const auto applied = CoreAdding::apply(*plan, disk.file);
  ASSERT_TRUE(applied) << applied.error().message();
  for (const auto& [path, text] : plan->writes) EXPECT_EQ(disk.folder.read(path), text) << path;
  EXPECT_EQ(applied->project, plan->project);
  // Loading the project again shows that the new cores reached the disk and not just the returned
  // value.
  auto reloaded = ProjectFile::load(disk.file.file.url);
  ASSERT_TRUE(reloaded);
  EXPECT_EQ(reloaded->project.cores, plan->project.cores);
}

// Whatever changed since planning refuses the whole plan: no file, no
// folder and no project change is left behind.
TEST(CoreAddingFiles, ChecksEveryDestinationAgainJustBeforeWriting) {
  const auto library = builtInLibrary();
  struct Case {
    std::string name;
    std::function<void(Disk&, test::TempFolder& outside)> change;
    // The failure is compared as a whole, so the case also fixes which path is named. The first
    // case uses a file of uart_tx, which comes along as a dependency, to show that not only the
    // requested core's files are checked.
    CoreAddingApplyFailure failure;
  };
  const Case cases[] = {
      {"file created while the licence question was open",
       [](Disk& d, test::TempFolder&) { d.folder.write("src/lib/uart_tx/uart_tx.v", "mine\n"); },
       {CoreAddingApplyFailure::Refused{{R::FileConflict{"src/lib/uart_tx/uart_tx.v"}}}}},
      {"link planted on the way",
       [](Disk& d, test::TempFolder& outside) {
         fs::create_directories(d.folder.path() / "sim");
         fs::create_symlink(outside.path(), d.folder.path() / "sim/lib");
       },
       {CoreAddingApplyFailure::Refused{{R::FileConflict{"sim/lib/uart_rx/uart_rx_tb.v"}}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Disk disk;
    test::TempFolder outside;
    const auto before = disk.folder.read("blinky.quarnel");
    const auto plan = planUartRx(library, disk);
    ASSERT_TRUE(plan);
    // This has to stand between planning and applying: made earlier, the change would already be
    // seen by the plan.
    c.change(disk, outside);
    EXPECT_EQ(CoreAdding::apply(*plan, disk.file), std::unexpected(c.failure));
    EXPECT_FALSE(disk.exists("src/lib/uart_rx"));
    // An empty outside folder shows that nothing was written through the planted link.
    EXPECT_TRUE(fs::is_empty(outside.path()));
    EXPECT_EQ(disk.folder.read("blinky.quarnel"), before);
  }

  // The project file changed on disk: the files written are taken back.
  Disk disk;
  const auto plan = planUartRx(library, disk);
  ASSERT_TRUE(plan);
  // One more line break leaves the project's content as it was, so it is the changed bytes on disk
  // that make the save fail. This failure comes after the destination checks, unlike the two cases
  // above.
  disk.folder.write("blinky.quarnel", disk.folder.read("blinky.quarnel") + "\n");
  const auto applied = CoreAdding::apply(*plan, disk.file);
  ASSERT_FALSE(applied);
  EXPECT_TRUE(std::holds_alternative<CoreAddingApplyFailure::Save>(applied.error().reason));
  EXPECT_FALSE(disk.exists("src/lib"));
  EXPECT_FALSE(disk.exists("sim"));
}

TEST(CoreLibraryLicences, ListsCoresWithWhatTheirLicencesAsk) {
  const auto library = builtInLibrary();
  // An hour before midnight, so a date moved to a time zone ahead of UTC would show the 18th.
  const auto date = std::chrono::sys_days(std::chrono::year{2026} / 12 / 17) + std::chrono::hours(23);
  Project project;
  project.name = "blinky";
  EXPECT_EQ(CoreLibrary::licenceListText(project, library, date),
            "# Licences of blinky\n\nLibrary cores in this project, generated by Quarnel on 2026-12-17.\n\n"
            "The project uses no library cores.\n");
  // A list that is present but empty has to read the same as no list at all.
  project.cores = std::vector<CoreEntry>{};
  EXPECT_THAT(CoreLibrary::licenceListText(project, library, date), HasSubstr("uses no library cores."));

  // Given out of order to show that the table is sorted by core id. The licences cover the
  // different endings: MIT asks for its notice to be kept, GPL-3.0-only and the unknown Mystery
  // are listed for checking, and CC0-1.0 appears in neither sentence.
  project.cores = std::vector<CoreEntry>{{"uart_tx", "quarnel.cores", "1.0.0", "MIT"},
                                         {"cpu", "acme", "0.3", "GPL-3.0-only"},
                                         {"uart_rx", "quarnel.cores", "0.1", "Mystery"},
                                         {"rom", "acme", "1", "CC0-1.0"}};
  EXPECT_EQ(CoreLibrary::licenceListText(project, library, date),
            "# Licences of blinky\n\nLibrary cores in this project, generated by Quarnel on 2026-12-17.\n\n"
            "| Core | Version | Pack | Licence | Source |\n"
            "|---|---|---|---|---|\n"
            "| `cpu` | 0.3 | acme | GPL-3.0-only | — |\n"
            "| `rom` | 1 | acme | CC0-1.0 | — |\n"
            "| `uart_rx` | 0.1 | quarnel.cores | Mystery | — |\n"
            "| UART transmitter (`uart_tx`) | 1.0.0 | quarnel.cores | MIT | — |\n"
            "\n"
            "Keep the licence notices of `uart_tx` (in `src/lib/<core>/LICENSE*`) with anything you distribute.\n"
            "Copyleft or unknown licences: `cpu` (GPL-3.0-only), `uart_rx` (Mystery). Check their conditions "
            "before distributing a product or bitstream.\n");
  project.cores = std::vector<CoreEntry>{{"rom", "acme", "1", "Unlicense"}};
  EXPECT_THAT(CoreLibrary::licenceListText(project, library, date),
              HasSubstr("\n\nAll cores are in the public domain (no conditions).\n"));
}

TEST(CoreLibraryLicences, TableCellsAreEscaped) {
  const auto date = std::chrono::sys_days(std::chrono::year{2026} / 12 / 17);
  Project project;
  project.name = "p";
  // A bare bar would start a new cell, even inside backticks, and a line break would end the row.
  // Bars therefore get a backslash and breaks become a blank, with \r\n giving one blank and not
  // two.
  project.cores = std::vector<CoreEntry>{{"a|b", "pa|ck", "1\n2", "MIT OR\r\nGPL|x"}};
  EXPECT_THAT(CoreLibrary::licenceListText(project, builtInLibrary(), date),
              HasSubstr("\n| `a\\|b` | 1 2 | pa\\|ck | MIT OR GPL\\|x | — |\n"));
}

TEST(CoreAddingRealTools, AddedCoreCompilesPassesItsTestbenchAndTakesTheSnippet) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp", "yosys");
  const auto library = builtInLibrary();
  Disk disk;
  const auto plan = planUartRx(library, disk);
  ASSERT_TRUE(plan) << plan.error().message();
  // Two cores, because uart_rx brings its dependency uart_tx with it.
  ASSERT_EQ(plan->added.size(), 2u);
  ASSERT_TRUE(CoreAdding::apply(*plan, disk.file));

  // The ports carry the names of the nets the snippet connects, so the snippet can be pasted
  // without any edit.
  std::string top = "module top (input clk, input rst, input rx, output [7:0] data, output valid);\n";
  for (const auto line : plan->snippet | std::views::split('\n'))
    if (!std::ranges::empty(line)) top += "    " + std::string(std::ranges::begin(line), std::ranges::end(line)) + "\n";
  disk.folder.write("src/top.v", top + "endmodule\n");
  std::vector<std::string> sources;
  // The plan's own source patterns pick the design files. This checks that the added files are
  // covered by the project's sources and keeps the testbench and licence texts out of the design.
  for (const auto& path : plan->writes | std::views::keys)
    if (PathGlob::matchesAny(plan->project.sources, path)) sources.push_back(path);
  sources.push_back("src/top.v");

  auto compile = sources;
  compile.insert(compile.begin(), {"-o", "design.vvp"});
  const auto compiled = test::runTool("iverilog", compile, disk.folder.path());
  EXPECT_EQ(compiled.status, 0) << compiled.text;

  auto bench = sources;
  // Takes off src/top.v, which was added last, so the testbench is compiled with the library files
  // alone and the design's top is not a second root.
  bench.pop_back();
  bench.insert(bench.begin(), {"-o", "bench.vvp"});
  bench.push_back("sim/lib/uart_rx/uart_rx_tb.v");
  const auto benchBuilt = test::runTool("iverilog", bench, disk.folder.path());
  ASSERT_EQ(benchBuilt.status, 0) << benchBuilt.text;
  EXPECT_THAT(test::runTool("vvp", {"-n", "bench.vvp"}, disk.folder.path()).text, HasSubstr("PASS"));

  std::string script = "read_verilog";
  for (const auto& source : sources) script += " " + source;
  // The -check option turns a module that the sources do not define into an error, so the
  // snippet's instance has to match a core that was really added.
  const auto elaborated =
      test::runTool("yosys", {"-q", "-p", script + "; hierarchy -check -top top"}, disk.folder.path());
  EXPECT_EQ(elaborated.status, 0) << top << elaborated.text;
}

}  // namespace
}  // namespace quarnel
