// The two viewers over what the installed tools write: a VCD from iverilog
// and vvp running the example's testbench, and yosys JSON netlists.
#include "support/QtMainExecutor.hpp"
#include "viewers/rtl/RTLCanvas.hpp"
#include "viewers/rtl/RTLExport.hpp"
#include "viewers/rtl/RTLInspector.hpp"
#include "viewers/rtl/RTLViewer.hpp"
#include "viewers/waveform/WaveformCanvas.hpp"
#include "viewers/waveform/WaveformViewer.hpp"

#include "common/TestSupport.hpp"
#include "app/ViewerTestSupport.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSvgRenderer>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Passes one shell line to std::system, entering the folder first so that relative paths in the
// command land there. Commands joined with && stop at the first failure, so true means that the
// whole chain exited with 0.
bool run(const fs::path& folder, const std::string& command) {
  return std::system(("cd '" + folder.string() + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

/// Saves a picture of a widget for a person to look at, when asked to.
void snapshot(QWidget& widget, const std::string& name) {
  // With the variable unset nothing is drawn or written. The result of the save is ignored, so a
  // folder that doesn't exist gives no picture and no failed test.
  if (const char* folder = std::getenv("QUARNEL_VIEWER_SNAPSHOTS"))
    widget.grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}

// Starts from the widget's own palette, so roles not named here keep their colours. The page
// colour serves both windows and buttons, and the accent both links and the highlight.
void setAppearance(QWidget& widget, bool dark) {
  const auto colours = dark ? ViewerPalette::darkAppearance() : ViewerPalette::light();
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Base, colours.textBackground);
  palette.setColor(QPalette::Window, colours.underPage);
  palette.setColor(QPalette::Text, colours.label);
  palette.setColor(QPalette::WindowText, colours.label);
  palette.setColor(QPalette::Button, colours.underPage);
  palette.setColor(QPalette::ButtonText, colours.label);
  palette.setColor(QPalette::PlaceholderText, colours.secondaryLabel);
  palette.setColor(QPalette::Link, colours.accent);
  palette.setColor(QPalette::Highlight, colours.accent);
  widget.setPalette(palette);
}

const fs::path example = fs::path(QUARNEL_EXAMPLES) / "ice40-blinky";

TEST(ViewersRealTools, AnIcarusDumpOfTheExampleOpensAndKeepsItsRowsAcrossASecondRun) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  test::TempFolder folder;
  const std::string sources = "'" + (example / "sim" / "blinky_tb.v").string() + "' '" +
                              (example / "src" / "blinky.v").string() + "'";
  // As a simulation runs it: from the project folder, the dump going to build/.
  ASSERT_TRUE(run(folder.path(), "mkdir -p build && iverilog -o tb.vvp " + sources + " && vvp tb.vvp"));
  const auto vcd = folder.path() / "build" / "blinky_tb.vcd";
  // The second path is where the view is kept; the wait for view.json below depends on it.
  auto document = std::make_shared<WaveformDocument>(vcd, folder.path() / "view.json", folder.path());
  WaveformViewer viewer(document);
  viewer.resize(1000, 320);
  viewer.show();
  // The result comes back through the main executor, so it arrives only while events run. That is
  // why each load here is followed by settle and not by a direct check.
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return *document->waveform != nullptr; })) << document->error->value_or("");
  // These three rows show before the test adds any. The counter inside dut isn't among them, so
  // adding it makes the four rows expected after the second run.
  EXPECT_EQ(*document->shown, (std::vector<std::string>{"blinky_tb.led", "blinky_tb.clk", "blinky_tb.errors"}));
  document->addSignal("blinky_tb.dut.count");
  document->setCursor(500000);
  // The view is written some time after the change that causes it, so the file's appearance is
  // awaited.
  ASSERT_TRUE(test::settle([&] { return fs::exists(folder.path() / "view.json"); }));
  for (bool dark : {false, true}) {
    setAppearance(viewer, dark);
    snapshot(viewer, dark ? "waveform-dark" : "waveform-light");
  }

  // A second run with a changed design: the rows stay, the dump is new.
  ASSERT_TRUE(run(folder.path(), "sed 's/TICKS(4)/TICKS(2)/' '" + (example / "sim" / "blinky_tb.v").string() +
                                     "' > tb2.v && iverilog -o tb.vvp tb2.v '" + (example / "src" / "blinky.v").string() +
                                     "' && vvp tb.vvp"));
  // The waveform is already set by now, so a wait for non-null would end at once. Keeping the
  // first one lets the wait below tell the second dump from it.
  const auto first = *document->waveform;
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return *document->waveform != first; }));
  EXPECT_EQ(document->shown->size(), 4u);
  EXPECT_EQ(viewer.canvas()->signals.size(), 4u);
}

