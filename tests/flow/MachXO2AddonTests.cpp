#include "flow/BuildController.hpp"
#include "flow/MachXO2Addon.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Missing = MachXO2Addon::Missing;

// An empty marker writes no manifest but still creates the folder, so the add-on counts as
// installed without listing a part.
InstalledToolchain addon(const test::TempFolder& folder, const std::string& name, const std::string& marker) {
  InstalledToolchain installed;
  installed.record.package = "machxo2-addon";
  installed.folder = folder.path() / name;
  if (!marker.empty()) folder.write(name + "/QUARNEL-MACHXO2-ADDON.json", marker);
  fs::create_directories(installed.folder);
  return installed;
}

std::string marker(const std::string& part) {
  return R"({"version":"1","builtFromSuite":"2024-01-01","addedDevices":["LCMXO2-7000HC"],"addedParts":[")" + part +
         R"("]})";
}

TEST(MachXO2Addon, OnlyTheLargerPartsNeedIt) {
  EXPECT_FALSE(MachXO2Addon::partNeedsAddon("LCMXO2-1200HC-4TG144C"));
  // The part asked about may be in lower case, unlike the names in an add-on's manifest, which
  // must match in upper case.
  EXPECT_TRUE(MachXO2Addon::partNeedsAddon("lcmxo2-7000hc-4tg144c"));
  EXPECT_TRUE(MachXO2Addon::partNeedsAddon("LCMXO2-4000HC-5MG132C"));
}

TEST(MachXO2Addon, AnAddonMustListThePartInUpperCase) {
  test::TempFolder folder;
  const std::string part = "LCMXO2-7000HC-4TG144C";
  EXPECT_EQ(MachXO2Addon::missing(part, {}), Missing::addonNotInstalled);
  InstalledToolchain other;
  other.record.package = "openxc7-addon";
  EXPECT_EQ(MachXO2Addon::missing(part, {other}), Missing::addonNotInstalled);
  const auto lower = addon(folder, "lower", marker("lcmxo2-7000hc-4tg144c"));
  const auto broken = addon(folder, "broken", "{");
  const auto none = addon(folder, "none", "");
  // Wrong case, broken JSON and no manifest all mean that an add-on is there but lacks the part,
  // which is a different answer from none being installed.
  EXPECT_EQ(MachXO2Addon::missing(part, {lower, broken, none}), Missing::partNotInAddon);
  // One add-on listing the part is enough, even after a broken one.
  EXPECT_EQ(MachXO2Addon::missing(part, {broken, addon(folder, "good", marker(part))}), std::nullopt);
}

TEST(MachXO2Addon, TheRunRefusesALargePartWithoutTheAddonUnlessThePlacerIsTheUsersOwn) {
  test::TempFolder folder;
  folder.write("src/top.v", "module top(input clk, output led);\n  assign led = clk;\nendmodule\n");
  folder.write("constraints/pins.lpf", "LOCATE COMP \"clk\" SITE \"1\";\n");
  BuildController controller;
  controller.database = *DeviceDatabase::shared();
  // Both search lists are emptied so that tools installed on the computer running the test can't
  // be found.
  controller.resolver.pathFolders = {};
  controller.resolver.wellKnownFolders = {};
  const auto project = Project::newProject("Big", {"machxo2", "7000HC", "TG144", "4"}, ConstraintFormat::lpf, "top",
                                           std::nullopt);
  BuildController::Request request{ProjectFile::save(project, folder.path() / "big.quarnel").value()};
  const auto prepared = controller.prepare(request);
  ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
  // Each tool the plan names gets a script that succeeds at once, so a missing tool can't be the
  // reason for the refusal below.
  for (const auto& step : prepared->plan.steps) {
    const auto tool = folder.write("suite/" + step.tool, "#!/bin/sh\nexit 0\n");
    fs::permissions(tool, fs::perms::owner_all);
  }
  controller.resolver.pathFolders = {folder.path() / "suite"};
  const auto refused = controller.run(request);
  ASSERT_FALSE(refused.has_value());
  using F = BuildController::Failure;
  EXPECT_EQ(refused.error(), (F{F::MachXO2AddonNeeded{"LCMXO2-7000HC-4TG144C", Missing::addonNotInstalled}}));
  // The refusal must come before the run creates its build folder.
  EXPECT_FALSE(fs::exists(folder.path() / "build"));
  controller.resolver.overrides["nextpnr-machxo2"] = folder.path() / "suite/nextpnr-machxo2";
  EXPECT_TRUE(controller.run(request).has_value());
}

}  // namespace
}  // namespace quarnel
