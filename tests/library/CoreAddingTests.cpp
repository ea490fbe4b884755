#include "library/CoreAdding.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using R = CoreAdding::Refusal;
using Strings = std::vector<std::string>;

struct CoreSpec {
  std::string id;
  std::string extra = "";  ///< more manifest members, each with a leading comma
  std::string licence = "MIT";
  std::map<std::string, std::string> files = {};  ///< more files of the core folder
  std::string version = "1.0";
  std::string pack = "acme";
};

/// Library packs of hand-written cores, each with its top module in
/// rtl/<id>.v and a testbench in tb/<id>_tb.v.
CoreLibrary library(const std::vector<CoreSpec>& cores) {
  std::vector<Pack> packs;
  for (const auto& core : cores) {
    if (std::ranges::find(packs, core.pack, [](const Pack& p) { return p.manifest.id; }) == packs.end())
      packs.push_back(Pack{{1, core.pack, "Pack", "2.0", PackType::library, {}, {}, {}}, {}, {}});
    auto& pack = *std::ranges::find(packs, core.pack, [](const Pack& p) { return p.manifest.id; });
    const auto folder = "cores/" + core.id + "/";
    pack.contents[folder + "core.json"] = R"({"schema": 1, "id": ")" + core.id + R"(", "version": ")" + core.version +
                                          R"(", "name": "Core )" + core.id + R"(", "description": "d", "licence": ")" +
                                          core.licence + R"(", "top": ")" + core.id +
                                          R"(", "ports": [{"name": "clk", "dir": "in"}])" + core.extra + "}";
    pack.contents[folder + "rtl/" + core.id + ".v"] = "module " + core.id + " (input clk);\nendmodule\n";
    pack.contents[folder + "tb/" + core.id + "_tb.v"] = "module " + core.id + "_tb;\nendmodule\n";
    for (const auto& [path, text] : core.files) pack.contents[folder + path] = text;
  }
  auto built = CoreLibrary::build(packs);
  EXPECT_TRUE(built.problems.empty());
  return built;
}

Project project(std::string family = "ice40", std::string device = "up5k") {
  Project p;
  p.name = "blinky";
  p.target = DeviceTarget{std::move(family), std::move(device), std::nullopt, std::nullopt};
  return p;
}

std::expected<CoreAdding::Plan, R> plan(const CoreLibrary& lib, std::string_view id, const Project& p,
                                        const std::map<std::string, Strings>& modules = {},
                                        const std::map<std::string, std::string>& existing = {}) {
  return CoreAdding::plan(*lib.core(id), lib, p, modules, {}, existing);
}

Strings ids(const std::vector<LibraryCore>& cores) {
  Strings result;
  for (const auto& core : cores) result.push_back(core.id());
  return result;
}

TEST(CoreAdding, DestinationsAndHeaders) {
  const std::pair<const char*, std::optional<std::string>> destinations[] = {
      {"rtl/sub/x.v", "src/lib/c/sub/x.v"}, {"tb/x_tb.sv", "sim/lib/c/x_tb.sv"}, {"README.md", "src/lib/c/README.md"},
      {"LICENSE.txt", "src/lib/c/LICENSE.txt"}, {"docs/a.txt", std::nullopt}};
  for (const auto& [path, destination] : destinations) EXPECT_EQ(CoreAdding::destinationPath(path, "c"), destination);

  const auto lib = library({{"c", "", " MIT ",
                             {{"README.md", "# C\n"}, {"rtl/table.hex", "00\n"}, {"rtl/x.SV", "module x; endmodule\n"},
                              {"rtl/defs.vh", "`define W 8\n"}}}});
  const auto& core = *lib.core("c");
  const std::string header =
      "// Quarnel library core c 1.0 (pack acme), licence  MIT .\n"
      "// Updating the core in Quarnel shows a diff before it replaces this file.\n";
  EXPECT_EQ(CoreAdding::headerComment(core), header);
  EXPECT_EQ(CoreAdding::projectFiles(core),
            (std::map<std::string, std::string>{{"sim/lib/c/c_tb.v", header + "module c_tb;\nendmodule\n"},
                                                {"src/lib/c/README.md", "# C\n"},
                                                {"src/lib/c/c.v", header + "module c (input clk);\nendmodule\n"},
                                                {"src/lib/c/defs.vh", header + "`define W 8\n"},
                                                {"src/lib/c/table.hex", "00\n"},
                                                {"src/lib/c/x.SV", header + "module x; endmodule\n"}}));
}

