/*
 * Covers the changelog from raw JSON to the list of changes shown for a toolchain. The parsers
 * turn documents into values or a Failure, small helpers normalize build names, device names and
 * dates, and CL::changes merges several family histories and splits them at the offered build. The
 * loader test drives the whole chain over HTTP against a loopback server whose answers are set per
 * path. Failures are returned as values, so the tests compare error() directly, including its
 * text.
 */
#include "tools/ToolchainChangelog.hpp"
#include "tools/ToolchainChangelogLoader.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>

namespace quarnel {
namespace {

using CL = ToolchainChangelog;

CL::Failure malformed(std::string text) { return {CL::Failure::Malformed{std::move(text)}}; }

// An index or a quality list has no required key, so an empty object is a valid empty document. A
// history and a build detail must say what they are about.
TEST(ToolchainChangelogDocuments, CommonRulesComeBeforeAnyKey) {
  EXPECT_EQ(CL::parseIndex("{}").value(), CL::Index{});
  EXPECT_EQ(CL::parseBuildQualities("{}").value(), CL::BuildQualities{});
  EXPECT_EQ(CL::parseFamilyHistory("{}").error(), malformed("no family"));
  EXPECT_EQ(CL::parseBuildDetail("{}").error(), malformed("no build"));
  EXPECT_EQ(CL::parseIndex("[1]").error(), malformed("not a JSON object"));
  EXPECT_EQ(CL::parseIndex("nonsense").error(), malformed("not a JSON object"));
  EXPECT_TRUE(CL::parseFamilyHistory(R"({"schema": 1, "family": "ice40"})"));
  // A schema that is not a number is treated as absent, so "9" passes where the number 3 is
  // refused.
  EXPECT_TRUE(CL::parseFamilyHistory(R"({"schema": "9", "family": "ice40"})"));
  // The family is missing too, yet the error is about the schema: that check must run first, so
  // that a newer format isn't reported as malformed.
  EXPECT_EQ(CL::parseFamilyHistory(R"({"schema": 3})").error(), CL::Failure{CL::Failure::Unsupported{3}});
}

TEST(ToolchainChangelogDocuments, WrongTypesCountAsAbsent) {
  const auto index = CL::parseIndex(R"({"families": {"ice40": {"label": "iCE40"}, "ecp5": true},
      "arches": {"linux-x64": {"latest": "2025-03-01"}, "darwin-x64": {"first": "2024-01-01"}}})").value();
  // ecp5 has `true` instead of an object, so it stays with its key as label. linux-x64 has no
  // first build and takes its latest for both dates, while darwin-x64 has no latest and is
  // dropped.
  EXPECT_EQ(index.families, (std::map<std::string, std::string>{{"ecp5", "ecp5"}, {"ice40", "iCE40"}}));
  EXPECT_EQ(index.arches, (std::map<std::string, CL::Index::Arch>{{"linux-x64", {"2025-03-01", "2025-03-01"}}}));

  const auto history = CL::parseFamilyHistory(R"({"family": "ice40", "history_days": 30.5, "builds": [
      {"build": "2025-03-01", "commits": [{"sha": "a", "subject": "s", "devices": ["HX8K", 4]},
                                          {"sha": "b"}, {"sha": "c", "subject": "t", "url": "not a url"}]},
      {"build": "2025-02-01", "commits": [{"sha": "d", "subject": "u"}, "text"]},
      {"previous": "x"}]})").value();
  EXPECT_EQ(history.label, "ice40");
  // 30.5 is not a whole number, so the default of 365 applies.
  EXPECT_EQ(history.historyDays, 365);
  // The third entry has no build name and is dropped on its own; its neighbours stay.
  ASSERT_EQ(history.builds.size(), 2u);
  ASSERT_EQ(history.builds[0].commits.size(), 2u);  // the one without subject is dropped
  // The number 4 among the device names voids the whole list, not just that element.
  EXPECT_TRUE(history.builds[0].commits[0].devices.empty());
  // An unusable link costs only the link; the commit itself is kept.
  EXPECT_FALSE(history.builds[0].commits[1].url);
  EXPECT_TRUE(history.builds[1].commits.empty());  // one text among the objects empties the list

  // An element of the wrong type empties the list, unlike an object that merely lacks a key.
  EXPECT_TRUE(CL::parseFamilyHistory(R"({"family": "ice40", "builds": [{"build": "x"}, 1]})")->builds.empty());
  // The later entry for the same build wins, and its missing quality reads as "log".
  EXPECT_EQ(CL::parseBuildQualities(R"({"builds": [{"build": "a", "revision_quality": "tag"}, {"build": "a"}]})").value(),
            (CL::BuildQualities{{"a", "log"}}));
}

