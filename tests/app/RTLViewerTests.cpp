/*
 * Tests the RTL diagram from its drawing up to the whole viewer. The canvas tests send real mouse,
 * wheel and key events and read back zoom, offset and reported selections. The renderer tests draw
 * into images and compare pixels, taking a plain frame, drawn without an index or kept layer, as
 * the reference for the faster ways. The export, inspector and viewer tests work on the files,
 * buttons and labels a user meets. Graphs are built by hand in small helpers, so the coordinates
 * in the assertions follow from the numbers there. Loading a netlist is asynchronous, so those
 * tests wait with settle before they look.
 */
#include "support/QtMainExecutor.hpp"
#include "viewers/rtl/RTLCanvas.hpp"
#include "viewers/rtl/RTLExport.hpp"
#include "viewers/rtl/RTLInspector.hpp"
#include "viewers/rtl/RTLPixelLayer.hpp"
#include "viewers/rtl/RTLRenderer.hpp"
#include "viewers/ViewerControls.hpp"
#include "viewers/rtl/RTLViewer.hpp"
#include "workspace/WorkspaceModel.hpp"

#include "common/TestSupport.hpp"
#include "app/ViewerTestSupport.hpp"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QKeyEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>
#include <QWheelEvent>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace quarnel {
namespace {

// One input port wired to one cell, with coordinates that the tests below rely on. The wire leaves
// the port at its right edge, 40 + 64 = 104, and mid-height, 100 + 28 / 2 = 114. It then drops
// along x = 150 from y = 114 to 200. The size can be changed without moving the contents, so the
// fitting tests can ask for a huge or an empty drawing.
RTLGraph diagram(double width = 400, double height = 300) {
  RTLGraph graph;
  graph.moduleName = "top";
  graph.isTop = true;
  graph.size = {width, height};
  RTLNode in;
  // The markup characters in the id and name have to be escaped on export, or the SVG would not
  // parse as XML.
  in.id = "port:weird<name>&x";
  in.kind = RTLNode::Kind::inputPort;
  in.name = "weird<name>&x";
  in.frame = {40, 100, 64, 28};
  RTLNode cell;
  cell.id = "cell:u";
  cell.kind = RTLNode::Kind::lut;
  cell.name = "u";
  cell.cellType = "SB_LUT4";
  cell.frame = {200, 90, 100, 44};
  RTLEdge edge;
  edge.from = {in.id, in.name};
  edge.to = {cell.id, "I0"};
  edge.netName = in.name;
  edge.points = {{104, 114}, {150, 114}, {150, 200}, {200, 200}};
  graph.nodes = {in, cell};
  graph.edges = {edge};
  return graph;
}

// A shown canvas with its callbacks recorded in order. The callbacks are set after setGraph, so
// whatever that call reports is not in the lists. They capture this, so a Canvas must stay where
// it was constructed and not be copied or moved.
struct Canvas {
  RTLCanvas canvas;
  std::vector<double> zooms;
  std::vector<std::optional<RTLSelection>> selections;
  explicit Canvas(QSize size = {800, 600}) {
    canvas.resize(size);
    canvas.setGraph(diagram());
    canvas.onZoomChange = [this](double zoom) { zooms.push_back(zoom); };
    canvas.onSelect = [this](const std::optional<RTLSelection>& s) { selections.push_back(s); };
    canvas.show();
  }
};

// In the 800 by 600 view, the 400 by 300 drawing could be doubled but stops at 1, which leaves
// margins of (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150. At 1600 by 300 the width decides:
// 800 / 1600 = 0.5.
TEST(RTLCanvasTest, FitsNeverAboveOneHundredPercentAndCentres) {
  Canvas c;
  c.canvas.zoomToFit();
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 1);
  EXPECT_EQ(c.canvas.offset(), QPointF(200, 150));
  c.canvas.setGraph(diagram(1600, 300));
  c.canvas.zoomToFit();
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 0.5);
  EXPECT_FALSE(c.canvas.horizontalScrollBar()->isVisible());
  // A large drawing in both directions fits whole, below 5 % where it must,
  // and zooming out stops there.
  c.canvas.setGraph(diagram(1e5, 1e5));
  // The height is the tighter side here: 600 / 1e5 = 0.006, well below the usual 0.05. Halving it
  // would give 0.003, so the unchanged zoom shows that the fit is the lower limit.
  c.canvas.zoomToFit();
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 600 / 1e5);
  c.canvas.zoomBy(0.5);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 600 / 1e5);
  c.canvas.setGraph(diagram(1600, 300));
  // Forty halvings go far past any limit, so the result is the floor itself and not a step on the
  // way to it.
  for (int i = 0; i < 40; ++i) c.canvas.zoomBy(0.5);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 0.05) << "a small drawing keeps the 5 % floor";

  // A view without area gives no scale to fit to, so the request ends without a zoom report even
  // though a graph is set.
  RTLCanvas empty;
  empty.resize(0, 0);
  empty.setGraph(diagram());
  bool told = false;
  empty.onZoomChange = [&](double) { told = true; };
  empty.zoomToFit();
  EXPECT_FALSE(told);
}

