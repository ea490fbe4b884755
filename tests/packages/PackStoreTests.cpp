/*
 * Runs the pack store on a temporary tree laid out as store/id/version, where a version folder
 * holds pack.json and perhaps an .install.json record. The tests write such trees by hand, call
 * the store, and then check both its answers and what is left on disk. Folders whose names begin
 * with a dot hold unfinished installs and removals, and the listing must not show them.
 */
#include "packages/PackStore.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

class PackStoreTest : public ::testing::Test {
 protected:
  // Makes the least that the store lists as an installed version: a pack.json of "{}". Without a
  // record argument no .install.json is written.
  void version(const std::string& id, const std::string& v, std::optional<std::string> record = std::nullopt) {
    temp.write("store/" + id + "/" + v + "/pack.json", "{}");
    if (record) temp.write("store/" + id + "/" + v + "/.install.json", *record);
  }
  std::vector<std::string> versions(const std::string& id) const {
    std::vector<std::string> found;
    for (const auto& pack : store.installed(id)) found.push_back(pack.version);
    return found;
  }

  // Must stay declared before store, whose initializer reads this folder's path; members are
  // initialized in declaration order.
  test::TempFolder temp;
  PackStore store{temp.path() / "store"};
  InstalledPack::Record record{"acme", "1.9.0", std::string(64, 'a'), "https://x.test/a.fpgapack",
                               "https://x.test/index.json", true, std::chrono::sys_days{std::chrono::year{2026} / 5 / 4}};
};

TEST_F(PackStoreTest, VersionsNewestFirstWithTheirRecords) {
  version("acme", "1.9.0", PackStore::recordText(record));
  version("acme", "1.10.0");
  version("acme", "1.2.0", R"({"package": "acme", "version": "1.2.0"})");
  // Had the listing looked into the staging folder, 1.11.0 would come out as the newest version.
  temp.write("store/acme/.staging-ABC/1.11.0/pack.json", "{}");
  temp.write("store/acme/notes.txt", "a file, no version");
  EXPECT_EQ(versions("acme"), (std::vector<std::string>{"1.10.0", "1.9.0", "1.2.0"}));
  const auto listed = store.installed("acme");
  // Index 1 is 1.9.0, the one version with a full record, so this also shows that recordText reads
  // back as an equal record.
  EXPECT_EQ(listed[1].record, record);
  EXPECT_EQ(listed[0].record, std::nullopt);
  EXPECT_EQ(listed[2].record, std::nullopt);  // lacks "verified" and more
  EXPECT_EQ(listed[1].folder, temp.path() / "store/acme/1.9.0");
  EXPECT_EQ(store.installedVersion("acme", "1.0"), std::nullopt);
  EXPECT_TRUE(store.installedVersion("acme", "1.2.0"));
  EXPECT_TRUE(versions("nothing").empty());
  version("other", "1");
  // The three acme versions and the one of other; the staged version and the text file don't
  // count.
  EXPECT_EQ(store.allInstalled().size(), 4u);
}

TEST_F(PackStoreTest, TheRecordIsPrettySortedJsonInWholeSeconds) {
  auto withFraction = record;
  // The fraction is cut off, not rounded: 750 ms past midnight is still written as 00:00:00Z. The
  // keys come out in alphabetical order.
  withFraction.installed += std::chrono::milliseconds(750);
  EXPECT_EQ(PackStore::recordText(withFraction),
            "{\n"
            "  \"index\" : \"https://x.test/index.json\",\n"
            "  \"installed\" : \"2026-05-04T00:00:00Z\",\n"
            "  \"package\" : \"acme\",\n"
            "  \"sha256\" : \"" + std::string(64, 'a') + "\",\n"
            "  \"source\" : \"https://x.test/a.fpgapack\",\n"
            "  \"verified\" : true,\n"
            "  \"version\" : \"1.9.0\"\n"
            "}\n");
}

TEST_F(PackStoreTest, RemovalsLeaveNoVisibleHalfAndRefuseUnsafeNames) {
  version("acme", "1.0");
  version("acme", "1.1");
  temp.write("store/acme/.staging-XYZ/junk.v", "");
  // Removing a version that isn't there fails and leaves the other versions alone.
  EXPECT_FALSE(store.remove("acme", "2.0"));
  EXPECT_EQ(versions("acme").size(), 2u);
  ASSERT_TRUE(store.remove("acme", "1.0"));
  EXPECT_EQ(versions("acme"), std::vector<std::string>{"1.1"});
  ASSERT_TRUE(store.remove("acme", "1.1"));
  EXPECT_FALSE(fs::exists(temp.path() / "store/acme"));  // hidden leftovers don't keep it

  version("acme", "1.0");
  // An absent version asks for the whole pack to go. The list tries parent steps in the id and in
  // the version, and an id with a capital letter, which could name the acme folder on a disk that
  // ignores case.
  for (const auto& [id, v] : std::vector<std::pair<std::string, std::optional<std::string>>>{
           {"..", std::nullopt}, {"acme", ".."}, {"acme/../x", std::nullopt}, {"Acme", "1.0"}, {"acme", "1.0/.."}}) {
    const auto refused = store.remove(id, v);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().code, std::errc::invalid_argument);
  }
  // The refused calls must not have removed anything on the way.
  EXPECT_EQ(versions("acme"), std::vector<std::string>{"1.0"});
  ASSERT_TRUE(store.remove("acme"));
  // An empty store folder also shows that no renamed remainder was left beside the pack.
  EXPECT_TRUE(fs::is_empty(temp.path() / "store"));
  EXPECT_FALSE(store.remove("acme"));
}

// Only hidden entries with the staging or removing prefix go; .keep is hidden too but stays, as
// does the installed version.
TEST_F(PackStoreTest, StaleStagingAndRemovalLeftoversAreCleared) {
  version("acme", "1.0");
  temp.write("store/acme/.staging-1/a.fpgapack", "x");
  temp.write("store/acme/.removing-2/1.0/pack.json", "x");
  temp.write("store/acme/.keep", "x");
  store.removeStaleStaging("acme");
  // A pack without a folder is no error; the call has nothing to do.
  store.removeStaleStaging("nothing");
  EXPECT_FALSE(fs::exists(temp.path() / "store/acme/.staging-1"));
  EXPECT_FALSE(fs::exists(temp.path() / "store/acme/.removing-2"));
  EXPECT_TRUE(fs::exists(temp.path() / "store/acme/.keep"));
  EXPECT_EQ(versions("acme"), std::vector<std::string>{"1.0"});
}

}  // namespace
}  // namespace quarnel
