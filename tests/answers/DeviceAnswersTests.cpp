/*
 * Checks what is said about a chip: the tools that would build for it, and its description from
 * the device database. The flow cases run through one parameterized test, and the others call
 * deviceInfo or partSummary directly. deviceInfo needs a family and a device that the database
 * knows and gives nothing otherwise; partSummary still answers, with whatever it can name. Tests
 * that need another setup change a copy of the database.
 */
#include "answers/AnswerEncoding.hpp"
#include "answers/DeviceAnswers.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

// Const reference to the one database shared by the tests; those that change a family or a host
// setting first copy it with auto database.
const DeviceDatabase& shipped() { return DeviceDatabase::shared().value(); }

struct FlowCase {
  std::string name;
  DeviceTarget target;
  bool hostRunsOpenXC7 = false;
  std::optional<BuildFlow> buildWith;
  FlowDescription expected;
};

class AgentDeviceFlows : public testing::TestWithParam<FlowCase> {};

TEST_P(AgentDeviceFlows, DescribeTheStepsOfEveryFlowKind) {
  auto database = shipped();
  database.hostRunsOpenXC7 = GetParam().hostRunsOpenXC7;
  const auto info = deviceInfo(GetParam().target, database, GetParam().buildWith);
  ASSERT_TRUE(info);
  EXPECT_EQ((FlowDescription{info->synthesis, info->placeAndRoute, info->pack}), GetParam().expected);
}

const FlowDescription openXC7{"synth_xilinx -arch xc7 (openXC7 on this computer)", "nextpnr-xilinx",
                              "fasm2frames \u2192 xc7frames2bit"};
// The part is device, package and speed joined in lower case: XC7A35T, CPG236 and 1 give
// xc7a35tcpg236-1.
const FlowDescription vivadoWithPart{"vivado synth_design -part xc7a35tcpg236-1", "nextpnr-xilinx", "fasm2frames"};

// For xilinx7, openXC7 is described when the host runs it and it has the package, unless Vivado is
// chosen; choosing it on a host without it, or taking FTG256, ends in the Vivado flow. A missing
// package leaves out -part, and a missing speed leaves out Quartus's --part, as no full part name
// can be formed. Quartus joins the pieces without a dash: 10M08SA, U169 and C8G give
// 10M08SAU169C8G.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AgentDeviceFlows,
    testing::Values(
        FlowCase{"openSource", {"ice40", "hx1k", "tq144", std::nullopt}, false, std::nullopt,
                 {"synth_ice40", "nextpnr-ice40", "icepack"}},
        FlowCase{"openXC7ChosenOnAHostWithout", {"xilinx7", "XC7A35T", "CPG236", "1"}, false, BuildFlow::openXC7,
                 vivadoWithPart},
        FlowCase{"openXC7RouteIgnoresCase", {"xilinx7", "XC7A35T", "cpg236", "1"}, true, std::nullopt, openXC7},
        FlowCase{"vivadoChosen", {"xilinx7", "XC7A35T", "CPG236", "1"}, true, BuildFlow::vivado, vivadoWithPart},
        FlowCase{"vivadoHostWithoutOpenXC7", {"xilinx7", "XC7A35T", "CPG236", "1"}, false, std::nullopt,
                 vivadoWithPart},
        FlowCase{"vivadoPackageNotInOpenXC7", {"xilinx7", "XC7A35T", "FTG256", "1"}, true, std::nullopt,
                 {"vivado synth_design -part xc7a35tftg256-1", "nextpnr-xilinx", "fasm2frames"}},
        FlowCase{"vivadoWithoutPackage", {"xilinx7", "XC7A35T", std::nullopt, std::nullopt}, true, std::nullopt,
                 {"vivado synth_design", "nextpnr-xilinx", "fasm2frames"}},
        FlowCase{"quartus", {"max10", "10M08SA", "U169", "C8G"}, false, std::nullopt,
                 {"quartus_map --part=10M08SAU169C8G (Quartus on the remote host)", "quartus_fit", "quartus_asm"}},
        FlowCase{"quartusWithoutPart", {"max10", "10M08SA", "U169", std::nullopt}, false, std::nullopt,
                 {"quartus_map (Quartus on the remote host)", "quartus_fit", "quartus_asm"}}),
    [](const auto& info) { return info.param.name; });