// A long chain fitted whole would be a thin line: it opens filling the view
// across, from its start, with a scroll bar along it; zooming out still
// ends with all of it.
TEST(RTLCanvasTest, AStripOpensAcrossTheViewWithScrollBars) {
  // Fitted whole, this drawing would have a zoom of 800 / 1e5 = 0.008 and stand 8 pixels tall.
  // requestFit therefore fits the height instead, whereas zoomToFit in the test above fits the
  // whole drawing.
  Canvas c;
  c.canvas.setGraph(diagram(1e5, 1000));
  c.canvas.requestFit();
  // The horizontal bar takes its height from the view, so the zoom is worked out from 600 less the
  // bar. The height is read from the widget because it depends on the style.
  const int bar = c.canvas.horizontalScrollBar()->height();
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), (600.0 - bar) / 1000);
  EXPECT_DOUBLE_EQ(c.canvas.offset().x(), 0);
  QScrollBar* along = c.canvas.horizontalScrollBar();
  ASSERT_TRUE(along->isVisible());
  EXPECT_FALSE(c.canvas.verticalScrollBar()->isVisible());
  EXPECT_EQ(along->value(), 0);
  // The bar's range is the part of the scaled drawing that does not fit across the view, rounded
  // up so that the last fraction of a pixel can be reached. Its value is the offset with the sign
  // turned: 1000 gives an offset of -1000.
  EXPECT_EQ(along->maximum(), int(std::ceil(1e5 * c.canvas.zoom() - 800)));
  along->setValue(1000);
  EXPECT_DOUBLE_EQ(c.canvas.offset().x(), -1000);
  // From an offset of -300, the drag below moves 600 to the right and would end at +300. It has to
  // stop at 0, with the bar following.
  along->setValue(300);
  // Dragging stops at the drawing's end rather than running off into space.
  QTest::mousePress(&c.canvas, Qt::LeftButton, {}, QPoint(100, 300));
  QTest::mouseMove(&c.canvas, QPoint(700, 300));
  QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, QPoint(700, 300));
  EXPECT_DOUBLE_EQ(c.canvas.offset().x(), 0);
  EXPECT_EQ(along->value(), 0);
  // The step limit ends the loop even if the zoom stopped falling short of lowestZoom, so a
  // failure shows up in the check below and not as a hang.
  for (int steps = 0; c.canvas.zoom() > c.canvas.lowestZoom() && steps < 30; ++steps) c.canvas.zoomStep(false);
  // At the lowest zoom the drawing is exactly as wide as the view, so the bar has nothing to
  // scroll and goes away.
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 800 / 1e5);
  EXPECT_FALSE(along->isVisible());
}

// A step goes to the next level in its direction, not by a factor. A zoom between levels, such as
// 0.8 or 0.3, first lands on the neighbouring one, 1 or 0.25. At either end the step returns the
// zoom it was given.
TEST(RTLCanvasTest, ZoomStepsGoFromLevelToLevelByWheelAndKeys) {
  Canvas c;
  EXPECT_DOUBLE_EQ(c.canvas.steppedZoom(1, true), 1.25);
  EXPECT_DOUBLE_EQ(c.canvas.steppedZoom(1, false), 0.75);
  EXPECT_DOUBLE_EQ(c.canvas.steppedZoom(0.8, true), 1);
  EXPECT_DOUBLE_EQ(c.canvas.steppedZoom(0.3, false), 0.25);
  EXPECT_DOUBLE_EQ(c.canvas.steppedZoom(4, true), 4);
  EXPECT_DOUBLE_EQ(c.canvas.steppedZoom(0.05, false), 0.05) << "the floor of a small drawing";
  // More steps than there are levels between 1 and 4, so the zoom now rests at the top. One more
  // step must leave the offset alone too, or the diagram would creep at the limit.
  for (int i = 0; i < 10; ++i) c.canvas.zoomStep(true);
  const QPointF offset = c.canvas.offset();
  c.canvas.zoomStep(true);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 4);
  EXPECT_EQ(c.canvas.offset(), offset);
  EXPECT_EQ(c.zooms.back(), 4) << "a step at the limit still tells";
  // One notch of a wheel is one step, about the pointer.
  QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::ControlModifier, Qt::NoScrollPhase, false);
  // An angle delta of -120 is one notch towards the user, which goes from the top level, 4, to the
  // next one down, 3.
  QApplication::sendEvent(&c.canvas, &wheel);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 3);
  // The keys, which the window's text size commands share, go to the
  // diagram while it has the focus.
  c.canvas.setFocus();
  // Qt sends ShortcutOverride to the focused widget before it looks for a shortcut. Accepting it
  // makes the key arrive as an ordinary key press, so the window's command for the same keys does
  // not run.
  QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_Equal, Qt::ControlModifier, "=");
  QApplication::sendEvent(&c.canvas, &override);
  EXPECT_TRUE(override.isAccepted());
  // The keys continue from the 3 the wheel left: down to 2, up to 3 again, then Ctrl+0 back to 1.
  // The order of these checks matters.
  QTest::keyClick(&c.canvas, Qt::Key_Minus, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 2);
  QTest::keyClick(&c.canvas, Qt::Key_Equal, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 3);
  QTest::keyClick(&c.canvas, Qt::Key_0, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(c.canvas.zoom(), 1);
  // A zoom is given to us as a factor and shown in per cent. A fraction of a per cent is kept
  // where there is one, as in 0.015, and whole values such as 0.05 show no decimal.
  EXPECT_EQ(RTLViewer::zoomText(0.004), "0.4 %");
  EXPECT_EQ(RTLViewer::zoomText(0.015), "1.5 %");
  EXPECT_EQ(RTLViewer::zoomText(0.05), "5 %");
  EXPECT_EQ(RTLViewer::zoomText(1.25), "125 %");
}

