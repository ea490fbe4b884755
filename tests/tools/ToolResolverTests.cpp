/*
 * Checks which executable ToolResolver picks for a tool name, and what it reports about that
 * choice. The fixture tests build real files in a temporary folder, fill the resolver's public
 * fields, then compare the source, path, support level and notes of the returned Resolution.
 * Together they fix the ranking: a pinned toolchain first, then a working override, with managed
 * toolchains ahead of well-known folders and those ahead of PATH folders. The plain tests cover
 * tool names, messages and version parsing, and the last one runs tools installed on the machine.
 */
#include "tools/ToolResolver.hpp"

#include "common/TestSupport.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/Runner.hpp"
#include "tools/Tool.hpp"
#include "tools/ToolchainModel.hpp"
#include "tools/ToolchainStore.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Source = ToolResolver::Source;
using Support = ToolResolver::Support;
using Note = ToolResolver::Note;

class ToolResolverTest : public ::testing::Test {
 protected:
  // The path must lie inside the temporary folder, because it is turned into a path relative to it
  // before writing. It is returned unchanged so that setups can nest the call and take its
  // parent_path() as a search folder.
  fs::path executable(const fs::path& path, bool runnable = true) {
    fs::create_directories(path.parent_path());
    folder.write(fs::relative(path, folder.path()).string(), "#!/bin/sh\necho tool\n");
    // Permissions replace the whole mode. With `runnable` false the file exists and can be read
    // but has no execute bit, which is the case a mere existence check would miss.
    fs::permissions(path, runnable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    return path;
  }

  // A version folder in a store, holding `tools` in its bin folder.
  InstalledToolchain toolchain(std::string_view store, std::string_view package, std::string_view version,
                               std::vector<std::string_view> tools = {"yosys"}) {
    const fs::path root = folder.path() / store;
    // The package name goes into the record only, while the folder is `<store>/<version>`. Two
    // packages with the same version therefore need different store names, or they would share one
    // folder.
    folder.write(fmt::format("{}/{}/vintrop-toolchain.json", store, version),
                 recordText({std::string(package), std::string(version), "x86_64-unknown-linux-gnu", "00",
                             "https://example.com", *parseISO8601("2025-01-07T09:30:00Z"), std::nullopt}));
    for (auto tool : tools) executable(root / version / "bin" / tool);
    return *InstalledToolchain::load(root / version, ToolchainStore{root, std::nullopt});
  }

  static Source managed(std::string version) { return Source{Source::Managed{std::move(version)}}; }

  // GoogleTest builds a new fixture object for each test, so files never carry over between tests.
  // Within one test they pile up.
  test::TempFolder folder;
};

// All three candidates hold yosys, so only the ranking can decide. With the pin the managed copy
// wins; without it the override wins, ahead of the add-on.
TEST_F(ToolResolverTest, WorkingOverrideYieldsOnlyToThePinnedToolchain) {
  ToolResolver resolver;
  resolver.overrides["yosys"] = executable(folder.path() / "mine/yosys");
  resolver.managed = {toolchain("store", "oss-cad-suite", "2024-12-15")};
  resolver.addons = {toolchain("addons", "machxo2-addon", "1.0")};

  auto pinned = resolver.resolve("yosys", "2024-12-15");
  ASSERT_TRUE(pinned.tool);
  EXPECT_EQ(pinned.tool->source, managed("2024-12-15"));
  EXPECT_EQ(pinned.tool->path, folder.path() / "store/2024-12-15/bin/yosys");
  // Passing over a working override is not worth a note. Notes tell of a choice that could not be
  // honoured.
  EXPECT_TRUE(pinned.notes.empty());

  auto unpinned = resolver.resolve("yosys");
  EXPECT_EQ(unpinned.tool->source, Source{Source::Override{}});
  EXPECT_EQ(unpinned.tool->support, Support::external);
  EXPECT_EQ(unpinned.tool->name, "yosys");
}

TEST_F(ToolResolverTest, BrokenOverrideGivesWayToTheAddOnWithANote) {
  // Three ways for an override to be unusable: nothing at the path, a file without the execute
  // bit, and a folder. The folder matters because folders normally carry execute bits, so testing
  // permissions alone would accept it.
  const fs::path broken[] = {folder.path() / "missing", executable(folder.path() / "plain/yosys", false),
                             folder.path() / "dir"};
  fs::create_directory(folder.path() / "dir");
  for (const auto& override : broken) {
    ToolResolver resolver;
    resolver.overrides["yosys"] = override;
    resolver.addons = {toolchain("addons", "machxo2-addon", "1.0")};
    // Support for a component is looked up by package and version. Without this entry the result
    // would be untested, as for openxc7 in a later test.
    resolver.testedComponents["machxo2-addon"] = {"1.0"};
    auto resolution = resolver.resolve("yosys");
    ASSERT_TRUE(resolution.tool) << override;
    EXPECT_EQ(resolution.tool->source, (Source{Source::Component{"machxo2-addon", "1.0"}}));
    EXPECT_EQ(resolution.tool->support, Support::tested);
    EXPECT_EQ(resolution.notes, std::vector<Note>{Note{Note::OverrideNotExecutable{override}}});
  }
}

TEST_F(ToolResolverTest, PinThatIsNotInstalledFallsBackWithNotesInOrder) {
  ToolResolver resolver;
  // The recommended version is neither first in the list nor the newest, so choosing 2024-12-15
  // can't come from list order or from sorting by date.
  resolver.managed = {toolchain("store", "oss-cad-suite", "2024-11-02"),
                      toolchain("store", "oss-cad-suite", "2025-01-07"),
                      toolchain("store", "oss-cad-suite", "2024-12-15")};
  resolver.recommendedVersion = "2024-12-15";
  resolver.testedVersions = {"2024-12-15"};
  auto resolution = resolver.resolve("yosys", "2023-01-01");
  EXPECT_EQ(resolution.tool->source, managed("2024-12-15"));
  EXPECT_EQ(resolution.tool->support, Support::tested);
  EXPECT_EQ(resolution.notes, std::vector<Note>{Note{Note::PinnedNotInstalled{"2023-01-01"}}});

  // The unusable override adds its note after the one about the pin: notes follow the order in
  // which the choices were tried.
  resolver.overrides["yosys"] = folder.path() / "gone";
  EXPECT_EQ(resolver.resolve("yosys", "2023-01-01").notes,
            (std::vector<Note>{Note{Note::PinnedNotInstalled{"2023-01-01"}},
                               Note{Note::OverrideNotExecutable{folder.path() / "gone"}}}));
}

// Each tool sits in exactly one of the three toolchains, so a lookup has to move past those that
// lack it. For example, yosys is only in 2024-11-02, the oldest, and is reached last. It is
// untested because testedVersions is empty.
TEST_F(ToolResolverTest, ManagedOrderRecommendedFirstThenNewestByText) {
  ToolResolver resolver;
  resolver.managed = {toolchain("store", "oss-cad-suite", "2024-11-02"),
                      toolchain("store", "oss-cad-suite", "2025-01-07", {"nextpnr-ice40"}),
                      toolchain("store", "oss-cad-suite", "2024-12-15", {"icepack"})};
  resolver.recommendedVersion = "2024-12-15";
  EXPECT_EQ(resolver.resolve("icepack").tool->source, managed("2024-12-15"));
  EXPECT_EQ(resolver.resolve("nextpnr-ice40").tool->source, managed("2025-01-07"));
  EXPECT_EQ(resolver.resolve("yosys").tool->support, Support::untested);

  ToolResolver textOrder;
  // Versions are compared as text: "0.9" sorts after "0.10" because '9' is greater than '1'. A
  // numeric comparison would pick 0.10 here.
  textOrder.managed = {toolchain("text", "oss-cad-suite", "0.10"), toolchain("text", "oss-cad-suite", "0.9")};
  EXPECT_EQ(textOrder.resolve("yosys").tool->source, managed("0.9"));
}

TEST_F(ToolResolverTest, PinnedToolchainWithoutTheToolIsNotTriedAgain) {
  ToolResolver resolver;
  // The pinned 2.0 is installed but holds only icepack. The search goes on to 1.0, which also
  // outranks the well-known folder, and no note appears because the pin itself was found.
  resolver.managed = {toolchain("store", "oss-cad-suite", "2.0", {"icepack"}),
                      toolchain("store", "oss-cad-suite", "1.0")};
  resolver.wellKnownFolders = {executable(folder.path() / "usr/bin/yosys").parent_path()};
  auto resolution = resolver.resolve("yosys", "2.0");
  EXPECT_EQ(resolution.tool->source, managed("1.0"));
  EXPECT_TRUE(resolution.notes.empty());
  // When nobody has the tool the result equals an empty Resolution, with neither a tool nor notes.
  EXPECT_EQ(resolver.resolve("nextpnr-ice40", "2.0"), ToolResolver::Resolution{});
}

TEST_F(ToolResolverTest, ComponentsThenWellKnownThenPathFolders) {
  ToolResolver resolver;
  resolver.components = {toolchain("openxc7", "openxc7", "0.8.2", {"nextpnr-xilinx"})};
  // This folder comes first in pathFolders, so the search must reject it and continue to path2
  // instead of stopping at the first matching name.
  fs::create_directories(folder.path() / "path1/yosys");  // a folder named like the tool
  resolver.pathFolders = {folder.path() / "path1", executable(folder.path() / "path2/yosys").parent_path(),
                          executable(folder.path() / "path3/vvp").parent_path()};
  // vvp is in path3 as well, so the WellKnown result below proves the ranking between the two
  // kinds of folder.
  resolver.wellKnownFolders = {executable(folder.path() / "known/vvp").parent_path()};

  auto xilinx = resolver.resolve("nextpnr-xilinx");
  EXPECT_EQ(xilinx.tool->source, (Source{Source::Component{"openxc7", "0.8.2"}}));
  EXPECT_EQ(xilinx.tool->support, Support::untested);
  EXPECT_EQ(resolver.resolve("vvp").tool->source, Source{Source::WellKnown{}});
  auto yosys = resolver.resolve("yosys");
  EXPECT_EQ(yosys.tool->source, Source{Source::Path{}});
  EXPECT_EQ(yosys.tool->path, folder.path() / "path2/yosys");
  EXPECT_EQ(ToolResolver{}.resolve("yosys"), ToolResolver::Resolution{});
}

TEST_F(ToolResolverTest, OutsideToolsAreJudgedByTheVersionTheyReport) {
  ToolResolver resolver;
  resolver.pathFolders = {executable(folder.path() / "bin/yosys").parent_path()};
  for (const char* tool : {"icepack", "nextpnr-ecp5"}) executable(folder.path() / "bin" / tool);
  const auto yosys = folder.path() / "bin/yosys";
  // Resolves afresh on each call, so changes to `versions` and `overrides` show at once. The tool
  // must exist, since the optional is dereferenced unchecked.
  const auto judged = [&](const char* name) { return *resolver.resolve(name).tool; };

  // With no entry in `versions` the tool counts as external and its version as pending. The label
  // then names only the source, without a verdict.
  EXPECT_EQ(judged("yosys").support, Support::external);
  EXPECT_TRUE(judged("yosys").isVersionPending());
  EXPECT_EQ(ToolchainModel::statusLabel(judged("yosys")), "From your shell\u2019s PATH");
  // The key is the full path of the executable and the value is the raw text it printed; the
  // resolver extracts "0.23" from it.
  resolver.versions[yosys] = "Yosys 0.23 (git sha1 7ce5011c24b)";
  EXPECT_EQ(judged("yosys").support, Support::tested);
  EXPECT_EQ(judged("yosys").version, "0.23");
  EXPECT_EQ(ToolchainModel::statusLabel(judged("yosys")), "From your shell\u2019s PATH \u00b7 Tested");
  // A version that is known but not a tested one gives the same support value as an unknown one.
  // Only isVersionPending() and the label tell the two apart.
  resolver.versions[yosys] = "Yosys 0.9+4081 (git sha1 abc)";
  EXPECT_EQ(judged("yosys").support, Support::external);
  EXPECT_FALSE(judged("yosys").isVersionPending());
  EXPECT_EQ(ToolchainModel::statusLabel(judged("yosys")), "From your shell\u2019s PATH \u00b7 Unsupported version");
  // A tool that can't tell its version is judged by its name; one the tests
  // never run stays unsupported whatever it says.
  EXPECT_EQ(judged("icepack").support, Support::tested);
  resolver.versions[folder.path() / "bin/nextpnr-ecp5"] = "nextpnr-ecp5 (Version 0.4)";
  EXPECT_EQ(judged("nextpnr-ecp5").support, Support::external);
  // A chosen executable is judged the same way.
  resolver.overrides["yosys"] = executable(folder.path() / "mine/yosys");
  // The override has its own path and so its own entry. The 0.9 text stored for bin/yosys has no
  // say in this verdict.
  resolver.versions[folder.path() / "mine/yosys"] = "Yosys 0.23 (git sha1 7ce5011c24b)";
  EXPECT_EQ(judged("yosys").support, Support::tested);
  EXPECT_EQ(judged("yosys").source, Source{Source::Override{}});
}

TEST_F(ToolResolverTest, NamesThatLeaveTheFoldersAreRefused) {
  ToolResolver resolver;
  resolver.wellKnownFolders = {folder.path() / "bin"};
  executable(folder.path() / "elsewhere/tool");
  // Joined to a folder, each name would lead away from a direct child: ".." climbs out, an
  // absolute path replaces the folder entirely on POSIX, and an empty name gives the folder
  // itself.
  for (std::string_view name : {"../elsewhere/tool", "/bin/sh", "", ".."})
    EXPECT_EQ(resolver.resolve(name), ToolResolver::Resolution{}) << name;
}

TEST_F(ToolResolverTest, EveryKnownToolResolvesFromAStore) {
  std::vector<std::string_view> names;
  // The names come from allTools(), so a newly added tool is covered here without editing the
  // test.
  for (Tool tool : allTools()) names.push_back(executableName(tool));
  ToolResolver resolver;
  resolver.managed = {toolchain("store", "oss-cad-suite", "2025-01-07", names)};
  resolver.testedVersions = {"2025-01-07"};
  for (auto name : names) {
    auto resolution = resolver.resolve(name);
    ASSERT_TRUE(resolution.tool) << name;
    EXPECT_EQ(resolution.tool->path, folder.path() / "store/2025-01-07/bin" / name);
    EXPECT_EQ(resolution.tool->support, Support::tested);
  }
}

TEST(Tool, NamesAndOrder) {
  // The count and both ends of the list are fixed here, so adding, removing or reordering tools
  // can require a change in this test.
  EXPECT_EQ(allTools().size(), 18u);
  EXPECT_EQ(allTools().front(), Tool::yosys);
  EXPECT_EQ(allTools().back(), Tool::xc7pll);
  EXPECT_EQ(executableName(Tool::gowinPack), "gowin_pack");
  EXPECT_EQ(toolNamed("openFPGALoader"), Tool::openFPGALoader);
  EXPECT_EQ(toolNamed("openocd"), std::nullopt);
}

TEST(ToolResolverNotFound, OpenXC7ToolsAreNotTheSuites) {
  EXPECT_EQ(ToolResolver::NotFound{"icepack"}.message(),
            "icepack isn't installed. Install the toolchain in Settings \u25B8 Toolchains.");
  EXPECT_EQ(ToolResolver::NotFound{"fasm2frames"}.message(),
            "fasm2frames isn't installed. It comes with openXC7: choose it in Settings \u25B8 Toolchains \u25B8 openXC7.");
}

TEST(ToolResolverParseVersion, VersionTexts) {
  // A version needs a dot, so "17" gives nothing, and digits glued to a word, as in "abc1.2",
  // don't count, though a lone leading v is dropped. Suffixes such as "-rc1" and "+61" are kept, a
  // comma ends the version, the first match wins and later lines are searched too.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"Yosys 0.47+61 (git abc)", "0.47+61"},
      {"nextpnr-ice40 (Version 17 beta)", std::nullopt},
      {"v1.2.3", "1.2.3"},
      {"abc1.2", std::nullopt},
      {"tool 2.1-rc1, 3.0", "2.1-rc1"},
      {"nextpnr-ice40 -- Next Generation Place and Route (Version 0.4-1+b1)", "0.4-1+b1"},
      {"first line\n(4.5)", "4.5"},
  };
  for (const auto& [text, version] : cases) EXPECT_EQ(ToolResolver::parseVersion(text), version) << text;
}