TEST(ToolchainChangelogDocuments, BuildDetailsAreApproximateUnlessLoggedExactly) {
  // `keys` is spliced in behind the build, so anything passed must begin with a comma.
  const auto read = [](std::string keys) {
    return CL::parseBuildDetail(R"({"build": "2025-01-01")" + keys + "}").value().approximate;
  };
  EXPECT_FALSE(read(""));
  // Either sign is enough: here the quality is "log" but the build is assumed, and in the next
  // line it is the other way round.
  EXPECT_TRUE(read(R"(, "revision_quality": "log", "assumed_build": true)"));
  EXPECT_TRUE(read(R"(, "revision_quality": "tag", "assumed_build": false)"));
  const auto detail = CL::parseBuildDetail(R"({"build": "b", "release_url": "https://x.test/r",
      "sources": {"yosys": {"rev": "1", "compare_url": "https://x.test/c"}, "abc": {"method": "carried"}, "bad": "x"}})");
  ASSERT_TRUE(detail);
  // "bad" is not an object and is dropped, while abc stays without a revision. The sources come
  // out sorted by name, so abc precedes yosys although the document lists it second.
  ASSERT_EQ(detail->sources.size(), 2u);
  EXPECT_EQ(detail->sources[0].name, "abc");
  EXPECT_EQ(detail->sources[1].compareURL, "https://x.test/c");
  EXPECT_EQ(detail->releaseURL, "https://x.test/r");
}

TEST(ToolchainChangelogBuilds, NamesAndInstalledBuild) {
  EXPECT_EQ(CL::normalizeBuild("2025-01-09"), "2025-01-09");
  EXPECT_EQ(CL::normalizeBuild("20250109"), "2025-01-09");
  EXPECT_EQ(CL::normalizeBuild("2025/01/09"), "2025/01/09");
  for (const char* bad : {"", "2025-1-09", "202501a9", "20250109x", "abcdefgh"}) EXPECT_FALSE(CL::normalizeBuild(bad)) << bad;

  test::TempFolder folder;
  folder.write("a/share/manifest.json", R"({"version": {"version": "20250109", "arch": "linux-arm64"}})");
  folder.write("a/VERSION", "2024-01-01\n");
  // The manifest wins over VERSION, and its architecture over the one passed in.
  EXPECT_EQ(CL::installedBuild(folder.path() / "a", "linux-x64"), (std::pair<std::string, std::string>("2025-01-09", "linux-arm64")));
  folder.write("b/VERSION", "  2024-12-30\n");
  EXPECT_EQ(CL::installedBuild(folder.path() / "b", "linux-x64"), (std::pair<std::string, std::string>("2024-12-30", "linux-x64")));
  folder.write("c/share/manifest.json", R"({"version": {"version": "v1"}})");
  folder.write("c/VERSION", "2024-12-30");
  // A manifest whose version is no build name ends the search: the good VERSION beside it is not
  // used as a fallback.
  EXPECT_FALSE(CL::installedBuild(folder.path() / "c", "linux-x64"));
  EXPECT_FALSE(CL::installedBuild(folder.path() / "none", "linux-x64"));
}

TEST(ToolchainChangelogBuilds, DeviceKeysAndWindowStart) {
  EXPECT_EQ(CL::deviceKey("LFE5U-85F"), "LFE5U85F");
  // Names are upper-cased and lose their dashes. The full name gives its first word, "--x" gives
  // nothing, "family=GW1N-9C" gives the part after the equals sign, and the board name keeps all
  // its words. Duplicates are not removed.
  EXPECT_EQ(CL::deviceKeys(CL::DeviceNames{"gw1n-9c", "  GW1N-9C Tang", {"--x", "family=GW1N-9C"}}, "Tang Nano 9K"),
            (std::vector<std::string>{"GW1N9C", "GW1N9C", "GW1N9C", "TANGNANO9K"}));
  EXPECT_TRUE(CL::deviceKeys(std::nullopt, std::nullopt).empty());

  // The result is the later of the first build and the latest build minus the given days. Here 365
  // days back is 2024-02-02, before the first build, so 2025-01-01 stands; from 2028-01-01 it is
  // 2027-01-01. A text that is no date leaves the first build.
  EXPECT_EQ(CL::windowStart("2025-02-01", "2025-01-01", 365), "2025-01-01");
  EXPECT_EQ(CL::windowStart("2028-01-01", "2025-01-01", 365), "2027-01-01");
  EXPECT_EQ(CL::windowStart("latest", "2025-01-01", 365), "2025-01-01");
  EXPECT_EQ(CL::windowStart("2025-03-01", std::nullopt, 30), "2025-01-30");
}

