/*
 * Runs the instrument builders on a small Verilog design written to a temporary folder. Each test
 * sets the project's instrument settings, and bind() then saves the project and makes builder
 * callbacks from the saved file and the device database. One test passes those callbacks to
 * InstrumentedBuild::make and reads the generated files; the other calls them directly and reads
 * their refusals. Settings changed after bind() don't reach the saved file.
 */
#include "flow/InstrumentBuilders.hpp"

#include "instruments/VirtualInputLayout.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const char* counterDesign =
    "module top(input clk, output led);\n"
    "  reg [3:0] mode = 4'd9;\n"
    "  assign led = mode[0];\n"
    "endmodule\n";

class InstrumentBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.write("src/top.v", counterDesign);
    project = Project::newProject("Top", {"xilinx7", "XC7A35T", "CPG236", "1"}, ConstraintFormat::xdc, "top",
                                  std::nullopt);
    // The shared database is copied into the fixture, so the flag set next belongs to this test's
    // copy.
    database = *DeviceDatabase::shared();
    database.hostRunsOpenXC7 = true;
  }
  InstrumentedBuild::Instruments bind() {
    const auto file = ProjectFile::save(project, folder.path() / "top.quarnel");
    EXPECT_TRUE(file.has_value());
    return InstrumentBuilders::bind(*file, std::nullopt, database);
  }
  test::TempFolder folder;
  Project project;
  DeviceDatabase database;
};

TEST_F(InstrumentBuildersTest, VirtualInputsAloneGetTheirCoreWrapperAndLayout) {
  project.virtualInputs = VirtualInputSettings{true, {{"mode", std::nullopt}}, std::nullopt};
  const auto instruments = bind();
  const auto index = ModuleIndex::indexFile({folder.path() / "src/top.v"});
  const auto built = InstrumentedBuild::make("top", index, false, true, instruments);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto layout = decodeJson<VirtualInputLayout>(*(**built).virtualInputs);
  ASSERT_TRUE(layout.has_value());
  // The width 4 comes from reg [3:0] and the default 9 from 4'd9; the wrapper then wires
  // quarnel_vin[3:0], and the core spells the same default 4'h9.
  EXPECT_EQ(layout->inputs, (std::vector<VirtualInputLayout::Input>{{"mode", 4, 0, 9}}))
      << "the default comes from the declaration line";
  const auto& wrapper = (**built).files.at("build/la/quarnel_la_top.v");
  EXPECT_NE(wrapper.find(".quarnel_vin_0(quarnel_vin[3:0])"), std::string::npos) << wrapper;
  EXPECT_NE((**built).files.at("build/la/quarnel_vin.v").find("DEFAULT = 4'h9;"), std::string::npos);
}

TEST_F(InstrumentBuildersTest, RefusalsKeepTheBuildsOwnSentences) {
  // A name holding a semicolon and a space must be refused, and quoted back whole in the message.
  project.virtualInputs = VirtualInputSettings{true, {{"led;exec ls", std::nullopt}}, std::nullopt};
  LogicAnalyzerSettings analyzer;
  analyzer.enabled = true;
  project.logicAnalyzer = analyzer;
  // Binding succeeds even with unusable settings: each refusal appears only when its own callback
  // is called.
  const auto instruments = bind();
  const auto vin = instruments.virtualInputs();
  ASSERT_FALSE(vin.has_value());
  EXPECT_TRUE(vin.error().message().starts_with("Virtual Inputs can't be built in: “led;exec ls”"))
      << vin.error().message();
  const auto la = instruments.analyzer(std::nullopt);
  ASSERT_FALSE(la.has_value());
  EXPECT_EQ(la.error().message(), "The logic analyzer can't be built in: Choose at least one signal to probe.");
}

}  // namespace
}  // namespace quarnel
