/*
 * Checks where the toolchain stores lie and what resolver they make. The fixture lays pretend
 * installations into a temporary folder, each a version folder holding a record and a runnable
 * tool. The second test builds a resolver from those stores and from index facts given by hand,
 * then follows one tool name through it to the version chosen.
 */
#include "tools/ToolchainStores.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

class ToolchainStoresTest : public ::testing::Test {
 protected:
  // ASSERT_TRUE returns from this helper alone: after a failed step the calling test goes on, with
  // a version folder left incomplete.
  void install(const ToolchainStore& store, std::string_view package, std::string_view version) {
    const auto folder = store.root / version;
    fs::create_directories(folder / "bin");
    InstalledToolchain::Record record{std::string(package), std::string(version),
                                      std::string(ToolchainStores::hostTriple()), "00", "https://example.com",
                                      *parseISO8601("2025-01-07T09:30:00Z"), std::nullopt};
    ASSERT_TRUE(createFileExclusively(folder / InstalledToolchain::recordFileName, recordText(record)));
    // The same tool goes into each installation whatever its package, so resolving its name has to
    // choose between them.
    auto tool = folder / "bin/nextpnr-machxo2";
    ASSERT_TRUE(createFileExclusively(tool, "#!/bin/sh\n"));
    fs::permissions(tool, fs::perms::owner_all);
  }
  static std::vector<std::string> versions(const std::vector<InstalledToolchain>& list) {
    std::vector<std::string> result;
    for (const auto& t : list) result.push_back(t.record.version);
    return result;
  }
  test::TempFolder folder;
};

TEST_F(ToolchainStoresTest, UserStoresLieInTheDataFolder) {
  const auto stores = ToolchainStores::forUser(UserFolders::fromEnvironment());
  EXPECT_EQ(stores.main.root, UserFolders::fromEnvironment().data / "Toolchains");
  EXPECT_EQ(stores.main.package, std::nullopt);
  // The add-on store lies within the main store's root, beside the main store's version folders.
  EXPECT_EQ(stores.machXO2Addons.root, stores.main.root / "machxo2-addon");
  EXPECT_EQ(stores.machXO2Addons.package, "machxo2-addon");
  EXPECT_EQ(ToolchainStores::hostArchitecture(), "linux-x64");
}

TEST_F(ToolchainStoresTest, ResolverFromTheStoresAndTheIndex) {
  const auto stores = ToolchainStores::inFolder(folder.path() / "Toolchains");
  ASSERT_TRUE(stores.create());
  install(stores.main, "oss-cad-suite", "2025-01-07");
  install(stores.machXO2Addons, "machxo2-addon", "1.0");
  install(stores.machXO2Addons, "machxo2-addon", "2.0");
  install(stores.openXC7, "openxc7", "0.8");

  ToolchainStores::IndexFacts index;
  index.recommendedVersion = "2025-01-07";
  // Version 2.0 is installed too but neither recommended nor tested, so the newest and the
  // recommended version differ.
  index.recommendedComponentVersions = {{"machxo2-addon", "1.0"}};
  index.testedComponentVersions = {{"machxo2-addon", {"1.0"}}};
  auto resolver = stores.makeResolver({{"yosys", "/opt/mine/yosys"}}, index, {"/usr/bin"});

  EXPECT_EQ(versions(resolver.managed), std::vector<std::string>{"2025-01-07"});
  EXPECT_EQ(versions(resolver.addons), (std::vector<std::string>{"1.0", "2.0"}));
  EXPECT_EQ(versions(resolver.components), std::vector<std::string>{"0.8"});
  // The index facts say nothing of openxc7, yet it needs an entry with an empty set: at() throws
  // for a missing key.
  EXPECT_EQ(resolver.testedComponents.at("openxc7"), std::set<std::string>{});
  EXPECT_EQ(resolver.wellKnownFolders, ToolResolver::defaultWellKnownFolders());
  EXPECT_EQ(resolver.pathFolders, std::vector<fs::path>{"/usr/bin"});

  auto resolution = resolver.resolve("nextpnr-machxo2");
  ASSERT_TRUE(resolution.tool);
  // Four installations hold this tool; the add-on's recommended 1.0 wins over its 2.0 and over the
  // suite.
  EXPECT_EQ(resolution.tool->source, (ToolResolver::Source{ToolResolver::Source::Component{"machxo2-addon", "1.0"}}));
  EXPECT_EQ(resolution.tool->support, ToolResolver::Support::tested);
}

}  // namespace
}  // namespace quarnel
