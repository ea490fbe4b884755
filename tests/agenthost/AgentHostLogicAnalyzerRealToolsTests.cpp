// la_configure on the iCEBreaker's Empty Project with the installed yosys,
// nextpnr-ice40 and icepack: the analyzer is judged by the sources on disk
// the moment after an edit, its UART readout shares the board's pins with
// the project's own constraints, and the answer says what was built.
#include "AgentHostToolsFixture.hpp"
#include "creation/ShippedBoardProjects.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

const char* counterTop =
    "module top(input clk, output [6:0] led);\n"
    "  reg [23:0] count = 0;\n"
    "  always @(posedge clk) count <= count + 1;\n"
    "  wire [3:0] mode = 4'd9;\n"
    "  assign led = count[23:17];\n"
    "endmodule\n";

class AgentHostLogicAnalyzerRealTools : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack");
    const auto made = test::newBoardProject(temp.path(), "Breaker", "1bitsquared.icebreaker", std::nullopt);
    ASSERT_TRUE(made);
    folder = *made;
  }
  ToolResolver resolver() const override { return installedTools(); }
  std::shared_ptr<AgentHost> boardsHost() {
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    s.database = &*DeviceDatabase::shared();
    s.boards = [boards = boards] { return boards; };
    return AgentHost::create(s);
  }
  std::shared_ptr<WorkspaceModel> window() {
    WorkspaceModel::Services services;
    services.boards = [boards = boards] { return boards; };
    return openWindow(std::move(services));
  }
  JSONValue configure(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::configureLogicAnalyzer, *JSONValue::parse(arguments)), 300s));
  }
  std::shared_ptr<const BoardLibrary> boards = test::shippedBoards();
};

TEST_F(AgentHostLogicAnalyzerRealTools, AnEditJustMadeOnDiskIsBuiltWithTheAnalyzerOnTheBoardsUART) {
  auto host = boardsHost();
  const auto model = window();
  // The agent's edit: the window's watcher hasn't read it when la_configure comes.
  temp.write("Breaker/src/top.v", counterTop);
  const auto configured = configure(*host, R"({"probes":["count","mode"],"samples":256})");
  ASSERT_TRUE(configured.member("problems")) << configured.encodedData();
  EXPECT_EQ(field(configured, "problems"), "[]");
  EXPECT_EQ(field(configured, "readout"), "uart");
  EXPECT_EQ(field(*configured.member("build"), "status"), "succeeded") << configured.encodedData();
  EXPECT_EQ(field(configured, "next"), "Program the board (program_device), then capture with la_arm.");
  EXPECT_EQ(field(configured, "notes"),
            R"(["The probe mode is a constant after synthesis: the analyzer will always read 9 on it."])");
  ASSERT_TRUE(model->lastRun.get());
  EXPECT_TRUE(model->lastRun.get()->logicAnalyzer) << "the bitstream holds the analyzer";
  EXPECT_TRUE(model->project.get()->project.logicAnalyzer->enabled);
  // The board's PCF lists the UART; the readout's own lines gave way to it.
  const auto readout = temp.read("Breaker/build/la/la_uart.pcf");
  EXPECT_THAT(readout, testing::HasSubstr("# uart_rx: placed by constraints/"));
  EXPECT_THAT(readout, testing::Not(testing::HasSubstr("set_io")));
}

}  // namespace
}  // namespace quarnel
