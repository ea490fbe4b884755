#include "workspace/WaveformDocument.hpp"

#include "readout/VCDWriter.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr std::string_view vcd = R"($timescale 1ns $end
$scope module tb $end
$var wire 1 ! clk $end
$var wire 8 " count [7:0] $end
$var parameter 32 # W $end
$scope module dut $end
$var wire 1 $ q $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
0!
b0 "
0$
#5
1!
#10
0!
b1 "
1$
#20
b11111111 "
#30
)";

struct Document {
  test::TempFolder folder;
  ManualExecutor main;
  fs::path file = folder.write("sim/tb.vcd", vcd);
  fs::path viewFile = folder.path() / ".quarnel" / "waves" / "sim" / "tb.vcd.json";
  std::shared_ptr<WaveformDocument> document = std::make_shared<WaveformDocument>(file, viewFile);

  /// Loads and waits; false when the load did not end in time.
  bool load() {
    bool done = false;
    document->load(main, [&] { done = true; });
    return test::pumpUntil(main, [&] { return done; });
  }
  /// Compares and waits; false when it did not end in time.
  bool compare(const fs::path& other) {
    bool done = false;
    document->compare(main, other, [&] { done = true; });
    return test::pumpUntil(main, [&] { return done; });
  }
  WaveformSavedView saved() const { return WaveformSavedView::read(viewFile).value_or(WaveformSavedView{}); }
};

TEST(WaveformDocument, FirstOpeningShowsTheDefaultRowsAndWritesTheViewOnceAfterABurst) {
  Document d;
  ASSERT_TRUE(d.load());
  ASSERT_TRUE(*d.document->waveform);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count"}));
  EXPECT_FALSE(*d.document->isLoading);
  d.main.advance(300ms);
  d.document->setCursor(3);
  d.main.advance(300ms);
  d.document->setCursor(7);
  d.main.advance(499ms);
  EXPECT_FALSE(fs::exists(d.viewFile));
  d.main.advance(1ms);
  ASSERT_TRUE(fs::exists(d.viewFile));
  EXPECT_EQ(d.saved().cursor, 7);
  EXPECT_EQ(d.saved().signals.size(), 2u);
  fs::remove(d.viewFile);
  d.main.advance(2s);
  EXPECT_FALSE(fs::exists(d.viewFile));  // one write for the whole burst
  d.document->saveViewNow();
  EXPECT_FALSE(fs::exists(d.viewFile));  // nothing pending, nothing written
}

// Icarus lists a scope's nets before its variables, each by name; the rows
// open in the order the testbench declares them, what it doesn't name last
// in the dump's order.
TEST(WaveformDocument, DefaultRowsFollowTheSourceDeclarations) {
  Document d;
  std::vector<std::string> asked;
  d.document->declarationOrder = [&](const std::string& scope) {
    asked.push_back(scope);
    return Strings{"reset", "count", "W"};
  };
  ASSERT_TRUE(d.load());
  EXPECT_EQ(asked, Strings{"tb"});
  EXPECT_EQ(*d.document->shown, (Strings{"tb.count", "tb.clk"}));
  // A reload keeps the rows as they are.
  d.document->moveSignal(0, 1);
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count"}));
}

