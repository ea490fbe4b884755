// The Logic Analyzer panel's Capture against a board whose analyzer is a
// model read through the real JTAG transport: the saved capture opens in
// the waveform viewer at its trigger, and Open Last Capture opens it again.
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "instruments/LogicAnalyzerView.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/AnalyzerRig.hpp"
#include "workspace/LogicAnalyzerModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace quarnel {
namespace {

// The test builds what a capture needs before it clicks: a project on disk with one probe, a
// recorded build, a detected board and a connect function that leads to the model analyzer. After
// that each wait guards the next step, since loading, capturing and opening the waveform finish
// later than the calls that start them.
TEST(LogicAnalyzerViewCapture, CapturesAndOpensTheCaptureAtItsTrigger) {
  test::TempFolder folder;
  folder.write("p.quarnel",
               R"({"schema":1,"name":"p","target":{"family":"xilinx7","device":"XC7A35T","package":"CSG324"},)"
               R"("top":"top","sources":["src/*.v"],"flow":{"buildWith":"openxc7"},)"
               R"("logicAnalyzer":{"enabled":true,"probes":[{"path":"u_core.count"}]}})");
  folder.write("src/top.v", "module top(input clk);\n  core u_core(.clk(clk));\nendmodule\n");
  folder.write("src/core.v", "module core(input clk);\n  reg [7:0] count;\nendmodule\n");
  // Capture stays disabled until there is a build with the analyzer, so it is recorded before the
  // model loads the project.
  test::recordAnalyzerBuild(folder.path(), test::jtagLayout());
  USBDevice board;
  board.vendorID = 0x0403;
  board.productID = 0x6010;
  board.locationID = 0x01100000;
  WorkspaceModel::Services services;
  services.makeResolver = [] { return test::resolverOf({{"openocd", "/usr/bin/openocd"}}); };
  services.detectBoard = [board](const ProjectFile&) { return DetectedBoard{std::nullopt, board}; };
  auto model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  auto analyzer = test::countingAnalyzer();
  analyzer->triggerAfterPolls = 3;
  // Replaced before the click, because the capture connects through this function. The mutex, the
  // counter and the list are made in place, as nothing here reads them afterwards.
  model->logicAnalyzer().logicAnalyzer->connect = test::modelConnect(analyzer, std::make_shared<std::mutex>(),
                                                     std::make_shared<std::atomic<int>>(0),
                                                     std::make_shared<std::vector<std::string>>());
  model->logicAnalyzer().showLogicAnalyzer();
  {
    // The view works on references into the model, so this inner scope destroys it before close()
    // is called below.
    LogicAnalyzerView view(*model, model->logicAnalyzer(), model->virtualInputs(), model->projectBoard(),
                           model->programming());
    view.show();
    auto* capture = view.findChild<QPushButton*>("capture");
    ASSERT_TRUE(capture);
    // A disabled button ignores clicks, which would surface only as a timeout further down.
    // Checking first prints the footer's own reason.
    ASSERT_TRUE(capture->isEnabled()) << view.findChild<QLabel*>("status")->text().toStdString();
    QTest::mouseClick(capture, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return model->logicAnalyzer().logicAnalyzer->lastCapture.get().has_value(); }))
        << model->logicAnalyzer().logicAnalyzer->failure.get().value_or("no failure");
    const auto saved = *model->logicAnalyzer().logicAnalyzer->lastCapture.get();
    EXPECT_EQ(saved.parent_path(), folder.path() / "build/.reports/la");
    EXPECT_FALSE(model->showsLogicAnalyzer.get()) << "the capture takes the panel's place";
    // The waveform can be there before its marker is set, so the wait asks for both before the
    // marker is dereferenced.
    ASSERT_TRUE(waitFor([&] { return model->waveform.get() && model->waveform.get()->marker.get().has_value(); }));
    const auto trigger = WaveformDocument::analyzerTrigger(**model->waveform.get()->waveform);
    ASSERT_TRUE(trigger);
    EXPECT_EQ(*model->waveform.get()->marker.get(), *trigger);
    EXPECT_GT(*trigger, 0.0) << "samples before the trigger are kept";

    model->logicAnalyzer().showLogicAnalyzer();
    // Redraws at once, so the button can be looked up on the next line without a wait.
    view.rebuild();
    auto* open = view.findChild<QPushButton*>("openLastCapture");
    ASSERT_TRUE(open);
    QTest::mouseClick(open, Qt::LeftButton);
    EXPECT_TRUE(waitFor([&] { return model->waveform.get() && model->waveform.get()->url() == saved; }));
  }
  model->close();
}

}  // namespace
}  // namespace quarnel
