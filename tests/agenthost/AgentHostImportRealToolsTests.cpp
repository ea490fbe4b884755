// add_files and seed_sweep as an agent calls them: JSON-RPC lines through
// the real bridge quarnel-mcp to a window of the iCE40 example, whose Add
// Files sheet a stand-in user answers; the sweep places with nextpnr-ice40.
#include "AgentHostBridgeFixture.hpp"
#include "AgentHostToolsFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AgentHostImportRealTools : public test::AgentHostBridgeFixture {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    copyBlinkyExample();
  }
  ToolResolver resolver() const override { return installedTools(); }
};

TEST_F(AgentHostImportRealTools, AddFilesAndASeedSweepThroughTheBridge) {
  auto host = makeHost();
  const auto window = openWindow();
  ASSERT_TRUE(start(*host));
  temp.write("outside/pwm/pwm.v", "module pwm(input clk, output out); assign out = clk; endmodule\n");
  const auto copying = copyWhatIsShown(window);  // the user copies what the sheet shows
  const auto [added, addOutput] = bridge(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"add_files","arguments":{"paths":[")" +
          (temp.path() / "outside/pwm").string() + R"("]}}})",
      60s);
  EXPECT_TRUE(added) << addOutput;
  EXPECT_THAT(addOutput, testing::HasSubstr(R"("isError":false)"));
  EXPECT_THAT(addOutput, testing::HasSubstr("src/pwm/pwm.v"));
  EXPECT_TRUE(fs::exists(folder / "src/pwm/pwm.v"));

  const auto [swept, sweepOutput] = bridge(
      R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"seed_sweep","arguments":{"count":2,"keep":true}}})",
      300s);
  EXPECT_TRUE(swept) << sweepOutput;
  EXPECT_THAT(sweepOutput, testing::HasSubstr(R"("isError":false)"));
  EXPECT_THAT(sweepOutput, testing::HasSubstr(R"(\"keptForBuilds\":true)")) << sweepOutput;
  ASSERT_TRUE(window->lastRun.get() && window->lastRun->value().sweep);
  // A copy: the pack below replaces the run it lies in.
  const auto record = *window->lastRun->value().sweep;
  const auto other = std::ranges::find_if(record.outcomes, [&](const auto& o) { return o.candidate != record.chosen; });
  ASSERT_NE(other, record.outcomes.end());
  const std::string seed = other->candidate.seed ? std::to_string(*other->candidate.seed) : "default";
  const auto [packed, packOutput] = bridge(
      R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"seed_sweep","arguments":{"pack":")" + seed +
          R"("}}})",
      120s);
  EXPECT_TRUE(packed) << packOutput;
  EXPECT_THAT(packOutput, testing::HasSubstr(R"("isError":false)")) << packOutput;
  EXPECT_EQ(window->lastRun->value().sweep->chosen, other->candidate);
  host->stopServer();
}

}  // namespace
}  // namespace quarnel
