/*
 * Checks how index text is decoded and how a decoded index answers queries for toolchains, agents
 * and packs. The decoding tests compare results and failures, for long documents against a plain
 * reading of the whole text. The query tests build their indexes as values without any JSON, and
 * vary version order, downloads per host, the tested mark and the least application version.
 */
#include "packages/PackageIndex.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Decode = PackageIndex::DecodeError;

// Both arguments go in as raw JSON, so a schema passed as "\"1\"" becomes a string in the document
// and tests its type.
std::string document(std::string_view schema, std::string_view packages) {
  return R"({"schema": )" + std::string(schema) + R"(, "name": "Test", "generated": "2026-01-01T00:00:00Z",
             "packages": )" + std::string(packages) + "}";
}

std::string download(std::string_view url = "https://x.test/a.fpgapack") {
  return R"({"url": ")" + std::string(url) + R"(", "sha256": "AB", "size": 10})";
}

// The whole document is read before its schema: a newer document that
// also breaks this format is malformed, not newer.
TEST(PackageIndexDecode, SchemaAndFormatRules) {
  // Without a failure the text must decode. Otherwise the failure is only the start of the
  // expected case text, since "malformed" is followed by a description.
  struct Case {
    std::string name;
    std::string text;
    std::optional<std::string> failure;  // "malformed" or "newerSchema(n)"
  };
  // A valid package list, so that in the cases using it the schema number alone decides.
  const std::string pack = R"([{"id": "p", "type": "boards", "versions": [{"version": "1", "download": )" + download() + "}]}]";
  // Schemas below the current one are accepted, even 0 and -3; only higher ones are refused.
  // Unknown keys are skipped, a null counts as an absent optional value, and a type may be any
  // text, but a URL must be neither empty nor contain a blank.
  const std::vector<Case> cases{
      {"empty packages", document("1", "[]"), std::nullopt},
      {"schema 0", document("0", pack), std::nullopt},
      {"schema -3", document("-3", pack), std::nullopt},
      {"schema 2", document("2", pack), "newerSchema(2)"},
      {"schema 3 and no id", document("3", R"([{"type": "boards", "versions": []}])"), "malformed"},
      {"schema as text", document("\"1\"", "[]"), "malformed"},
      {"no schema", R"({"name": "x", "generated": "g", "packages": []})", "malformed"},
      {"not JSON", "{", "malformed"},
      {"empty URL", document("1", R"([{"id": "p", "type": "boards", "versions": [{"version": "1", "download": )" +
                                       download("") + "}]}]"),
       "malformed"},
      {"URL with a blank", document("1", R"([{"id": "p", "type": "boards", "versions": [{"version": "1", "download": )" +
                                             download("https://x.test/a b") + "}]}]"),
       "malformed"},
      {"size as text", document("1", R"([{"id": "p", "type": "boards", "versions": [{"version": "1", "download":
           {"url": "https://x", "sha256": "a", "size": "10"}}]}])"),
       "malformed"},
      {"unknown keys and nulls", R"({"schema": 1, "name": "x", "generated": "g", "extra": [1], "packages": [
           {"id": "p", "type": "anything", "name": null, "more": {}, "versions": [{"version": "1", "notes": null,
            "hosts": null, "usb": [{"vid": "0x1", "pid": "0x2", "product": null}]}]}]})",
       std::nullopt},
      {"usb without pid", document("1", R"([{"id": "p", "type": "boards", "versions": [{"version": "1",
           "usb": [{"vid": "0x1"}]}]}])"),
       "malformed"},
  };
  for (const auto& c : cases) {
    auto decoded = PackageIndex::decode(c.text);
    if (!c.failure) {
      EXPECT_TRUE(decoded) << c.name << ": " << (decoded ? "" : decoded.error().caseText());
      continue;
    }
    ASSERT_FALSE(decoded) << c.name;
    EXPECT_TRUE(decoded.error().caseText().starts_with(*c.failure)) << c.name << ": " << decoded.error().caseText();
  }
  // Position 11 is the case "unknown keys and nulls"; a case added before it moves it.
  const auto open = PackageIndex::decode(cases.at(11).text).value();
  EXPECT_EQ(open.packages[0].type.rawValue, "anything");
  EXPECT_EQ(open.packages[0].name, std::nullopt);
}

// A long index is read on several threads; what it reads as, and the first
// fault it names, are those of a reading of the whole on one.
TEST(PackageIndexDecode, ALongIndexReadsAsAReadingOfTheWhole) {
  // Writes count packages, p0 onwards, and puts the fault in place of the name in packages broken
  // and broken + 7. Two faults show whether the earlier one is reported even if another thread
  // meets the later one first. With broken at -10 neither position exists, so the list is sound.
  const auto list = [](int count, int broken, std::string_view fault) {
    std::string packages = "[";
    for (int i = 0; i < count; ++i) {
      if (i) packages += ",";
      const auto versions = R"([{"version": "1", "download": )" + download() + "}]";
      packages += R"({"id": "p)" + std::to_string(i) + R"(", "type": "boards", )" +
                  std::string(i == broken || i == broken + 7 ? fault : R"("name": "n", )") + R"("versions": )" + versions + "}";
    }
    return packages + "]";
  };
  // In turn: a sound list, faults at 700 and 707, faults at 0 and 7, a sound list under a newer
  // schema, and a document that lacks its own name besides having faults at 3 and 10.
  const std::string cases[] = {
      document("1", list(1500, -10, "")),
      document("1", list(1500, 700, R"("name": 5, )")),
      document("1", list(1500, 0, R"("documentation": "no url", )")),
      document("2", list(1500, -10, "")),
      R"({"schema": 1, "generated": "g", "packages": )" + list(1500, 3, R"("name": 5, )") + "}",
  };
  for (const auto& text : cases) {
    // The plain reading is the yardstick and doesn't judge the schema, so the branches below do.
    // Error texts are compared with it and not spelled out here.
    const auto whole = decodeJsonText<PackageIndex>(text);
    const auto decoded = PackageIndex::decode(text);
    if (whole && whole->schema <= PackageIndex::currentSchema) {
      ASSERT_TRUE(decoded) << decoded.error().caseText();
      EXPECT_EQ(*decoded, *whole);
    } else if (whole) {
      EXPECT_EQ(decoded.error().caseText(), "newerSchema(2)");
    } else {
      ASSERT_FALSE(decoded);
      EXPECT_EQ(decoded.error(), Decode{Decode::Malformed{whole.error().description()}});
    }
  }
}

