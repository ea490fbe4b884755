#include "simulation/VCDParser.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/StandingWorkers.hpp"
#include "viewers/waveform/WaveformCanvas.hpp"
#include "viewers/waveform/WaveformRenderer.hpp"
#include "viewers/waveform/WaveformViewer.hpp"

#include "common/TestSupport.hpp"
#include "app/ViewerTestSupport.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <cctype>
#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <cstdlib>
#include <thread>

namespace quarnel {
namespace {

constexpr std::string_view vcd = R"($timescale 1ns $end
$scope module tb $end
$var wire 1 ! clk $end
$var wire 8 " count [7:0] $end
$var wire 1 # flag $end
$upscope $end
$enddefinitions $end
#0
0!
b0 "
x#
#50
1!
b101 "
#68
b110 "
#100
0!
b1x "
#400
)";

std::shared_ptr<const Waveform> waveform() {
  static const auto parsed = std::make_shared<const Waveform>(VCDParser::parse(vcd, 1 << 20).value());
  return parsed;
}

/// A frame of the three rows at one tick per point, 610 points wide.
WaveformRenderer frame() {
  WaveformRenderer f;
  f.waveform = waveform();
  f.signals = f.waveform->variables;
  f.viewport = {0, 1, 400, f.waveform->endTime};
  f.size = QSizeF(610, 26 + 3 * 28);
  return f;
}

QImage render(const WaveformRenderer& f, const ViewerPalette& palette = ViewerPalette::light()) {
  QImage image(f.size.toSize(), QImage::Format_ARGB32);
  QPainter painter(&image);
  f.draw(painter, palette);
  return image;
}

bool greenish(QColor c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }
bool reddish(QColor c) { return c.red() > c.green() + 30 && c.red() > c.blue() + 30; }
bool dark(QColor c) { return c.lightness() < 120; }

/// Whether any pixel of the rectangle satisfies `test`.
template <class Test>
bool anyPixel(const QImage& image, QRect area, Test test) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (test(image.pixelColor(x, y))) return true;
  return false;
}

TEST(WaveformRendererTest, OnlyRowsSharingANameLeadWithTheirScope) {
  auto f = frame();
  auto twin = f.signals[0];
  twin.scope = {"dut"};
  f.signals = {f.signals[0], f.signals[2]};
  const QImage alone = render(f);
  f.signals[1] = twin;
  const QImage shared = render(f);
  const QRect firstName(0, 26, 134, 28);
  EXPECT_NE(alone.copy(firstName), shared.copy(firstName));
  f.signals[1] = frame().signals[1];
  EXPECT_EQ(render(f).copy(firstName), alone.copy(firstName));
}

TEST(WaveformRendererTest, OneBitLevelsSitSixPointsInsideTheRow) {
  const QImage image = render(frame());
  const int x = 210 + 75;  // clk is high from 50 to 100
  EXPECT_TRUE(anyPixel(image, QRect(x, 26 + 6 - 1, 1, 2), greenish));
  EXPECT_FALSE(anyPixel(image, QRect(x, 26 + 28 - 6 - 1, 1, 2), greenish));
  EXPECT_TRUE(anyPixel(image, QRect(210 + 25, 26 + 28 - 6 - 1, 1, 2), greenish));
  // An x level is a red band across the row.
  EXPECT_TRUE(reddish(image.pixelColor(210 + 200, 26 + 56 + 14)));
}

/// A frame of a dump's two rows at one tick per point, 610 points wide.
WaveformRenderer twoRows(std::string_view text) {
  WaveformRenderer f;
  f.waveform = std::make_shared<const Waveform>(VCDParser::parse(text, 1 << 20).value());
  f.signals = f.waveform->variables;
  f.viewport = {0, 1, 400, f.waveform->endTime};
  f.size = QSizeF(610, 26 + 2 * 28);
  return f;
}

// VHDL's letters as waveform viewers draw them: U as unknown, W paler,
// "-" a grey band, H and L as weak levels; a string as a value with its text.
TEST(WaveformRendererTest, VHDLLettersAndStringsDrawAsTheyRead) {
  const QImage image = render(twoRows("$scope module tb $end $var reg 1 ! s $end $var string 1 \" st $end $upscope $end "
                                      "$enddefinitions $end #0 U! sIDLE \" #100 W! #200 -! #300 H! sRUNNING \" #400"));
  const int middle = 26 + 14, high = 26 + 6;
  const QColor u = image.pixelColor(210 + 50, middle), w = image.pixelColor(210 + 150, middle);
  EXPECT_TRUE(reddish(u));
  EXPECT_TRUE(reddish(w) && w.lightness() > u.lightness()) << "W is a paler unknown";
  const QColor dontCare = image.pixelColor(210 + 250, middle);
  EXPECT_FALSE(reddish(dontCare) || greenish(dontCare));
  EXPECT_LT(dontCare.lightness(), image.pixelColor(605, middle).lightness()) << "a grey band";
  EXPECT_TRUE(anyPixel(image, QRect(210 + 310, high - 1, 40, 2), greenish)) << "H is high";
  EXPECT_FALSE(anyPixel(image, QRect(210 + 310, middle - 3, 40, 6), reddish));
  // Dashed: some of the weak level's run is left blank.
  bool blank = false;
  for (int x = 210 + 310; x < 210 + 350; ++x)
    blank = blank || !(greenish(image.pixelColor(x, high)) || greenish(image.pixelColor(x, high - 1)));
  EXPECT_TRUE(blank);
  EXPECT_TRUE(anyPixel(image, QRect(210 + 330, 26 + 28 + 9, 40, 10), dark)) << "RUNNING is written";
}

