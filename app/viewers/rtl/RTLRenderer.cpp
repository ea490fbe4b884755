#include "viewers/rtl/RTLRenderer.hpp"

#include "viewers/ViewerControls.hpp"
#include "viewers/rtl/RTLPixelLayer.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <ranges>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarnel {

namespace {

const QFont& titleFont() {
  static const QFont font = monospacedFont(11, true);
  return font;
}

const QFont& smallFont() {
  static const QFont font = monospacedFont(9, false);
  return font;
}

QRectF bounds(const std::vector<RTLPoint>& points) {
  double x0 = points.front().x, x1 = x0, y0 = points.front().y, y1 = y0;
  for (const auto& p : points) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  return QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

constexpr std::size_t kindCount = std::size_t(RTLNode::Kind::generic) + 1;

QRectF rect(const RTLRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

/// The pixels whose centres lie in `box`, at least one: boxes side by side
/// keep the gap between them.
QRect pixelsOf(const QRectF& box) {
  const int left = qRound(box.left()), top = qRound(box.top());
  return QRect(QPoint(left, top), QPoint(std::max(left, qRound(box.right()) - 1), std::max(top, qRound(box.bottom()) - 1)));
}

/// Whether a box, with the margin of its border, reaches the view: a far
/// frame asks thousands.
bool reaches(const RTLRect& frame, const QRectF& visible) {
  return frame.x - 4 < visible.right() && frame.maxX() + 4 > visible.left() && frame.y - 4 < visible.bottom() &&
         frame.maxY() + 4 > visible.top();
}

}  // namespace

QColor RTLRenderer::kindColor(RTLNode::Kind kind, const ViewerPalette& p) {
  using K = RTLNode::Kind;
  switch (kind) {
    case K::inputPort: case K::outputPort: case K::inoutPort: return p.blue;
    case K::register_: return p.green;
    case K::lut: return p.purple;
    case K::carry: return p.orange;
    case K::ram: return p.pink;
    case K::io: return p.teal;
    case K::instance: return p.indigo;
    case K::generic: return p.gray;
  }
  return p.gray;
}

namespace {

// The part of segment `line` inside `area` (Liang and Barsky's clipping).
std::optional<QLineF> clipped(const QLineF& line, const QRectF& area) {
  const double dx = line.dx(), dy = line.dy();
  double t0 = 0, t1 = 1;
  const auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) t0 = std::max(t0, t);
    else t1 = std::min(t1, t);
    return t0 <= t1;
  };
  if (!edge(-dx, line.x1() - area.left()) || !edge(dx, area.right() - line.x1()) ||
      !edge(-dy, line.y1() - area.top()) || !edge(dy, area.bottom() - line.y1()))
    return std::nullopt;
  return QLineF(line.pointAt(t0), line.pointAt(t1));
}

/// Hairlines in whole device pixels. Zoomed far out, thousands of nets run
/// through the same pixel columns and rows: runs that overlap along one
/// column or row become one, so a frame draws about as many lines as the
/// view has columns and rows, whatever the size of the design.
class Hairlines {
 public:
  void add(QPoint a, QPoint b) {
    if (a.x() == b.x()) columns_.push_back({a.x(), std::min(a.y(), b.y()), std::max(a.y(), b.y())});
    else if (a.y() == b.y()) rows_.push_back({a.y(), std::min(a.x(), b.x()), std::max(a.x(), b.x())});
    else others_.emplace_back(a, b);
  }

  void put(RTLPixelLayer& layer, QRgb color) const {
    std::vector<RTLPixelLayer::Column> columns;
    for (const Run& run : merged(columns_)) columns.push_back({run.along, run.from, run.to});
    layer.columns(std::move(columns), color);
    for (const Run& run : merged(rows_)) layer.row(run.along, run.from, run.to, color);
    for (const QLine& line : others_) layer.line(line.p1(), line.p2(), color);
  }

 private:
  struct Run {
    int along = 0;  ///< the column or row
    int from = 0, to = 0;
  };

