/*
 * Checks how an index source is loaded, verified and cached, with a map of addresses in place of
 * the network and a temporary folder as the cache root. A source's address and key text decide
 * which keys are trusted; load() then fetches the index, and its signature if there is a key, and
 * stores them for cached() to read back. The last test leaves the loader and runs the real fetch
 * against a loopback server and a file.
 */
#include "packages/IndexSourceLoader.hpp"

#include "common/PackageFixtures.hpp"
#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using F = PackageIndexLoader::Failure;

class IndexSourceLoaderTest : public ::testing::Test {
 protected:
  /// Answers from `served`; anything else is "not found".
  PackageIndexLoader::Fetch fetch() {
    // Notes the address before looking it up, so `fetched` also holds the requests that failed.
    return [this](const std::string& url, std::stop_token) -> std::expected<std::string, std::string> {
      fetched.push_back(url);
      const auto found = served.find(url);
      if (found == served.end()) return std::unexpected("not found");
      return found->second;
    };
  }
  // Passes the folder, the time and the built-in sources explicitly, so the result does not depend
  // on the user's cache, the clock or the keys of this build.
  std::expected<SourcedIndex, F> load(const IndexSource& source) {
    return IndexSourceLoader::load(source, temp.path(), now, fetch(), {}, builtIn);
  }
  // Gets no fetch function: what it returns has to come from the folder. It takes the built-in
  // keys because a cached copy is judged by the source's present key.
  std::optional<SourcedIndex> cached(const IndexSource& source) {
    return IndexSourceLoader::cached(source, temp.path(), builtIn);
  }
  fs::path folderOf(const IndexSource& source) const { return IndexSourceLoader::cacheFolder(source.url, temp.path()); }
  // Signs the text as it is now. A test that later replaces served[url] alone is left with a
  // signature that no longer fits.
  void serveSigned(const std::string& url, const std::string& index, const test::TestKey& signer) {
    served[url] = index;
    served[url + ".sig"] = signer.sign(index);
  }

  test::TempFolder temp;
  test::TestKey builtInKey = test::TestKey::make();
  test::TestKey ownKey = test::TestKey::make();
  // Has to stay below builtInKey, since members are initialised in the order of their declaration
  // and this one copies that key.
  IndexSource::BuiltIn builtIn{{{"https://maker.test/fpgaboards/index.json", {}}}, {builtInKey.key}};
  std::map<std::string, std::string> served;
  std::vector<std::string> fetched;
  Date now = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
  std::string index = test::indexText({"g1", {}});
};

// The address comes first: a built-in source is checked with the built-in keys and its own key
// text is ignored. For other sources blank text means no key, while text that does not give a
// 32-byte key is unusable.
TEST_F(IndexSourceLoaderTest, SourcesAreTrustedWithTheirOwnOrTheBuiltInKeys) {
  const auto ownText = ownKey.publicKeyText();
  struct Case {
    std::string name;
    IndexSource source;
    std::vector<IndexSigningKey> keys;
    bool unusable;
  };
  const std::vector<Case> cases{
      {"no key", {"https://a.test/index.json", {}}, {}, false},
      {"a blank key", {"https://a.test/index.json", "  \n"}, {}, false},
      {"a key with blanks around it", {"https://a.test/index.json", " " + ownText + "\n"}, {ownKey.key}, false},
      {"not base64", {"https://a.test/index.json", "not*base64"}, {}, true},
      {"31 bytes", {"https://a.test/index.json", base64Encode(std::string(31, 'k'))}, {}, true},
      {"built in, whatever key it names", {builtIn.sources[0].url, ownText}, {builtInKey.key}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.source.trustedKeys(builtIn), c.keys) << c.name;
    // Tells a source without a key from one with a bad key, as both have an empty list of trusted
    // keys.
    EXPECT_EQ(c.source.hasUnusableKey(builtIn), c.unusable) << c.name;
  }
  // A built-in address without a built-in key to check it counts as unusable too.
  EXPECT_TRUE((IndexSource{builtIn.sources[0].url, "x"}.hasUnusableKey({builtIn.sources, {}})));
}

TEST_F(IndexSourceLoaderTest, AnUnkeyedSourceLoadsUnverifiedWithoutASignature) {
  const IndexSource source{"https://a.test/index.json", {}};
  served[source.url] = index;
  fs::create_directories(folderOf(source));
  // Leaves a signature behind as if the source had once been signed. The load has to remove it, or
  // the new index would lie beside a signature that is not its own.
  ASSERT_TRUE(writeFileAtomically(folderOf(source) / "index.json.sig", "old"));
  const auto loaded = load(source);
  ASSERT_TRUE(loaded) << loaded.error().caseText();
  EXPECT_EQ(loaded->trust, IndexTrust::unverified());
  EXPECT_EQ(loaded->fetched, now);
  // Exactly one request: without a key the signature is not even asked for.
  EXPECT_EQ(fetched, std::vector<std::string>{source.url});
  EXPECT_FALSE(fs::exists(folderOf(source) / "index.json.sig"));
  const auto copy = cached(source);
  ASSERT_TRUE(copy);
  // The time of the fetch is stored with the copy, so a later run can still tell how old it is.
  EXPECT_EQ(copy->fetched, now);
  EXPECT_EQ(*copy->index, *loaded->index);

  // Once the source names a key, the unsigned copy is no copy at all.
  EXPECT_EQ(cached({source.url, ownKey.publicKeyText()}), std::nullopt);
}

