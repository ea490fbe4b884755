/*
 * Runs the device lookups against a small hand-made database, so each expected value can be traced
 * to the fixture by eye. Helpers build families and devices, and database() joins them into a new
 * value on each call, which lets a test change families, devices or the host flag without touching
 * the others. Targets are written in the order family, device, package, speed, with nullopt for an
 * absent part. The parameterized suite covers the issues a target reports, and the remaining tests
 * cover flow choice, part names, tool arguments, repair and BSDL choice.
 */
#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceDatabase.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Issue = DeviceTarget::Issue;

FamilyDescriptor family(std::string id, std::vector<DeviceAxis> axes) {
  FamilyDescriptor f;
  f.id = std::move(id);
  // Reads f.id rather than id, which has been moved from by now; the family pkg gets synth_pkg.
  f.synthesisCommand = "synth_" + f.id;
  f.axes = std::move(axes);
  return f;
}

DeviceEntry device(std::string family, std::string id, std::vector<std::string> packages,
                   std::vector<std::string> speeds = {}) {
  DeviceEntry d;
  d.family = std::move(family);
  d.id = std::move(id);
  d.packages = std::move(packages);
  d.speedGrades = std::move(speeds);
  d.pnrArgs = {"--" + d.id};
  return d;
}

// Families: "pkg" (device, package; flags), "none" (device only),
// "viv" (Vivado flow), "qua" (Quartus flow), "fmt" (part pattern), "empty".
DeviceDatabase database() {
  DeviceDatabase db;
  auto pkg = family("pkg", {DeviceAxis::device, DeviceAxis::package});
  pkg.packageFlag = "--package";
  pkg.synthesisOptions = std::vector<std::string>{"-abc9"};
  pkg.packOptions = std::vector<std::string>{"--compress"};
  auto viv = family("viv", {DeviceAxis::device, DeviceAxis::package, DeviceAxis::speed});
  viv.flow = BuildFlow::vivado;
  auto qua = viv;
  qua.id = "qua";
  qua.flow = BuildFlow::quartus;
  auto fmt = family("fmt", {DeviceAxis::device, DeviceAxis::package, DeviceAxis::speed});
  fmt.partFlag = "--device";
  fmt.partFormat = "X-{device}-{speed}{package}C";
  fmt.speedFlag = "--speed";
  // The order matters: later tests reach fmt as families[4], so a family inserted before it would
  // shift their edits to another one.
  db.families = {pkg, family("none", {DeviceAxis::device}), viv, qua, fmt, family("empty", {DeviceAxis::device})};
  auto d1 = device("pkg", "d1", {"QFN48", "tq144"});
  d1.synthesisOptions = std::vector<std::string>{"-dsp"};
  d1.packArgs = {"--idcode", "0x1"};
  auto x = device("viv", "AB12", {"QFN48", "CSG324"}, {"1", "2"});
  // Lower case here against CSG324 in packages makes the flow test show that this match ignores
  // case.
  x.openXC7Packages = std::vector<std::string>{"csg324"};
  db.devices = {d1, device("pkg", "d2", {"cb132"}), device("none", "n1", {}), x,
                device("qua", "10M50DA", {"F484"}, {"C7G"}), device("fmt", "7000HC", {"TG144"}, {"4", "5"})};
  return db;
}

struct IssueCase {
  // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
  // or underscores, as GoogleTest requires.
  std::string name;
  DeviceTarget target;
  std::vector<Issue> issues;
};

class DeviceTargetIssues : public testing::TestWithParam<IssueCase> {};

TEST_P(DeviceTargetIssues, FollowTheFamilysAxes) {
  EXPECT_EQ(GetParam().target.issues(database()), GetParam().issues);
}

// An unknown family or device hides the problems behind it: nope with speed 9 reports the family
// alone. Otherwise the package issue comes before the speed issue, and an empty package counts as
// present, hence not offered instead of missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceTargetIssues,
    testing::Values(
        IssueCase{"valid", {"pkg", "d1", "tq144", std::nullopt}, {}},
        IssueCase{"unknownFamilyAlone", {"nope", "d1", "x", "9"}, {{Issue::UnknownFamily{"nope"}}}},
        IssueCase{"unknownDeviceAlone", {"pkg", "zz", std::nullopt, "9"}, {{Issue::UnknownDevice{"zz"}}}},
        IssueCase{"packageCaseDiffers", {"pkg", "d1", "qfn48", "6"},
                  {{Issue::PackageNotOffered{"qfn48"}}, {Issue::UnexpectedSpeed{}}}},
        IssueCase{"emptyPackageIsPresent", {"pkg", "d1", "", std::nullopt}, {{Issue::PackageNotOffered{""}}}},
        IssueCase{"missingBoth", {"viv", "AB12", std::nullopt, std::nullopt},
                  {{Issue::PackageMissing{}}, {Issue::SpeedMissing{}}}},
        IssueCase{"speedNotOffered", {"viv", "AB12", "QFN48", "3"}, {{Issue::SpeedNotOffered{"3"}}}},
        IssueCase{"unexpectedBoth", {"none", "n1", "p", "1"},
                  {{Issue::UnexpectedPackage{}}, {Issue::UnexpectedSpeed{}}}}),
    [](const auto& info) { return info.param.name; });

