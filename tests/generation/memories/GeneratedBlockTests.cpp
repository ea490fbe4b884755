#include "generation/memories/GeneratedBlock.hpp"

#include "generation/GeneratorTesting.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/filters/FilterGenerator.hpp"
#include "generation/fonts/FontROMGenerator.hpp"

#include <gtest/gtest.h>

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
  auto project = ClockGenerator::add(clock, plan, listed.file, {"top"});
  ASSERT_TRUE(project) << project.error().message();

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
  EXPECT_EQ(ProjectFile::load(listed.disk.folder.path() / "p.quarnel")->project.sources, all) << "saved";

  auto removed = ClockGenerator::remove("pll_48m", *filtered);
  ASSERT_TRUE(removed);
  auto withoutFilter = FilterGenerator::remove("lp", *removed);
  ASSERT_TRUE(withoutFilter);
  EXPECT_EQ(withoutFilter->project.sources, (BlockSources{"src/top.v", "src/fonts/chars.v"}));
  EXPECT_FALSE(listed.disk.exists("src/clocks/pll_48m.v"));
}

}  // namespace
}  // namespace quarnel
