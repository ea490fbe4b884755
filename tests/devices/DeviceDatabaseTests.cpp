/*
 * Checks how the device database is read, validated, written back and used to name parts. Most
 * tests start from one small sound JSON document and spoil a copy of it. DeviceDatabase::decode
 * stops at the first problem, while validate, reached through problemsOf, lists them together in a
 * fixed order. The last tests read IDCODE text and the shipped Devices.json.
 */
#include "devices/IDCODEText.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// A sound two-family database that the cases below spoil one way each.
Json soundDatabase() {
  // The cases below reach entries by index, so the order matters: oss and its device d1 are 0, viv
  // and X1 are 1. d1 has no speedGrades because its family has no speed axis.
  return Json::parse(R"({
    "schema": 1, "version": "t",
    "families": [
      {"id": "oss", "displayName": "Open", "vendor": "V", "synthesisCommand": "synth_x",
       "placeAndRouteTool": "pnr", "packTool": "pack", "constraintFormat": "pcf",
       "bitstreamExtension": "bin", "axes": ["device", "package"], "packageFlag": "--package"},
      {"id": "viv", "displayName": "Vendor", "vendor": "V", "synthesisCommand": "synth_y",
       "placeAndRouteTool": "pnr", "packTool": "pack", "constraintFormat": "xdc",
       "bitstreamExtension": "bit", "axes": ["device", "package", "speed"], "flow": "vivado"}
    ],
    "devices": [
      {"family": "oss", "id": "d1", "displayName": "D1", "packages": ["p1", "p2"], "pnrArgs": ["--d1"],
       "resources": {"bramBlocks": 1, "bramKbit": 4, "dsp": 0}, "verification": "v"},
      {"family": "viv", "id": "X1", "displayName": "X1", "packages": ["CSG1"], "speedGrades": ["1"],
       "pnrArgs": [], "resources": {"bramBlocks": 1, "bramKbit": 36, "dsp": 2}, "verification": "v"}
    ]})");
}

// Goes round decode, which would stop at the first problem. The JSON must still decode field by
// field, so a value of the wrong form belongs in FormatErrorsFailAsInvalid instead.
std::vector<std::string> problemsOf(const Json& json) {
  auto database = decodeJson<DeviceDatabase>(json);
  EXPECT_TRUE(database) << database.error().description();
  return DeviceDatabase::validate(database->families, database->devices);
}

TEST(DeviceDatabase, TheShippedDatabaseRunsOpenXC7WhereItsReleasesRun) {
  ASSERT_TRUE(DeviceDatabase::shared());
#if defined(__x86_64__)
  EXPECT_TRUE(DeviceDatabase::shared()->hostRunsOpenXC7);
  // The target is family, device, package and speed grade. No flow is asked for, so this is the
  // default on a machine that can run openXC7.
  EXPECT_EQ(DeviceDatabase::shared()->flowForTarget({"xilinx7", "XC7A35T", "CSG324", "1"}, std::nullopt),
            BuildFlow::openXC7);
#else
  EXPECT_FALSE(DeviceDatabase::shared()->hostRunsOpenXC7);
#endif
}

TEST(DeviceDatabase, SoundDatabaseDecodesAndWritesBackEqual) {
  auto database = DeviceDatabase::decode(soundDatabase().dump());
  ASSERT_TRUE(database) << database.error().text();
  // The flag describes the machine, not the data: decode leaves it false, and it isn't written out
  // below.
  EXPECT_FALSE(database->hostRunsOpenXC7);
  const auto& device = database->devices.front();
  EXPECT_TRUE(device.speedGrades.empty());
  EXPECT_TRUE(device.packArgs.empty());
  const Json written = encodeJson(*database);
  // A list that the source left out reads as empty and is written out as such, so the text may
  // differ from the input although the decoded values are equal.
  EXPECT_TRUE(written["devices"][0].contains("packArgs"));
  EXPECT_FALSE(written.contains("hostRunsOpenXC7"));
  EXPECT_EQ(DeviceDatabase::decode(written.dump()).value(), *database);
}