// A keyed source needs an index, a fitting signature and a schema it can read. Each of the three
// failures below breaks one of them, and the copy from the first load has to survive them all.
TEST_F(IndexSourceLoaderTest, KeyedSourcesFailApartAndKeepTheirCache) {
  const IndexSource keyed{"https://b.test/index.json", ownKey.publicKeyText()};
  serveSigned(keyed.url, index, ownKey);
  ASSERT_TRUE(load(keyed));
  EXPECT_EQ(cached(keyed)->trust, IndexTrust::verified(ownKey.key.id));
  // temp.read() takes a path below the temporary folder, hence the relative one.
  const auto before = temp.read(fs::relative(folderOf(keyed) / "index.json", temp.path()).string());

  served[keyed.url] = test::indexText({"g2", {}});  // the old signature no longer fits
  auto failed = load(keyed);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(std::holds_alternative<F::Signature>(failed.error().reason)) << failed.error().caseText();
  // The index itself can still be fetched, but a missing signature fails the whole load as a
  // download error; the source does not fall back to unverified.
  served.erase(keyed.url + ".sig");
  failed = load(keyed);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), (F{F::Download{"not found"}}));
  served[keyed.url] = R"({"schema": 2, "name": "n", "generated": "g", "packages": []})";
  // Signed again after the change, so the signature fits and the schema is what fails.
  served[keyed.url + ".sig"] = ownKey.sign(served[keyed.url]);
  failed = load(keyed);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().caseText().starts_with("index(newerSchema(2))")) << failed.error().caseText();
  EXPECT_EQ(temp.read(fs::relative(folderOf(keyed) / "index.json", temp.path()).string()), before);

  // The built-in source is checked with the built-in key only.
  const IndexSource official{builtIn.sources[0].url, ownKey.publicKeyText()};
  // Signed with the key the source names, which would do for any other address but not for a
  // built-in one.
  serveSigned(official.url, index, ownKey);
  EXPECT_TRUE(std::holds_alternative<F::Signature>(load(official).error().reason));
  serveSigned(official.url, index, builtInKey);
  EXPECT_EQ(load(official)->trust, IndexTrust::verified(builtInKey.key.id));
}

TEST_F(IndexSourceLoaderTest, CacheFoldersAndDates) {
  const auto a = IndexSourceLoader::cacheFolder("https://a.test/index.json", temp.path());
  EXPECT_EQ(a.filename().string().size(), 16u);
  // The address is taken as written: another case in the host or a slash at the end gives another
  // folder, though the host name means the same.
  EXPECT_NE(a, IndexSourceLoader::cacheFolder("https://A.test/index.json", temp.path()));
  EXPECT_NE(a, IndexSourceLoader::cacheFolder("https://a.test/index.json/", temp.path()));
  // An index.json without a readable time is as old as can be.
  const IndexSource source{"https://a.test/index.json", {}};
  fs::create_directories(folderOf(source));
  // Writes the index alone, with no record of when it was fetched; the copy is still usable, as
  // the last line shows.
  ASSERT_TRUE(writeFileAtomically(folderOf(source) / "index.json", index));
  EXPECT_LT(IndexSourceLoader::distantPast(), now - std::chrono::hours(24 * 365 * 100));
  EXPECT_FALSE(cached({"https://a.test/other.json", {}}));
  EXPECT_TRUE(cached(source));
}

TEST(PackageIndexFetch, StatusesOutsideTwoHundredFailAndEmptyBodiesPass) {
  // The handler refers to both variables, so changing them here changes the next reply of the same
  // server.
  int status = 404;
  std::string body = "x";
  test::TestHTTPServer server([&](const auto&) { return test::TestHTTPServer::Reply{status, body}; });
  const auto url = "http://127.0.0.1:" + std::to_string(server.port()) + "/index.json";
  EXPECT_EQ(PackageIndexLoader::fetchIndexData(url, {}).error(), "the server answered 404 (Not Found)");
  // 304 is no HTTP error, but it lies outside 200 to 299 and brings no index, so it has to fail.
  status = 304;
  EXPECT_FALSE(PackageIndexLoader::fetchIndexData(url, {}));
  status = 200;
  body.clear();
  // An empty body is a successful fetch; whether it is an index is left to the reader of the text.
  EXPECT_EQ(PackageIndexLoader::fetchIndexData(url, {}).value(), "");
  // Asks caches on the way to check with the server first, so that an old index is not handed out
  // as the current one.
  EXPECT_EQ(server.received().back().headers.at("cache-control"), "no-cache");
  test::TempFolder temp;
  const auto file = temp.write("index.json", "on disk");
  // A file address gives the contents of the file through the same call, with no server involved.
  EXPECT_EQ(PackageIndexLoader::fetchIndexData("file://" + file.string(), {}).value(), "on disk");
}

}  // namespace
}  // namespace quarnel