// One unknown letter after another is an edge, as a change of level is,
// and U is hatched where X is a plain band; an event is a mark at each
// occurrence, though each is a 1 like the one before.
TEST(WaveformRendererTest, UnknownLettersChangeAtAnEdgeAndEventsMarkEachOccurrence) {
  const QImage image = render(twoRows("$scope module tb $end $var reg 1 ! s $end $var event 1 \" ev $end $upscope $end "
                                      "$enddefinitions $end #0 U! #100 X! 1\" #200 U! 1\" #260 1\" #400"));
  const int middle = 26 + 14;
  for (const int x : {210 + 100, 210 + 200})
    EXPECT_LT(image.pixelColor(x, middle).lightness(), image.pixelColor(x + 20, middle).lightness() - 20)
        << "an edge at " << x;
  const auto uniform = [&](int from) {
    std::set<QRgb> colours;
    for (int x = from; x < from + 40; ++x) colours.insert(image.pixel(x, middle));
    return colours.size() == 1;
  };
  EXPECT_TRUE(uniform(210 + 130)) << "X is a plain band";
  EXPECT_FALSE(uniform(210 + 30)) << "U is hatched";
  const int eventMiddle = 26 + 28 + 14;
  for (const int x : {210 + 100, 210 + 200, 210 + 260})
    EXPECT_TRUE(anyPixel(image, QRect(x - 1, eventMiddle, 3, 1), greenish)) << "a mark at " << x;
  for (const int x : {210 + 150, 210 + 230, 210 + 330})
    EXPECT_FALSE(anyPixel(image, QRect(x - 1, eventMiddle - 6, 3, 12), greenish)) << "none at " << x;
  EXPECT_TRUE(anyPixel(image, QRect(210 + 150, 26 + 28 + 28 - 7, 1, 2), greenish)) << "a low line between them";
}

// A change from any level to any other is an edge, the letters written
// in either case: beside it the row is each level drawn alone, at it some
// pixel is neither.
TEST(WaveformRendererTest, EveryChangeOfLevelIsAnEdge) {
  const auto row = [](const std::string& changes) {
    return render(twoRows("$scope module tb $end $var reg 1 ! s $end $upscope $end $enddefinitions $end " + changes +
                          " #400"));
  };
  const std::string letters = "01xzuw-lh";
  for (const char from : letters) {
    const QImage before = row(std::string("#0 ") + from + "!");
    for (const char lower : letters) {
      if (lower == from) continue;
      const char to = char(std::toupper(static_cast<unsigned char>(lower)));
      const QImage after = row(std::string("#0 ") + to + "!");
      const QImage changed = row(std::string("#0 ") + from + "! #100 " + to + "!");
      bool edge = false;
      for (int y = 26 + 7; y <= 26 + 28 - 7; ++y)
        for (int x = 210 + 99; x <= 210 + 101; ++x)
          edge = edge || (changed.pixel(x, y) != before.pixel(x, y) && changed.pixel(x, y) != after.pixel(x, y));
      EXPECT_TRUE(edge) << from << " to " << to;
    }
  }
}

TEST(WaveformRendererTest, BusTextNeedsMoreThanEightPointsOfRoom) {
  auto f = frame();
  // 5 from 50 to 68 is 18 points wide: room 18 - 6 - 4 = 8, no text.
  const QImage narrow = render(f);
  EXPECT_FALSE(anyPixel(narrow, QRect(210 + 53, 26 + 28 + 9, 12, 10), dark));
  // At two points a tick the same segment is 36 wide and shows its value.
  f.viewport.ticksPerPoint = 0.5;
  const QImage wide = render(f);
  EXPECT_TRUE(anyPixel(wide, QRect(210 + 106, 26 + 28 + 9, 30, 10), dark));
  // A value with an x bit is filled red.
  EXPECT_TRUE(reddish(render(frame()).pixelColor(210 + 150, 26 + 28 + 14)));
}

TEST(WaveformRendererTest, NamesArePlainTextOnOneBaselineWhetherWholeOrCut) {
  auto f = frame();
  f.signals[0].name = "<b>clk</b>";
  const int width = int(QFontMetricsF(WaveformRenderer::nameFont()).horizontalAdvance("<b>clk</b>"));
  f.nameWidth = 8 + width + 76 + 4;
  const QImage whole = render(f);
  // Markup stays literal: the name reaches as far as its whole text.
  EXPECT_TRUE(anyPixel(whole, QRect(8 + width - 8, 26 + 6, 8, 14), dark));
  // A name cut to a narrower column starts with the same pixels, as the
  // kept layouts and the cut text share one baseline.
  f.nameWidth -= width / 2;
  const QImage cut = render(f);
  EXPECT_FALSE(anyPixel(cut, QRect(8 + width - 8, 26 + 6, 8, 14), dark));
  EXPECT_EQ(whole.copy(0, 26, 20, 28), cut.copy(0, 26, 20, 28));
}

/// Rows of 1-bit levels and 8-bit buses changing every few ticks, with x
/// and z stretches: rows of many changes, rows of few, and bus values.
std::shared_ptr<const Waveform> busyWaveform() {
  static const auto parsed = [] {
    std::string text = "$timescale 1ns $end\n$scope module tb $end\n";
    for (int i = 0; i < 12; ++i)
      text += fmt::format("$var wire {} s{} n{} $end\n", i % 2 ? 8 : 1, i, i);
    text += "$upscope $end\n$enddefinitions $end\n";
    for (int t = 0; t < 3000; t += 3) {
      text += fmt::format("#{}\n", t);
      for (int i = 0; i < 12; ++i) {
        if ((t / 3 + i) % (i + 1)) continue;
        const char* level = t > 1500 && t < 1600 ? (i % 4 ? "x" : "z") : ((t / 3 + i) % 2 ? "1" : "0");
        if (i % 2) text += fmt::format("b{:b} s{}\n", (t * 7 + i) % 256, i);
        else text += fmt::format("{}s{}\n", level, i);
      }
    }
    return std::make_shared<const Waveform>(VCDParser::parse(text, 1 << 24).value());
  }();
  return parsed;
}

QImage renderInto(const WaveformRenderer& f, double ratio, StandingWorkers* workers,
                  QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image((f.size * ratio).toSize(), format);
  image.setDevicePixelRatio(ratio);
  auto drawn = f;
  drawn.workers = workers;
  QPainter painter(&image);
  drawn.draw(painter, ViewerPalette::light());
  return image;
}