// An analyzer capture opens with the marker on its trigger sample: sample
// 2 of a 100 MHz capture, so 20 ns in; any other dump gets no marker.
TEST(WaveformDocument, AnAnalyzerCaptureOpensAtItsTrigger) {
  LACapture capture;
  capture.layout.lanes = {{"u_core.count", 0, 4}};
  capture.layout.clock = "clk";
  capture.layout.clockHz = 100'000'000;
  capture.bytesPerSample = 1;
  capture.data = {0x1, 0x2, 0x3, 0x4};
  capture.triggerIndex = 2;
  Document doc;
  const auto file = doc.folder.write("build/.reports/la/capture.vcd", VCDWriter::write(capture, "top", Date{}, "UART /dev/ttyUSB1"));
  Document opened;
  opened.document = std::make_shared<WaveformDocument>(file, std::nullopt);
  ASSERT_TRUE(opened.load());
  EXPECT_EQ(*opened.document->marker, 20'000.0) << "picoseconds";
  ASSERT_TRUE(doc.load());
  EXPECT_FALSE(*doc.document->marker);
}

TEST(WaveformDocument, ClosingWithinTheDelayStillWrites) {
  Document d;
  ASSERT_TRUE(d.load());
  d.document->setMarker(4);
  d.document->saveViewNow();
  EXPECT_EQ(d.saved().marker, 4);
}

TEST(WaveformDocument, RestoresTheSavedViewAgainstTheWaveform) {
  Document d;
  WaveformSavedView view;
  view.signals = {{"tb.dut.q", ValueFormat::Radix::binary, std::nullopt},
                  {"tb.gone", ValueFormat::Radix::signed_, std::nullopt},
                  {"tb.dut.q", ValueFormat::Radix::ascii, std::nullopt}};
  view.cursor = 10;
  view.marker = 99;
  view.start = 4;
  view.ticksPerPoint = 0.5;
  ASSERT_TRUE(view.save(d.viewFile));
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.dut.q", "tb.dut.q"}));
  EXPECT_EQ(d.document->radix("tb.dut.q"), ValueFormat::Radix::binary);  // the first entry wins
  EXPECT_EQ(*d.document->cursor, 10);
  EXPECT_EQ(*d.document->marker, std::nullopt);  // beyond the end
  EXPECT_EQ(d.document->restoredViewport, (WaveformDocument::Span{4, 0.5}));
}

TEST(WaveformDocument, ASavedViewOfVanishedSignalsFallsBackToTheDefaultRows) {
  Document d;
  WaveformSavedView view;
  view.signals = {{"old.one", std::nullopt, std::nullopt}};
  view.cursor = 12;
  ASSERT_TRUE(view.save(d.viewFile));
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count"}));
  EXPECT_EQ(*d.document->cursor, 12);
}

TEST(WaveformDocument, AReloadKeepsTheArrangementAndDropsWhatIsGone) {
  Document d;
  ASSERT_TRUE(d.load());
  d.document->addSignal("tb.dut.q");
  d.document->moveSignal(2, 0);
  d.document->selected.set("tb.count");
  d.document->setCursor(25);
  const auto first = *d.document->waveform;

  d.folder.write("sim/tb.vcd", "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n"
                               "$scope module dut $end\n$var wire 1 $ q $end\n$upscope $end\n$upscope $end\n"
                               "$enddefinitions $end\n#0\n0!\n0$\n#20\n1!\n");
  fs::remove(d.viewFile);
  ASSERT_TRUE(d.load());
  EXPECT_NE(*d.document->waveform, first);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.dut.q", "tb.clk"}));
  EXPECT_EQ(*d.document->selected, std::nullopt);
  EXPECT_EQ(*d.document->cursor, std::nullopt);

  // A failed reload leaves the waveform on screen and says why.
  const auto second = *d.document->waveform;
  d.folder.write("sim/tb.vcd", "$timescale 1ns $end\n$scope module tb $end\n$var wi");
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->waveform, second);
  EXPECT_EQ(*d.document->error, "This isn't a VCD waveform (no signal definitions).");
  EXPECT_FALSE(*d.document->isLoading);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.dut.q", "tb.clk"}));
}

TEST(WaveformDocument, AFileOverTheLimitIsRefusedBeforeItIsRead) {
  Document d;
  {
    std::ofstream grow(d.file, std::ios::binary | std::ios::trunc);
  }
  fs::resize_file(d.file, std::uintmax_t(WaveformDocument::sizeLimit) + 1);  // sparse: costs no disk
  ASSERT_TRUE(d.load());
  ASSERT_TRUE(*d.document->error);
  EXPECT_TRUE(d.document->error->value().starts_with("The waveform is too large to open ("));
  EXPECT_TRUE(d.document->error->value().ends_with("). Dump fewer signals or a shorter time."));
  EXPECT_FALSE(*d.document->waveform);
}

TEST(WaveformDocument, RowOperations) {
  Document d;
  ASSERT_TRUE(d.load());
  auto& doc = *d.document;
  doc.addSignals({2, 3, 1, 99});  // the parameter, q, count again, and no variable
  EXPECT_EQ(*doc.shown, (Strings{"tb.clk", "tb.count", "tb.W", "tb.dut.q"}));
  doc.addSignal("tb.clk");
  doc.moveSignal(0, 3);
  EXPECT_EQ(*doc.shown, (Strings{"tb.count", "tb.W", "tb.dut.q", "tb.clk"}));
  doc.moveSignal(2, 2);
  doc.moveSignal(0, 4);
  EXPECT_EQ(*doc.shown, (Strings{"tb.count", "tb.W", "tb.dut.q", "tb.clk"}));
  doc.setShown({"tb.clk", "tb.count", "tb.clk"});
  doc.selected.set("tb.clk");
  doc.removeSignal("tb.clk");
  EXPECT_EQ(*doc.shown, (Strings{"tb.count"}));
  EXPECT_EQ(*doc.selected, std::nullopt);

  doc.setRadix(ValueFormat::Radix::signed_, "tb.count");
  doc.setRadix(ValueFormat::Radix::hex, "tb.count");
  EXPECT_TRUE(doc.radixes->empty());
  EXPECT_EQ(doc.makeSavedView().signals.front().radix, std::nullopt);
}