TEST(DeviceDatabase, SchemaIsTestedAfterTheWholeRead) {
  auto json = soundDatabase();
  json["schema"] = 2;
  EXPECT_EQ(DeviceDatabase::decode(json.dump()).error().text(), "unsupportedSchema(2)");
  // A lower schema number is accepted; 2 above is refused.
  json["schema"] = 0;
  EXPECT_TRUE(DeviceDatabase::decode(json.dump()));
  // With both a newer schema and a missing field, the missing field is what gets reported, which
  // shows that the fields are read first.
  json["schema"] = 2;
  json["devices"][0].erase("pnrArgs");
  const auto error = DeviceDatabase::decode(json.dump()).error();
  ASSERT_TRUE(std::holds_alternative<DeviceDatabase::LoadError::Invalid>(error.value));
  EXPECT_NE(error.text().find("pnrArgs"), std::string::npos);
}

TEST(DeviceDatabase, FormatErrorsFailAsInvalid) {
  // Each pair is a JSON pointer and the value put there: an unknown flow, an unknown axis, a URL
  // with a space and an unknown scan order. They fail while fields are being read, before validate
  // has a database to look at.
  for (const auto& [pointer, value] : std::vector<std::pair<std::string, Json>>{
           {"/families/1/flow", "openXC7"},
           {"/families/0/axes/0", "chip"},
           {"/devices/0/bsdl", Json::parse(R"([{"entity":"e","url":"https://a b","sha256":"x","size":1,"vendor":"v"}])")},
           {"/devices/0/bsdl", Json::parse(R"([{"entity":"e","sha256":"x","size":1,"vendor":"v","scanOrder":"odd"}])")},
       }) {
    auto json = soundDatabase();
    // The devices have no bsdl entry yet; indexing with a pointer adds the missing key.
    json[Json::json_pointer(pointer)] = value;
    const auto result = DeviceDatabase::decode(json.dump());
    ASSERT_FALSE(result) << pointer;
    EXPECT_TRUE(std::holds_alternative<DeviceDatabase::LoadError::Invalid>(result.error().value)) << pointer;
  }
  // Quotes inside the message are escaped in the text form.
  EXPECT_EQ(DeviceDatabase::LoadError{DeviceDatabase::LoadError::Invalid{"a \"b\""}}.text(), R"(invalid("a \"b\""))");
  EXPECT_EQ(DeviceDatabase::LoadError{DeviceDatabase::LoadError::NotFound{}}.text(), "notFound");
}

TEST(DeviceDatabase, DecodeReportsOnlyTheFirstProblem) {
  auto json = soundDatabase();
  json["families"].push_back(json["families"][0]);
  // This second fault is hidden behind the duplicate family in decode's answer, but validate lists
  // both.
  json["devices"][0]["packages"] = Json::array();
  EXPECT_EQ(DeviceDatabase::decode(json.dump()).error().text(), R"(invalid("duplicate family ids"))");
  EXPECT_GE(problemsOf(json).size(), 2u);
}

// One way to spoil the sound database. name becomes part of the test's name, so it must be unique
// and made of letters, digits or underscores. problems is the full list in order, not a selection.
struct ValidationCase {
  std::string name;
  std::function<void(Json&)> spoil;
  std::vector<std::string> problems;
};

class DeviceDatabaseValidation : public testing::TestWithParam<ValidationCase> {};

TEST_P(DeviceDatabaseValidation, ListsEveryProblemInOrder) {
  auto json = soundDatabase();
  GetParam().spoil(json);
  EXPECT_EQ(problemsOf(json), GetParam().problems);
}

// Makes a source entry with a well-formed hash but neither a URL nor a Vivado path. extra is a
// JSON object whose keys are added, or replace those already there.
Json bsdl(std::string_view extra) {
  auto source = Json::parse(R"({"entity":"e","sha256":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","size":1,"vendor":"v"})");
  source.update(Json::parse(extra));
  return source;
}