TEST(ToolResolverDefaults, WellKnownFoldersIncludeTheLinuxOnes) {
  const auto& folders = ToolResolver::defaultWellKnownFolders();
  // Comparing vectors makes the order of the folders part of the check, not just their presence.
  EXPECT_EQ(folders, (std::vector<fs::path>{"/opt/homebrew/bin", "/usr/local/bin", "/opt/oss-cad-suite/bin", "/usr/bin"}));
}

struct InstalledVersion {
  const char* name;
  std::vector<std::string> arguments;
  const char* version;
};

TEST(ToolResolverRealTools, InstalledToolsResolveAndTellTheirVersions) {
  ToolResolver resolver;
  // Only the well-known folders are set, so a tool found solely through PATH counts as missing
  // here.
  resolver.wellKnownFolders = ToolResolver::defaultWellKnownFolders();
  const std::vector<InstalledVersion> tools = {{"yosys", {"-V"}, "0.23"},
                                               {"nextpnr-ice40", {"--version"}, "0.4-1+b1"},
                                               {"verilator", {"--version"}, "5.006"},
                                               {"iverilog", {"-V"}, "11.0"}};
  // Absent tools are collected instead of ending the test, so the others are still checked. An
  // installed tool with a different version does fail.
  std::vector<std::string_view> missing;
  for (const auto& tool : tools) {
    auto resolution = resolver.resolve(tool.name);
    if (!resolution.tool) {
      missing.emplace_back(tool.name);
      continue;
    }
    EXPECT_EQ(resolution.tool->source, Source{Source::WellKnown{}});
    EXPECT_TRUE(resolution.tool->isVersionPending()) << tool.name;
    auto line = Runner::capture(resolution.tool->path, tool.arguments);
    ASSERT_TRUE(line) << tool.name;
    EXPECT_EQ(ToolResolver::parseVersion(*line), tool.version) << *line;
    // The builds the real-tool tests pass with are tested ones.
    resolver.versions[resolution.tool->path] = *line;
    // The version text was stored under the resolved path just above, so the same lookup now gives
    // a verdict instead of a pending version.
    EXPECT_EQ(resolver.resolve(tool.name).tool->support, Support::tested) << *line;
  }
  test::expectNoChildLeft();
  if (!missing.empty()) QUARNEL_MISSING_TOOL(test::notInstalled(missing));
}

}  // namespace
}  // namespace quarnel
