/*
 * Tests how CoreLibrary turns packs into a sorted list of cores, which core wins when several
 * packs offer the same id, and how lookups by version, family and dependency answer. libraryPack()
 * writes small packs in memory for CoreLibrary::build, and only the last test loads packs from
 * disk through CoreLibrary::load. Problems are collected beside the cores instead of stopping the
 * build, so the tests check both the remaining cores and the reported problems.
 */
#include "library/CoreLibrary.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using P = CoreLibrary::Problem;

// An empty name falls back to the id, so tests set one only where names matter, as in sorting.
struct LibraryCoreSpec {
  std::string id;
  std::string version = "1.0";
  std::string name = "";
  std::string extra = "";
};

// The type is a parameter so that a test can offer the same content in a pack that isn't a
// library.
Pack libraryPack(std::string id, const std::vector<LibraryCoreSpec>& cores, PackType type = PackType::library) {
  Pack pack;
  pack.manifest = {1, std::move(id), "Pack", "1", type, {}, {}, {}};
  for (const auto& core : cores) {
    // As extra is pasted in right after the ports array, it must be empty or start with a comma.
    pack.contents["cores/" + core.id + "/core.json"] =
        R"({"schema": 1, "id": ")" + core.id + R"(", "version": ")" + core.version + R"(", "name": ")" +
        (core.name.empty() ? core.id : core.name) + R"(", "description": "d", "licence": "MIT", "top": ")" + core.id +
        R"(", "ports": [])" + core.extra + "}";
    pack.contents["cores/" + core.id + "/rtl/" + core.id + ".v"] = "module " + core.id + "; endmodule\n";
    pack.contents["cores/" + core.id + "/tb/" + core.id + "_tb.v"] = "";
  }
  return pack;
}

std::vector<std::string> ids(const CoreLibrary& library) {
  std::vector<std::string> result;
  for (const auto& core : library.cores) result.push_back(core.id());
  return result;
}

TEST(CoreLibraryBuild, LaterPacksWinAndKeepEveryVersion) {
  // Stands for a pack that failed before the build; build must pass it on among its own problems.
  const P packProblem{P::PackFailed{"/packs/broken", PackLoader::Failure{PackLoader::Failure::MissingManifest{}}}};
  // uart differs in version between the two library packs, while fifo has the same version in
  // both. The boards pack contains a core too, which must be ignored without a problem being
  // reported.
  auto library = CoreLibrary::build({libraryPack("builtin", {{"uart", "1.0"}, {"fifo", "1.0"}}),
                                     libraryPack("boards", {{"skipped"}}, PackType::boards),
                                     libraryPack("installed", {{"uart", "1.1"}, {"fifo", "1.0", "Later FIFO"}})},
                                    {packProblem});
  EXPECT_EQ(library.problems, std::vector<P>{packProblem});
  EXPECT_EQ(library.core("uart")->manifest.version, "1.1");
  EXPECT_EQ(library.core("uart")->packID, "installed");
  // The replaced uart 1.0 is still kept, in pack order, so a project using it can find its
  // version.
  ASSERT_EQ(library.versions.at("uart").size(), 2u);
  EXPECT_EQ(library.versions.at("uart")[0].packID, "builtin");
  // With equal versions the later pack wins here too.
  EXPECT_EQ(library.core("fifo", "1.0")->manifest.name, "Later FIFO");
  EXPECT_EQ(library.core("uart", "1.0")->packID, "builtin");
  EXPECT_EQ(library.core("uart", "2.0"), nullptr);
  EXPECT_EQ(library.core("skipped"), nullptr);
  EXPECT_TRUE(CoreLibrary::build({}).cores.empty());
}

TEST(CoreLibraryBuild, FailingPackAddsOneProblemAndNoCores) {
  auto broken = libraryPack("bad", {{"a"}});
  // One file of a kind that doesn't belong in rtl/ is enough to make the pack fail.
  broken.contents["cores/a/rtl/notes.md"] = "";
  auto library = CoreLibrary::build({broken});
  ASSERT_EQ(library.problems.size(), 1u);
  // std::get throws for any other kind of problem, so this line also checks the kind.
  const auto& problem = std::get<P::CoreFailed>(library.problems[0].reason);
  EXPECT_EQ(problem.packID, "bad");
  EXPECT_TRUE(library.cores.empty());
  EXPECT_TRUE(library.versions.empty());
}