TEST(DeviceLookups, FindTheFirstInFileOrder) {
  auto db = database();
  db.devices.push_back(device("pkg", "d1", {"later"}));
  EXPECT_EQ(db.deviceWithID("pkg", "d1")->packages.front(), "QFN48");
  EXPECT_EQ(db.deviceWithID("none", "d1"), nullptr);
  EXPECT_EQ(db.familyWithID("PKG"), nullptr);
  // Counts d1, d2 and the appended second d1: a lookup by id stops at the first match, but the
  // family's list keeps duplicates.
  EXPECT_EQ(db.devicesInFamily("pkg").size(), 3u);
  EXPECT_TRUE(db.devicesInFamily("empty").empty());
}

TEST(DeviceLookups, FlowForTarget) {
  auto db = database();
  const DeviceTarget xc{"viv", "AB12", "CSG324", "1"};
  EXPECT_EQ(db.flowForTarget(xc, BuildFlow::openXC7), BuildFlow::vivado);
  EXPECT_EQ(db.flowForTarget({"pkg", "d1", "tq144", std::nullopt}, std::nullopt), std::nullopt);
  EXPECT_EQ(db.flowForTarget({"nope", "d1", std::nullopt, std::nullopt}, std::nullopt), std::nullopt);
  EXPECT_EQ(db.flowForTarget({"qua", "whatever", std::nullopt, std::nullopt}, BuildFlow::vivado), BuildFlow::quartus);
  db.hostRunsOpenXC7 = true;
  EXPECT_EQ(db.flowForTarget(xc, std::nullopt), BuildFlow::openXC7);
  EXPECT_EQ(db.flowForTarget(xc, BuildFlow::openXC7), BuildFlow::openXC7);
  EXPECT_EQ(db.flowForTarget(xc, BuildFlow::vivado), BuildFlow::vivado);
  // A preference the family can't follow gives the family's own flow, although no preference at
  // all gives openXC7 for this target.
  EXPECT_EQ(db.flowForTarget(xc, BuildFlow::quartus), BuildFlow::vivado);
  EXPECT_EQ(db.flowForTarget({"viv", "AB12", "QFN48", "1"}, std::nullopt), BuildFlow::vivado);
  EXPECT_EQ(db.flowForTarget({"viv", "AB12", std::nullopt, "1"}, std::nullopt), BuildFlow::vivado);
}

TEST(DeviceLookups, VendorPartNames) {
  const auto db = database();
  // Device and package are joined in lower case, then a dash and the speed. The Quartus name below
  // keeps the case and has no dash.
  EXPECT_EQ(db.partString({"viv", "AB12", "QFN48", "2"}), "ab12qfn48-2");
  EXPECT_EQ(db.partString({"viv", "AB12", "QFN48", std::nullopt}), std::nullopt);
  EXPECT_EQ(db.partString({"qua", "10M50DA", "F484", "C7G"}), std::nullopt);
  EXPECT_EQ(db.quartusPart({"qua", "10M50DA", "F484", "C7G"}), "10M50DAF484C7G");
  EXPECT_EQ(db.quartusPart({"viv", "AB12", "QFN48", "2"}), std::nullopt);
  EXPECT_EQ(db.formattedPart({"fmt", "7000HC", "TG144", "4"}), "X-7000HC-4TG144C");
  EXPECT_EQ(db.formattedPart({"fmt", "7000HC", "TG144", "9"}), std::nullopt);
  auto fixed = db;
  fixed.families[4].partFormat = "FIXED";
  fixed.families[4].axes = {DeviceAxis::device};
  EXPECT_EQ(fixed.formattedPart({"fmt", "7000HC", std::nullopt, std::nullopt}), "FIXED");
  // With the axes cut down to the device, a package is itself an issue, so even a pattern without
  // placeholders gives no part.
  EXPECT_EQ(fixed.formattedPart({"fmt", "7000HC", "TG144", std::nullopt}), std::nullopt);
}