CL::Commit commit(std::string sha, std::string date = "", std::vector<std::string> devices = {}) {
  return {.sha = std::move(sha), .date = std::move(date), .subject = "s", .devices = std::move(devices)};
}

TEST(ToolchainChangelogChanges, SplitsAtTheOfferedBuildAndMergesHistories) {
  // With 2025-01-01 installed, 2025-02-01 offered and 2025-03-01 latest, "old" is left out because
  // it belongs to the installed build. Commit c appears twice in this history and once more in the
  // core history, and must end up as one item naming both families.
  const CL::FamilyHistory family{"ice40", "iCE40", 365,
                                 {{"2025-03-01", {}, {commit("a", "2025-03-01T00:00:00Z", {"GW1N"})}},
                                  {"2025-02-01", {}, {commit("b", "bad"), commit("c", "2025-01-20T00:00:00Z"), commit("c")}},
                                  {"2025-01-15", {}, {commit("d")}},
                                  {"2025-01-01", {}, {commit("old")}}}};
  const CL::FamilyHistory core{"nextpnr-core", "nextpnr", 365,
                               {{"2025-02-01", {}, {commit("c")}}, {"2025-01-20", {}, {commit("e")}}, {"2025-01-25", {}, {}}}};
  const auto changes = CL::changes("ice40", "iCE40", {family, core}, CL::BuildQualities{{"2025-01-15", "tag"}},
                                   "2025-01-01", "2025-02-01", "2025-03-01", "2025-01-02", {"GW1N9C"});
  ASSERT_EQ(changes.notOffered.size(), 1u);
  EXPECT_EQ(changes.notOffered[0].build, "2025-03-01");
  // The commit names GW1N and the project key is GW1N9C, so a prefix is enough for a match.
  EXPECT_TRUE(changes.notOffered[0].items[0].affectsDevice);
  std::vector<std::string> offered;
  for (const auto& entry : changes.withOffered) offered.push_back(entry.build);
  // 2025-01-25 has no commits and gives no entry. The rest are ordered newest first, across both
  // histories.
  EXPECT_EQ(offered, (std::vector<std::string>{"2025-02-01", "2025-01-20", "2025-01-15"}));
  const auto& february = changes.withOffered[0].items;
  ASSERT_EQ(february.size(), 2u);
  EXPECT_EQ(february[0].commit.sha, "c");  // dated before undated
  EXPECT_EQ(february[0].families, (std::vector<std::string>{"ice40", "nextpnr-core"}));
  EXPECT_TRUE(changes.withOffered[2].approximate);
  // The window starts on 2025-01-02, a day after the installed build, so changes in between may be
  // missing from the list.
  EXPECT_TRUE(changes.olderNotListed);
  // a, c, b, e and d: the repeated c counts once.
  EXPECT_EQ(changes.itemCount(), 5);
  EXPECT_EQ(changes.deviceItemCount(), 1);

  // An offer equal to the installed build, older than it or absent can't split the list, so all
  // three newer builds land in notOffered. The window starts at the installed build here, so
  // nothing older is missing.
  for (const std::optional<std::string>& offer : {std::optional<std::string>("2025-01-01"), std::optional<std::string>("2024-01-01"), std::optional<std::string>()}) {
    const auto all = CL::changes("ice40", "iCE40", {family}, std::nullopt, "2025-01-01", offer, std::nullopt, "2025-01-01", {});
    EXPECT_EQ(all.notOffered.size(), 3u);
    EXPECT_TRUE(all.withOffered.empty());
    EXPECT_EQ(all.offered, offer);
    EXPECT_FALSE(all.olderNotListed);
    EXPECT_EQ(all.deviceItemCount(), 0);
  }
}