TEST(WaveformRendererTest, RowsDrawnOnWorkersAreThePixelsOfRowsDrawnInTurn) {
  StandingWorkers workers(3);
  WaveformRenderer f;
  f.waveform = busyWaveform();
  f.signals = f.waveform->variables;
  f.size = QSizeF(700, 26 + 10 * 28);
  f.selectedRow = 3;
  f.cursor = 1400;
  // Whole dump, the busy middle, values readable; rows scrolled by whole
  // and by part points (drawn in turn), and at two pixels a point.
  for (const double ticksPerPoint : {4.5, 1.0, 0.125})
    for (const double rowOffset : {0.0, 14.0, 7.5})
      for (const double ratio : {1.0, 2.0}) {
        f.viewport = {1000, ticksPerPoint, 490, f.waveform->endTime};
        f.rowOffset = rowOffset;
        const auto rounds = workers.sharedRounds();
        EXPECT_EQ(renderInto(f, ratio, &workers), renderInto(f, ratio, nullptr))
            << ticksPerPoint << " ticks a point, rows " << rowOffset << " up, ratio " << ratio;
        // Rows that share a pixel row are drawn in turn.
        EXPECT_EQ(workers.sharedRounds() > rounds, rowOffset * ratio == std::round(rowOffset * ratio));
      }
  // The canvas's own frame has no alpha.
  f.rowOffset = 0;
  EXPECT_EQ(renderInto(f, 1, &workers, QImage::Format_RGB32), renderInto(f, 1, nullptr, QImage::Format_RGB32));
}

TEST(WaveformRendererTest, ARowWhoseTraceIsMissingIsSkipped) {
  auto f = frame();
  f.signals[0].trace = 99;
  const QImage image = render(f);
  EXPECT_FALSE(anyPixel(image, QRect(210 + 60, 26, 30, 28), greenish));
  EXPECT_TRUE(anyPixel(image, QRect(210 + 60, 26 + 28, 30, 28), greenish));  // the rows after it still draw
}

TEST(WaveformRendererTest, NoWaveformDrawsOnlyTheBackgrounds) {
  WaveformRenderer f;
  f.size = QSizeF(300, 100);
  const QImage image = render(f);
  EXPECT_EQ(image.pixelColor(250, 50), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(100, 50), QColor(Qt::white));
}

TEST(WaveformRendererTest, TheCursorFlagTurnsLeftNearTheRightEdge) {
  auto f = frame();
  f.cursor = 390;  // 10 points from the right edge
  const auto flag = f.timeFlag(*f.cursor).value();
  EXPECT_LT(flag.rect.right(), flag.x);
  EXPECT_EQ(flag.text, "390 ns");
  f.cursor = 20;
  EXPECT_GT(f.timeFlag(*f.cursor)->rect.left(), f.timeFlag(*f.cursor)->x);
  EXPECT_EQ(f.timeFlag(-5), std::nullopt);
  EXPECT_EQ(WaveformRenderer::label(f.signals[1]), "count[7:0]");
  auto word = f.signals[1];
  word.name = "\\mem[0]";  // an array's word, as Icarus writes it
  EXPECT_EQ(WaveformRenderer::label(word), "mem[0][7:0]");
  EXPECT_EQ(WaveformRenderer::axisText(-3), "-3");
  EXPECT_EQ(WaveformRenderer::axisText(0.12345), "0.1235");
  EXPECT_EQ(WaveformRenderer::axisText(1e15), "1e+15");
}

struct WaveCanvas {
  WaveformCanvas canvas;
  std::vector<std::string> calls;
  WaveCanvas() {
    canvas.resize(610, 200);
    canvas.signals = waveform()->variables;
    canvas.setWaveform(waveform());
    canvas.onCursor = [this](double t) { calls.push_back("cursor " + std::to_string(int(t))); };
    canvas.onMarker = [this](std::optional<double> t) {
      calls.push_back(t ? "marker " + std::to_string(int(*t)) : "marker none");
    };
    canvas.onSelect = [this](std::optional<std::size_t> row) {
      calls.push_back(row ? "select " + std::to_string(*row) : "select none");
    };
    canvas.onMove = [this](std::size_t a, std::size_t b) {
      calls.push_back("move " + std::to_string(a) + " " + std::to_string(b));
    };
    canvas.onJump = [this](bool forward) { calls.push_back(forward ? "next" : "previous"); };
    canvas.onRemove = [this](std::size_t row) { calls.push_back("remove " + std::to_string(row)); };
    canvas.show();
  }
};

TEST(WaveformCanvasTest, FitsTheWaveformWithATwoPercentMargin) {
  WaveCanvas c;
  EXPECT_DOUBLE_EQ(c.canvas.viewport().ticksPerPoint, 1.02 * 400 / 400);
  EXPECT_DOUBLE_EQ(c.canvas.viewport().width, 400);
}

// The waveform with a later end, as a later part of the same read.
std::shared_ptr<const Waveform> endingAt(std::uint64_t end) {
  auto longer = std::make_shared<Waveform>(*waveform());
  longer->endTime = end;
  return longer;
}

// A later part of a read keeps the span the user zoomed to, where another
// waveform is fitted; a saved span beyond the part read waits, fitted,
// until a part reaches it.
TEST(WaveformCanvasTest, PartsOfAReadKeepTheSpanAndASavedSpanWaitsForTheRead) {
  WaveCanvas c;
  c.canvas.zoom(4, 0);
  const auto zoomed = c.canvas.viewport();
  c.canvas.setWaveform(endingAt(800), true);
  EXPECT_DOUBLE_EQ(c.canvas.viewport().ticksPerPoint, zoomed.ticksPerPoint);
  EXPECT_DOUBLE_EQ(c.canvas.viewport().start, zoomed.start);
  c.canvas.setWaveform(endingAt(1600));
  EXPECT_DOUBLE_EQ(c.canvas.viewport().ticksPerPoint, 1.02 * 1600 / 400);

  WaveformCanvas canvas;
  canvas.resize(610, 200);
  bool applied = false;
  canvas.onRestoredViewportApplied = [&] { applied = true; };
  canvas.restoredViewport = std::pair{1000.0, 0.5};
  canvas.reading = true;
  for (const std::uint64_t end : {400u, 800u}) {
    canvas.setWaveform(endingAt(end), end > 400);
    EXPECT_DOUBLE_EQ(canvas.viewport().start, 0) << end;
    EXPECT_DOUBLE_EQ(canvas.viewport().ticksPerPoint, 1.02 * double(end) / 400) << end;
    EXPECT_FALSE(applied) << end;
  }
  canvas.setWaveform(endingAt(1600), true);
  EXPECT_TRUE(applied);
  EXPECT_DOUBLE_EQ(canvas.viewport().start, 1000);
  EXPECT_DOUBLE_EQ(canvas.viewport().ticksPerPoint, 0.5);
}

