/*
 * Checks how ToolchainStore lists, writes and removes installed versions, using record files
 * written straight into a temporary folder. A version is listed when its folder holds a record
 * that parses and whose version equals the folder's name. Removal takes one plain folder name, and
 * removeLeftovers() clears work folders by their prefix. The store object is made before any
 * record exists, so each listing has to come from the disk.
 */
#include "tools/ToolchainStore.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

std::string recordJson(std::string_view package, std::string_view version,
                       std::string_view installed = "2025-01-07T09:30:00Z", std::string_view extra = "") {
  // Doubled braces are literal braces for fmt. The extra text goes in just before the closing
  // brace, so it must be empty or start with a comma.
  return fmt::format(
      R"({{"package": "{}", "version": "{}", "host": "x86_64-unknown-linux-gnu", "sha256": "ab12",)"
      R"( "source": "https://example.com/a.tgz", "installed": "{}"{}}})",
      package, version, installed, extra);
}

class ToolchainStoreTest : public ::testing::Test {
 protected:
  void install(std::string_view folderName, std::string_view json) {
    // The file name is spelled out here instead of taken from InstalledToolchain, so these tests
    // also fail if the name on disk changes.
    folder.write(fmt::format("store/{}/vintrop-toolchain.json", folderName), json);
  }
  std::vector<std::string> versions(const ToolchainStore& s) const {
    std::vector<std::string> list;
    for (const auto& t : s.installed()) list.push_back(t.record.version);
    return list;
  }
  test::TempFolder folder;
  ToolchainStore store{folder.path() / "store", std::nullopt};
};

TEST_F(ToolchainStoreTest, ListsValidRecordsNewestFirst) {
  install("2024-12-15", recordJson("oss-cad-suite", "2024-12-15"));
  install("2025-01-07", recordJson("oss-cad-suite", "2025-01-07", "2025-01-07T09:30:00Z", R"(, "extra": 1)"));
  install("2024-11-02", recordJson("oss-cad-suite", "2024-11-02", "2025-01-07T09:30:00Z", R"(, "revision": 3)"));
  install("2024-10-01", recordJson("oss-cad-suite", "2024-09-30"));               // mismatched version
  // A fraction of a second, or an offset in place of Z, makes the record invalid even though
  // folder and version agree.
  install("2024-10-02", recordJson("oss-cad-suite", "2024-10-02", "2024-10-02T09:30:00.5Z"));
  install("2024-10-03", recordJson("oss-cad-suite", "2024-10-03", "2024-10-03T09:30:00+01:00"));
  install("2024-10-04", "{ not json");
  // Folder and record agree here, so only the name with its leading dot keeps it out of the list.
  install(".staging-X", recordJson("oss-cad-suite", ".staging-X"));
  fs::create_directories(folder.path() / "store/openxc7/2025-01-01");  // a component store's folder
  EXPECT_EQ(versions(store), (std::vector<std::string>{"2025-01-07", "2024-12-15", "2024-11-02"}));

  const auto listed = store.installed();
  EXPECT_EQ(listed[0].folder, folder.path() / "store/2025-01-07");
  EXPECT_EQ(listed[1].record.revision, std::nullopt);
  EXPECT_EQ(listed[2].record.revision, 3);
  EXPECT_EQ(iso8601(listed[0].record.installed), "2025-01-07T09:30:00Z");
}

TEST_F(ToolchainStoreTest, PackageFilterAndMissingStore) {
  install("1.0", recordJson("machxo2-addon", "1.0"));
  EXPECT_EQ(versions(store), std::vector<std::string>{"1.0"});
  EXPECT_EQ(versions(ToolchainStore{store.root, "openxc7"}), std::vector<std::string>{});
  EXPECT_EQ(versions(ToolchainStore{store.root, "machxo2-addon"}), std::vector<std::string>{"1.0"});
  ToolchainStore missing{folder.path() / "nowhere", std::nullopt};
  EXPECT_TRUE(missing.installed().empty());
  missing.removeLeftovers();
  EXPECT_FALSE(fs::exists(missing.root));
}

