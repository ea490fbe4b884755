/*
 * Pins how a project's JSON text becomes a Project and how a Project is written back. The reading
 * cases start from one minimal document, set a single top-level key through withKey and decode the
 * result, which separates values that fall back to a default from values that fail the whole
 * document with a key path. The writing cases encode a changed Project and look at which keys
 * appear, and a filled record sent through both directions checks that nothing known is lost on
 * the way.
 */
#include "project/Project.hpp"

#include "support/JsonText.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

// Holds just schema, name and target, so any other key or value a test meets was put there by
// withKey or by a default.
constexpr const char* minimal = R"({"schema":1,"name":"blinky","target":{"family":"ice40","device":"hx1k"}})";

// Assigning replaces a key whole and merges nothing: the targetWithoutDevice case relies on this
// to lose the device that the minimal document has.
Json withKey(const char* key, Json value) {
  Json json = Json::parse(minimal);
  json[key] = std::move(value);
  return json;
}

TEST(ProjectReading, MinimalDocumentTakesTheDefaults) {
  auto project = decodeJsonText<Project>(minimal);
  ASSERT_TRUE(project) << project.error().description();
  EXPECT_EQ(project->top, "top");
  EXPECT_EQ(project->sources, (std::vector<std::string>{"src/**/*.v", "src/**/*.sv"}));
  EXPECT_TRUE(project->constraints.empty());
  EXPECT_EQ(project->flow, FlowSettings{});
  // One engaged optional is enough to fail here: absent must stay absent instead of becoming an
  // empty object.
  EXPECT_FALSE(project->simulation || project->programmer || project->cores || project->boardId ||
               project->logicAnalyzer || project->virtualInputs || project->schematics);

  const Json written = encodeJson(*project);
  // The whole object is compared, so a further key written at its default fails too. The empty
  // extraArgs and the false timingAllowFail are written; lint, for one, is not.
  EXPECT_EQ(written["flow"], Json::parse(R"({"yosys":{"extraArgs":[]},
      "nextpnr":{"extraArgs":[],"timingAllowFail":false}})"));
  EXPECT_EQ(written["top"], "top");
  EXPECT_EQ(written["constraints"], Json::array());
  EXPECT_EQ(written.size(), 7u);  // schema, name, target, top, sources, constraints, flow
}

TEST(ProjectReading, ListsKeepEmptyApartFromAbsentAndNull) {
  EXPECT_TRUE(decodeJson<Project>(withKey("sources", Json::array()))->sources.empty());
  // Null reads as if the key were missing and brings the default patterns back, while the empty
  // list above stays empty.
  EXPECT_EQ(decodeJson<Project>(withKey("sources", nullptr))->sources, Project::defaultSources());
  auto cores = decodeJson<Project>(withKey("cores", Json::array()));
  ASSERT_TRUE(cores->cores);
  EXPECT_TRUE(cores->cores->empty());
  EXPECT_EQ(encodeJson(*cores)["cores"], Json::array());
  // Equality also tells an empty cores list from an absent one.
  EXPECT_NE(*cores, *decodeJsonText<Project>(minimal));
}

TEST(ProjectReading, LenientFlowFields) {
  // A name in the wrong case and a value of the wrong type both leave buildWith unset without
  // failing the document.
  for (Json flow : {Json("OpenXC7"), Json(3)}) {
    auto project = decodeJson<Project>(withKey("flow", {{"buildWith", flow}}));
    ASSERT_TRUE(project);
    EXPECT_FALSE(project->flow.buildWith);
  }
  EXPECT_EQ(decodeJson<Project>(withKey("flow", {{"buildWith", "openxc7"}}))->flow.buildWith, BuildFlow::openXC7);
  // The unknown gpio is dropped, the second done collapses, and jtag comes before done although
  // the input starts with done, so the result doesn't follow the input's order.
  auto pins = decodeJson<Project>(withKey("flow", {{"configPinsAsGPIO", {"done", "jtag", "done", "gpio"}}}));
  EXPECT_EQ(pins->flow.configPinsAsGPIO, (std::vector{ConfigurationPin::jtag, ConfigurationPin::done}));
  // A list element that isn't a string is an error, unlike a string that names no pin.
  EXPECT_FALSE(decodeJson<Project>(withKey("flow", {{"configPinsAsGPIO", {1}}})));
}

// The value is JSON text, parsed before it is set under the key; the path is what the error must
// report, down to the offending key, with list indexes counted from zero.
struct InvalidCase {
  const char* name;
  const char* key;
  const char* value;
  const char* path;
};

class ProjectInvalid : public testing::TestWithParam<InvalidCase> {};