// A selection is reported on each click, also when it is cleared, so the size of the list tells a
// click from a pan and its entries tell what was hit.
TEST(RTLCanvasTest, ClicksSelectNodesOverEdgesAndDragsPan) {
  Canvas c;  // zoom 1, offset 0: view points are diagram points
  // The cell spans 200 to 300 across and 90 to 134 down, so this point is well inside it.
  QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, QPoint(250, 110));
  ASSERT_EQ(c.selections.size(), 1u);
  EXPECT_EQ(c.selections[0], RTLSelection::node("cell:u"));
  QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, QPoint(250, 110));
  EXPECT_EQ(c.selections[1], std::nullopt);  // the selected node again deselects
  // The wire's vertical run lies at x = 150 between y = 114 and 200. A click 4 to its right still
  // counts as on it, since a line of a pixel or so would be hard to hit.
  QTest::mouseClick(&c.canvas, Qt::LeftButton, {}, QPoint(154, 160));
  EXPECT_EQ(c.selections[2], RTLSelection::edge(diagram().edges[0].id()));  // 4 points from the net
  // Two points of movement are a click (on empty space); three a pan.
  QTest::mousePress(&c.canvas, Qt::LeftButton, {}, QPoint(600, 500));
  QTest::mouseMove(&c.canvas, QPoint(602, 500));
  QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, QPoint(602, 500));
  EXPECT_EQ(c.selections.size(), 4u);
  EXPECT_EQ(c.selections[3], std::nullopt);
  QTest::mousePress(&c.canvas, Qt::LeftButton, {}, QPoint(600, 500));
  QTest::mouseMove(&c.canvas, QPoint(603, 500));
  QTest::mouseRelease(&c.canvas, Qt::LeftButton, {}, QPoint(603, 500));
  EXPECT_EQ(c.selections.size(), 4u);
  // Once the movement counts as a pan, the offset takes all 3 points of it, including those that
  // were needed to tell it from a click.
  EXPECT_EQ(c.canvas.offset(), QPointF(3, 0));
  c.canvas.setFocus();
  QTest::keyClick(&c.canvas, Qt::Key_Escape);
  // Escape reports even though nothing is selected by now; the click on empty space had already
  // cleared the selection.
  EXPECT_EQ(c.selections.size(), 5u);
}

// A grid of boxes with short nets between neighbours and a few nets that
// cross the whole drawing, as layered layouts route them.
RTLGraph wideDiagram() {
  // The boxes form 20 columns and 20 rows. The last starts at 40 + 19 * 290 = 5,550 across and 40
  // + 19 * 145 = 2,795 down, which leaves a free strip at the right and the bottom for the long
  // nets.
  RTLGraph graph;
  graph.size = {6'000, 3'000};
  for (int i = 0; i < 400; ++i) {
    RTLNode node;
    node.id = "n" + std::to_string(i);
    node.name = node.id;
    node.kind = i % 3 ? RTLNode::Kind::lut : RTLNode::Kind::register_;
    node.frame = {40.0 + (i % 20) * 290, 40.0 + (i / 20) * 145, 120, 60};
    graph.nodes.push_back(node);
  }
  // Each box is wired to the next one, so there is one edge fewer than there are boxes, and i + 1
  // stays a valid index.
  for (int i = 0; i + 1 < 400; ++i) {
    RTLEdge edge;
    edge.from = {graph.nodes[i].id, "Q"};
    edge.to = {graph.nodes[i + 1].id, "D"};
    edge.width = i % 4 ? 1 : 8;
    edge.netName = i % 5 ? "net" + std::to_string(i) : "$auto";
    const auto a = graph.nodes[i].frame, b = graph.nodes[i + 1].frame;
    // The usual route leaves 60 to the right of the box, turns to the next box's height and enters
    // it from the left. At a row's end, as for i = 19, the last run goes all the way back, from x
    // = 5,730 to 40.
    const double mid = a.maxX() + 60;
    edge.points = {{a.maxX(), a.y + 30}, {mid, a.y + 30}, {mid, b.y + 30}, {b.x, b.y + 30}};
    // Edges 0, 37, 74 and so on run down the right side and along y = 2,950, below the last row of
    // boxes. Such a wire can cross a view that holds neither of its ends, which an index by end
    // points would miss.
    if (i % 37 == 0) edge.points = {{a.maxX(), a.y + 30}, {5'900, a.y + 30}, {5'900, 2'950}, {100, 2'950}};
    graph.edges.push_back(edge);
  }
  return graph;
}