// The changelog service on the loopback interface, with per-path answers.
struct ChangelogService {
  // Declared before the server, whose handler uses both this map and the counter. Members are
  // destroyed in reverse order, so the server goes first. Change replies only between loads, as
  // nothing locks the map.
  std::map<std::string, test::TestHTTPServer::Reply> replies;
  std::atomic<int> requests = 0;
  test::TestHTTPServer server{[this](const test::TestHTTPServer::Received& request) {
    ++requests;
    const auto found = replies.find(request.path);
    return found != replies.end() ? found->second : test::TestHTTPServer::Reply{404, "missing"};
  }};
  std::string base() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/"; }
  ToolchainChangelogLoader::Request request{"ice40", "linux-x64", "2025-01-01", "2025-02-01", {}};
  std::expected<CL::Changes, ToolchainChangelogLoader::Failure> load(bool refresh = false) {
    // Passes the loader's own request function, so these loads go through real HTTP.
    return ToolchainChangelogLoader::load(request, refresh, &ToolchainChangelogLoader::request, base(), {});
  }
};

constexpr const char* iceHistory = R"({"family": "ice40", "label": "Lattice iCE40", "builds": [
    {"build": "2025-03-01", "commits": [{"sha": "a", "subject": "s"}]},
    {"build": "2025-02-01", "commits": [{"sha": "b", "subject": "t"}]}]})";

TEST(ToolchainChangelogLoader, TheFamilyHistoryAloneDecides) {
  ChangelogService service;
  service.replies["/v1/linux-x64/families/ice40.json"] = {200, iceHistory};
  // An unreadable index must not fail the load. Label and latest build then come from the family
  // history.
  service.replies["/v1/index.json"] = {200, "not json"};
  service.replies["/v1/linux-x64/families/openfpgaloader.json"] = {200, R"({"family": "openfpgaloader", "builds": [
      {"build": "2025-02-01", "commits": [{"sha": "o", "subject": "u"}]}]})"};
  auto changes = service.load();
  ASSERT_TRUE(changes) << changes.error().caseText();
  EXPECT_EQ(changes->label, "Lattice iCE40");
  EXPECT_EQ(changes->latest, "2025-03-01");
  // Two commits from the ice40 history and one from openfpgaloader, which is merged in as well.
  EXPECT_EQ(changes->itemCount(), 3);
  EXPECT_EQ(service.requests, 5);

  service.replies["/v1/index.json"] = {200, R"({"families": {"ice40": "x", "gowin": {"label": "Gowin"}},
      "arches": {"linux-x64": {"latest": "2025-04-01", "first": "2025-01-10"}}})"};
  // The index is readable now and outranks the history for label and latest build. Its first
  // build, 2025-01-10, lies after the installed 2025-01-01, hence olderNotListed.
  changes = service.load(true);
  ASSERT_TRUE(changes);
  EXPECT_EQ(changes->label, "ice40");  // a family value that is not an object gives its key
  EXPECT_EQ(changes->latest, "2025-04-01");
  EXPECT_TRUE(changes->olderNotListed);
  EXPECT_EQ(service.server.received().back().headers.at("accept"), "application/json");

  const std::vector<std::pair<test::TestHTTPServer::Reply, ToolchainChangelogLoader::Failure>> cases{
      {{404, ""}, {ToolchainChangelogLoader::Failure::NotFound{}}},
      {{410, ""}, {ToolchainChangelogLoader::Failure::NotFound{}}},
      {{500, ""}, {ToolchainChangelogLoader::Failure::Offline{}}},
      {{200, "[]"}, {ToolchainChangelogLoader::Failure::Malformed{"not a JSON object"}}},
      {{200, R"({"schema": 2, "family": "ice40"})"}, {ToolchainChangelogLoader::Failure::Unsupported{2}}}};
  // Only the family history's answer changes while the other replies stay good, so each failure
  // must stem from that one document.
  for (const auto& [reply, failure] : cases) {
    service.replies["/v1/linux-x64/families/ice40.json"] = reply;
    EXPECT_EQ(service.load().error(), failure) << reply.status << " " << reply.body;
  }
  // The server is still running, so Offline here can only come from the download function passed
  // in.
  EXPECT_EQ(ToolchainChangelogLoader::load(service.request, false, ToolchainChangelogLoader::offlineDownload(),
                                           service.base(), {})
                .error(),
            ToolchainChangelogLoader::Failure{ToolchainChangelogLoader::Failure::Offline{}});
}

}  // namespace
}  // namespace quarnel