TEST_P(ProjectInvalid, WholeDocumentFailsWithKeyPath) {
  auto project = decodeJson<Project>(withKey(GetParam().key, Json::parse(GetParam().value)));
  ASSERT_FALSE(project);
  EXPECT_EQ(project.error().path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectInvalid,
    testing::Values(InvalidCase{"programmerTargetCapitals", "programmer", R"({"tool":"x","target":"SRAM"})", "programmer.target"},
                    InvalidCase{"programmerWithoutTool", "programmer", R"({"args":[]})", "programmer.tool"},
                    InvalidCase{"coreMissingLicence", "cores", R"([{"id":"a","pack":"p","version":"1"}])", "cores[0].licence"},
                    InvalidCase{"simulationWithoutTestbenches", "simulation", R"({"tool":"iverilog"})", "simulation.testbenches"},
                    InvalidCase{"seedNotInteger", "flow", R"({"nextpnr":{"seed":"7"}})", "flow.nextpnr.seed"},
                    InvalidCase{"targetWithoutDevice", "target", R"({"family":"ice40"})", "target.device"},
                    InvalidCase{"flashImageWithoutOffset", "programmer", R"({"tool":"x","flashData":[{"file":"a"}]})",
                                "programmer.flashData[0].offset"},
                    InvalidCase{"schematicWithoutModule", "schematics", R"([{"path":"a","file":"b"}])", "schematics[0].module"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectWriting, DefaultValuedKeysAreLeftOut) {
  Project project = *decodeJsonText<Project>(minimal);
  project.programmer = ProgrammerSettings{.tool = "openFPGALoader"};
  project.flow.lint.strict = true;
  Json json = encodeJson(project);
  // An empty args list is still written, but verify and writesFlashData stay out until they are
  // true.
  EXPECT_EQ(json["programmer"], Json::parse(R"({"tool":"openFPGALoader","args":[]})"));
  EXPECT_EQ(json["flow"]["lint"], Json::parse(R"({"whileTyping":true,"strict":true})"));
  project.programmer->verify = true;
  project.programmer->writesFlashData = true;
  json = encodeJson(project);
  EXPECT_EQ(json["programmer"]["verify"], true);
  EXPECT_EQ(json["programmer"]["writesFlashData"], true);
}

TEST(ProjectWriting, UnknownKeysAreDroppedAndFullRecordRoundTrips) {
  Project project = Project::newProject("p", {"ecp5", "25k", "CABGA256", "6"}, ConstraintFormat::lpf, "main", "board");
  project.toolchain = "2026.11";
  // These initialisers go by position, so reordering the members of the settings structs changes
  // what this test fills in.
  project.flow.nextpnr = {{"--a"}, 4, 48.5, true};
  project.flow.yosys = {{"-noflatten"}, false};
  project.flow.configPinsAsGPIO = {ConfigurationPin::sspi};
  project.flow.buildWith = BuildFlow::vivado;
  project.programmer = ProgrammerSettings{"openocd", {"-f", "x"}, ProgrammingTarget::flash, "ft2232", 1, "FT1", 6000000,
                                          0x100000, true, "no flash", {}, true};
  project.programmer->flashData = {{"data/font.bin", 0x200000, "font"}};
  project.cores = std::vector<CoreEntry>{{"uart", "pack", "1.0", "MIT"}};
  project.logicAnalyzer = LogicAnalyzerSettings{};
  project.logicAnalyzer->enabled = true;
  project.virtualInputs = VirtualInputSettings{true, {{"buttons", 3}}, "clk"};
  project.schematics = std::vector<SchematicLink>{{"hw/board.kicad_sch", "board", "src/board.v", "2026-01-31T23:59:58Z"}};
  Json json = encodeJson(project);
  // An unknown key must neither fail the reading nor come back when the project is written again.
  json["futureKey"] = 1;
  auto back = decodeJson<Project>(json);
  ASSERT_TRUE(back) << back.error().description();
  EXPECT_EQ(*back, project);
  EXPECT_FALSE(encodeJson(*back).contains("futureKey"));
}

TEST(ProjectEquality, NaNFrequencyEqualsNothing) {
  Project a = *decodeJsonText<Project>(minimal);
  a.flow.nextpnr.freqMHz = std::numeric_limits<double>::quiet_NaN();
  // NaN differs from itself, and the project's equality passes that on, so even the same object
  // compares unequal.
  EXPECT_NE(a, a);
}

TEST(NewProject, FieldsForAFormat) {
  const Project project =
      Project::newProject("blinky", {"gowin", "GW1NR-9", std::nullopt, std::nullopt}, ConstraintFormat::cst, "top", {});
  EXPECT_EQ(project.schema, 1);
  EXPECT_EQ(project.constraints, (std::vector<std::string>{"constraints/*.cst"}));
  EXPECT_EQ(project.simulation, (SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv"}}));
  EXPECT_EQ(project.flow, FlowSettings{});
  EXPECT_FALSE(project.boardId || project.toolchain || project.programmer || project.cores);
}

}  // namespace
}  // namespace quarnel