TEST(WaveformDocument, ValuesAtTheCursorAndJumpsBetweenChanges) {
  Document d;
  ASSERT_TRUE(d.load());
  auto& doc = *d.document;
  const auto count = (*doc.waveform)->findVariable("tb.count").value();
  EXPECT_EQ(doc.valueAtCursor(count), std::nullopt);  // no cursor
  EXPECT_FALSE(doc.jumpToChange(false));
  EXPECT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(*doc.cursor, 5);
  doc.selected.set("tb.count");
  EXPECT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(*doc.cursor, 10);
  EXPECT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(doc.valueAtCursor(count), "FF");
  doc.setRadix(ValueFormat::Radix::signed_, "tb.count");
  EXPECT_EQ(doc.valueAtCursor(count), "-1");
  EXPECT_FALSE(doc.jumpToChange(true));
  EXPECT_TRUE(doc.jumpToChange(false));
  EXPECT_EQ(*doc.cursor, 10);
}

TEST(WaveformDocument, ComparingShowsBothRunsAndGoesToTheFirstDifference) {
  Document d;
  ASSERT_TRUE(d.load());
  const auto own = *d.document->waveform;
  std::string changed(vcd);
  changed.replace(changed.find("b11111111"), 9, "b11111110");
  const fs::path other = d.folder.write("sim/other.vcd", changed);

  ASSERT_TRUE(d.compare(other));
  ASSERT_TRUE(*d.document->comparison);
  EXPECT_EQ(d.document->comparison->value().other, other);
  EXPECT_NE(*d.document->waveform, own);
  EXPECT_EQ(d.document->ownWaveform(), own);
  const Strings rows{"tb.clk", "compare.tb.≈ clk", "tb.count", "compare.tb.≈ count",
                     "tb.W", "compare.tb.≈ W", "tb.dut.q", "compare.tb.dut.≈ q"};
  EXPECT_EQ(*d.document->shown, rows);
  EXPECT_EQ(*d.document->cursor, 20);
  EXPECT_EQ(*d.document->selected, "tb.count");
  EXPECT_EQ(d.document->valueAtCursor(*(*d.document->waveform)->findVariable("compare.tb.≈ count")), "FE");

  // A second comparison starts again from the own waveform; a failed one
  // leaves the comparison in force.
  ASSERT_TRUE(d.compare(other));
  EXPECT_EQ(*d.document->shown, rows);
  ASSERT_TRUE(d.compare(d.folder.path() / "missing.vcd"));
  EXPECT_TRUE(d.document->comparisonError->value().starts_with("The waveform couldn't be read: "));
  EXPECT_TRUE(*d.document->comparison);
  const fs::path foreign = d.folder.write("sim/foreign.vcd", "$scope module top $end\n$var wire 1 ! zz $end\n"
                                                              "$upscope $end\n$enddefinitions $end\n#0\n0!\n");
  ASSERT_TRUE(d.compare(foreign));
  EXPECT_EQ(*d.document->comparisonError,
            "No signal has a counterpart with the same name and width in the other waveform.");

  d.document->endComparison();
  EXPECT_EQ(*d.document->waveform, own);
  EXPECT_FALSE(*d.document->comparison);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count", "tb.W", "tb.dut.q"}));
  EXPECT_EQ(*d.document->cursor, 20);
}

TEST(WaveformDocument, AWaveformComparedWithItselfIsTheSame) {
  Document d;
  ASSERT_TRUE(d.load());
  ASSERT_TRUE(d.compare(d.file));
  ASSERT_TRUE(*d.document->comparison);
  const auto& result = d.document->comparison->value().result;
  EXPECT_FALSE(result.firstDifference());
  EXPECT_EQ(*d.document->cursor, std::nullopt);
}

}  // namespace
}  // namespace quarnel
