// Fixtures: the inventory and add-on manifest below are small hand-made
// files in the openXC7 release's and Quarnel's add-on formats.
#include "tools/OpenXC7Install.hpp"
#include "tools/PartInventory.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Missing = OpenXC7Install::Missing;

// The value of one entry, without its key: ("artix7", "xc7a35t", true) gives
// {"family":"artix7","base-part":"xc7a35t","speed":"-1","generated":true}. Nothing is escaped, so
// the arguments mustn't hold quotes or backslashes.
std::string partJson(const std::string& family, const std::string& base, bool generated) {
  return R"({"family":")" + family + R"(","base-part":")" + base + R"(","speed":"-1","generated":)" +
         (generated ? "true" : "false") + "}";
}

// Makes only the record and an empty folder; callers write the files that give the installation
// its content.
InstalledToolchain installation(const test::TempFolder& folder, const std::string& name, const std::string& package) {
  InstalledToolchain installed;
  installed.record.package = package;
  installed.record.version = "0.8.2";
  installed.folder = folder.path() / name;
  fs::create_directories(installed.folder);
  return installed;
}

// Empty parts write no inventory at all, which is a toolchain without the file and not one with an
// empty list. The folder's name is fixed, so a second call in the same temporary folder shares it.
OpenXC7Install install(const test::TempFolder& folder, const std::string& inventoryParts) {
  auto toolchain = installation(folder, "openxc7", "openxc7");
  if (!inventoryParts.empty())
    folder.write("openxc7/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json",
                 R"({"parts":{)" + inventoryParts + "}}");
  return {toolchain, {}};
}

// Dies and parts are pasted in as raw JSON, the dies with their own quotes, so a case can list
// none, one or several.
InstalledToolchain addon(const test::TempFolder& folder, const std::string& name, const std::string& dies,
                         const std::string& parts) {
  auto installed = installation(folder, name, "openxc7-addon");
  folder.write(name + "/QUARNEL-OPENXC7-ADDON.json",
               R"({"release-tag":"0.8.2-addon1","chipdb-id":"a1","dies":[)" + dies + R"(],"parts":{)" + parts + "}}");
  return installed;
}

// Its first characters are the die's name, xc7k325t, which the add-on cases below list or leave
// out.
const std::string kintex = "xc7k325tffg900-2";

TEST(OpenXC7Install, ThePartsOfTheToolchainsInventoryNeedNoChipDatabase) {
  test::TempFolder folder;
  auto openXC7 = install(folder, R"("xc7a35tcsg324-1":)" + partJson("artix7", "xc7a35t", true) +
                                     R"(,"xc7a50tcsg324-1":)" + partJson("artix7", "xc7a50t", false));
  // The add-on offers the same part as the toolchain, so the location below also shows that the
  // toolchain's own entry wins.
  openXC7.addons.push_back(addon(folder, "addon", R"("xc7a35t")",
                                 R"("xc7a35tcsg324-1":)" + partJson("artix7", "xc7a35t", true)));
  const auto location = openXC7.partLocation("xc7a35tcsg324-1");
  ASSERT_TRUE(location);
  // No chip database is named, and the prjxray folder is the toolchain's, not the add-on's.
  EXPECT_EQ(*location, (OpenXC7Install::PartLocation{"xc7a35tcsg324-1", "artix7", std::nullopt,
                                                     folder.path() / "openxc7/share/nextpnr/external/prjxray-db/artix7"}));
  // An entry that isn't generated counts as absent.
  EXPECT_EQ(openXC7.missingReason("xc7a50tcsg324-1"), Missing::notBuildable);
}

TEST(OpenXC7Install, TheAddonServesTheKintexPartsTheReleaseLeavesOut) {
  test::TempFolder folder;
  auto openXC7 = install(folder, "");
  // With no add-on the answer is that one is needed, not that the part can't be built.
  EXPECT_EQ(openXC7.missingReason(kintex), Missing::addonNotInstalled);
  openXC7.addons.push_back(addon(folder, "old", R"("xc7k325t")", ""));
  // This add-on has the die but doesn't list the part: having an add-on that can't serve it is a
  // different answer from having none.
  EXPECT_EQ(openXC7.missingReason(kintex), Missing::addonOutdated);
  // A die that the base part doesn't start with passes the add-on over; a later one serves it.
  openXC7.addons.push_back(addon(folder, "wrong-die", R"("xc7k160t")", "\"" + kintex + "\":" + partJson("kintex7", "xc7k325t", true)));
  EXPECT_EQ(openXC7.missingReason(kintex), Missing::addonOutdated);
  // The base part xc7k325t starts with the second die, not the first, so the whole list of dies
  // has to be searched.
  openXC7.addons.push_back(addon(folder, "new", R"("xc7k160t","xc7k325t")", "\"" + kintex + "\":" + partJson("kintex7", "xc7k325t", true)));
  const auto location = openXC7.partLocation(kintex);
  ASSERT_TRUE(location);
  // The file is named after the die, not the full part, and both paths lie in the add-on that
  // serves the part, though two others come before it in the list.
  EXPECT_EQ(location->chipDatabase, folder.path() / "new/share/nextpnr/himbaechel/xilinx/chipdb-xc7k325t.bin");
  EXPECT_EQ(location->prjxrayFamily, folder.path() / "new/share/nextpnr/external/prjxray-db/kintex7");
  EXPECT_EQ(openXC7.missingReason(kintex), std::nullopt);
  // Names are matched by case: the add-on just installed has this part in lower case, yet the
  // capitals find nothing.
  EXPECT_EQ(openXC7.missingReason("XC7K325TFFG900-2"), Missing::notBuildable);
  EXPECT_EQ(openXC7.missingReason("xc7a200tfbg676-2"), Missing::notBuildable);
}