TEST(CoreAdding, PatternsCoverOnlyThroughValidGlobs) {
  struct Case {
    Strings paths, patterns;
    bool covered;
  };
  const Case cases[] = {
      {{}, {}, true},
      {{"src/lib/a/a.v"}, {}, false},
      {{"src/lib/a/a.v", "src/lib/a/b.sv"}, {"src/**/*.v", "src/**/*.sv"}, true},
      {{"src/lib/a/a.v"}, {"src/*.v"}, false},
      {{"src/lib/a/a.v"}, {"", "/src/lib/a/a.v", "../src/**", "src/[lib/**"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(CoreAdding::patternsCover(c.paths, c.patterns), c.covered);
}

TEST(CoreAdding, PlansADependencyChainIntoAProjectWithoutCores) {
  const auto lib = library({{"uart", R"(, "dependencies": ["fifo"])", "GPL-3.0-or-later"},
                            {"fifo", R"(, "dependencies": ["ram"])"},
                            {"ram", "", "Unlicense"}});
  auto p = project();
  p.sources = {"src/*.v"};
  const auto planned = plan(lib, "uart", p);
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(ids(planned->added), (Strings{"ram", "fifo", "uart"}));
  EXPECT_TRUE(planned->alreadyPresent.empty());
  EXPECT_EQ(ids(planned->needsConfirmation), Strings{"uart"});
  EXPECT_EQ(planned->writes.size(), 6u);
  EXPECT_EQ(planned->project.cores, (std::vector<CoreEntry>{{"ram", "acme", "1.0", "Unlicense"},
                                                            {"fifo", "acme", "1.0", "MIT"},
                                                            {"uart", "acme", "1.0", "GPL-3.0-or-later"}}));
  EXPECT_EQ(planned->project.sources, (Strings{"src/*.v", "src/lib/**/*.v", "src/lib/**/*.sv"}));
  EXPECT_EQ(planned->project.simulation,
            (SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv", "sim/lib/**/*_tb.v", "sim/lib/**/*_tb.sv"}}));
  EXPECT_EQ(planned->snippet, lib.core("uart")->instantiationText());
  auto unchanged = planned->project;
  unchanged.cores.reset();
  unchanged.sources = p.sources;
  unchanged.simulation.reset();
  EXPECT_EQ(unchanged, p);
}

TEST(CoreAdding, NeededCoresTheProjectHasAreLeftAlone) {
  // The dependency is present in another version and would suit no family:
  // it is neither checked nor written nor listed again.
  const auto lib = library({{"uart", R"(, "dependencies": ["fifo"])"}, {"fifo", R"(, "requiresFamilies": ["ecp5"])"}});
  auto p = project();
  p.cores = std::vector<CoreEntry>{{"fifo", "acme", "0.9", "MIT"}};
  p.simulation = SimulationSettings{"verilator", {"sim/**/*_tb.v"}};
  const auto planned = plan(lib, "uart", p, {{"fifo", {"src/lib/fifo/fifo.v"}}});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(planned->alreadyPresent, Strings{"fifo"});
  EXPECT_EQ(ids(planned->added), Strings{"uart"});
  EXPECT_EQ(planned->writes.size(), 2u);
  EXPECT_EQ(planned->project.cores->size(), 2u);
  EXPECT_EQ(planned->project.sources, Project::defaultSources());
  EXPECT_EQ(planned->project.simulation, (SimulationSettings{"verilator", {"sim/**/*_tb.v"}}));
  EXPECT_TRUE(planned->needsConfirmation.empty());

  // A core without testbenches leaves an absent simulation absent.
  auto bare = library({{"x"}});
  auto core = *bare.core("x");
  core.files.erase("tb/x_tb.v");
  const auto noBench = CoreAdding::plan(core, bare, project(), {}, {}, std::map<std::string, std::string>{});
  ASSERT_TRUE(noBench);
  EXPECT_FALSE(noBench->project.simulation);
}

TEST(CoreAdding, LicencesThatNeedConsent) {
  const std::pair<const char*, bool> cases[] = {{"MIT", false},          {" mit ", false},
                                                {"CC0-1.0", false},      {"LGPL-3.0-only", true},
                                                {"GPL-3.0-or-later", true}, {"Proprietary", true}};
  for (const auto& [licence, consent] : cases) {
    const auto planned = plan(library({{"c", "", licence}}), "c", project());
    ASSERT_TRUE(planned);
    EXPECT_EQ(planned->needsConfirmation.size(), consent ? 1u : 0u) << licence;
  }
}

TEST(CoreAdding, RefusalsInTheirOrderWithTheirSentences) {
  const std::string fileText = "// Quarnel library core fifo 1.0 (pack acme), licence MIT.\n"
                               "// Updating the core in Quarnel shows a diff before it replaces this file.\n"
                               "module fifo (input clk);\nendmodule\n";
  struct Case {
    std::string name;
    std::vector<CoreSpec> cores;
    Project project;
    std::map<std::string, Strings> modules;
    std::map<std::string, std::string> existing;
    R refusal;
    std::string sentence;
  };
  auto added = project();
  added.cores = std::vector<CoreEntry>{{"fifo", "old", "0.9", "MIT"}};
  const Case cases[] = {
      {"already added", {{"fifo", "", "MIT", {}, "2.0"}}, added, {}, {},
       {R::AlreadyAdded{"fifo", "0.9"}},
       "Core “fifo” is already in the project (version 0.9). Update it in Project Settings ▸ Libraries."},
      {"family compared exactly", {{"fifo", R"(, "requiresFamilies": ["ecp5", "zz"])"}}, project("ECP5", "x"), {}, {},
       {R::WrongFamily{"fifo", {"ecp5", "zz"}, "ECP5"}},
       "Core “fifo” is built on another family's primitives and works only on ECP5 or zz, not on this project's "
       "part."},
      {"no family at all", {{"fifo", R"(, "requiresFamilies": [])"}}, project(), {}, {},
       {R::WrongFamily{"fifo", {}, "ice40"}}, ""},
      {"device listed in capitals", {{"fifo", R"(, "requiresDevices": ["LFE5U-25F", "lfe5u-45f"])"}},
       project("ecp5", "LFE5U-25F"), {}, {},
       {R::WrongDevice{"fifo", {"LFE5U-25F", "lfe5u-45f"}, "LFE5U-25F"}},
       "Core “fifo” needs blocks only some parts have and works only on LFE5U-25F or LFE5U-45F, not on this "
       "project's part."},
      {"module in a project file", {{"fifo"}}, project(), {{"fifo", {"src/top.v", "src/lib/fifo/old.v"}}}, {},
       {R::ModuleCollision{"fifo", "fifo", "src/top.v"}},
       "Core “fifo” defines the module “fifo”, which already exists in src/top.v. Rename one of them first."},
      {"module of an earlier added core",
       {{"top", R"(, "dependencies": ["fifo"])", "MIT", {{"rtl/fifo.v", "module fifo; endmodule\n"}}},
        {"fifo", "", "MIT", {}, "1.0", "other"}},
       project(), {}, {}, {R::ModuleCollision{"fifo", "top", "core fifo"}}, ""},
      {"one character differs", {{"fifo"}}, project(), {}, {{"src/lib/fifo/fifo.v", fileText + " "}},
       {R::FileConflict{"src/lib/fifo/fifo.v"}},
       "A different file is already at src/lib/fifo/fifo.v. Move it away, then add the core again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto lib = library(c.cores);
    const auto planned = plan(lib, c.cores.front().id, c.project, c.modules, c.existing);
    ASSERT_FALSE(planned);
    EXPECT_EQ(planned.error(), c.refusal);
    if (!c.sentence.empty()) {
      EXPECT_EQ(planned.error().message(), c.sentence);
    }
  }
}

TEST(CoreAdding, WhatDoesNotRefuse) {
  const auto lib = library({{"fifo", R"(, "requiresFamilies": ["ecp5"], "requiresDevices": ["lfe5u-25f"])"}});
  const std::string same = CoreAdding::projectFiles(*lib.core("fifo")).at("src/lib/fifo/fifo.v");
  const auto planned = plan(lib, "fifo", project("ecp5", "LFE5U-25F"), {{"fifo", {"src/lib/fifo/fifo.v"}}},
                            {{"src/lib/fifo/fifo.v", same}});
  ASSERT_TRUE(planned) << planned.error().message();
  EXPECT_EQ(planned->writes.at("src/lib/fifo/fifo.v"), same);
}

TEST(CoreAdding, UnreadableDestinationIsAConflict) {
  const auto lib = library({{"fifo"}});
  const auto planned = CoreAdding::plan(*lib.core("fifo"), lib, project(), {}, {}, [](const std::string& path) {
    return path.ends_with("fifo.v") ? CoreAdding::Existing(CoreAdding::Unreadable{}) : std::monostate{};
  });
  EXPECT_EQ(planned, std::unexpected(R{R::FileConflict{"src/lib/fifo/fifo.v"}}));
}

}  // namespace
}  // namespace quarnel