// Without a URL the version has no general download. The tested mark stays unset unless given,
// which differs from false in the index but not in a release.
PackageIndex::Version version(std::string name, std::optional<std::string> url = "https://x.test/v",
                              std::optional<bool> tested = std::nullopt) {
  PackageIndex::Version v;
  v.version = std::move(name);
  if (url) v.download = PackageIndex::Download{*url, "ab", 1};
  v.tested = tested;
  return v;
}

TEST(PackageIndexQueries, ReleasesForThisHostNewestFirstAndTheRecommendedOne) {
  auto hostOnly = version("3.0", std::nullopt, true);
  hostOnly.hosts = {{"arm64-apple-darwin", {"https://x.test/arm", "cd", 2}}};
  auto otherHost = version("2.5");
  otherHost.hosts = {{"arm64-apple-darwin", {"https://x.test/arm", "cd", 2}}};
  auto thisHost = version("1.2");
  // This version has both a general download and one for the running host; the host's own must
  // win, as its URL shows below.
  thisHost.hosts = {{std::string(PackageIndex::hostTriple()), {"https://x.test/here", "ef", 3}}};
  PackageIndex index{"g",
                     {{"tools", "toolchain", {version("1.9", "https://x.test/a", true), version("1.10"), thisHost,
                                              hostOnly, otherHost}},
                      {"tools", "agent", {version("9")}},
                      {"cli", "agent", {version("2.0", "https://x.test/b", false), version("1.5", "https://x.test/c", true)}}}};
  const auto releases = index.toolchainReleases("tools", "toolchain");
  std::vector<std::string> versions;
  for (const auto& r : releases) versions.push_back(r.version);
  // 3.0 has a download for another host only; 2.5 falls back to its own.
  EXPECT_EQ(versions, (std::vector<std::string>{"2.5", "1.10", "1.9", "1.2"}));
  EXPECT_EQ(releases.back().download.url, "https://x.test/here");
  // Position 1 is 1.10, which sets none of these fields: an unset mark reads as not tested, and
  // the revision starts at 1.
  EXPECT_EQ(releases.at(1).tested, false);
  EXPECT_EQ(releases.at(1).revision, 1);
  EXPECT_TRUE(releases.at(1).required.empty());
  // A tested release is preferred to newer untested ones, so 1.9 beats 2.5 and 1.10. The tested
  // 3.0 is out for want of a download here.
  EXPECT_EQ(index.preferredToolchainRelease(PackageIndex::hostTriple(), "tools")->version, "1.9");
  // Only the first package of an id counts.
  EXPECT_TRUE(index.toolchainReleases("tools", "agent").empty());
  EXPECT_EQ(index.agentRelease("cli")->version, "1.5");
  // With no tested version left, the newest one, 2.0, is taken instead.
  index.packages[2].versions[1].tested = false;
  EXPECT_EQ(index.agentRelease("cli")->version, "2.0");
  // The first package called tools is a toolchain, so the agent of the same id behind it isn't
  // found.
  EXPECT_EQ(index.agentRelease("tools"), std::nullopt);
  EXPECT_EQ(index.agentRelease("nothing"), std::nullopt);
}

TEST(PackageIndexQueries, PackReleasesTakeTheNewestVersionTheApplicationMeets) {
  auto needsNewer = version("3.0");
  needsNewer.minAppVersion = "2.1";
  auto meets = version("2.9");
  meets.minAppVersion = "2.0.5";
  // Packs are taken from the general download only, so 4.0 is never chosen, although it names this
  // very host.
  auto hostsOnly = version("4.0", std::nullopt);
  hostsOnly.hosts = {{std::string(PackageIndex::hostTriple()), {"https://x.test/h", "ab", 1}}};
  const PackageIndex index{
      "g",
      {{"board", "boards", {version("1.0"), needsNewer, meets, hostsOnly, version("2.9", "https://x.test/second")}},
       {"cores", "library", {version("1.0", std::nullopt)}},
       {"tools", "toolchain", {version("5")}},
       {"cli", "agent", {version("5")}}}};
  const auto at = [&](std::string_view app) { return index.packReleases(PackageIndex::PackageType::packTypes(), app); };
  const auto older = at("2.0.5");
  // Only board gives a release: cores has no download, and the other two aren't packs. Version 3.0
  // needs 2.1, which leaves the two entries for 2.9.
  ASSERT_EQ(older.size(), 1u);
  EXPECT_EQ(older[0].version.version, "2.9");
  EXPECT_EQ(older[0].download.url, "https://x.test/v");  // the first of two equal versions
  // Meeting the least version exactly is enough.
  EXPECT_EQ(at("2.1").at(0).version.version, "3.0");
  // Version 2.0.4 falls short of the first 2.9, so the choice moves on to the second, which asks
  // for nothing.
  EXPECT_EQ(at("2.0.4").at(0).download.url, "https://x.test/second");
}

}  // namespace
}  // namespace quarnel