// A clock of `cycles` cycles, long enough that its trace is summarized.
std::shared_ptr<const Waveform> clockOf(int cycles) {
  std::string text = "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n$upscope $end\n"
                     "$enddefinitions $end\n";
  for (int t = 0; t < 2 * cycles; ++t) text += fmt::format("#{}\n{}!\n", t * 5, t % 2);
  return std::make_shared<const Waveform>(VCDParser::parse(text, 1 << 24).value());
}

// A frame that walks a long trace's changes is slow: while a later part's
// summaries are being made, the canvas draws the part before with its own,
// and every frame has summaries. Another waveform is drawn at once.
TEST(WaveformCanvasTest, ALaterPartIsDrawnOnceItsSummariesAreMade) {
  WaveformCanvas canvas;
  canvas.resize(610, 200);
  const auto first = clockOf(4000), second = clockOf(8000), third = clockOf(16000);
  canvas.signals = first->variables;
  canvas.setWaveform(first);
  QTRY_VERIFY(canvas.hasSummaries());
  canvas.setWaveform(second, true);
  canvas.setWaveform(third, true);
  for (const auto& drawn = canvas.frame(); const auto* expected : {first.get(), second.get(), third.get()}) {
    if (drawn.waveform.get() != expected) continue;
    const int part = expected == first.get() ? 1 : expected == second.get() ? 2 : 3;
    EXPECT_TRUE(drawn.summaries) << "part " << part;
    // Its last values end where the part does, not at the new end.
    EXPECT_EQ(drawn.viewport.endTime, expected->endTime) << "part " << part;
  }
  EXPECT_NE(canvas.frame().waveform, nullptr);
  QTRY_COMPARE(canvas.frame().waveform, third);
  EXPECT_TRUE(canvas.frame().summaries);
  QTRY_COMPARE(first.use_count(), 1L);  // given back once the last part is drawn
  QTRY_COMPARE(second.use_count(), 1L);

  const auto other = clockOf(5000);
  canvas.setWaveform(other);
  EXPECT_EQ(canvas.frame().waveform, other);
}

TEST(WaveformCanvasTest, ClicksSetTheCursorOrTheMarkerAndDragsPan) {
  WaveCanvas c;
  c.canvas.zoom(4, 0);
  const double before = c.canvas.viewport().start;
  QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, QPoint(310, 100));
  QTest::mouseClick(&c.canvas, Qt::LeftButton, Qt::ShiftModifier, QPoint(310, 100));
  ASSERT_EQ(c.calls.size(), 2u);
  EXPECT_TRUE(c.calls[0].starts_with("cursor "));
  EXPECT_TRUE(c.calls[1].starts_with("marker "));
  // Two points of movement are still a click; three start a pan.
  QTest::mousePress(&c.canvas, Qt::LeftButton, {}, QPoint(400, 100));
  QTest::mouseMove(&c.canvas, QPoint(398, 100));
  QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, QPoint(398, 100));
  EXPECT_EQ(c.calls.size(), 3u);
  QTest::mousePress(&c.canvas, Qt::LeftButton, {}, QPoint(400, 100));
  QTest::mouseMove(&c.canvas, QPoint(360, 100));
  QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, QPoint(360, 100));
  EXPECT_EQ(c.calls.size(), 3u);
  EXPECT_GT(c.canvas.viewport().start, before);
}

TEST(WaveformCanvasTest, NamesColumnSelectsAndDragsRows) {
  WaveCanvas c;
  QTest::mousePress(&c.canvas, Qt::LeftButton, {}, QPoint(50, 26 + 5));
  QTest::mouseMove(&c.canvas, QPoint(50, 26 + 28 + 5));
  QTest::mouseMove(&c.canvas, QPoint(50, 26 + 28 + 9));
  QTest::mouseMove(&c.canvas, QPoint(50, 190));  // below the rows: the last row
  QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, QPoint(50, 190));
  EXPECT_EQ(c.calls, (std::vector<std::string>{"select 0", "move 0 1", "move 1 2"}));
  c.calls.clear();
  QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_EQ(c.calls, (std::vector<std::string>{"select none"}));
}

TEST(WaveformCanvasTest, KeysJumpZoomAndClear) {
  WaveCanvas c;
  c.canvas.setFocus();
  const double fit = c.canvas.viewport().ticksPerPoint;
  QTest::keyClick(&c.canvas, Qt::Key_Plus);
  EXPECT_DOUBLE_EQ(c.canvas.viewport().ticksPerPoint, fit / 1.5);
  QTest::keyClick(&c.canvas, Qt::Key_0);
  EXPECT_DOUBLE_EQ(c.canvas.viewport().ticksPerPoint, fit);
  QTest::keyClick(&c.canvas, Qt::Key_Right);
  QTest::keyClick(&c.canvas, Qt::Key_Left);
  QTest::keyClick(&c.canvas, Qt::Key_Delete);  // nothing selected
  c.canvas.selectedRow = 1;
  QTest::keyClick(&c.canvas, Qt::Key_Backspace);
  QTest::keyClick(&c.canvas, Qt::Key_Escape);
  c.canvas.marker = 10;
  QTest::keyClick(&c.canvas, Qt::Key_Escape);
  EXPECT_EQ(c.calls, (std::vector<std::string>{"next", "previous", "remove 1", "select none", "marker none"}));
}