  // The runs lie in the view's few thousand columns or rows: they are put
  // in order by those first, then each column or row by its start.
  static std::vector<Run> merged(const std::vector<Run>& runs) {
    if (runs.empty()) return {};
    const auto [low, high] = std::ranges::minmax(runs | std::views::transform(&Run::along));
    std::vector<std::size_t> starts(std::size_t(high - low) + 2);
    for (const Run& run : runs) ++starts[std::size_t(run.along - low) + 1];
    std::partial_sum(starts.begin(), starts.end(), starts.begin());
    std::vector<Run> sorted(runs.size());
    auto next = starts;
    for (const Run& run : runs) sorted[next[std::size_t(run.along - low)]++] = run;
    std::vector<Run> out;
    for (std::size_t line = 0; line + 1 < starts.size(); ++line) {
      const auto first = sorted.begin() + std::ptrdiff_t(starts[line]), last = sorted.begin() + std::ptrdiff_t(starts[line + 1]);
      std::sort(first, last, [](const Run& a, const Run& b) { return a.from < b.from; });
      for (auto it = first; it != last;) {
        Run run = *it++;
        while (it != last && it->from <= run.to + 1) run.to = std::max(run.to, (it++)->to);
        out.push_back(run);
      }
    }
    return out;
  }

  std::vector<Run> columns_, rows_;
  std::vector<QLine> others_;
};

/// The wires of one pen, gathered so that they go to the painter in a few
/// calls: a call per net is what makes a frame of a large design slow.
/// Segments are cut to the view, so a long wire across the drawing costs
/// what it shows.
struct NetStroke {
  QColor color;
  double width = 1;
  bool detailed = true;  ///< arrowheads and bus marks; else hairlines
  QPainterPath lines;
  QPainterPath heads;
  std::vector<QLineF> slashes;
  Hairlines hairlines;

  /// A piece cut to the view, the same for both directions.
  struct Piece {
    std::array<double, 4> ends;
    static Piece of(const QLineF& line) {
      // By value: std::minmax of temporaries hands back references to them.
      std::pair p(line.x1(), line.y1()), q(line.x2(), line.y2());
      if (q < p) std::swap(p, q);
      return {{p.first, p.second, q.first, q.second}};
    }
    bool operator==(const Piece&) const = default;
  };
  struct PieceHash {
    std::size_t operator()(const Piece& piece) const noexcept {
      std::size_t hash = 0;
      for (const double d : piece.ends) hash = hash * 1'000'003 ^ std::hash<double>{}(d);
      return hash;
    }
  };
  /// Wires of many loads run along one channel to different ends: cut to
  /// the view they are often the same piece, drawn once.
  std::unordered_set<Piece, PieceHash> drawn;

  void add(const RTLSpatialIndex::Segment& segment, const QRectF& visible, const QTransform& toDevice) {
    const RTLPoint a = segment.from, b = segment.to;
    // The piece grown by the margin of a pen and a head, as a rectangle
    // test without building one: a frame asks thousands of pieces.
    if (std::min(a.x, b.x) - 20 >= visible.right() || std::max(a.x, b.x) + 20 <= visible.left() ||
        std::min(a.y, b.y) - 20 >= visible.bottom() || std::max(a.y, b.y) + 20 <= visible.top())
      return;
    if (!detailed) return addHairline(toDevice.map(QPointF(a.x, a.y)), toDevice.map(QPointF(b.x, b.y)));
    // Cut to the view (less the margin of a pen and a head): the stroker
    // works through every pixel of a segment, shown or not.
    const auto part = clipped(QLineF(a.x, a.y, b.x, b.y), visible.adjusted(-20, -20, 20, 20));
    if (!part) return;
    if (drawn.insert(Piece::of(*part)).second) {
      lines.moveTo(part->p1());
      lines.lineTo(part->p2());
    }
    if (segment.slashAtFrom) addSlash(a);
    if (segment.slashAtTo) addSlash(b);
    if (segment.headAtTo) addHead(b, a);
    if (segment.headAtFrom) addHead(a, b);
  }

  void add(const RTLEdge& edge, const QRectF& visible, const QTransform& toDevice) {
    for (std::size_t i = 1; i < edge.points.size(); ++i)
      add({edge.points[i - 1], edge.points[i], edge.width >= 2, false, i + 1 == edge.points.size(),
           i == 1 && edge.width >= 2, false},
          visible, toDevice);
  }

  /// Where the far view's pixels lie, for its hairlines to be cut to.
  QRectF pixels;

  void addHairline(QPointF a, QPointF b) {
    // Along an axis the cut is a clamp; the few pieces off the axes are
    // cut as pieces of the drawing are.
    if (a.x() != b.x() && a.y() != b.y()) {
      if (const auto part = clipped(QLineF(a, b), pixels)) hairlines.add(part->p1().toPoint(), part->p2().toPoint());
      return;
    }
    const auto inside = [&](QPointF p) {
      // Two pixels out, so that a piece beside the view rounds to beside it.
      return QPointF(std::clamp(p.x(), pixels.left() - 2, pixels.right() + 2),
                     std::clamp(p.y(), pixels.top() - 2, pixels.bottom() + 2));
    };
    hairlines.add(inside(a).toPoint(), inside(b).toPoint());
  }

