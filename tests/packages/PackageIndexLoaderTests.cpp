// The application's own index: the newer of the verified cached and
// shipped copies, each ignored silently when it doesn't check out.
#include "packages/PackageIndexLoader.hpp"

#include "common/PackageFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using F = PackageIndexLoader::Failure;

// Holds a cache and a resources folder below one temporary folder, and the single key that the
// loader is told to accept. Neither folder exists until a test puts a copy there.
class OfflineIndexTest : public ::testing::Test {
 protected:
  // Signs exactly the bytes it writes and puts the signature beside them as name.sig. A null
  // signer means the accepted key; another signer gives a sound signature by a key the loader
  // doesn't know.
  void put(const std::string& folder, const std::string& name, const std::string& generated, int schema = 1,
           const test::TestKey* signer = nullptr) {
    PackageIndex index{generated, {}};
    index.schema = schema;
    const auto text = test::indexText(index);
    temp.write(folder + "/" + name, text);
    temp.write(folder + "/" + name + ".sig", (signer ? *signer : key).sign(text));
  }
  void cache(const std::string& generated, int schema = 1) { put("cache", "index.json", generated, schema); }
  void ship(const std::string& generated, const test::TestKey* signer = nullptr) {
    put("resources", PackageIndexLoader::shippedName, generated, 1, signer);
  }
  std::optional<VerifiedIndex> offline() const {
    return PackageIndexLoader::offlineIndex(temp.path() / "cache", temp.path() / "resources", {key.key});
  }
  // Sums up the choice as "2026-02 cached", "2026-02 shipped" or "none", so each check covers both
  // the copy's age and its origin.
  std::string chosen() const {
    const auto index = offline();
    if (!index) return "none";
    return index->index.generated + (std::holds_alternative<VerifiedIndex::Cached>(index->source) ? " cached" : " shipped");
  }

  test::TempFolder temp;
  test::TestKey key = test::TestKey::make();
};

TEST_F(OfflineIndexTest, TheNewerVerifiedCopyWinsAndTheCacheOnATie) {
  EXPECT_EQ(chosen(), "none");
  ship("2026-02");
  EXPECT_EQ(chosen(), "2026-02 shipped");
  cache("2026-03");
  EXPECT_EQ(chosen(), "2026-03 cached");
  // Each call overwrites the cached copy. At equal age the cache wins; the older one written next
  // loses to the shipped copy.
  cache("2026-02");
  EXPECT_EQ(chosen(), "2026-02 cached");
  cache("2026-01");
  EXPECT_EQ(chosen(), "2026-02 shipped");
}

TEST_F(OfflineIndexTest, AnUnusableCacheCountsAsAbsent) {
  ship("2026-01");
  cache("2026-05");
  // The signature covers every byte, so even a trailing blank, harmless as JSON, makes the newer
  // cache unusable.
  temp.write("cache/index.json", temp.read("cache/index.json") + " ");  // one byte more
  EXPECT_EQ(chosen(), "2026-01 shipped");
  cache("2026-05");
  fs::remove(temp.path() / "cache/index.json.sig");
  EXPECT_EQ(chosen(), "2026-01 shipped");
  // This copy is properly signed but has a schema newer than the loader reads, so it is passed
  // over as well.
  cache("2026-05", 2);
  EXPECT_EQ(chosen(), "2026-01 shipped");
  cache("2026-05");
  // The cache serves alone when nothing is shipped, while asking for the bundled index directly
  // names the absence.
  fs::remove_all(temp.path() / "resources");
  EXPECT_EQ(chosen(), "2026-05 cached");
  EXPECT_EQ(PackageIndexLoader::bundledIndex(temp.path() / "resources", {key.key}).error(), F{F::Missing{}});
}

TEST_F(OfflineIndexTest, AShippedCopyOfAnotherKeyIsRefused) {
  const auto other = test::TestKey::make();
  ship("2026-01", &other);
  const auto shipped = PackageIndexLoader::bundledIndex(temp.path() / "resources", {key.key});
  ASSERT_FALSE(shipped);
  // The failure carries the id of the key that signed. offlineIndex drops this reason and just
  // finds no index.
  EXPECT_EQ(shipped.error(), (F{F::Signature{{IndexSignature::Failure::UnknownKey{other.key.id}}}}));
  EXPECT_EQ(chosen(), "none");
}

}  // namespace
}  // namespace quarnel