TEST(WaveformCanvasTest, CtrlWheelZoomsAboutThePointerAndTheWheelPans) {
  WaveCanvas c;
  const double fit = c.canvas.viewport().ticksPerPoint;
  QWheelEvent zoomIn(QPointF(410, 100), QPointF(410, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&c.canvas, &zoomIn);
  EXPECT_NEAR(c.canvas.viewport().ticksPerPoint, std::max(0.025, fit / std::pow(1.01, 10)), 1e-12);
  const double start = c.canvas.viewport().start;
  QWheelEvent pan(QPointF(410, 100), QPointF(410, 100), QPoint(), QPoint(-120, 0), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
  QApplication::sendEvent(&c.canvas, &pan);
  EXPECT_NEAR(c.canvas.viewport().start, start + 10 * c.canvas.viewport().ticksPerPoint, 1e-9);
}

TEST(WaveformCanvasTest, AViewOfPartOfTheWaveformScrollsByItsBar) {
  WaveCanvas c;
  auto* bar = c.canvas.timeScrollBar();
  EXPECT_FALSE(bar->isVisible()) << "the whole waveform shows";
  c.canvas.zoom(4, 0);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->geometry().bottom(), c.canvas.height() - 1);
  EXPECT_EQ(bar->x(), int(WaveformCanvas::nameWidth)) << "under the traces";
  const auto& view = c.canvas.viewport();
  bar->setValue(bar->maximum());
  EXPECT_NEAR(view.start, view.clampedStart(1e12), view.ticksPerPoint);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_NEAR(view.start, view.clampedStart(1e12) - view.width * view.ticksPerPoint, 2 * view.ticksPerPoint)
      << "a page is a view's width";
  // Panning by wheel moves the bar along.
  const int before = bar->value();
  QWheelEvent pan(QPointF(410, 100), QPointF(410, 100), QPoint(), QPoint(120, 0), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
  QApplication::sendEvent(&c.canvas, &pan);
  EXPECT_LT(bar->value(), before);
}

// Rows that just fit beside the ruler no longer do once the time bar
// shows: the row bar comes, and the column it leaves above and below it is
// painted as the ruler and the background, not left as it was.
TEST(WaveformCanvasTest, TheRowBarsColumnIsPaintedAboveAndBelowIt) {
  WaveCanvas c;
  c.canvas.resize(610, 26 + 3 * 28);
  EXPECT_FALSE(c.canvas.rowScrollBar()->isVisible());
  c.canvas.zoom(4, 0);
  ASSERT_TRUE(c.canvas.timeScrollBar()->isVisible());
  ASSERT_TRUE(c.canvas.rowScrollBar()->isVisible());
  QPixmap picture(c.canvas.size());
  picture.fill(Qt::magenta);
  c.canvas.render(&picture);
  const QImage image = picture.toImage();
  const auto colours = ViewerPalette::from(c.canvas.palette());
  const int x = c.canvas.width() - 2, cornerY = c.canvas.height() - 2;
  EXPECT_EQ(image.pixelColor(x, 5), colours.textBackground);
  QImage ruler(1, 1, QImage::Format_RGB32);
  ruler.fill(colours.textBackground);
  QPainter(&ruler).fillRect(0, 0, 1, 1, colours.separator);
  EXPECT_EQ(image.pixelColor(x, 25), ruler.pixelColor(0, 0));
  EXPECT_EQ(image.pixelColor(x, cornerY), colours.textBackground);
}

TEST(WaveformCanvasTest, TheRowMenuFitsTheSignal) {
  WaveCanvas c;
  const auto titles = [](QMenu* menu) {
    QStringList all;
    for (QAction* action : menu->actions())
      if (!action->isSeparator()) all << action->text() + (action->isEnabled() ? "" : " (off)") + (action->isChecked() ? " ✓" : "");
    return all;
  };
  std::unique_ptr<QMenu> bit(c.canvas.rowMenu(QPointF(50, 26 + 5)));
  ASSERT_TRUE(bit);
  EXPECT_EQ(titles(bit.get()), (QStringList{"Move Up (off)", "Move Down", "Remove \u201cclk\u201d"}));
  std::unique_ptr<QMenu> bus(c.canvas.rowMenu(QPointF(50, 26 + 28 + 5)));
  EXPECT_EQ(titles(bus.get()).mid(0, 6), (QStringList{"Hexadecimal ✓", "Unsigned Decimal", "Signed Decimal", "Binary",
                                                       "ASCII", "Digital ✓"}));
  EXPECT_TRUE(titles(bus.get()).contains("Range\u2026 (off)"));
  EXPECT_FALSE(c.canvas.rowMenu(QPointF(50, 190)));   // below the rows
  EXPECT_FALSE(c.canvas.rowMenu(QPointF(300, 40)));   // trace area
}

TEST(WaveformViewerTest, ShowsProgressThenTheCanvasAndMirrorsTheDocument) {
  test::TempFolder folder;
  const auto file = folder.write("tb.vcd", vcd);
  auto document = std::make_shared<WaveformDocument>(file, folder.path() / "view.json", folder.path());
  WaveformViewer viewer(document);
  viewer.resize(900, 300);
  viewer.show();
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return *document->waveform != nullptr; }));
  EXPECT_EQ(viewer.canvas()->signals.size(), 3u);
  document->setCursor(60);
  document->setMarker(100);
  EXPECT_EQ(viewer.cursorText(), "Cursor 60 ns");
  EXPECT_EQ(viewer.distanceText(), "\u0394 \u221240 ns");
  EXPECT_EQ(viewer.canvas()->values[1], "05");
  // A click on a row name selects it in the document.
  QTest::mouseClick(viewer.canvas(), Qt::LeftButton, {}, QPoint(40, 26 + 28 + 4));
  EXPECT_EQ(*document->selected, "tb.count");
  EXPECT_EQ(viewer.canvas()->selectedRow, 1u);
  // The Add Signals menu is built when shown and disables what is shown.
  Q_EMIT viewer.addSignalsMenu()->aboutToShow();
  ASSERT_EQ(viewer.addSignalsMenu()->actions().size(), 1);
  QMenu* scope = viewer.addSignalsMenu()->actions()[0]->menu();
  EXPECT_EQ(scope->actions()[0]->text(), "All Signals of tb");
  EXPECT_EQ(scope->actions()[3]->text(), "count [7:0]");
  EXPECT_FALSE(scope->actions()[3]->isEnabled());
}