TEST(OpenXC7Install, UnreadableFilesAndUnsafeNamesCarryNoPart) {
  test::TempFolder folder;
  // The family becomes the last piece of a path below prjxray-db. "../../../etc" would climb out
  // of it, "artix7/../x" would name another folder, and "." would name prjxray-db itself.
  auto openXC7 = install(folder, R"("xc7a35tcsg324-1":)" + partJson("../../../etc", "xc7a35t", true) +
                                     R"(,"xc7a100tcsg324-1":)" + partJson("artix7/../x", "xc7a100t", true) +
                                     R"(,"xc7a15tcsg324-1":)" + partJson(".", "xc7a15t", true));
  // The first manifest lacks its chipdb-id and the last isn't whole JSON. In the middle one the
  // die "../../x" does begin the base part "../../xs", so the prefix rule would accept it and only
  // the check of the name can refuse it.
  const std::vector<std::pair<std::string, std::string>> addons{
      {"no-key", R"({"release-tag":"1","dies":[],"parts":{}})"},
      {"bad-die", R"({"release-tag":"1","chipdb-id":"a","dies":["../../x"],"parts":{"xc7s15csga324-1":)" +
                      partJson("spartan7", "../../xs", true) + "}}"},
      {"bad-json", "{"}};
  for (const auto& [name, text] : addons) {
    auto installed = installation(folder, name, "openxc7-addon");
    folder.write(name + "/QUARNEL-OPENXC7-ADDON.json", text);
    openXC7.addons.push_back(installed);
  }
  for (const auto* part : {"xc7a35tcsg324-1", "xc7a100tcsg324-1", "xc7a15tcsg324-1", "xc7s15csga324-1"})
    EXPECT_EQ(openXC7.partLocation(part), std::nullopt) << part;
  // Three add-ons are installed but none is usable, which counts as outdated and not as absent.
  EXPECT_EQ(openXC7.missingReason("xc7s15csga324-1"), Missing::addonOutdated);
  // An empty name is refused too, since joined to a path it would add no folder.
  EXPECT_FALSE(PartInventory::isPlainName(""));
  EXPECT_TRUE(PartInventory::isPlainName("zynq7"));
}

fs::path placerAt(const test::TempFolder& folder, const std::string& relative) {
  const auto path = folder.write(relative, "#!/bin/sh\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// openXC7 placed by hand outside the store, in the release's layout, its
// nextpnr-xilinx chosen in the settings or found on the PATH.
TEST(OpenXC7Install, ThePlacerThatRunsBringsTheInstallationAroundIt) {
  test::TempFolder folder;
  // The stored toolchain and the one under opt list different parts, so a lookup tells which
  // inventory was used.
  const auto stored = install(folder, R"("xc7a35tcsg324-1":)" + partJson("artix7", "xc7a35t", true));
  folder.write("opt/openxc7/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json",
               R"({"parts":{"xc7a100tcsg324-1":)" + partJson("artix7", "xc7a100t", true) + "}}");
  const auto placer = placerAt(folder, "opt/openxc7/bin/nextpnr-xilinx");

  ToolResolver chosen;
  chosen.overrides["nextpnr-xilinx"] = placer;
  const auto outside = OpenXC7Install::inUse(chosen, stored);
  ASSERT_TRUE(outside);
  // An installation outside the store has an empty record, no add-ons and its last field true; its
  // folder is two levels above the placer, the parent of bin.
  EXPECT_EQ(*outside, (OpenXC7Install{InstalledToolchain{{}, folder.path() / "opt/openxc7"}, {}, true}));
  EXPECT_EQ(outside->partLocation("xc7a100tcsg324-1")->prjxrayFamily,
            folder.path() / "opt/openxc7/share/nextpnr/external/prjxray-db/artix7");
  // The store's add-ons are made for the store's version: none serves it.
  EXPECT_EQ(outside->missingReason(kintex), Missing::notBuildable);

  // A link on the PATH leads to the installation it points into.
  fs::create_directories(folder.path() / "local/bin");
  // The link's own parent, local, holds no inventory, so the search must follow the link before it
  // climbs.
  fs::create_symlink(placer, folder.path() / "local/bin/nextpnr-xilinx");
  ToolResolver onPath;
  onPath.pathFolders = {folder.path() / "local/bin"};
  ASSERT_TRUE(OpenXC7Install::inUse(onPath, std::nullopt));
  // Compared in canonical form, because following the link resolves any other links in the
  // temporary path as well.
  EXPECT_EQ(OpenXC7Install::inUse(onPath, std::nullopt)->toolchain.folder, fs::canonical(folder.path() / "opt/openxc7"));
  // The store's own placer comes before the PATH, and keeps the store's data.
  placerAt(folder, "openxc7/bin/nextpnr-xilinx");
  // The PATH folder is still set, so both placers can be found and the result shows which goes
  // first.
  onPath.components = {stored.toolchain};
  EXPECT_EQ(OpenXC7Install::inUse(onPath, stored), stored);

  // A placer built by hand, with no inventory around it, runs with the store's data, if any.
  ToolResolver selfBuilt;
  selfBuilt.overrides["nextpnr-xilinx"] = placerAt(folder, "src/nextpnr-xilinx/build/nextpnr-xilinx");
  // An explicit choice of placer doesn't by itself drop the store's data; only an inventory around
  // the placer replaces it.
  EXPECT_EQ(OpenXC7Install::inUse(selfBuilt, stored), stored);
  EXPECT_EQ(OpenXC7Install::inUse(selfBuilt, std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace quarnel