TEST_F(ToolchainStoreTest, RecordRoundTripsThroughItsFileText) {
  InstalledToolchain::Record record{"oss-cad-suite", "2025-01-07", "x86_64-unknown-linux-gnu", "ab",
                                    "https://example.com/x/y.tgz", *parseISO8601("2025-01-07T09:30:00Z"), 2};
  const std::string text = recordText(record);
  // Slashes stay unescaped and the colon has a space on both sides, so the text layout is fixed as
  // well as its content.
  EXPECT_NE(text.find("\"source\" : \"https://example.com/x/y.tgz\""), std::string::npos) << text;
  install("2025-01-07", text);
  ASSERT_EQ(store.installed().size(), 1u);
  EXPECT_EQ(store.installed()[0].record, record);
}

TEST_F(ToolchainStoreTest, RemoveMovesAsideThenDeletes) {
  install("2025-01-07", recordJson("oss-cad-suite", "2025-01-07"));
  folder.write("store/2025-01-07/bin/yosys", "x");
  ASSERT_TRUE(store.remove("2025-01-07"));
  // An empty root means the folder moved aside is gone too, not just renamed.
  EXPECT_TRUE(fs::is_empty(store.root));
  auto missing = store.remove("2025-01-07");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<FileError>(missing.error().value));
}

// Only a plain version folder of the store may be moved aside and deleted.
TEST_F(ToolchainStoreTest, RemoveRefusesNamesOutsideTheStore) {
  folder.write("precious/file", "keep");
  folder.write("store/.staging-1/file", "keep");
  // The last name is given its length because it contains a zero byte; read as a plain C string it
  // would end after the a and be an ordinary folder name.
  const std::vector<std::string> names = {"", ".", "..", "../precious", "a/b", ".staging-1", std::string("a\0b", 3)};
  for (const auto& name : names) {
    auto result = store.remove(name);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), (ToolchainStore::Failure{ToolchainStore::Failure::NotAFolderName{name}}));
  }
  EXPECT_EQ(folder.read("precious/file"), "keep");
  EXPECT_EQ(folder.read("store/.staging-1/file"), "keep");
}

TEST_F(ToolchainStoreTest, RemoveLeftoversClearsOnlyWorkFolders) {
  folder.write("store/.staging-A/x", "");
  folder.write("store/.removing-B/y", "");
  folder.write("store/.other/z", "");
  install("1.0", recordJson("oss-cad-suite", "1.0"));
  store.removeLeftovers();
  EXPECT_FALSE(fs::exists(store.root / ".staging-A"));
  EXPECT_FALSE(fs::exists(store.root / ".removing-B"));
  EXPECT_TRUE(fs::exists(store.root / ".other"));
  EXPECT_EQ(versions(store), std::vector<std::string>{"1.0"});
}

TEST_F(ToolchainStoreTest, WhitespaceInThePath) {
  EXPECT_TRUE(store.pathIsFreeOfWhitespace());
  EXPECT_FALSE((ToolchainStore{"/home/u/My Tools/store", std::nullopt}.pathIsFreeOfWhitespace()));
  // A no-break space counts as whitespace too, so checking ASCII blanks alone isn't enough.
  EXPECT_FALSE((ToolchainStore{"/home/u/a\u00a0b", std::nullopt}.pathIsFreeOfWhitespace()));
  EXPECT_FALSE((ToolchainStore{"/home/u/a\tb", std::nullopt}.pathIsFreeOfWhitespace()));
}

TEST_F(ToolchainStoreTest, AllocatedSizeCountsRegularFilesOnly) {
  folder.write("t/bin/a", std::string(10000, 'x'));
  folder.write("t/share/b", "y");
  fs::create_symlink(folder.path() / "t/bin/a", folder.path() / "t/link");
  const auto size = InstalledToolchain::allocatedSize(folder.path() / "t");
  // Files of 10000 and 1 bytes give at least 10001, and the result is a multiple of 512 because
  // whole blocks are counted. The total equals bin plus share, so the link and the folders
  // themselves add nothing.
  EXPECT_GE(size, 10001u);
  EXPECT_EQ(size % 512, 0u);
  EXPECT_EQ(size, InstalledToolchain::allocatedSize(folder.path() / "t/bin") +
                      InstalledToolchain::allocatedSize(folder.path() / "t/share"));
  EXPECT_EQ(InstalledToolchain::allocatedSize(folder.path() / "none"), 0u);
}

TEST(ToolchainStoreUUID, UpperCaseVersionFour) {
  const auto uuid = ToolchainStore::newUUID();
  ASSERT_EQ(uuid.size(), 36u);
  EXPECT_EQ(uuid[14], '4');
  EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
  EXPECT_NE(uuid, ToolchainStore::newUUID());
}

}  // namespace
}  // namespace quarnel