/// A dump long enough that a load shown in parts makes several, ending at
/// 3,999,990 ns.
std::string longDump() {
  std::string text(vcd.substr(0, vcd.find("#0")));
  for (int t = 0; t < 400'000; ++t)
    text += "#" + std::to_string(t * 10) + "\n" + "01"[t % 2] + "!\nb" + std::bitset<8>(std::size_t(t) % 256).to_string() + " \"\n";
  return text;
}

/// Settings that show a small dump's read in parts, one per window read.
VCDParser::Progress inParts() { return {.firstPart = {}, .partGrowth = 1, .lastPart = 1, .restWorthAPart = {}}; }

/// Calls `seen` with each part as the document shows it, after the views
/// that observed it first. A test that looked between rounds of the event
/// loop would miss the parts that one round applies with the whole dump,
/// as a busy machine's does.
[[nodiscard]] auto eachPartShown(WaveformDocument& document, std::function<void(const Waveform&)> seen) {
  return document.waveform.observe([&document, seen = std::move(seen)] {
    if (document.showsPart() && *document.waveform) seen(**document.waveform);
  });
}

// While a large dump is read the bar says how far; once it is read whole,
// and until the canvas can draw the rest, that it is being drawn.
TEST(WaveformViewerTest, TheReadingBarFollowsTheReadThenTheDrawing) {
  test::TempFolder folder;
  const auto file = folder.write("tb.vcd", longDump());
  auto document = std::make_shared<WaveformDocument>(file, folder.path() / "view.json", folder.path());
  WaveformViewer viewer(document);
  viewer.resize(900, 300);
  viewer.show();
  std::vector<QString> whileRead;
  bool visibleAtTheEnd = false;
  QString textAtTheEnd;
  const auto parts = eachPartShown(*document, [&](const Waveform&) { whileRead.push_back(viewer.readingText()); });
  // The whole dump comes once a part is drawn from its summaries, as a
  // read slower than the drawing gives it: a busy machine may hand every
  // part over at once with the whole, whose frames then walk its changes.
  std::atomic<bool> partDrawn = false;
  auto progress = inParts();
  progress.onRead = [&partDrawn](double share) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (share >= 1 && !partDrawn && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  document->load(QtMainExecutor::shared(), std::move(progress), [&] {
                   visibleAtTheEnd = !viewer.readingBar()->isHidden();
                   textAtTheEnd = viewer.readingText();
                 });
  ASSERT_TRUE(test::settle([&] {
    if (document->showsPart() && viewer.canvas()->hasSummaries()) partDrawn = true;
    return !*document->isLoading;
  }));
  EXPECT_TRUE(partDrawn);
  ASSERT_FALSE(whileRead.empty());
  EXPECT_TRUE(whileRead.front().startsWith("Reading the dump\u2026 ")) << whileRead.front().toStdString();
  EXPECT_TRUE(visibleAtTheEnd);
  EXPECT_EQ(textAtTheEnd, "Drawing the whole dump\u2026");
  ASSERT_TRUE(test::settle([&] { return viewer.readingBar()->isHidden(); }));
  EXPECT_TRUE(viewer.canvas()->hasSummaries());
  EXPECT_FALSE(viewer.canvas()->drawsPartBefore());
}

// A view that fitted the parts as they came fits the whole dump once it is
// drawn, as a dump shown whole at once is, also when it was saved while a
// part showed and the dump is opened again; one the user zoomed meanwhile
// stays where the user put it.
TEST(WaveformViewerTest, AViewFittedToThePartsFitsTheWholeDump) {
  test::TempFolder folder;
  const auto file = folder.write("tb.vcd", longDump());
  for (const bool zooms : {false, true}) {
    const auto viewFile = folder.path() / (zooms ? "zoomed.json" : "fitted.json");
    std::optional<WaveformViewport> zoomed;
    for (const bool reopened : {false, true}) {
      auto document = std::make_shared<WaveformDocument>(file, viewFile, folder.path());
      WaveformViewer viewer(document);
      viewer.resize(900, 300);
      viewer.show();
      const auto& view = viewer.canvas()->viewport();
      std::size_t partsFitted = 0;
      std::uint64_t lastPartEnd = 0;
      const auto parts = eachPartShown(*document, [&](const Waveform& part) {
        if (part.endTime == lastPartEnd) return;
        lastPartEnd = part.endTime;
        if (zooms && !zoomed) {
          viewer.canvas()->zoom(4, 0);
          zoomed = view;
        }
        partsFitted += view.ticksPerPoint == view.fitTicksPerPoint();
        // As a window closed while the dump is read leaves it.
        if (!reopened) document->saveViewNow();
      });
      document->load(QtMainExecutor::shared(), inParts());
      ASSERT_TRUE(test::settle([&] { return !*document->isLoading && viewer.readingBar()->isHidden(); }))
          << zooms << reopened;
      ASSERT_GT(lastPartEnd, 0u) << "the read was shown in parts";
      EXPECT_EQ(view.endTime, 3'999'990u);
      if (zooms) {
        ASSERT_TRUE(zoomed);
        EXPECT_DOUBLE_EQ(view.ticksPerPoint, zoomed->ticksPerPoint) << reopened;
        EXPECT_DOUBLE_EQ(view.start, zoomed->start) << reopened;
      } else {
        EXPECT_GT(partsFitted, 0u) << reopened;
        EXPECT_DOUBLE_EQ(view.start, 0) << reopened;
        EXPECT_DOUBLE_EQ(view.ticksPerPoint, view.fitTicksPerPoint()) << reopened;
        EXPECT_EQ(viewer.canvas()->frame().viewport, view) << "the frame draws the whole span";
      }
    }
  }
}

// Twenty rows in a view of about seven: a scroll bar shows, and a signal
// added from the menu lands at the bottom selected and scrolled into view.
TEST(WaveformViewerTest, RowsScrollAndAnAddedSignalIsSelectedInView) {
  std::string dump = "$timescale 1ns $end\n$scope module tb $end\n";
  for (int i = 0; i < 20; ++i) dump += "$var wire 1 s" + std::to_string(i) + " sig" + std::to_string(i) + " $end\n";
  dump += "$scope module dut $end\n$var wire 1 d deep $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n";
  for (int i = 0; i < 20; ++i) dump += "0s" + std::to_string(i) + "\n";
  dump += "1d\n#10\n";
  test::TempFolder folder;
  auto document = std::make_shared<WaveformDocument>(folder.write("tb.vcd", dump), std::nullopt);
  WaveformViewer viewer(document);
  viewer.resize(900, 300);
  viewer.show();
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return *document->waveform != nullptr; }));
  auto* canvas = viewer.canvas();
  ASSERT_EQ(canvas->signals.size(), 20u);
  QScrollBar* bar = canvas->rowScrollBar();
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(bar->maximum(), int(std::ceil(20 * WaveformCanvas::rowHeight - (canvas->height() - WaveformCanvas::rulerHeight))));
  bar->setValue(50);
  EXPECT_EQ(canvas->rowOffset(), 50);
  bar->setValue(0);

  Q_EMIT viewer.addSignalsMenu()->aboutToShow();
  QMenu* tb = viewer.addSignalsMenu()->actions()[0]->menu();
  QMenu* dut = tb->actions().back()->menu();
  ASSERT_TRUE(dut);
  dut->actions().back()->trigger();  // "deep"
  EXPECT_EQ(*document->selected, "tb.dut.deep");
  ASSERT_EQ(canvas->selectedRow, 20u);
  const auto rows = canvas->rowGeometry();
  EXPECT_GE(rows.tops[20] - canvas->rowOffset(), 0);
  EXPECT_LE(rows.tops[21] - canvas->rowOffset(), canvas->height() - WaveformCanvas::rulerHeight);
  EXPECT_EQ(bar->value(), int(std::lround(canvas->rowOffset())));

  // Rows that fit again take the bar away and the scroll with it.
  for (int i = 0; i < 15; ++i) document->removeSignal("tb.sig" + std::to_string(i));
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(canvas->rowOffset(), 0);
}