TEST(DeviceLookups, ToolArguments) {
  auto db = database();
  using Words = std::vector<std::string>;
  EXPECT_EQ(db.placeAndRouteArguments({"pkg", "d1", "tq144", std::nullopt}), (Words{"--d1", "--package", "tq144"}));
  // The order is the device's own arguments, the speed flag, then the part flag. fmt has no
  // packageFlag, so its package reaches the tool only within the part name.
  EXPECT_EQ(db.placeAndRouteArguments({"fmt", "7000HC", "TG144", "5"}),
            (Words{"--7000HC", "--speed", "5", "--device", "X-7000HC-5TG144C"}));
  EXPECT_EQ(db.placeAndRouteArguments({"pkg", "d1", "nope", std::nullopt}), std::nullopt);
  EXPECT_EQ(db.packArguments({"pkg", "d1", "tq144", std::nullopt}), (Words{"--compress", "--idcode", "0x1"}));
  EXPECT_EQ(db.packArguments({"none", "n1", std::nullopt, std::nullopt}), Words{});
  EXPECT_EQ(db.packArguments({"none", "n1", "x", std::nullopt}), std::nullopt);
  // Package and speed aren't checked here: wrong and 9 still give options, the family's first,
  // then the device's. An unknown family gives an empty list rather than nullopt.
  EXPECT_EQ(db.synthesisOptions({"pkg", "d1", "wrong", "9"}), (Words{"-abc9", "-dsp"}));
  EXPECT_EQ(db.synthesisOptions({"pkg", "d2", std::nullopt, std::nullopt}), Words{"-abc9"});
  EXPECT_EQ(db.synthesisOptions({"nope", "d1", std::nullopt, std::nullopt}), Words{});
  db.families[4].partFormat.reset();  // a flag without its pattern adds no part
  EXPECT_EQ(db.placeAndRouteArguments({"fmt", "7000HC", "TG144", "5"}), (Words{"--7000HC", "--speed", "5"}));
}

TEST(DeviceLookups, ResolveTargetRepairsToTheNearestValidTarget) {
  const auto db = database();
  const DeviceTarget unknownFamily{"nope", "x", "p", "s"};
  EXPECT_EQ(db.resolveTarget(unknownFamily), unknownFamily);
  const DeviceTarget emptyFamily{"empty", "x", std::nullopt, std::nullopt};
  EXPECT_EQ(db.resolveTarget(emptyFamily), emptyFamily);
  EXPECT_EQ(db.resolveTarget({"viv", "ZZ", "CSG324", "9"}), (DeviceTarget{"viv", "AB12", "CSG324", "1"}));
  // cb132 belongs to d2, not to the chosen d1, so d1's first package takes its place; the speed is
  // dropped as pkg has no speed axis.
  EXPECT_EQ(db.resolveTarget({"pkg", "d9", "cb132", "1"}), (DeviceTarget{"pkg", "d1", "QFN48", std::nullopt}));
  EXPECT_EQ(db.resolveTarget({"none", "n1", "p", "1"}), (DeviceTarget{"none", "n1", std::nullopt, std::nullopt}));
  for (const auto& d : db.devices)
    EXPECT_TRUE(db.resolveTarget({d.family, "?", std::nullopt, std::nullopt}).issues(db).empty()) << d.family;
}

TEST(DeviceLookups, BSDLSourceForDevice) {
  auto source = [](std::optional<std::string> package, std::string entity) {
    BSDLSource s;
    s.package = std::move(package);
    s.entity = std::move(entity);
    return s;
  };
  DeviceEntry d = device("viv", "AB12", {"CSG324", "CPG236"});
  EXPECT_EQ(BSDLSource::forDevice(d, "CSG324"), std::nullopt);
  d.bsdl = std::vector{source("CPG236", "only")};
  // A lone source is used even though it names CPG236 and the request is for another package.
  EXPECT_EQ(BSDLSource::forDevice(d, "csg324")->entity, "only");
  d.bsdl = std::vector{source("CPG236", "a"), source("CSG324", "b"), source(std::nullopt, "any")};
  // With several sources, a match on the package, ignoring case, wins over the source that names
  // none; FFG900 and an absent package fall back to that one.
  EXPECT_EQ(BSDLSource::forDevice(d, "csg324")->entity, "b");
  EXPECT_EQ(BSDLSource::forDevice(d, "FFG900")->entity, "any");
  EXPECT_EQ(BSDLSource::forDevice(d, std::nullopt)->entity, "any");
  d.bsdl = std::vector{source("CPG236", "a"), source("CSG324", "b")};
  // Two sources tied to packages and no package to choose by: none is picked, rather than the
  // first.
  EXPECT_EQ(BSDLSource::forDevice(d, std::nullopt), std::nullopt);
}

TEST(DeviceLookups, ConstraintFormatFromExtension) {
  EXPECT_EQ(constraintFormatFromExtension("xdc"), ConstraintFormat::xdc);
  EXPECT_EQ(constraintFormatFromExtension("XDC"), std::nullopt);
  EXPECT_EQ(constraintFormatFromExtension("sdc"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
