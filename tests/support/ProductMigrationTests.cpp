/*
 * Runs the move of an application's data, cache and settings from the folder name vintrop to
 * quarnel, inside a temporary folder. Each case lays out old files in a rig, calls migrate and
 * then looks at both the folders and the settings store. migrate also takes a function that stands
 * in for the rename, which lets a test make the move fail, and returns a sentence when it has
 * something to tell the user.
 */
#include "support/ProductMigration.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The order of the members matters: locations and store are built from the path of folder, so
// folder has to be initialised first.
struct MigrationRig {
  test::TempFolder folder;
  ProductMigration::Locations locations{folder.path() / "data", folder.path() / "cache", folder.path() / "config"};
  SettingsStore store{folder.path() / "config/quarnel/settings.json"};
};

TEST(ProductMigration, MovesTheOldFoldersOnceAndCopiesKeysWithoutOverwriting) {
  MigrationRig rig;
  rig.folder.write("data/vintrop/Toolchains/2025-01-01/bin/yosys", "y");
  rig.folder.write("cache/vintrop/PackageIndex/index.json", "{}");
  const auto oldData = (rig.locations.data / "vintrop/").string();
  // The old data path stands here as a plain value, inside an array and inside a dictionary. The
  // first two are rewritten to the new folder, and the number 3 beside the path stays as it is.
  rig.folder.write("config/vintrop/settings.json",
                   R"({"toolOverrides": ")" + oldData + R"(x", "recent": [")" + oldData + R"(a", 3],
                      "kept": {"path": ")" + oldData + R"(y"}, "NSWindow": 1, "mine": "old"})");
  // Set before the migration, so the key exists on both sides and the newer value has to win.
  rig.store.set("mine", std::string("new"));
  EXPECT_EQ(ProductMigration::migrate(rig.locations, rig.store), std::nullopt);
  EXPECT_TRUE(fs::exists(rig.locations.data / "quarnel/Toolchains/2025-01-01/bin/yosys"));
  EXPECT_TRUE(fs::exists(rig.locations.cache / "quarnel/PackageIndex/index.json"));
  EXPECT_FALSE(fs::exists(rig.locations.data / "vintrop"));
  const auto newData = (rig.locations.data / "quarnel/").string();
  EXPECT_EQ(rig.store.get<std::string>("toolOverrides"), newData + "x");
  EXPECT_EQ(*rig.store.value("recent"), (Json::array({newData + "a", 3})));
  EXPECT_EQ((*rig.store.value("kept"))["path"], oldData + "y");  // texts in a dictionary stay
  EXPECT_FALSE(rig.store.value("NSWindow"));
  EXPECT_EQ(rig.store.get<std::string>("mine"), "new");
  // The stored flag tells whether there was anything to move: true here and also after the failed
  // moves in the next test, false when no old folder was found.
  EXPECT_EQ(rig.store.get<bool>(ProductMigration::key), true);

  // A second launch does nothing, even with old data back in place.
  rig.folder.write("data/vintrop/again", "x");
  ProductMigration::migrate(rig.locations, rig.store);
  EXPECT_TRUE(fs::exists(rig.locations.data / "vintrop/again"));
}

TEST(ProductMigration, NothingToMoveStoresFalseAndAnotherFileSystemLeavesTheFolder) {
  MigrationRig empty;
  ProductMigration::migrate(empty.locations, empty.store);
  EXPECT_EQ(empty.store.get<bool>(ProductMigration::key), false);

  MigrationRig rig;
  rig.folder.write("data/vintrop/boards/b.fpgaboard", "{}");
  rig.folder.write("cache/vintrop/x", "1");
  int attempts = 0;
  const auto told = ProductMigration::migrate(rig.locations, rig.store, [&](const fs::path&, const fs::path&) {
    ++attempts;
    // The error a rename gives between two file systems. Data and cache each try once and fail,
    // and the old folder must stay whole with no new one begun.
    return std::make_error_code(std::errc::cross_device_link);
  });
  ASSERT_TRUE(told);
  EXPECT_NE(told->find("left the folder where it is"), std::string::npos) << *told;
  EXPECT_EQ(attempts, 2);  // one sentence for both
  EXPECT_TRUE(fs::exists(rig.locations.data / "vintrop/boards/b.fpgaboard"));
  EXPECT_FALSE(fs::exists(rig.locations.data / "quarnel"));
  EXPECT_EQ(rig.store.get<bool>(ProductMigration::key), true);

  MigrationRig both;
  both.folder.write("data/vintrop/a", "1");
  both.folder.write("data/quarnel/b", "2");
  // With an old and a new data folder both present, the old one is neither merged nor removed.
  ProductMigration::migrate(both.locations, both.store);
  EXPECT_TRUE(fs::exists(both.locations.data / "vintrop/a"));  // both stay
}

}  // namespace
}  // namespace quarnel
