/*
 * Checks which packs a search lists, how many it says it left out, and the exact JSON an agent
 * reads. Catalog entries come from one helper, and each test passes them to packageSearch with a
 * query, the installed versions and the indexes that failed. The first test covers the cap and the
 * board filter, the second a match with its fields filled in.
 */
#include "answers/PackageSearch.hpp"

#include "answers/AnswerEncoding.hpp"
#include "common/PackageFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

PackCatalog::Entry entry(std::string id, std::string type = "boards", std::string url = "https://packs.test/index.json",
                         bool verified = true) {
  return test::catalogEntry(test::offeredPackage(std::move(id), "2.0", std::nullopt, std::move(type)), std::move(url),
                            verified);
}

TEST(PackageSearch, TheFirstTwentyBoardPacksWithWhereTheyCameFrom) {
  std::vector<PackCatalog::Entry> entries;
  for (int i = 0; i < 21; ++i) entries.push_back(entry("board" + std::to_string(i)));
  // The library is not a board pack, so it is neither listed nor counted: 21 boards less the 20
  // listed leave 1, not 2.
  entries.push_back(entry("cores", "library"));
  auto answer = AgentSummary::packageSearch(entries, std::nullopt, {}, {});
  EXPECT_EQ(answer.packs.size(), 20u);
  EXPECT_EQ(answer.morePacks, 1);
  EXPECT_EQ(answer.query, std::nullopt);
  // Two pops remove the library and the last board. Exactly 20 boards remain, which fills the list
  // and leaves no count of more. An empty query then acts like none and isn't echoed.
  entries.pop_back();
  entries.pop_back();
  answer = AgentSummary::packageSearch(entries, std::string(""), {}, {});
  EXPECT_EQ(answer.packs.size(), 20u);
  EXPECT_EQ(answer.morePacks, std::nullopt);
  EXPECT_EQ(answer.query, std::nullopt);
  EXPECT_TRUE(AgentSummary::packageSearch({entry("cores", "library")}, std::nullopt, {}, {}).packs.empty());
}

TEST(PackageSearch, OnePackInFullAndTheIndexesThatFailed) {
  auto tang = entry("sipeed.tang", "boards", "file:///home/u/index.json", false);
  tang.release.package.description = "Tang Nano boards";
  tang.release.version.boards = std::vector<std::string>{"tangnano9k"};
  // The query matches the description although its case and its double space differ, and the other
  // pack drops out. Two of the failed indexes share a host.
  const auto answer = AgentSummary::packageSearch({tang, entry("other")}, std::string("TANG  nano"),
                                                  {{"sipeed.tang", "1.0"}},
                                                  {"https://down.test/index.json", "file:///x/index.json",
                                                   "https://down.test/packs/index.json"});
  const auto json = AgentSummary::answerText(answer).value();
  // The query is echoed as typed. Failed web indexes shrink to their host and are named once,
  // while a file index keeps its whole address.
  EXPECT_EQ(json,
            R"({"note":"Packs are installed by the user in Quarnel (Settings ▸ Packages); boards from installed packs appear in list_boards.",)"
            R"("packs":[{"boards":["tangnano9k"],"description":"Tang Nano boards","id":"sipeed.tang","index":"file:///home/u/index.json",)"
            R"("installed":"1.0","name":"sipeed.tang","verified":false,"version":"2.0"}],"query":"TANG  nano",)"
            R"("unavailableIndexes":["down.test","file:///x/index.json"]})");
}

}  // namespace
}  // namespace quarnel
