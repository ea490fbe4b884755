// The generated script lines and files through yosys for the chip JTAG
// readouts. Only synthesis is checked: how JTAGG and BSCANE2 behave on
// silicon can't be checked here.

#include "flow/instrumented/LogicAnalyzerBuild.hpp"

#include "InstrumentFixtures.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace quarnel {
namespace {

// Runs the build's lines after the design is read, then `synthesis`; the
// cell counts of the result.
std::string synthesise(const test::CounterDesign& design, const LogicAnalyzerBuild& build, const std::string& synthesis) {
  for (const auto& [path, text] : build.files) design.folder.write(path, text);
  std::string script = "read_verilog src/top.v";
  for (const auto& line : build.script) script += "; " + line;
  script += "; " + synthesis + " -top quarnel_la_top; tee -o stat.txt stat";
  design.folder.write("script.ys", script);
  const auto log = test::runShell("cd '" + design.folder.path().string() + "' && yosys -q -s script.ys 2>&1", test::ShellErrors::leftAlone).output;
  return log + test::runShell("cat '" + (design.folder.path() / "stat.txt").string() + "' 2>/dev/null", test::ShellErrors::leftAlone).output;
}

class LogicAnalyzerBuildRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys");
  }
  test::CounterDesign design;
  DeviceDatabase database = test::databaseWithOpenXC7();
};

TEST_F(LogicAnalyzerBuildRealTools, Ecp5ReadoutThroughJTAGGSynthesises) {
  auto project = test::projectFor(test::ecp5());
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"led"}, {"u_cnt.q"}, {"u_cnt.gen[1].r"}};
  project.logicAnalyzer = settings;
  const auto built = LogicAnalyzerBuild::make(project, design.index, nullptr, database, nullptr);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto stat = synthesise(design, **built, "synth_ecp5");
  EXPECT_NE(stat.find("JTAGG"), std::string::npos) << stat;
  EXPECT_NE(stat.find("DP16KD"), std::string::npos) << stat;
  EXPECT_EQ(stat.find("ERROR"), std::string::npos) << stat;
}

TEST_F(LogicAnalyzerBuildRealTools, Artix7WithVirtualInputsSynthesisesBothBSCANE2Registers) {
  auto project = test::projectFor(test::artix7());
  LogicAnalyzerSettings settings;
  settings.enabled = true;
  settings.probes = {{"u_cnt.q"}, {"u_cnt.mode"}};
  project.logicAnalyzer = settings;
  project.virtualInputs = VirtualInputSettings{true, {{"u_cnt.step", std::nullopt}, {"u_cnt.mode", 3}}, std::nullopt};
  const auto vin = VirtualInputBuild::make(project, design.index, nullptr, &database,
                                           [](const auto&, std::int64_t) { return std::optional<std::string>(); });
  ASSERT_TRUE(vin && *vin) << (vin ? "nothing" : vin.error().message());
  const auto built = LogicAnalyzerBuild::make(project, design.index, nullptr, database, &**vin);
  ASSERT_TRUE(built && *built) << (built ? "nothing" : built.error().message());
  const auto stat = synthesise(design, **built, "synth_xilinx");
  EXPECT_NE(stat.find("BSCANE2                         2"), std::string::npos) << stat;
  EXPECT_EQ(stat.find("ERROR"), std::string::npos) << stat;
}

}  // namespace
}  // namespace quarnel