// A dump in a viewer, its modules declaring their signals in the orders given.
struct DeclaredDump {
  DeclaredDump(const std::string& dump, std::map<std::string, std::vector<std::string>> orders)
      : document(std::make_shared<WaveformDocument>(folder.write("tb.vcd", dump), std::nullopt)), viewer(document) {
    document->declarationOrder = [orders = std::move(orders)](const std::string& module) {
      const auto found = orders.find(module);
      return found == orders.end() ? std::vector<std::string>{} : found->second;
    };
    document->load(QtMainExecutor::shared());
  }
  bool loaded() const {
    return test::settle([&] { return *document->waveform != nullptr; });
  }
  /// The Add Signals menu of the top-level scope, filled again.
  QMenu* topMenu() {
    Q_EMIT viewer.addSignalsMenu()->aboutToShow();
    return viewer.addSignalsMenu()->actions()[0]->menu();
  }
  static QStringList titles(QMenu* menu) {
    QStringList shown;
    for (auto* action : menu->actions()) shown << action->text();
    return shown;
  }

  test::TempFolder folder;
  std::shared_ptr<WaveformDocument> document;
  WaveformViewer viewer;
};

// Icarus dumps the nets, then the registers, each by name: the menu lists
// a scope's signals, and "All Signals of" adds them, in the order the
// testbench declares them, after the rows already shown; a nested scope
// the source doesn't name keeps the dump's order.
TEST(WaveformViewerTest, AddedSignalsFollowTheDeclarations) {
  DeclaredDump shown(
      "$timescale 1ns $end\n$scope module tb $end\n$var wire 8 a count $end\n$var wire 1 e done $end\n"
      "$var reg 1 b clk $end\n$var reg 1 c reset $end\n$scope module dut $end\n$var wire 1 y z $end\n"
      "$var wire 1 x w $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\nb0 a\n0b\n0c\n0e\n0x\n0y\n#10\n",
      {{"tb", {"clk", "reset", "count", "done"}}});
  ASSERT_TRUE(shown.loaded());
  auto& document = shown.document;
  document->setShown({"tb.count"});

  QMenu* tb = shown.topMenu();
  EXPECT_EQ(DeclaredDump::titles(tb), (QStringList{"All Signals of tb", "", "clk", "reset", "count [7:0]", "done", "", "dut"}));
  tb->actions()[0]->trigger();
  EXPECT_EQ(*document->shown, (std::vector<std::string>{"tb.count", "tb.clk", "tb.reset", "tb.done"}));
  EXPECT_EQ(*document->selected, "tb.clk") << "the first added row";
  tb->actions().back()->menu()->actions()[0]->trigger();
  EXPECT_EQ(*document->shown, (std::vector<std::string>{"tb.count", "tb.clk", "tb.reset", "tb.done", "tb.dut.z", "tb.dut.w"}));
}

// An instance scope names no module: its declaration order is that of the
// module the design's instance tree gives it, found below the testbench's
// node and followed down the instance names; without the tree it keeps
// the dump's order.
TEST(WaveformViewerTest, InstanceScopesFollowTheirModulesDeclarations) {
  DeclaredDump shown(
      "$timescale 1ns $end\n$scope module tb $end\n$var reg 1 a clk $end\n$scope module dut $end\n"
      "$var wire 4 b count $end\n$var wire 1 c carry $end\n$scope module u_div $end\n$var wire 1 d tick $end\n"
      "$var reg 1 e q $end\n$upscope $end\n$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n0a\n#10\n",
      {{"counter", {"carry", "count", "u_div"}}, {"divider", {"q", "tick"}}});
  ASSERT_TRUE(shown.loaded());
  DesignHierarchy::Node divider{.id = "unused:tb/dut#0/u_div#0", .instanceName = "u_div", .type = "divider"};
  DesignHierarchy::Node counter{.id = "unused:tb/dut#0", .instanceName = "dut", .type = "counter", .children = {divider}};
  DesignHierarchy hierarchy;
  hierarchy.root = DesignHierarchy::Node{.id = "top", .type = "top"};
  hierarchy.unused = {DesignHierarchy::Node{.id = "unused:tb", .type = "tb", .children = {counter}}};
  const auto dutMenu = [&] { return shown.topMenu()->actions().back()->menu(); };

  EXPECT_EQ(DeclaredDump::titles(dutMenu()), (QStringList{"All Signals of dut", "", "count [3:0]", "carry", "", "u_div"}))
      << "before the design is read";
  shown.viewer.designHierarchy = [&] { return &hierarchy; };
  QMenu* dut = dutMenu();
  EXPECT_EQ(DeclaredDump::titles(dut), (QStringList{"All Signals of dut", "", "carry", "count [3:0]", "", "u_div"}));
  EXPECT_EQ(DeclaredDump::titles(dut->actions().back()->menu()), (QStringList{"All Signals of u_div", "", "q", "tick"}));
  dut->actions().back()->menu()->actions()[0]->trigger();
  EXPECT_EQ(*shown.document->shown, (std::vector<std::string>{"tb.clk", "tb.dut.u_div.q", "tb.dut.u_div.tick"}));
}