TEST(CoreLibraryBuild, MissingDependenciesRemoveTheirChains) {
  // The dependant sorts before its dependency in one round and after it in the other, so the
  // result can't hang on the order in which cores are visited.
  for (const auto& [a, b] : {std::pair{"a", "b"}, std::pair{"z", "b"}}) {
    const std::string depOnB = std::string(R"(, "dependencies": [")") + b + R"("])";
    auto library = CoreLibrary::build(
        {libraryPack("p", {{a, "1.0", "", depOnB}, {b, "1.0", "", R"(, "dependencies": ["gone"])"}, {"ok"}})});
    EXPECT_EQ(ids(library), std::vector<std::string>{"ok"});
    // The core whose dependency is gone is reported first, then the one that loses its dependency
    // through that removal.
    EXPECT_EQ(library.problems, (std::vector<P>{{P::MissingDependency{b, "gone"}}, {P::MissingDependency{a, b}}}));
    EXPECT_EQ(library.core(a), nullptr);
    // Removal affects only the current cores; the version remains reachable when asked for
    // explicitly.
    EXPECT_NE(library.core(a, "1.0"), nullptr);
  }
}

TEST(CoreLibraryLookups, DependencyClosureFamiliesAndUpdates) {
  // Two cores that need each other both stay.
  auto library = CoreLibrary::build({libraryPack("p", {{"x", "1.0", "", R"(, "dependencies": ["y"])"},
                                                  {"y", "1.0", "", R"(, "dependencies": ["x"])"},
                                                  {"base", "1.10", "", R"(, "requiresFamilies": ["ice40"])"},
                                                  {"base_ecp5", "1.0", "", R"(, "variantOf": "base", "requiresFamilies": ["ecp5"])"},
                                                  {"any", "2.0"}})});
  // The set of visited ids ends the walk when x leads to y and y back to x. Dependencies are
  // appended before the core that needs them, and the starting core comes last.
  std::set<std::string> visited;
  std::vector<const LibraryCore*> closure;
  library.collectDependencies(*library.core("x"), visited, closure);
  ASSERT_EQ(closure.size(), 2u);
  EXPECT_EQ(closure[0]->id(), "y");
  EXPECT_EQ(closure[1]->id(), "x");

  EXPECT_EQ(library.coreForFamily("base", "ice40")->id(), "base");
  EXPECT_EQ(library.coreForFamily("base", "ecp5")->id(), "base_ecp5");
  // Neither the base core nor its variant suits gowin, so the base core itself is returned.
  // Callers need unsuitableCores to learn that it doesn't fit.
  EXPECT_EQ(library.coreForFamily("base", "gowin")->id(), "base");
  // Joins the base core's families with those of its variants; a nullopt, as for "any", means no
  // restriction.
  EXPECT_EQ(library.families("base"), (std::vector<std::string>{"ice40", "ecp5"}));
  EXPECT_EQ(library.families("any"), std::nullopt);
  // Unknown ids are skipped instead of being reported as unsuitable.
  EXPECT_EQ(library.unsuitableCores({"base", "any", "unknown"}, "gowin"), std::vector<std::string>{"base"});
  EXPECT_TRUE(library.unsuitableCores({"base"}, "ecp5").empty());

  // Version parts compare as numbers, so 1.10 is newer than 1.9 although it sorts earlier as text.
  // A missing part counts as zero, which makes 1.0.0 equal to 1.0 and gives no update.
  const auto updates = library.updates({{"base", "p", "1.9", "MIT"}, {"any", "p", "2.0", "MIT"}, {"x", "p", "1.0.0", "MIT"}});
  EXPECT_EQ(updates.size(), 1u);
  EXPECT_TRUE(updates.contains("base"));
}

TEST(CoreLibraryBuild, CoresSortByNameAsAFileBrowserDoes) {
  // Case is ignored and digits compare as numbers, so "FIFO 2" precedes "fifo 10". The two cores
  // with equal names are given as d, b and come out as b, d, so the id breaks the tie.
  auto library = CoreLibrary::build({libraryPack(
      "p", {{"c", "1", "fifo 10"}, {"a", "1", "FIFO 2"}, {"d", "1", "Same"}, {"b", "1", "Same"}})});
  EXPECT_EQ(ids(library), (std::vector<std::string>{"a", "c", "b", "d"}));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(CoreLibraryBuild, LoadsTheBuiltInPackFromItsLocationAndStopsWhenAsked) {
  // The resource folder comes from a macro that the build must define. The second location doesn't
  // exist, to show that one failing pack is reported while the other still loads.
  const PackLocations locations{{std::filesystem::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores",
                                 "/nonexistent/pack"},
                                std::nullopt};
  auto library = CoreLibrary::load(locations);
  ASSERT_TRUE(library);
  EXPECT_NE(library->core("uart_rx"), nullptr);
  ASSERT_EQ(library->problems.size(), 1u);
  EXPECT_EQ(std::get<P::PackFailed>(library->problems[0].reason).location, "/nonexistent/pack");

  std::stop_source stop;
  // Requested before loading starts, so the outcome doesn't depend on timing. A stopped load
  // returns nothing at all, not a partial library.
  stop.request_stop();
  EXPECT_EQ(CoreLibrary::load(locations, stop.get_token()), std::nullopt);
}

}  // namespace
}  // namespace quarnel
