/*
 * Checks how generated blocks enter and leave a project on disk. The first tests follow the list
 * of sources, alone and then through the clock, font and filter generators, where each step works
 * on the project file returned by the one before. The others call saveWithFiles with several files
 * at once and compare the folder, the file modes and the project text with what was there before.
 * They cover a refused save, a write that fails and a save that succeeds.
 */
#include "generation/memories/GeneratedBlock.hpp"

#include "generation/GeneratorTesting.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/filters/FilterGenerator.hpp"
#include "generation/fonts/FontROMGenerator.hpp"

#include "common/FileSizeLimit.hpp"
#include "support/Files.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace quarnel {
namespace {

using BlockSources = std::vector<std::string>;

TEST(GeneratedBlockSources, ListedOnlyWhereNoPatternFindsThem) {
  const std::filesystem::path folder = "/p";
  Project project;
  GeneratedBlock::listSource(project, folder, "/p/src/clocks/pll.v");
  EXPECT_EQ(project.sources, Project::defaultSources()) << "src/**/*.v finds it";
  project.sources = {"src/top.v", "src/*.v"};
  GeneratedBlock::listSource(project, folder, "/p/src/clocks/pll.v");
  GeneratedBlock::listSource(project, folder, "/p/src/clocks/pll.v");
  EXPECT_EQ(project.sources, (BlockSources{"src/top.v", "src/*.v", "src/clocks/pll.v"})) << "once";
  GeneratedBlock::unlistSource(project, folder, "/p/src/clocks/pll.v");
  GeneratedBlock::unlistSource(project, folder, "/p/src/top.v");
  EXPECT_EQ(project.sources, (BlockSources{"src/*.v"})) << "patterns stay";
}

/// A project on disk that names its one source.
struct ListedProject {
  test::ProjectOnDisk disk;
  ProjectFile file;
  ListedProject() {
    auto listed = disk.file.project;
    listed.sources = {"src/top.v"};
    // The project file in use is the one that update returns. The checks here are EXPECT because
    // ASSERT returns from the function, which a constructor doesn't allow.
    auto updated = disk.file.update(listed, false);
    EXPECT_TRUE(updated);
    if (updated) file = *updated;
  }
};

// Each way a generator stores its block: the clock's write-and-store, the
// font ROM's checked write and the filter's own.
TEST(GeneratedBlockSources, EveryKindJoinsSourcesListedByName) {
  ListedProject listed;
  ClockRequest clock{"pll_48m", 12, std::nullopt, std::nullopt, {{48, std::nullopt, std::nullopt}}, std::nullopt};
  PLLPlanner::Result plan;
  plan.primitive = "SB_PLL40_CORE";
  plan.outputs = {{48, 48, std::nullopt}};
  plan.module = "module pll_48m(); endmodule";
  // Each add returns the new project file, and the next one has to start from it. The list of
  // names grows by the block just added.
  auto project = ClockGenerator::add(clock, plan, listed.file, {"top"});
  ASSERT_TRUE(project) << project.error().message();

  // The font has a line for one code only, 0041, while the request asks for the ASCII characters.
  // The add must still succeed.
  listed.disk.folder.write("assets/f.hex", "0041:0000000018242442427E424242420000\n");
  auto font = FontROMGenerator::add({"chars", "assets/f.hex", FontROMRequest::Characters::ascii, std::nullopt},
                                    *project, {"top", "pll_48m"});
  ASSERT_TRUE(font) << font.error().message();

  FilterRequest filter;
  filter.name = "lp";
  filter.kind = FilterRequest::Kind::fir;
  filter.response = FilterRequest::Response::lowPass;
  filter.sampleRate = 48000;
  filter.frequency = 4000;
  filter.taps = 15;
  auto filtered = FilterGenerator::add(filter, *font, {"top", "pll_48m", "chars"});
  ASSERT_TRUE(filtered) << filtered.error().message();
  const BlockSources all{"src/top.v", "src/clocks/pll_48m.v", "src/fonts/chars.v", "src/filters/lp.v"};
  EXPECT_EQ(filtered->project.sources, all);
  // The project is loaded again from disk, because the value returned could be right without
  // having been saved.
  EXPECT_EQ(ProjectFile::load(listed.disk.folder.path() / "p.quarnel")->project.sources, all) << "saved";

  // The clock and the filter go in the order they came, with the font left between them, so a
  // removal must take out its own entry and keep the rest in order.
  auto removed = ClockGenerator::remove("pll_48m", *filtered);
  ASSERT_TRUE(removed);
  auto withoutFilter = FilterGenerator::remove("lp", *removed);
  ASSERT_TRUE(withoutFilter);
  EXPECT_EQ(withoutFilter->project.sources, (BlockSources{"src/top.v", "src/fonts/chars.v"}));
  EXPECT_FALSE(listed.disk.exists("src/clocks/pll_48m.v"));
}

namespace fs = std::filesystem;
using Names = std::set<std::string>;

/// The entries of a folder, temporaries too.
Names entriesOf(const fs::path& folder) {
  // Only the names directly in the folder are taken, not those in its subfolders. A set makes the
  // order in which the disk lists them irrelevant.
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

/// A project with two files in src/ and the change a step saves.
struct StepProject {
  test::ProjectOnDisk disk;
  // root and changed are initialized from disk, so disk has to stay declared above them.
  fs::path root = disk.folder.path();
  Project changed = disk.file.project;
  std::string before;
  StepProject() {
    disk.folder.write("src/old.v", "old\n");
    disk.folder.write("src/same.v", "same\n");
    // Reading and writing for the owner alone differs from the usual mode of a new file, so a
    // replacement that forgets the old mode shows up.
    fs::permissions(root / "src/old.v", fs::perms::owner_read | fs::perms::owner_write);
    changed.name = "q";
    // The text is taken last, as the state every failed step must leave behind.
    before = disk.projectText();
  }
};

// The one place every generator writes through: a block's files are in
// the project with its record, or none of them is.
TEST(GeneratedBlockStep, ARefusedSaveTakesEveryFileBack) {
  StepProject step;
  auto stale = step.disk.file;  // the project file changed on disk since
  // Only the copy in memory loses its date and stamp, so it no longer matches the file on disk.
  // The file itself is untouched and can be compared with its earlier text.
  stale.file.modificationDate.reset();
  stale.file.stamp.reset();
  // The three files are the three things to undo: a changed file, a new file in a new folder under
  // src, and a new file under build, which doesn't exist yet.
  const auto saved = GeneratedBlock::saveWithFiles(stale, step.changed,
                                                   {{step.root / "src/old.v", "new\n"},
                                                    {step.root / "src/blocks/a.v", "a\n"},
                                                    {step.root / "build/blocks/a.hex", "00\n"}});
  ASSERT_FALSE(saved);
  EXPECT_EQ(step.disk.projectText(), step.before);
  EXPECT_EQ(step.disk.folder.read("src/old.v"), "old\n");
  EXPECT_EQ(fs::status(step.root / "src/old.v").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entriesOf(step.root / "src"), (Names{"old.v", "same.v"})) << "no module, folder or temporary stays";
  // build was made for the step, so it has to go again with the file in it.
  EXPECT_EQ(entriesOf(step.root), (Names{"p.quarnel", "src"}));
}

TEST(GeneratedBlockStep, AWriteThatFailsChangesNoFileAndNoRecord) {
  StepProject step;
  std::expected<ProjectFile, std::string> saved;
  {
    // The four bytes of old.v are below the limit and the 4096 of big.v are above it, so the step
    // fails after a file that could be written. The block ends the limit before the results are
    // read.
    const test::FileSizeLimit full(64);
    saved = GeneratedBlock::saveWithFiles(step.disk.file, step.changed,
                                          {{step.root / "src/old.v", "new\n"},
                                           {step.root / "src/blocks/big.v", std::string(4096, 'x')}});
  }
  ASSERT_FALSE(saved);
  EXPECT_THAT(saved.error(), testing::HasSubstr("big.v"));
  EXPECT_EQ(step.disk.projectText(), step.before);
  // old.v comes first in the list and could have been written, yet it must hold its old text.
  EXPECT_EQ(step.disk.folder.read("src/old.v"), "old\n");
  EXPECT_EQ(entriesOf(step.root / "src"), (Names{"old.v", "same.v"}));
}

TEST(GeneratedBlockStep, ASavedStepLeavesItsFilesAndNothingElse) {
  StepProject step;
  // The stamp is taken before the save, so that rewriting same.v with the same text would show as
  // a change.
  const auto same = fileStamp(step.root / "src/same.v");
  const auto saved = GeneratedBlock::saveWithFiles(step.disk.file, step.changed,
                                                   {{step.root / "src/old.v", "new\n"},
                                                    {step.root / "src/same.v", "same\n"},
                                                    {step.root / "src/blocks/a.v", "a\n"}});
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_EQ(ProjectFile::load(step.root / "p.quarnel")->project, step.changed);
  EXPECT_EQ(step.disk.folder.read("src/old.v"), "new\n");
  EXPECT_EQ(fs::status(step.root / "src/old.v").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write) << "the file keeps its mode";
  EXPECT_EQ(fileStamp(step.root / "src/same.v"), same) << "a file that holds its text is left alone";
  EXPECT_EQ(entriesOf(step.root / "src"), (Names{"blocks", "old.v", "same.v"}));
  // A temporary left beside the new module would appear here as a second name.
  EXPECT_EQ(entriesOf(step.root / "src/blocks"), (Names{"a.v"}));
}

}  // namespace
}  // namespace quarnel