TEST(AgentDeviceInfo, OpenSourceSynthesisTakesTheFamilysThenTheDevicesOptions) {
  auto database = shipped();
  auto& family = *std::ranges::find(database.families, std::string("ice40"), &FamilyDescriptor::id);
  family.synthesisOptions = std::vector<std::string>{"-abc9"};
  auto& device = *std::ranges::find_if(database.devices, [](const DeviceEntry& d) { return d.id == "hx1k"; });
  device.synthesisOptions = std::vector<std::string>{"-dsp"};
  EXPECT_EQ(deviceInfo({"ice40", "hx1k", "tq144", std::nullopt}, database, std::nullopt)->synthesis,
            "synth_ice40 -abc9 -dsp");
  // With openXC7 as the family's own flow, asking for Vivado changes nothing here: the pack step
  // still ends in xc7frames2bit.
  family.flow = BuildFlow::openXC7;
  EXPECT_EQ(deviceInfo({"ice40", "hx1k", "tq144", std::nullopt}, database, BuildFlow::vivado)->pack,
            "fasm2frames \u2192 xc7frames2bit");
}

TEST(AgentDeviceInfo, UnknownFamiliesGiveNoAnswerButAPartDescription) {
  const DeviceTarget target{"nosuch", "x1", "p", "3"};
  EXPECT_FALSE(deviceInfo(target, shipped(), std::nullopt));
  EXPECT_FALSE(deviceInfo({"ice40", "nosuch", std::nullopt, std::nullopt}, shipped(), std::nullopt));
  EXPECT_EQ(answerText(partSummary(target, &shipped())).value(),
            R"({"device":"x1","family":"nosuch","package":"p","speed":"3"})");
}

TEST(AgentDeviceInfo, ExperimentalOnlyWhenTrue) {
  const auto plain = partSummary({"ice40", "hx1k", "tq144", std::nullopt}, &shipped());
  EXPECT_EQ(plain.experimental, std::nullopt);
  EXPECT_TRUE(plain.familyName && plain.deviceName);
  EXPECT_EQ(partSummary({"gatemate", "CCGM1A1", std::nullopt, std::nullopt}, &shipped()).experimental, true);
  // Without a database the ids are echoed and the names stay empty.
  EXPECT_EQ(partSummary({"ice40", "hx1k", std::nullopt, std::nullopt}, nullptr),
            (Part{"ice40", std::nullopt, "hx1k", std::nullopt, std::nullopt, std::nullopt, std::nullopt}));
}

TEST(AgentDeviceInfo, AnswersWithTheDeviceEntry) {
  const auto* device = shipped().deviceWithID("ice40", "hx1k");
  // Guards the later check: an entry without speed grades must leave the field empty and the key
  // out of the JSON, not write an empty array.
  ASSERT_TRUE(device && device->speedGrades.empty());
  const auto info = deviceInfo({"ice40", "hx1k", "tq144", std::nullopt}, shipped(), std::nullopt).value();
  EXPECT_EQ(info.vendor, "Lattice");
  EXPECT_EQ(info.resources, device->resources);
  EXPECT_EQ(info.speedGrades, std::nullopt);
  const auto json = answerJson(info).value();
  EXPECT_EQ(json["constraintFormat"], "pcf");
  EXPECT_FALSE(json.contains("speedGrades"));
  // The round trip shows that the dropped keys decode back to empty fields.
  EXPECT_EQ(decodeJson<DeviceInfo>(json, DateStrategy::iso8601).value(), info);
}

}  // namespace
}  // namespace quarnel::AgentSummary
