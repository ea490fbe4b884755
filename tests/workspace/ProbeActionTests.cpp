// The probe and drive actions the window hands its design viewers and the
// editor's line actions built on the same lookups: a signal's path in every
// instance of its module, those probed already left out, the drivable ones
// among them, and each action saving the project and bringing its panel.
#include "workspace/ProbeAction.hpp"

#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Paths = std::vector<std::string>;

struct TwoCounters : test::WorkspaceFixture {
  /// On an Artix-7 built with openXC7, which can have Virtual Inputs.
  explicit TwoCounters(std::string_view project =
                           R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
                           R"("top":"blink","flow":{"buildWith":"openxc7"}})") {
    folder.write("p.quarnel", project);
    folder.write("src/blink.v", "module blink(input clk, output led);\n  counter u_a(.clk(clk));\n"
                                "  counter u_b(.clk(clk));\nendmodule\n");
    folder.write("src/counter.v", "module counter(input clk);\n  reg [3:0] count;\n  reg [3:0] table [0:1];\n"
                                  "  always @(posedge clk) begin : step\n    reg [70:0] wide;\n  end\nendmodule\n");
    EXPECT_TRUE(load());
  }
  std::vector<std::string> titles(std::int64_t line, const std::string& word) {
    std::vector<std::string> texts;
    for (const auto& action : model->editorLineActions(line, word, folder.path() / "src/counter.v"))
      texts.push_back(action.title + (action.perform ? "" : " (off)"));
    return texts;
  }
};

TEST(ProbeAction, OffersEveryInstanceUntilProbedAndDrivesWhatItCan) {
  TwoCounters design;
  const auto action =
      ProbeAction::forWorkspace(*design.model, design.model->logicAnalyzer(), design.model->virtualInputs());
  EXPECT_EQ(action.candidates("count", "counter"), (Paths{"u_a.count", "u_b.count"}));
  EXPECT_EQ(action.driveCandidates("count", "counter"), (Paths{"u_a.count", "u_b.count"}));
  EXPECT_TRUE(action.candidates("table", "counter").empty()) << "a memory";
  EXPECT_TRUE(action.candidates("count", "blink").empty()) << "another module's";

  action.probe("u_b.count");
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return design.model->showsLogicAnalyzer.get(); }));
  EXPECT_EQ(design.model->logicAnalyzer().logicAnalyzerSettings().probes,
            (std::vector<LogicAnalyzerSettings::Probe>{{"u_b.count"}}));
  EXPECT_TRUE(design.model->logicAnalyzer().logicAnalyzerSettings().enabled);
  EXPECT_EQ(action.candidates("count", "counter"), Paths{"u_a.count"}) << "probed once, offered no more";

  action.drive("u_a.count");
  ASSERT_TRUE(test::pumpUntil(design.main, [&] { return design.model->showsVirtualInputs.get(); }));
  EXPECT_EQ(action.driveCandidates("count", "counter"), Paths{"u_b.count"});
}

// The editor's line counts from 0; the word's signal is looked up in the
// module around the line. A signal that can't be driven says why.
TEST(ProbeAction, TheEditorOffersTheWordUnderTheClick) {
  TwoCounters design;
  EXPECT_EQ(design.titles(1, "count"),
            (std::vector<std::string>{"Probe \u201Cu_a.count\u201D with the Logic Analyzer",
                                      "Probe \u201Cu_b.count\u201D with the Logic Analyzer",
                                      "Drive \u201Cu_a.count\u201D with Virtual Inputs",
                                      "Drive \u201Cu_b.count\u201D with Virtual Inputs"}));
  const auto wide = design.titles(4, "wide");
  ASSERT_EQ(wide.size(), 4u);
  EXPECT_EQ(wide[0], "Probe \u201Cu_a.step.wide\u201D with the Logic Analyzer");
  EXPECT_TRUE(wide[2].ends_with(" (off)")) << "why it isn't driven: " << wide[2];
  EXPECT_TRUE(design.titles(1, "nothing").empty());

  design.model->editorLineActions(1, "count", design.folder.path() / "src/counter.v").front().perform();
  ASSERT_TRUE(test::pumpUntil(design.main,
                              [&] { return design.model->logicAnalyzer().logicAnalyzerSettings().probes.size() == 1; }));
  EXPECT_EQ(design.titles(1, "count").front(), "Probe \u201Cu_b.count\u201D with the Logic Analyzer");
}

// On iCE40 the editor offers probing and says once why nothing is driven.
TEST(ProbeAction, APartWithoutVirtualInputsOffersNothingToDrive) {
  TwoCounters design(test::minimalProject);
  const auto action =
      ProbeAction::forWorkspace(*design.model, design.model->logicAnalyzer(), design.model->virtualInputs());
  EXPECT_TRUE(action.driveCandidates("count", "counter").empty());
  const auto titles = design.titles(1, "count");
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1], "Probe \u201Cu_b.count\u201D with the Logic Analyzer");
  EXPECT_EQ(titles[2],
            "Quarnel can't reach the JTAG of this family (ice40) for Virtual Inputs yet: so far AMD 7-series built with "
            "openXC7. (off)");
}

}  // namespace
}  // namespace quarnel