// What the reader passed over is said in a line over the canvas, once the
// whole dump is read; a dump read whole has none. Variables outside every
// scope are offered as a group of their own.
TEST(WaveformViewerTest, SaysWhatOfTheDumpItPassedOverAndOffersUnscopedSignals) {
  test::TempFolder folder;
  const auto file = folder.write("tb.vcd", "$var wire 1 ! loose $end\n$scope module tb $end\n$var wire 4 \" mem[0] [3:0] $end\n"
                                           "$upscope $end\n$enddefinitions $end\n#0\n0!\nb1 \"\n#5\nr1.5 !\n1!\n");
  auto document = std::make_shared<WaveformDocument>(file, std::nullopt);
  WaveformViewer viewer(document);
  viewer.resize(900, 300);
  viewer.show();
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return *document->waveform != nullptr && !*document->isLoading; }));
  EXPECT_TRUE(viewer.skippedBar()->isVisibleTo(&viewer));
  EXPECT_EQ(viewer.skippedText(),
            "\u26a0 1 part of the dump could not be read and is left out; the first is line 10: \u201cr1.5 !\u201d.");
  EXPECT_EQ(*document->shown, (std::vector<std::string>{"loose", "tb.mem[0]"}));
  Q_EMIT viewer.addSignalsMenu()->aboutToShow();
  const auto menus = viewer.addSignalsMenu()->actions();
  ASSERT_EQ(menus.size(), 2);
  EXPECT_EQ(menus[0]->text(), "Outside Every Scope");
  EXPECT_EQ(menus[0]->menu()->actions()[2]->text(), "loose");
  EXPECT_EQ(menus[1]->menu()->actions()[2]->text(), "mem[0] [3:0]");

  folder.write("tb.vcd", "$var wire 1 ! loose $end\n$enddefinitions $end\n#0\n0!\n");
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return !*document->isLoading; }));
  EXPECT_FALSE(viewer.skippedBar()->isVisibleTo(&viewer));
}

// A row's name that names nothing is said so; one that fits several says
// which, never that it names nothing.
TEST(WaveformViewerTest, TheBarTellsARowOfNothingFromARowThatFitsSeveral) {
  using Row = WaveformDocument::UnshownRow;
  const std::pair<std::vector<Row>, std::string> cases[] = {
      {{{"u", {"tb.u", "tb.v.u"}}}, "\u26a0 \u201cu\u201d fits tb.u and tb.v.u: name one by its path."},
      {{{"gone", {}}, {"clk", {"tb.clk", "tb.dut.clk"}}, {"d", {"a.d", "b.d", "c.d"}}},
       "\u26a0 No signal, array or scope of this dump is named \u201cgone\u201d. \u201cclk\u201d fits tb.clk and "
       "tb.dut.clk; \u201cd\u201d fits a.d, b.d, and c.d: name one of each by its path."},
      {{{"a", {}}, {"b", {}}}, "\u26a0 No signal, array or scope of this dump is named \u201ca\u201d and \u201cb\u201d: "
                               "those rows aren't shown."},
  };
  auto document = std::make_shared<WaveformDocument>("tb.vcd", std::nullopt);
  WaveformViewer viewer(document);
  for (const auto& [rows, text] : cases) {
    document->unshownRows.set(rows);
    EXPECT_EQ(viewer.unshownText().toStdString(), text);
  }
}

TEST(WaveformViewerTest, AFailedFirstLoadShowsItsSentence) {
  test::TempFolder folder;
  auto document = std::make_shared<WaveformDocument>(folder.write("tb.vcd", "not a dump"), std::nullopt);
  WaveformViewer viewer(document);
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return !*document->isLoading; }));
  EXPECT_EQ(*document->error, "This isn't a VCD waveform (no signal definitions).");
}

TEST(WaveformViewerTest, ComparesWithAChosenDumpAndStopsAgain) {
  test::TempFolder folder;
  const auto file = folder.write("tb.vcd", vcd);
  std::string changed(vcd);
  changed.replace(changed.find("b110 \""), 6, "b111 \"");
  changed.replace(changed.find("flag"), 4, "flags");
  const auto other = folder.write("run2.vcd", changed);
  auto document = std::make_shared<WaveformDocument>(file, std::nullopt);
  WaveformViewer viewer(document);
  viewer.resize(900, 300);
  viewer.show();
  document->load(QtMainExecutor::shared());
  ASSERT_TRUE(test::settle([&] { return *document->waveform != nullptr; }));
  EXPECT_FALSE(viewer.comparisonBar()->isVisible());

  std::optional<std::filesystem::path> choice;  // the chooser cancelled
  viewer.chooseComparisonFile = [&] { return choice; };
  viewer.compareWith();
  EXPECT_FALSE(viewer.comparisonBar()->isVisible());

  choice = other;
  viewer.compareWith();
  ASSERT_TRUE(test::settle([&] { return document->comparison->has_value(); }));
  EXPECT_TRUE(viewer.comparisonBar()->isVisible());
  const auto sample = document->comparison->value().result.firstDifference()->first->sample;
  EXPECT_EQ(viewer.comparisonText(),
            QString("Compared with run2.vcd: tb.count first differs at sample %1 (6 here, 7 there).").arg(sample));
  EXPECT_TRUE(viewer.showDifferenceButton()->isVisibleTo(&viewer));
  EXPECT_EQ(viewer.showDifferenceButton()->toolTip(), "72 ns");
  EXPECT_EQ(viewer.unmatchedLabel()->text(), "1 without a partner");
  EXPECT_EQ(viewer.unmatchedLabel()->toolTip(), "tb.flag");
  EXPECT_EQ(viewer.canvas()->signals.size(), 4u);  // clk and count, each with the other run's
  document->setCursor(0);
  viewer.showDifferenceButton()->click();
  EXPECT_EQ(*document->cursor, 72);
  EXPECT_EQ(*document->selected, "tb.count");

  // A failed comparison shows its sentence; Stop Comparing clears both.
  choice = folder.path() / "gone.vcd";
  viewer.compareWith();
  ASSERT_TRUE(test::settle([&] { return document->comparisonError->has_value(); }));
  EXPECT_TRUE(viewer.comparisonText().startsWith("\u26a0 The waveform couldn't be read: "));
  EXPECT_FALSE(viewer.showDifferenceButton()->isVisibleTo(&viewer));
  viewer.stopComparingButton()->click();
  EXPECT_FALSE(viewer.comparisonBar()->isVisible());
  EXPECT_EQ(viewer.canvas()->signals.size(), 2u);

  choice = file;
  viewer.compareWith();
  ASSERT_TRUE(test::settle([&] { return document->comparison->has_value(); }));
  EXPECT_TRUE(viewer.comparisonText().startsWith("Compared with tb.vcd: the same in all "));
}

}  // namespace
}  // namespace quarnel