TEST(ViewersRealTools, YosysNetlistsShowTheTopStarredAndExport) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder folder;
  folder.write("param.v", R"(module sub #(parameter W = 4) (input [W-1:0] a, output [W-1:0] y);
  assign y = ~a;
endmodule
module top (input [7:0] \weird<name>&x , output [7:0] y);
  sub #(.W(8)) u (.a(\weird<name>&x ), .y(y));
endmodule
)");
  // The top instantiates sub with W=8 over its default of 4, so the netlist holds a specialised
  // copy of the module whose parameter the picker has to show.
  ASSERT_TRUE(run(folder.path(), "yosys -q -p 'read_verilog param.v; hierarchy -top top; proc; write_json param.json'"));
  auto document = std::make_shared<NetlistDocument>(folder.path() / "param.json");
  RTLViewer viewer(document);
  viewer.resize(900, 500);
  viewer.show();
  bool loaded = false;
  // The flag is set whether or not the load succeeded; a failed load is caught by the module count
  // that follows.
  document->load(QtMainExecutor::shared(), [&](bool) { loaded = true; });
  ASSERT_TRUE(test::settle([&] { return loaded; }));
  ASSERT_EQ(viewer.modulePicker()->count(), 2);
  EXPECT_TRUE(viewer.modulePicker()->isVisible());
  EXPECT_EQ(viewer.modulePicker()->itemText(0), "top \u2605");
  EXPECT_EQ(viewer.modulePicker()->itemText(1), "sub (W=8)");

  for (auto format : {RTLExport::Format::png, RTLExport::Format::svg}) {
    const auto target = folder.path() / (format == RTLExport::Format::png ? "top.png" : "top.svg");
    // Stands in for the file dialog, so it must be set before exportModule is called. It refers to
    // this pass's target, which is why each format sets it anew.
    viewer.chooseExportFile = [&](const QString& suggested, RTLExport::Format) {
      EXPECT_TRUE(suggested.startsWith("top."));
      return QString::fromStdString(target.string());
    };
    EXPECT_EQ(viewer.exportModule(format), std::nullopt);
  }
  EXPECT_TRUE(QSvgRenderer(QString::fromStdString((folder.path() / "top.svg").string())).isValid());
  // The escaped Verilog identifier holds <, > and &, which would break the SVG's markup if written
  // as they are. The search is for their entity forms.
  EXPECT_NE(folder.read("top.svg").find("weird&lt;name&gt;&amp;x"), std::string::npos);
  const QImage png(QString::fromStdString((folder.path() / "top.png").string()));
  ASSERT_TRUE(viewer.graph());
  // The picture has two pixels for each unit of the graph, rounded up: a graph 300.2 wide gives
  // 600.4 and so 601 pixels.
  EXPECT_EQ(png.width(), int(std::ceil(viewer.graph()->size.width * 2)));
}

TEST(ViewersRealTools, TheInspectorWalksASynthesizedNetlist) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder folder;
  ASSERT_TRUE(run(folder.path(), "yosys -q -p 'read_verilog " + (example / "src" / "blinky.v").string() +
                                     "; synth_ice40 -top blinky; write_json blinky.json'"));
  auto document = std::make_shared<NetlistDocument>(folder.path() / "blinky.json");
  RTLViewer viewer(document);
  viewer.resize(1100, 700);
  viewer.show();
  bool loaded = false;
  document->load(QtMainExecutor::shared(), [&](bool) { loaded = true; });
  ASSERT_TRUE(test::settle([&] { return loaded; }));
  const RTLGraph* graph = viewer.graph();
  ASSERT_TRUE(graph);
  EXPECT_GT(graph->cellCount(), 10u);
  // An edge joins one driver to one load, so a net with three loads counts once as a net and three
  // times as an edge.
  EXPECT_LT(graph->netCount(), graph->edges.size());  // nets fan out
  // The widest fan-out in the design: its driver's node lists 12 outputs.
  std::map<RTLPin, int> loads;
  // A pin's first edge creates its entry at zero, so the final count is the number of edges
  // leaving that driver. Pins that drive nothing have no entry.
  for (const auto& edge : graph->edges) ++loads[edge.from];
  const auto widest = std::ranges::max_element(loads, {}, [](const auto& entry) { return entry.second; });
  viewer.setSelection(RTLSelection::node(widest->first.node));
  EXPECT_TRUE(viewer.inspector()->isVisible());
  // Waits for the readout to leave 100 %, so that the return to 100 % further down is a real
  // change.
  ASSERT_TRUE(test::settle([&] { return viewer.zoomReadout()->text() != "100 %"; }));
  for (bool dark : {false, true}) {
    setAppearance(viewer, dark);
    snapshot(viewer, dark ? "rtl-dark" : "rtl-light");
  }
  viewer.setSelection(std::nullopt);
  // zoomBy takes a factor and not a target, so the inverse of the current zoom leads back to 1: at
  // 0.4 the factor is 2.5.
  viewer.canvas()->zoomBy(1 / viewer.canvas()->zoom(), QPointF(400, 360));
  EXPECT_EQ(viewer.zoomReadout()->text(), "100 %");
  // The loop above ended with the dark palette, which is still in place for this picture.
  snapshot(viewer, "rtl-dark-100");
}

}  // namespace
}  // namespace quarnel
