// The device data read once per process from the resources folder. Each
// case runs in a child process of its own, pointed at a resources folder
// of its own, since a value once made stays for the process's life.
#include "common/TestSupport.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/PackagePins.hpp"
#include "packages/IndexSigningKey.hpp"
#include "packages/PackageIndexLoader.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"
#include "tools/ToolchainStores.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view pinsText =
    R"({"devices": {"hx1k": {"tq144": [{"pin": "21", "bank": "3"}, {"pin": "99", "bank": "1"}]}}})";

// A resources folder with the shipped database and primitives, and the
// files a case puts beside them.
struct Resources {
  test::TempFolder folder;
  explicit Resources(bool withPins) {
    for (const char* name : {"Devices.json", "Primitives.json"})
      fs::copy_file(fs::path(QUARNEL_SOURCE_RESOURCES) / name, folder.path() / name);
    if (withPins) folder.write("PackagePins.json", pinsText);
  }
};

// Runs `check` in a child process that reads its resources from `folder`;
// the child's exit status is the check's verdict.
void expectInChild(const fs::path& folder, const std::function<bool()>& check) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("QUARNEL_RESOURCES", folder.c_str(), 1);
        std::_Exit(check() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(SharedDeviceData, MissingPackagePinsLeavesOnlyThemAbsent) {
  Resources resources(false);
  expectInChild(resources.folder.path(), [] {
    const auto controller = BuildModel::makeBuildController(ToolResolver{});
    return !PackagePins::shared() && DeviceDatabase::shared().has_value() && PrimitiveLibrary::shared() &&
           controller && !controller->packagePins;
  });
}

TEST(SharedDeviceData, OpenXC7IsOfferedOnlyWhereTheShippedIndexListsARelease) {
  const auto shipped = PackageIndexLoader::bundledIndex(QUARNEL_SOURCE_RESOURCES, IndexSigningKey::builtInKeys());
  ASSERT_TRUE(shipped) << "the shipped index verifies";
  const bool listed = shipped->index.preferredToolchainRelease(ToolchainStores::hostTriple(), "openxc7").has_value();
  const auto controller = BuildModel::makeBuildController(ToolResolver{});
  ASSERT_TRUE(controller);
  EXPECT_EQ(controller->openXC7Offered, listed);
}

TEST(SharedDeviceData, BuildsGetThePackagePinsReadOnce) {
  Resources resources(true);
  const auto folder = resources.folder.path();
  expectInChild(folder, [folder] {
    const auto first = PackagePins::shared();
    // A file replaced while the program runs changes nothing already read.
    (void)writeFileAtomically(folder / "PackagePins.json", R"({"devices": {}})");
    const auto controller = BuildModel::makeBuildController(ToolResolver{});
    return first && first->devices.contains("hx1k") && PackagePins::shared() == first && controller &&
           controller->packagePins == first;
  });
}

TEST(SharedDeviceData, NewerDatabaseIsAbsentAndBuildsSaySo) {
  Resources resources(true);
  resources.folder.write("Devices.json", R"({"schema": 99, "families": []})");
  expectInChild(resources.folder.path(), [] {
    const auto controller = BuildModel::makeBuildController(ToolResolver{});
    return !DeviceDatabase::shared() && !controller &&
           controller.error() == DeviceDatabase::shared().error().message() && PackagePins::shared().has_value();
  });
}

}  // namespace
}  // namespace quarnel
