/*
 * Builds catalogs in memory from fixture indexes and checks which release stands for a pack, how
 * the entries are ordered and what a search finds. Every build gets the indexes, an application
 * version and the pack types to admit. The tests then compare the ids, versions, index URLs or
 * display names of the resulting entries.
 */
#include "packages/PackCatalog.hpp"

#include "common/PackageFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using test::offeredPackage;
using test::sourcedIndex;

// Flattens each entry to "id version index-url", as in "p 1.10 b", so one comparison covers both
// the version chosen and the index it came from.
std::vector<std::string> described(const std::vector<PackCatalog::Entry>& entries) {
  std::vector<std::string> texts;
  for (const auto& e : entries) texts.push_back(e.packID() + " " + e.release.version.version + " " + e.index.source.url);
  return texts;
}

TEST(PackCatalog, OneEntryPerPackVerifiedFirstThenNewestThenFirstIndex) {
  const auto types = PackageIndex::PackageType::packTypes();
  const auto build = [&](std::vector<SourcedIndex> indexes) {
    return described(PackCatalog::build(indexes, "1.0", types).entries);
  };
  // Versions compare by their numbers: 1.10 beats 1.9, although as text "1.10" would sort first.
  EXPECT_EQ(build({sourcedIndex("a", {offeredPackage("p", "1.9")}, false), sourcedIndex("b", {offeredPackage("p", "1.10")}, false)}),
            std::vector<std::string>{"p 1.10 b"});
  // A verified index outranks a newer version elsewhere. The next check swaps the places of the
  // two indexes, so list order can't explain the result.
  EXPECT_EQ(build({sourcedIndex("a", {offeredPackage("p", "1.10")}, false), sourcedIndex("b", {offeredPackage("p", "1.9")}, true)}),
            std::vector<std::string>{"p 1.9 b"});
  EXPECT_EQ(build({sourcedIndex("a", {offeredPackage("p", "1.9")}, true), sourcedIndex("b", {offeredPackage("p", "2.0")}, false)}),
            std::vector<std::string>{"p 1.9 a"});
  // With trust and version equal, the index listed first wins.
  EXPECT_EQ(build({sourcedIndex("a", {offeredPackage("p", "1.0")}, true), sourcedIndex("b", {offeredPackage("p", "1.0")}, true)}),
            std::vector<std::string>{"p 1.0 a"});
  // Neither package may appear: q needs application 2.0 while the build says 1.0, and t is a
  // toolchain, which the pack types leave out.
  auto tooNew = offeredPackage("q", "1.0");
  tooNew.versions[0].minAppVersion = "2.0";
  EXPECT_EQ(build({sourcedIndex("a", {tooNew, offeredPackage("t", "1", {}, "toolchain")}, true)}), std::vector<std::string>{});
}

// Letter case is ignored, and digits count as numbers, so "Board 9" comes before "Board 10". The
// pack given no name, c-pack, sorts under its id.
TEST(PackCatalog, SortedByNameAsAFileBrowserSortsThem) {
  const auto catalog = PackCatalog::build({sourcedIndex("a",
                                                   {offeredPackage("n10", "1", "Board 10"), offeredPackage("c-pack", "1"),
                                                    offeredPackage("b", "1", "b-board"), offeredPackage("a", "1", "A board"),
                                                    offeredPackage("n9", "1", "Board 9")},
                                                   true)},
                                          "1", PackageIndex::PackageType::packTypes());
  std::vector<std::string> names;
  for (const auto& e : catalog.entries) names.push_back(e.displayName());
  EXPECT_EQ(names, (std::vector<std::string>{"A board", "b-board", "Board 9", "Board 10", "c-pack"}));
}

TEST(PackCatalog, EveryWordMatchesSomewhereWithoutRegardToCaseOrAccents) {
  auto ulx = offeredPackage("fpga.ulx", "1", "ULX boards");
  ulx.description = "Boards with an iCE40 part";
  ulx.maintainer = "Radiona Ltd";
  ulx.versions[0].usb = std::vector<USBMatch>{{"0x0403", "0x6015", "ULX3S", std::nullopt}};
  auto cores = offeredPackage("cores", "1", "Cores", "library");
  cores.versions[0].cores = std::vector<std::string>{"uart_rx"};
  auto accented = offeredPackage("caf", "1", "Café board");
  const auto catalog = PackCatalog::build({sourcedIndex("a", {ulx, cores, accented}, true)}, "1",
                                          PackageIndex::PackageType::packTypes());
  const auto ids = [&](std::string_view query) {
    std::vector<std::string> found;
    for (const auto* e : catalog.search(query)) found.push_back(e->packID());
    return found;
  };
  // A query with no words, empty or only blanks, filters nothing out.
  EXPECT_EQ(ids("").size(), 3u);
  EXPECT_EQ(ids(" \t ").size(), 3u);
  // The words may match in different fields: "ice40" is only in the description and "ulx3s" only
  // in the USB entry.
  EXPECT_EQ(ids("ice40 ulx3s"), std::vector<std::string>{"fpga.ulx"});
  // A word may match in the middle of another, here inside the maintainer's "Radiona".
  EXPECT_EQ(ids("adion"), std::vector<std::string>{"fpga.ulx"});
  EXPECT_EQ(ids("UART"), std::vector<std::string>{"cores"});
  EXPECT_EQ(ids("cafe"), std::vector<std::string>{"caf"});
  // One word without a match is enough to drop an entry, even though "ice40" alone would find it.
  EXPECT_TRUE(ids("ice40 nowhere").empty());
}

}  // namespace
}  // namespace quarnel