  void addSlash(RTLPoint at) { slashes.emplace_back(at.x + 5, at.y + 4, at.x + 11, at.y - 4); }

  // Every head is the same triangle turned, so all wind alike and overlaps
  // fill rather than cancel.
  void addHead(RTLPoint tip, RTLPoint before) {
    const double angle = std::atan2(tip.y - before.y, tip.x - before.x), spread = M_PI / 7;
    heads.addPolygon(QPolygonF{QPointF(tip.x, tip.y),
                               QPointF(tip.x - 6 * std::cos(angle - spread), tip.y - 6 * std::sin(angle - spread)),
                               QPointF(tip.x - 6 * std::cos(angle + spread), tip.y - 6 * std::sin(angle + spread)),
                               QPointF(tip.x, tip.y)});
  }

  /// The hairlines of a far view, opaque over `under`.
  void put(RTLPixelLayer& layer, const QColor& under) const {
    hairlines.put(layer, ViewerPalette::over(color, 1, under).rgb());
  }

  void draw(QPainter& painter, const QColor& under) {
    painter.setBrush(Qt::NoBrush);
    // Opaque: a translucent line down the view is a span list the painter
    // hands to its thread pool and waits for. Round caps close the corners
    // where a route leaves a shared piece.
    painter.setPen(QPen(ViewerPalette::over(color, 1, under), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Nets run along the axes: without antialiasing they stay crisp and
    // cost a fraction of it.
    const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.drawPath(lines);
    painter.setRenderHint(QPainter::Antialiasing, smooth);
    painter.setPen(QPen(color, 1));
    painter.drawLines(slashes.data(), int(slashes.size()));
    heads.setFillRule(Qt::WindingFill);
    painter.fillPath(heads, color);
  }
};

}  // namespace

void RTLRenderer::draw(QPainter& painter, const QRectF& visible, const ViewerPalette& palette) const {
  painter.save();
  // Zoomed out past the point where text shows, boxes are a few pixels and
  // nets hairlines: a plain drawing of them keeps a frame of a whole large
  // design within a screen refresh.
  const bool detailed = scale >= textScale;
  painter.setRenderHint(QPainter::Antialiasing, detailed);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const auto highlighted = selection ? selection->highlightedEdgeIndexes(graph) : std::vector<std::size_t>{};
  const auto isHighlighted = [&](std::size_t e) { return std::ranges::binary_search(highlighted, e); };
  const auto near = candidates(visible);
  NetStroke wires{ViewerPalette::withAlpha(palette.secondaryLabel, 0.6), 1, detailed};
  NetStroke buses{palette.green, 2, detailed};
  NetStroke lit{palette.accent, 2, detailed};
  const QTransform toDevice = painter.transform();
  wires.pixels = buses.pixels = lit.pixels = toDevice.mapRect(visible);
  const auto& segments = index ? index->segments() : near.owned;
  for (const std::size_t s : near.segments) (segments[s].bus ? buses : wires).add(segments[s], visible, toDevice);
  // The lit nets lie on top of the wires they share.
  for (const std::size_t e : highlighted) {
    const RTLEdge& edge = graph.edges[e];
    if (edge.points.size() >= 2 && bounds(edge.points).adjusted(-20, -20, 20, 20).intersects(visible))
      lit.add(edge, visible, toDevice);
  }
  if (!detailed) {
    // Far out everything goes into pixels, the lit nets over the wires
    // they share and under the boxes, as nearer in.
    RTLPixelLayer frame;
    RTLPixelLayer& layer = pixels ? *pixels : frame;
    layer.begin(wires.pixels.toAlignedRect(), palette.textBackground.rgb());
    for (const NetStroke* stroke : {&wires, &buses, &lit}) stroke->put(layer, palette.textBackground);
    putBoxes(layer, near.nodes, visible, toDevice, palette);
    layer.drawOn(painter);
    painter.restore();
    return;
  }
  wires.draw(painter, palette.textBackground);
  buses.draw(painter, palette.textBackground);
  lit.draw(painter, palette.textBackground);
  if (showsNetLabels)
    for (const std::size_t e : labelsNear(visible)) {
      const RTLEdge& edge = graph.edges[e];
      if (labelMayReach(edge, visible)) drawNetLabel(painter, e, visible, isHighlighted(e), palette);
    }
  for (const std::size_t n : near.nodes)
    if (reaches(graph.nodes[n].frame, visible)) drawNode(painter, n, isSelected(graph.nodes[n]), palette);
  painter.restore();
}

bool RTLRenderer::isSelected(const RTLNode& node) const {
  return selection && selection->kind == RTLSelection::Kind::node && selection->id == node.id;
}

void RTLRenderer::putBoxes(RTLPixelLayer& layer, const std::vector<std::size_t>& nodes, const QRectF& visible,
                           const QTransform& toDevice, const ViewerPalette& palette) const {
  std::array<std::pair<QRgb, QRgb>, kindCount> tints;
  for (std::size_t k = 0; k < kindCount; ++k) {
    const QColor color = kindColor(RTLNode::Kind(k), palette);
    tints[k] = {ViewerPalette::over(color, 0.14, palette.textBackground).rgb(),
                ViewerPalette::over(color, 0.8, palette.textBackground).rgb()};
  }
  for (const std::size_t n : nodes) {
    const RTLNode& node = graph.nodes[n];
    if (!reaches(node.frame, visible)) continue;
    const auto [inside, border] = tints[std::size_t(node.kind)];
    // The selected box is ringed in the accent; a tiny one is all accent.
    layer.box(pixelsOf(toDevice.mapRect(rect(node.frame))), inside, isSelected(node) ? palette.accent.rgb() : border);
  }
}

RTLRenderer::Candidates RTLRenderer::candidates(const QRectF& visible) const {
  if (index) {
    auto hits = index->near({visible.x(), visible.y(), visible.width(), visible.height()});
    return {std::move(hits.segments), std::move(hits.nodes), {}};
  }
  Candidates all{{}, std::vector<std::size_t>(graph.nodes.size()), RTLSpatialIndex::distinctSegments(graph)};
  all.segments.resize(all.owned.size());
  std::iota(all.segments.begin(), all.segments.end(), std::size_t(0));
  std::iota(all.nodes.begin(), all.nodes.end(), std::size_t(0));
  return all;
}

std::vector<std::size_t> RTLRenderer::labelsNear(const QRectF& visible) const {
  if (!index) return RTLSpatialIndex::labelledEdges(graph);
  // A label starts right of its net's first point and may reach in from
  // the left: as far as the longest label is wide, which is never wider
  // than labels are shortened to.
  const double reach =
      8 + std::min(QFontMetricsF(smallFont()).maxWidth() * double(index->longestLabel()), labelWidth + 2);
  const QRectF anchors = visible.adjusted(-reach, -13, 0, 13);
  return index->labelsNear({anchors.x(), anchors.y(), anchors.width(), anchors.height()});
}

QRectF RTLRenderer::labelFrame(const RTLEdge& edge, const QString& text) {
  const RTLPoint first = edge.points.front();
  const QFontMetricsF metrics(smallFont());
  return QRectF(first.x + 6, first.y - 13, metrics.horizontalAdvance(text) + 2, metrics.height());
}

bool RTLRenderer::labelMayReach(const RTLEdge& edge, const QRectF& visible) {
  // Most nets through a view of a large design start far from it: those
  // are turned away without laying out their text.
  const RTLPoint first = edge.points.front();
  return first.x + 6 <= visible.right() && first.y - 13 <= visible.bottom() && first.y + 13 >= visible.top() &&
         first.x + 8 + labelWidth >= visible.left();
}

bool RTLRenderer::coversNode(const QRectF& frame) const {
  const auto covers = [&](const RTLNode& node) { return rect(node.frame).intersects(frame); };
  if (!index) return std::ranges::any_of(graph.nodes, covers);
  const auto near = index->nodesNear({frame.x(), frame.y(), frame.width(), frame.height()});
  return std::ranges::any_of(near, [&](std::size_t n) { return covers(graph.nodes[n]); });
}

std::optional<QRectF> RTLRenderer::labelPlace(const RTLEdge& edge, const QString& text) const {
  if (edge.points.empty()) return std::nullopt;
  const QRectF above = labelFrame(edge, text);
  const RTLPoint last = edge.points.back();
  const double below = above.height() + 4;  // from above the wire to below it
  const double endLeft = last.x - 6 - above.width();
  for (const QRectF& place : {above, above.translated(0, below), QRectF(endLeft, last.y - 13, above.width(), above.height()),
                              QRectF(endLeft, last.y - 13 + below, above.width(), above.height())})
    if (!coversNode(place)) return place;
  return std::nullopt;
}

QString RTLRenderer::fitted(const QString& text, const QFontMetricsF& metrics, double width) {
  return metrics.elidedText(text, Qt::ElideMiddle, width);
}

RTLRenderer::TextCache::Label RTLRenderer::label(const RTLEdge& edge) const {
  QString text = fitted(QString::fromStdString(edge.readableLabel()), QFontMetricsF(smallFont()), labelWidth);
  const auto place = labelPlace(edge, text);
  return {std::move(text), place};
}

void RTLRenderer::drawNetLabel(QPainter& painter, std::size_t e, const QRectF& visible, bool highlighted,
                               const ViewerPalette& palette) const {
  TextCache::Label made;
  const TextCache::Label* shown = &made;
  if (texts) {
    auto kept = texts->labels.find(e);
    if (kept == texts->labels.end()) kept = texts->labels.emplace(e, label(graph.edges[e])).first;
    shown = &kept->second;
  } else {
    made = label(graph.edges[e]);
  }
  // No room clear of the boxes: better none than one under a box.
  if (!shown->place || !shown->place->intersects(visible)) return;
  painter.setFont(smallFont());
  painter.setPen(highlighted ? palette.accent : palette.secondaryLabel);
  painter.drawText(QPointF(shown->place->left(), shown->place->top() + QFontMetricsF(smallFont()).ascent()), shown->text);
}

RTLRenderer::TextCache::Node RTLRenderer::nodeText(const RTLNode& node) const {
  const QRectF box = rect(node.frame);
  const double inset = node.isPort() ? 12 : 6;
  const double width = box.width() - 2 * inset;
  if (width <= 0) return {};
  const QFontMetricsF title(titleFont()), small(smallFont());
  TextCache::Node text;
  text.title = fitted(QString::fromStdString(node.label()), title, width);
  text.titleLeft = inset + (width - title.horizontalAdvance(text.title)) / 2;
  const QString subtitle = QString::fromStdString(node.subtitle());
  if (!subtitle.isEmpty()) {
    text.subtitle = fitted(subtitle, small, width);
    text.subtitleLeft = inset + (width - small.horizontalAdvance(text.subtitle)) / 2;
  }
  return text;
}

void RTLRenderer::drawNode(QPainter& painter, std::size_t n, bool selected, const ViewerPalette& palette) const {
  const RTLNode& node = graph.nodes[n];
  const QRectF box = rect(node.frame);
  const QColor kind = kindColor(node.kind, palette);
  // The tint over the background in one opaque fill, and the border in
  // the same call: three antialiased passes per box made a view of a few
  // hundred cells slow.
  painter.setBrush(ViewerPalette::over(kind, 0.14, palette.textBackground));
  painter.setPen(selected ? QPen(palette.accent, 2.5) : QPen(ViewerPalette::withAlpha(kind, 0.8), 1));
  painter.drawRoundedRect(box, 5, 5);
  if (node.isPort()) {
    const double midY = box.center().y();
    QPolygonF glyph;
    if (node.kind == RTLNode::Kind::outputPort)
      glyph << QPointF(box.left() + 3, midY - 3) << QPointF(box.left() + 9, midY) << QPointF(box.left() + 3, midY + 3);
    else
      glyph << QPointF(box.right() - 9, midY - 3) << QPointF(box.right() - 3, midY) << QPointF(box.right() - 9, midY + 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ViewerPalette::withAlpha(kind, 0.7));
    painter.drawPolygon(glyph);
  }
  TextCache::Node made;
  const TextCache::Node* text = nullptr;
  if (texts) {
    if (texts->nodes.size() != graph.nodes.size()) texts->nodes.assign(graph.nodes.size(), std::nullopt);
    auto& kept = texts->nodes[n];
    if (!kept) kept = nodeText(node);
    text = &*kept;
  } else {
    made = nodeText(node);
    text = &made;
  }
  if (text->title.isEmpty() && text->subtitle.isEmpty()) return;
  const QFontMetricsF title(titleFont()), small(smallFont());
  const double titleHeight = std::ceil(title.ascent() + title.descent());
  const double subtitleHeight = std::ceil(small.ascent() + small.descent());
  const double block = titleHeight + (text->subtitle.isEmpty() ? 0 : subtitleHeight);
  const double top = box.center().y() - block / 2;
  painter.setFont(titleFont());
  painter.setPen(palette.label);
  painter.drawText(QPointF(box.left() + text->titleLeft, top + title.ascent()), text->title);
  if (text->subtitle.isEmpty()) return;
  painter.setFont(smallFont());
  painter.setPen(palette.secondaryLabel);
  painter.drawText(QPointF(box.left() + text->subtitleLeft, top + titleHeight + small.ascent()), text->subtitle);
}

}  // namespace quarnel