// Draws the part of the graph in visible into a 600 by 400 image. The painter is scaled before it
// is moved, so the move is in diagram units and the view's corner lands on pixel (0, 0). Callers
// pass a view of 600 / scale by 400 / scale to fill the image. A null index makes the renderer
// test everything.
QImage frameOf(const RTLGraph& graph, const RTLSpatialIndex* index, QRectF visible, double scale,
               std::optional<RTLSelection> selection, RTLRenderer::TextCache* texts = nullptr) {
  QImage image(QSize(600, 400), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.scale(scale, scale);
  painter.translate(-visible.topLeft());
  RTLRenderer{graph, std::move(selection), true, scale, index, texts}.draw(painter, visible, ViewerPalette::light());
  return image;
}

// So does one whose text was laid out by earlier frames, whatever their view.
TEST(RTLRendererTest, AFrameFromTheSpatialIndexEqualsOneThatTestsEverything) {
  // The views cover the drawing's start, its middle, its far corner, its bottom, all of it at
  // once, and a place where there is nothing. Some selections lie outside the view, such as n150
  // at x = 2,940 when the view starts at 5,500.
  const auto graph = wideDiagram();
  const RTLSpatialIndex index(graph);
  // Kept across all the cases, not made anew for each, so that text laid out at one scale and
  // place meets a frame at another.
  RTLRenderer::TextCache texts;
  const struct {
    QPointF corner;
    double scale;
    std::optional<RTLSelection> selection;
  } cases[] = {
      {{0, 0}, 1, std::nullopt},
      {{2'300, 1'200}, 1, RTLSelection::edge("n37.Q>n38.D")},
      {{5'500, 2'700}, 0.5, RTLSelection::node("n150")},
      {{3'000, 2'800}, 0.35, std::nullopt},  // a long net's bottom run alone
      {{0, 0}, 0.1, RTLSelection::edge("n74.Q>n75.D")},
      {{-5'000, -5'000}, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    const QRectF visible(c.corner, QSizeF(600 / c.scale, 400 / c.scale));
    const QImage plain = frameOf(graph, nullptr, visible, c.scale, c.selection);
    EXPECT_TRUE(plain == frameOf(graph, &index, visible, c.scale, c.selection))
        << c.corner.x() << "," << c.corner.y() << " at " << c.scale;
    // The second frame repeats the first, so it finds the text that the first has put in the
    // cache.
    for (int frame = 0; frame < 2; ++frame)
      EXPECT_TRUE(plain == frameOf(graph, &index, visible, c.scale, c.selection, &texts))
          << c.corner.x() << "," << c.corner.y() << " at " << c.scale << " with kept text, frame " << frame;
  }
  EXPECT_FALSE(texts.labels.empty());
  // The bottom run of the long nets crosses that view far from both ends.
  const QImage bottom = frameOf(graph, &index, QRectF(3'000, 2'800, 600 / 0.35, 400 / 0.35), 0.35, std::nullopt);
  // Pixel column 300 is 3,000 + 300 / 0.35, about 3,857 in the diagram, and row 52 is where y =
  // 2,950 falls.
  EXPECT_NE(bottom.pixelColor(300, int((2'950 - 2'800) * 0.35)), QColor(Qt::white));
}

// A driver's overlapping wires are cut into stretches drawn once: at
// zooms where a wire is a pixel or more, the picture is the one its nets
// make drawn apart, as they are from drivers of their own.
TEST(RTLRendererTest, CuttingADriversOverlappingWiresKeepsThePicture) {
  // Twelve nets start at (20, 20), run along y = 20, go down at their own x and end with a short
  // run to the right. With oneDriver they come from the same pin; otherwise the geometry is the
  // same but each has its own driver, so nothing is shared.
  const auto fanOut = [](bool oneDriver) {
    RTLGraph graph;
    for (int k = 1; k <= 12; ++k) {
      RTLEdge edge;
      const std::string name = "e" + std::to_string(k);
      edge.from = {oneDriver ? "d" : name, "Q"};
      edge.to = {name, "D"};
      edge.netName = "$auto";
      edge.width = k == 4 ? 8 : 1;  // one bus: two bus marks on one spot darken it
      // k % 6 gives two nets the same column: 1 and 7 both go down at x = 75, to y = 52 and 184.
      // Their overlap is thus partly vertical, not just along the top.
      const double x = 40 + 35.0 * (k % 6), y = 30 + 22.0 * k;
      edge.points = {{20, 20}, {x, 20}, {x, y}, {x + 25, y}};
      // This net is a lone top run, listed from right to left, so the cutting also has to handle a
      // wire that goes the other way.
      if (k == 5) edge.points = {{x, 20}, {20, 20}};
      graph.edges.push_back(edge);
    }
    return graph;
  };
  const auto shared = fanOut(true), apart = fanOut(false);
  const RTLSpatialIndex sharedIndex(shared), apartIndex(apart);
  // Fewer segments prove that overlaps were really merged. Without this, equal pictures could
  // simply mean that nothing had been cut.
  EXPECT_LT(sharedIndex.segments().size(), apartIndex.segments().size());
  for (const double scale : {1.0, 2.0}) {
    const QRectF visible(0, 0, 600 / scale, 400 / scale);
    EXPECT_TRUE(frameOf(shared, &sharedIndex, visible, scale, std::nullopt) ==
                frameOf(apart, &apartIndex, visible, scale, std::nullopt))
        << "at " << scale;
  }
}

// Far out, wires are cut to the view: a piece beside it, however close,
// never lands on its edge, and a layer kept from a frame of another view
// draws as a new one does. Every box shows, a wire between two of them
// too, and the selection in the accent.
TEST(RTLRendererTest, AFarFrameCutsWiresToItsViewAndShowsEveryBox) {
  // At the scale of 0.1 used here, the two boxes cover pixels 100 to 110 and 200 to 210 across and
  // 100 to 104 down. The wire between them lies on row 102.
  RTLGraph graph;
  for (const double x : {1'000.0, 2'000.0}) {
    RTLNode node;
    node.id = "cell:n" + std::to_string(int(x));
    node.kind = RTLNode::Kind::lut;
    node.frame = {x, 1'000, 100, 40};
    graph.nodes.push_back(node);
  }
  const auto wire = [&](std::string name, std::vector<RTLPoint> points) {
    RTLEdge edge;
    edge.from = {graph.nodes[0].id, "O"};
    edge.to = {name, "I"};
    edge.netName = "$auto";
    edge.points = std::move(points);
    graph.edges.push_back(edge);
  };
  wire("between", {{1'100, 1'020}, {2'000, 1'020}});
  // At y = -10 and x = -10, these two wires fall one pixel above and to the left of the image's
  // origin. Clamping them to the view in place of dropping them would paint its first row or
  // column.
  wire("above", {{0, -10}, {5'000, -10}});  // within a pen's margin of the view
  wire("left", {{-10, 0}, {-10, 3'000}});
  graph.size = {3'000, 2'000};
  // The drawing takes the graph over, so from here on ids are read through drawing.graph(). The
  // wire helper still refers to the moved-from graph and must not be called again.
  const RTLDrawing drawing{std::move(graph)};
  const auto palette = ViewerPalette::light();
  const auto frame = [&](std::optional<RTLSelection> selection, RTLPixelLayer* kept, QRectF visible) {
    QImage image(QSize(400, 300), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Drawing units to pixels from the origin, the view a fraction of a
    // pixel in, as a canvas panned by a trackpad has it.
    painter.scale(0.1, 0.1);
    RTLRenderer{drawing.graph(), std::move(selection), true, 0.1, &drawing.index(), nullptr, kept}.draw(painter, visible,
                                                                                                    palette);
    return image;
  };
  // The corner at 6 units is 0.6 of a pixel in. The view ends at 390.6 by 290.6 pixels, which is
  // why the edge loops below stop at 390 and 290.
  const QRectF view(6, 6, 3'900, 2'900);
  const QImage plain = frame(std::nullopt, nullptr, view);
  for (int x = 0; x < 390; ++x) EXPECT_EQ(plain.pixelColor(x, 0), palette.textBackground) << "top, at " << x;
  for (int y = 0; y < 290; ++y) EXPECT_EQ(plain.pixelColor(0, y), palette.textBackground) << "left, at " << y;
  EXPECT_NE(plain.pixelColor(150, 102), palette.textBackground) << "the wire between the boxes";
  EXPECT_NE(plain.pixelColor(105, 102), palette.textBackground) << "a box";
  EXPECT_NE(plain.pixelColor(205, 102), palette.textBackground) << "the other";
  EXPECT_NE(plain.pixelColor(105, 102), plain.pixelColor(150, 102));
  RTLPixelLayer kept;
  // This frame's picture is dropped; it is drawn so that the layer holds the size and contents of
  // another view before it is used again.
  frame(std::nullopt, &kept, QRectF(0, 0, 1'000, 500));
  EXPECT_TRUE(frame(std::nullopt, &kept, view) == plain);
  const QImage lit = frame(RTLSelection::edge(drawing.graph().edges[0].id()), &kept, view);
  EXPECT_EQ(lit.pixelColor(150, 102), palette.accent) << "a lit net shows, however thin its pen";
  const QImage selected = frame(RTLSelection::node(drawing.graph().nodes[0].id), &kept, view);
  EXPECT_EQ(selected.pixelColor(100, 100), palette.accent) << "so does the selected box's ring";
  // The second box's corner is unchanged, so the accent went to the selected box alone and not to
  // boxes in general.
  EXPECT_EQ(selected.pixelColor(200, 100), plain.pixelColor(200, 100));
}

// The last argument is the scale, so 400 by 300 becomes 800 by 600. Pixel (5, 5) is clear of the
// port and the cell and shows the background, which has to differ between the palettes.
TEST(RTLExportTest, PngIsTwiceTheDiagramAndFollowsThePalette) {
  const auto graph = diagram();
  const QImage light = RTLExport::image(graph, true, ViewerPalette::light(), 2);
  const QImage dark = RTLExport::image(graph, true, ViewerPalette::darkAppearance(), 2);
  EXPECT_EQ(light.size(), QSize(800, 600));
  EXPECT_NE(light.pixelColor(5, 5), dark.pixelColor(5, 5));
  // At twice its size this would be 40,000 pixels wide. It is reduced to 16,384, a scale of
  // 0.8192, and the height of 819.2 is rounded up to 820, so the last part of a row is not lost.
  EXPECT_EQ(RTLExport::image(diagram(20000, 1000), true, ViewerPalette::light(), 2).size(), QSize(16384, 820));
  // A huge square diagram is capped in pixels, not only in side length.
  const QImage capped = RTLExport::image(diagram(16000, 16000), false, ViewerPalette::light(), 2);
  // The allowance is for rounding: bringing both sides up to whole pixels adds at most about one
  // row and one column, each no longer than 16,384.
  EXPECT_LE(double(capped.width()) * capped.height(), RTLExport::mostPixels + 2 * 16384);
  // A diagram without width has no picture, and a null image says so.
  EXPECT_TRUE(RTLExport::image(diagram(0, 10), true, ViewerPalette::light(), 2).isNull());
}

TEST(RTLExportTest, WritesFilesThatOtherReadersOpen) {
  test::TempFolder folder;
  auto graph = diagram();
  // The name yosys gives a module with parameters becomes a readable file name: the binary digits
  // end in 1000, which is 8.
  graph.moduleName = "$paramod\\sub\\W=s32'00000000000000000000000000001000";
  EXPECT_EQ(RTLExport::suggestedName(graph, RTLExport::Format::png), "sub (W=8).png");
  // A slash would name a folder, so it becomes an underscore in the suggestion.
  graph.moduleName = "top/sub";
  EXPECT_EQ(RTLExport::suggestedName(graph, RTLExport::Format::svg), "top_sub.svg");
  const auto svg = QString::fromStdString((folder.path() / "d.svg").string());
  const auto png = QString::fromStdString((folder.path() / "d.png").string());
  // An empty optional means success; a value means the file was refused, as in the last check of
  // this test.
  EXPECT_EQ(RTLExport::write(graph, RTLExport::Format::svg, true, ViewerPalette::light(), svg), std::nullopt);
  EXPECT_EQ(RTLExport::write(graph, RTLExport::Format::png, true, ViewerPalette::light(), png), std::nullopt);
  QSvgRenderer renderer(svg);
  EXPECT_TRUE(renderer.isValid());
  // QSvgRenderer may accept what a strict XML reader does not, so the text is also read to its end
  // with one.
  QXmlStreamReader xml(QString::fromStdString(folder.read("d.svg")));
  while (!xml.atEnd()) xml.readNext();
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  EXPECT_EQ(QImage(png).size(), QSize(800, 600));
  // The folders on this path do not exist, and write reports that instead of creating them.
  const auto refused = RTLExport::write(graph, RTLExport::Format::png, true, ViewerPalette::light(),
                                        QString::fromStdString((folder.path() / "no" / "such" / "d.png").string()));
  EXPECT_TRUE(refused);
}

// Both ports carry bit 2, so a and y are two names of one net, with no cell between them.
constexpr std::string_view netlist = R"({"creator":"Yosys","modules":{"top":{"attributes":{"top":"00000000000000000000000000000001"},
  "ports":{"a":{"direction":"input","bits":[2]},"y":{"direction":"output","bits":[2]}},
  "cells":{},"netnames":{"a":{"hide_name":0,"bits":[2]},"y":{"hide_name":0,"bits":[2]}}}}})";

// A net's label stands clear of every box: above or below its wire, at its
// start or its end, or not at all.
TEST(RTLRendererTest, NetLabelsStandClearOfBoxesOrAreLeftOut) {
  RTLGraph graph = diagram();  // the net runs from (104, 114) to (200, 200)
  graph.edges[0].netName = "n";  // a short label, whatever the font
  const QString text = QString::fromStdString(graph.edges[0].label());
  // Looks for the label's place and checks it against the boxes. The renderer refers to the
  // drawing, so both live just for this call, and the place is returned by value. No place is a
  // valid answer, which the callers check themselves.
  const auto clear = [&](const RTLGraph& g) {
    const RTLDrawing drawing{RTLGraph(g)};
    const RTLRenderer renderer{drawing.graph(), std::nullopt, true, 1, &drawing.index()};
    const auto place = renderer.labelPlace(drawing.graph().edges[0], text);
    if (place) {
      for (const auto& node : g.nodes)
        EXPECT_FALSE(QRectF(node.frame.x, node.frame.y, node.frame.width, node.frame.height).intersects(*place))
            << node.id;
    }
    return place;
  };
  const auto free = clear(graph);
  ASSERT_TRUE(free);
  // With nothing in the way, the label's top is 13 above the wire, at y = 101.
  EXPECT_EQ(free->top(), 114 - 13) << "above the wire's start where nothing is";
  RTLNode blocker;
  blocker.kind = RTLNode::Kind::lut;
  blocker.id = "cell:above";
  blocker.name = "above";
  // This box covers y = 90 to 112 and so meets a label that starts at 101, but it leaves the space
  // under the wire free.
  blocker.frame = {106, 90, 60, 22};  // just where the label would go
  graph.nodes.push_back(blocker);
  const auto moved = clear(graph);
  ASSERT_TRUE(moved);
  EXPECT_GT(moved->top(), 114) << "below the wire instead";
  EXPECT_LT(moved->left(), 150) << "still at the wire's start";
  blocker.id = "cell:everywhere";
  // A box over the entire 400 by 300 diagram covers every spot along the wire, so no label is
  // placed.
  blocker.frame = {0, 0, 400, 300};
  graph.nodes.push_back(blocker);
  EXPECT_EQ(clear(graph), std::nullopt);
}

std::string repeated(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// A net's label is its readable name shortened to the label width in the
// middle: the tail that tells a net from its neighbours stays, and so does
// where the name starts. The selection's panel keeps the whole name.
TEST(RTLRendererTest, LongNetNamesAreShortenedToTheLabelWidthKeepingTheirTail) {
  // Widths are measured, not counted in characters, because the limit is one of drawn width.
  const QFontMetricsF metrics(monospacedFont(9, false));
  const struct {
    std::string name;
    std::int64_t width;
    std::string head, tail;  ///< what the label starts and ends with
    bool whole;
  } cases[] = {
      {"count", 8, "count[7:0]", "count[7:0]", true},
      {"u_mul.$abc$1234$auto$alumacc.cc:485:replace_alu$567.BB", 1, "u_mul.$567.BB", "u_mul.$567.BB", true},
      {"top." + repeated("u_stage.", 180) + "partial_sum", 16, "top.u_", "sum[15:0]", false},
      {repeated("u_pipe.", 60) + "$abc$9$auto$" + repeated("wreduce.cc:", 90) + "$8872_Y", 1, "u_pipe.", "$8872_Y",
       false},
      {std::string(1500, 'x') + "_carry", 1, "xxx", "_carry", false},
  };
  RTLGraph graph = diagram();
  for (const auto& c : cases) {
    graph.edges[0].netName = c.name;
    graph.edges[0].width = c.width;
    const RTLRenderer renderer{graph, std::nullopt, true, 1};
    const auto shown = renderer.label(graph.edges[0]);
    const std::string text = shown.text.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(shown.text), RTLRenderer::labelWidth) << c.name.substr(0, 40);
    EXPECT_TRUE(text.starts_with(c.head) && text.ends_with(c.tail)) << text;
    // For a name that fits, head holds the complete label. For a shortened one it is merely the
    // beginning, so equality with head must agree with whole.
    EXPECT_EQ(text == c.head, c.whole) << text;
    ASSERT_TRUE(shown.place) << text;
    EXPECT_LE(shown.place->width(), RTLRenderer::labelWidth + 2) << "placed as shown";
  }

  RTLInspector inspector;
  // The graph still holds the loop's last case, the name of 1,500 letters and its tail. The title
  // is shortened like the label, and the tool tip carries the full text.
  inspector.show(&graph, RTLSelection::edge(graph.edges[0].id()));
  const auto* title = inspector.findChild<QLabel*>("netTitle");
  ASSERT_TRUE(title);
  EXPECT_EQ(title->toolTip().toStdString(), graph.edges[0].label());
  EXPECT_LT(title->text().size(), 100);
  EXPECT_TRUE(title->text().endsWith("_carry"));
}

// The two modules have different port names, and the attribute marks top as the one to show first.
constexpr std::string_view twoModules = R"({"creator":"Yosys","modules":{
  "top":{"attributes":{"top":"00000000000000000000000000000001"},
    "ports":{"a":{"direction":"input","bits":[2]},"y":{"direction":"output","bits":[2]}},
    "cells":{},"netnames":{"a":{"hide_name":0,"bits":[2]},"y":{"hide_name":0,"bits":[2]}}},
  "child":{"attributes":{},
    "ports":{"b":{"direction":"input","bits":[2]},"z":{"direction":"output","bits":[2]}},
    "cells":{},"netnames":{"b":{"hide_name":0,"bits":[2]},"z":{"hide_name":0,"bits":[2]}}}}})";

// A module the hierarchy asks for is drawn, and Back returns to the one before.
// A named net offers its signal, looked up by the bus's name alone in the
// module shown, to the workspace's probe and drive actions; a net yosys
// named offers nothing, and neither does a viewer without the actions.
TEST(RTLInspectorTest, ANamedNetOffersItsSignalToProbeAndDrive) {
  auto graph = diagram();
  graph.edges[0].netName = "count";
  graph.edges[0].width = 4;
  RTLInspector inspector;
  std::vector<std::pair<std::string, std::string>> asked;
  std::vector<std::string> probed, driven;
  // Collects the texts of the probe and drive buttons, which it knows by the prefix of their
  // object names. Other buttons in the panel do not count.
  const auto buttons = [&] {
    QStringList texts;
    for (const auto* button : inspector.findChildren<QPushButton*>())
      if (button->objectName().startsWith("probe:") || button->objectName().startsWith("drive:")) texts << button->text();
    return texts;
  };
  // An edge's id is made from its two ends, so the id from a fresh diagram still finds this one
  // after its net was renamed.
  inspector.show(&graph, RTLSelection::edge(diagram().edges[0].id()));
  EXPECT_TRUE(buttons().isEmpty()) << "no actions without a workspace";

  // The four functions are, in order: find the paths to probe, probe one, find the paths to drive,
  // drive one. The second search returns fewer paths, so the two kinds of button can be told apart
  // by number.
  inspector.probeSignal = ProbeAction{
      [&](const std::string& signal, const std::string& module) {
        asked.emplace_back(signal, module);
        return std::vector<std::string>{"u_a.count", "u_b.count"};
      },
      [&](const std::string& path) { probed.push_back(path); },
      [](const std::string&, const std::string&) { return std::vector<std::string>{"u_b.count"}; },
      [&](const std::string& path) { driven.push_back(path); }};
  inspector.show(&graph, RTLSelection::edge(diagram().edges[0].id()));
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, std::string>>{{"count", "top"}})) << "count[3:0] is count";
  EXPECT_EQ(buttons(), (QStringList{"Probe \u201Cu_a.count\u201D with the Logic Analyzer",
                                    "Probe \u201Cu_b.count\u201D with the Logic Analyzer",
                                    "Drive \u201Cu_b.count\u201D with Virtual Inputs"}));
  // A button's object name ends in the full path, so the test can pick the second instance, and
  // the action must receive that same path.
  QTest::mouseClick(inspector.findChild<QPushButton*>("probe:u_b.count"), Qt::LeftButton);
  QTest::mouseClick(inspector.findChild<QPushButton*>("drive:u_b.count"), Qt::LeftButton);
  EXPECT_EQ(probed, std::vector<std::string>{"u_b.count"});
  EXPECT_EQ(driven, std::vector<std::string>{"u_b.count"});

  graph.edges[0].netName = "$auto$alumacc.cc:485$12";
  inspector.show(&graph, RTLSelection::edge(diagram().edges[0].id()));
  // Qt deletes such widgets later, from the event loop, which does not run here. Delivering the
  // deferred deletions by hand removes the earlier buttons, or they could still be found as
  // children.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(buttons().isEmpty()) << "an unnamed net";
  // The count is still that of the named net: for an unnamed one the search is not even started.
  EXPECT_EQ(asked.size(), 1u);
}

TEST(RTLViewerTest, AModuleOpenedFromTheHierarchyHasBackToThePreviousDiagram) {
  test::TempFolder folder;
  auto workspace = WorkspaceModel::create(folder.path(), QtMainExecutor::shared());
  auto document = std::make_shared<NetlistDocument>(folder.write("top.json", twoModules));
  // Declared after the document and the workspace, so the viewer is destroyed before them and its
  // plain pointer to the workspace stays valid.
  RTLViewer viewer(document, nullptr, workspace.get());
  viewer.resize(900, 500);
  viewer.show();
  bool loaded = false;
  document->load(QtMainExecutor::shared(), [&](bool) { loaded = true; });
  ASSERT_TRUE(test::settle([&] { return loaded; }));
  ASSERT_TRUE(viewer.graph());
  EXPECT_EQ(viewer.graph()->moduleName, "top");
  EXPECT_FALSE(viewer.backButton()->isVisible());

  // The request acts at once, as the checks after it do not wait. It is cleared when taken, so the
  // same module can be asked for again later.
  workspace->netlistModuleRequest.set("child");
  EXPECT_EQ(workspace->netlistModuleRequest.get(), std::nullopt) << "the request is taken";
  EXPECT_EQ(viewer.graph()->moduleName, "child");
  EXPECT_TRUE(viewer.backButton()->isVisible());
  EXPECT_EQ(viewer.backButton()->toolTip(), "Back to top");
  QTest::mouseClick(viewer.backButton(), Qt::LeftButton);
  EXPECT_EQ(viewer.graph()->moduleName, "top");
  EXPECT_FALSE(viewer.backButton()->isVisible());

  // While a build runs the diagram stays, and says until when.
  EXPECT_FALSE(viewer.activity()->isVisible());
  // The build state shows in a line of its own, while the banner, which reports a failed reload,
  // stays hidden.
  workspace->isBuilding.set(true);
  EXPECT_TRUE(viewer.activity()->isVisible());
  EXPECT_EQ(viewer.activity()->text(), "Building: shown until the build ends");
  EXPECT_FALSE(viewer.banner()->isVisible());
  workspace->isBuilding.set(false);
  EXPECT_FALSE(viewer.activity()->isVisible());
  workspace->close();
}

TEST(RTLViewerTest, ShowsOneModuleAsTextAndTheFailureOfAReload) {
  test::TempFolder folder;
  auto document = std::make_shared<NetlistDocument>(folder.write("top.json", netlist));
  RTLViewer viewer(document);
  viewer.resize(900, 500);
  viewer.show();
  // Before the first load there are no modules, and the placeholder says so. Starting the load
  // changes the text at once, before its callback has run.
  EXPECT_TRUE(viewer.placeholder()->text().contains("The file contains no modules."));
  bool loaded = false;
  document->load(QtMainExecutor::shared(), [&](bool) { loaded = true; });
  EXPECT_EQ(viewer.placeholder()->text(), "Loading Netlist\u2026");
  ASSERT_TRUE(test::settle([&] { return loaded; }));
  EXPECT_TRUE(viewer.moduleTitle()->isVisible());
  // With one module there is nothing to choose, so a plain title stands where the picker would be.
  EXPECT_FALSE(viewer.modulePicker()->isVisible());
  EXPECT_EQ(viewer.moduleTitle()->text(), "top");
  EXPECT_EQ(viewer.statistics()->text(), "Cells: 0 \u00b7 Nets: 1 \u00b7 Registers: 0");
  // The first fit comes some time after the load, so the readout is waited for. The small diagram
  // would fit larger, but 100 % is the most a fit gives.
  ASSERT_TRUE(test::settle([&] { return viewer.zoomReadout()->text() == "100 %"; }));

  // The same file is cut off in the middle of a string, so the second load cannot parse it. Its
  // callback still runs, and the test therefore waits for the call and not for its result.
  folder.write("top.json", "{\"creator\":\"Yo");
  loaded = false;
  document->load(QtMainExecutor::shared(), [&](bool) { loaded = true; });
  ASSERT_TRUE(test::settle([&] { return loaded; }));
  EXPECT_TRUE(viewer.banner()->isVisible());
  EXPECT_TRUE(viewer.banner()->text().contains("The netlist couldn't be reloaded: "));
  // The graph of the earlier load stays on the canvas under the banner, so a failed reload does
  // not take the diagram away.
  EXPECT_TRUE(viewer.canvas()->graph());
}

}  // namespace
}  // namespace quarnel