// The expected lists show the order: duplicate family ids first, then the problems of each device
// in turn, then those of each family.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceDatabaseValidation,
    testing::Values(
        ValidationCase{"empty", [](Json& j) { j["families"] = Json::array(); j["devices"] = Json::array(); }, {}},
        ValidationCase{"threeDuplicateFamilies",
                       [](Json& j) {
                         // Three oss entries are reported once as duplicates, but each of them is
                         // also checked for devices. The only oss device has moved to nope, so
                         // that message comes three times.
                         j["families"].push_back(j["families"][0]);
                         j["families"].push_back(j["families"][0]);
                         j["devices"][0]["family"] = "nope";
                       },
                       {"duplicate family ids", "nope/d1: unknown family", "oss: no devices", "oss: no devices",
                        "oss: no devices"}},
        ValidationCase{"duplicateUnknownDevice",
                       [](Json& j) {
                         // The copy is reported as a duplicate and then still checked like the
                         // first, so its unknown family appears again.
                         j["devices"][0]["family"] = "nope";
                         j["devices"].push_back(j["devices"][0]);
                       },
                       {"nope/d1: unknown family", "duplicate device nope/d1", "nope/d1: unknown family",
                        "oss: no devices"}},
        ValidationCase{"deviceAxes",
                       [](Json& j) {
                         // What a device must have follows from its family's axes: d1 needs
                         // packages, X1 packages and speed grades as well.
                         j["devices"][0]["pnrArgs"] = Json::array();
                         j["devices"][0]["packages"] = Json::array();
                         j["devices"][1]["speedGrades"] = Json::array();
                         j["devices"][1]["packages"] = {"A", "A"};
                       },
                       {"oss/d1: no place-and-route arguments", "oss/d1: no packages", "viv/X1: no speed grades",
                        "viv/X1: duplicate packages"}},
        ValidationCase{"packagesWithoutAxis",
                       [](Json& j) {
                         // d1 keeps its two packages, which now have no axis. The speed grade has
                         // none either, but that isn't reported.
                         j["families"][0]["axes"] = {"device"};
                         j["devices"][0]["speedGrades"] = {"1"};
                       },
                       {"oss/d1: packages without package axis"}},
        ValidationCase{"openXC7Packages",
                       [](Json& j) {
                         // An empty list still counts as given, so it is refused for a family
                         // whose flow isn't Vivado.
                         j["devices"][0]["openXC7Packages"] = Json::array();
                         // The names are compared with their case: CSG1 is one of X1's packages,
                         // csg1 isn't.
                         j["devices"][1]["openXC7Packages"] = {"CSG1", "csg1"};
                       },
                       {"oss/d1: openXC7 packages outside a Vivado family",
                        "viv/X1: openXC7 package csg1 isn't one of its packages"}},
        ValidationCase{"idcodes",
                       [](Json& j) {
                         j["devices"][0]["idcode"] = "0x1234";
                         j["devices"][1]["idcode"] = "0x123456789";
                       },
                       {"viv/X1: IDCODE must be 0x and 8 hex digits"}},
        ValidationCase{"bsdlHttp", [](Json& j) { j["devices"][0]["bsdl"] = {bsdl(R"({"url":"http://x/y"})")}; },
                       {"oss/d1: BSDL URL must be https"}},
        ValidationCase{"bsdlEverything",
                       [](Json& j) {
                         // One entry breaks four rules and gets four messages.
                         auto bad = bsdl(R"({"package":"p9","url":"x/y","vivadoPath":"../a"})");
                         // The right length but in upper case, so it is the case of the digits
                         // that fails.
                         bad["sha256"] = std::string(64, 'A');
                         // The second entry names a known package and has a valid hash; it fails
                         // only because it says nowhere to get the file.
                         j["devices"][0]["bsdl"] = {bad, bsdl(R"({"package":"p1"})")};
                       },
                       {"oss/d1: BSDL for unknown package p9", "oss/d1: BSDL URL must be https",
                        "oss/d1: BSDL Vivado path must be relative", "oss/d1: BSDL sha256 must be 64 lowercase hex digits",
                        "oss/d1: BSDL needs a URL or a Vivado path"}},
        ValidationCase{"partFormatCarriesThePackage",
                       [](Json& j) {
                         // {package} in the format already carries the package, so the axis needs
                         // no flag of its own.
                         j["families"][0].erase("packageFlag");
                         j["families"][0]["partFlag"] = "--device";
                         j["families"][0]["partFormat"] = "{device}-{package}";
                       },
                       {}},
        ValidationCase{"familyRules",
                       [](Json& j) {
                         // Without packageFlag or a partFormat, nothing passes on the package or
                         // the speed. partFlag alone is reported too, as it needs a format beside
                         // it.
                         j["families"][0].erase("packageFlag");
                         j["families"][0]["axes"] = {"package", "device", "speed"};
                         j["families"][0]["partFlag"] = "--part";
                         // The three axes are present but in another order than device, package,
                         // speed, and that alone is refused.
                         j["families"][1]["axes"] = {"device", "speed", "package"};
                         j["families"][1]["flow"] = "quartus";
                       },
                       {"oss/d1: no speed grades", "oss: first axis must be device", "oss: package axis without flag",
                        "oss: speed axis without flag", "oss: partFormat and partFlag go together",
                        "viv: a vendor tool's part needs device, package and speed",
                        "viv: a Quartus family needs its quartusFamily"}}),
    [](const auto& info) { return info.param.name; });

TEST(IDCODEText, ReadsOneToEightHexDigits) {
  // White space around the number is ignored, and the 0x prefix may be in either case or missing.
  EXPECT_EQ(parseIDCODEText(" 0X0362D093\n"), 0x0362D093u);
  EXPECT_EQ(parseIDCODEText("abc"), 0xABCu);
  // Nothing at all, a bare prefix, nine digits, a letter that isn't hex and a blank between
  // digits.
  for (const char* bad : {"", "0x", "0x123456789", "0x12g4", "12 34"})
    EXPECT_EQ(parseIDCODEText(bad), std::nullopt) << bad;
}

TEST(DevicesResource, ShippedDatabaseIsSound) {
  const auto bytes = readFile(resourcesFolder() / "Devices.json");
  ASSERT_TRUE(bytes);
  const auto database = DeviceDatabase::decode(*bytes);
  ASSERT_TRUE(database) << database.error().text();
  for (const char* family : {"ice40", "ecp5", "machxo2", "gowin", "gatemate", "xilinx7", "max10", "cyclone10lp"})
    EXPECT_TRUE(database->familyWithID(family)) << family;
  // The shared one differs only in whether this machine runs openXC7.
  auto shared = DeviceDatabase::shared().value();
  // This changes a copy, so the shared database keeps its flag for the other tests.
  shared.hostRunsOpenXC7 = false;
  EXPECT_EQ(shared, *database);
  // The Vivado part is in lower case, with device and package joined and the speed after a hyphen.
  EXPECT_EQ(database->partString({"xilinx7", "XC7A35T", "CSG324", "1"}), "xc7a35tcsg324-1");
  // The Quartus part is the device, package and speed joined as they stand, with no separator.
  EXPECT_EQ(database->quartusPart({"max10", "10M50DA", "F484", "C7G"}), "10M50DAF484C7G");
  // Here the speed comes before the package: 7000HC, 4 and TG144 give LCMXO2-7000HC-4TG144C, with
  // a prefix and a final C that aren't in the target.
  EXPECT_EQ(database->placeAndRouteArguments({"machxo2", "7000HC", "TG144", "4"}),
            (std::vector<std::string>{"--device", "LCMXO2-7000HC-4TG144C"}));
}

}  // namespace
}  // namespace quarnel
