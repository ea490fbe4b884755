#include "viewers/rtl/RTLRenderer.hpp"

#include "viewers/ViewerControls.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
#include <numeric>
#include <set>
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

QRectF rect(const RTLRect& r) { return QRectF(r.x, r.y, r.width, r.height); }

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

/// The nets of one pen, gathered so that they go to the painter in a few
/// calls: a call per net is what makes a frame of a large design slow.
/// Only segments that can reach the visible rectangle are taken, so a long
/// net across the drawing costs what it shows.
struct NetStroke {
  QColor color;
  double width = 1;
  bool detailed = true;  ///< arrowheads and bus marks; else hairlines
  QPainterPath lines;
  QPainterPath heads;
  std::vector<QLineF> hairlines, slashes;

  void add(const RTLEdge& edge, const QRectF& visible) {
    bool open = false;
    const auto& points = edge.points;
    for (std::size_t i = 1; i < points.size(); ++i) {
      const RTLPoint a = points[i - 1], b = points[i];
      const QRectF reach = QRectF(QPointF(a.x, a.y), QPointF(b.x, b.y)).normalized().adjusted(-20, -20, 20, 20);
      if (!reach.intersects(visible)) {
        open = false;
        continue;
      }
      if (!detailed) {
        hairlines.emplace_back(a.x, a.y, b.x, b.y);
        continue;
      }
      if (!open) lines.moveTo(a.x, a.y);
      lines.lineTo(b.x, b.y);
      open = true;
      if (i == 1 && edge.width >= 2) slashes.emplace_back(a.x + 5, a.y + 4, a.x + 11, a.y - 4);
      if (i + 1 == points.size()) addHead(b, a);
    }
  }

  // Every head is the same triangle turned, so all wind alike and overlaps
  // fill rather than cancel.
  void addHead(RTLPoint tip, RTLPoint before) {
    const double angle = std::atan2(tip.y - before.y, tip.x - before.x), spread = M_PI / 7;
    heads.addPolygon(QPolygonF{QPointF(tip.x, tip.y),
                               QPointF(tip.x - 6 * std::cos(angle - spread), tip.y - 6 * std::sin(angle - spread)),
                               QPointF(tip.x - 6 * std::cos(angle + spread), tip.y - 6 * std::sin(angle + spread)),
                               QPointF(tip.x, tip.y)});
  }

  void draw(QPainter& painter) {
    painter.setBrush(Qt::NoBrush);
    if (!detailed) {
      painter.setPen(QPen(color, 0));
      painter.drawLines(hairlines.data(), int(hairlines.size()));
      return;
    }
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    painter.drawPath(lines);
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
  const auto highlighted = selection ? selection->highlightedEdges(graph) : std::unordered_set<std::string>{};
  const auto near = candidates(visible);
  NetStroke wires{ViewerPalette::withAlpha(palette.secondaryLabel, 0.6), 1, detailed};
  NetStroke buses{palette.green, 2, detailed};
  NetStroke lit{palette.accent, 2, true};
  std::vector<const RTLEdge*> shown, shownLit;
  for (const std::size_t e : near.edges) {
    const RTLEdge& edge = graph.edges[e];
    if (edge.points.size() < 2) continue;
    if (!bounds(edge.points).adjusted(-20, -20, 20, 20).intersects(visible)) continue;
    const bool isLit = !highlighted.empty() && highlighted.contains(edge.id);
    (isLit ? lit : edge.width >= 2 ? buses : wires).add(edge, visible);
    (isLit ? shownLit : shown).push_back(&edge);
  }
  wires.draw(painter);
  buses.draw(painter);
  lit.draw(painter);  // the lit nets lie on top
  if (showsNetLabels && detailed) {
    std::set<RTLPin> labelled;
    for (const auto* list : {&shown, &shownLit})
      for (const RTLEdge* edge : *list)
        if (!edge->netName.empty() && !edge->netName.starts_with('$') && labelled.insert(edge->from).second)
          drawNetLabel(painter, *edge, list == &shownLit, palette);
  }
  std::map<RTLNode::Kind, std::vector<QRectF>> boxes;
  const RTLNode* selectedNode = nullptr;
  for (const std::size_t n : near.nodes) {
    const RTLNode& node = graph.nodes[n];
    if (!rect(node.frame).adjusted(-4, -4, 4, 4).intersects(visible)) continue;
    const bool selected = selection && selection->kind == RTLSelection::Kind::node && selection->id == node.id;
    if (detailed)
      drawNode(painter, node, selected, detailed, palette);
    else if (selected)
      selectedNode = &node;
    else
      boxes[node.kind].push_back(rect(node.frame));
  }
  for (const auto& [kind, rects] : boxes) {
    const QColor color = kindColor(kind, palette);
    const QColor tint = ViewerPalette::over(color, 0.14, palette.textBackground);
    painter.setPen(QPen(ViewerPalette::withAlpha(color, 0.8), 0));
    painter.setBrush(tint);
    painter.drawRects(rects.data(), int(rects.size()));
  }
  if (selectedNode) drawNode(painter, *selectedNode, true, false, palette);
  painter.restore();
}

RTLSpatialIndex::Hits RTLRenderer::candidates(const QRectF& visible) const {
  if (index) return index->near({visible.x(), visible.y(), visible.width(), visible.height()});
  RTLSpatialIndex::Hits all;
  all.edges.resize(graph.edges.size());
  all.nodes.resize(graph.nodes.size());
  std::iota(all.edges.begin(), all.edges.end(), std::size_t(0));
  std::iota(all.nodes.begin(), all.nodes.end(), std::size_t(0));
  return all;
}

void RTLRenderer::drawNetLabel(QPainter& painter, const RTLEdge& edge, bool highlighted,
                               const ViewerPalette& palette) const {
  const RTLPoint first = edge.points.front();
  painter.setFont(smallFont());
  painter.setPen(highlighted ? palette.accent : palette.secondaryLabel);
  const QString text = QString::fromStdString(edge.label());
  const QFontMetricsF metrics(smallFont());
  painter.drawText(QRectF(first.x + 6, first.y - 13, metrics.horizontalAdvance(text) + 2, metrics.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
}

void RTLRenderer::drawNode(QPainter& painter, const RTLNode& node, bool selected, bool withText,
                           const ViewerPalette& palette) const {
  const QRectF box = rect(node.frame);
  const QColor kind = kindColor(node.kind, palette);
  QPainterPath outline;
  outline.addRoundedRect(box, 5, 5);
  painter.fillPath(outline, palette.textBackground);
  painter.fillPath(outline, ViewerPalette::withAlpha(kind, 0.14));
  painter.setBrush(Qt::NoBrush);
  painter.setPen(selected ? QPen(palette.accent, 2.5) : QPen(ViewerPalette::withAlpha(kind, 0.8), 1));
  painter.drawPath(outline);
  double inset = 6;
  if (node.isPort()) {
    inset = 12;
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
  if (!withText) return;
  const QFontMetricsF title(titleFont()), small(smallFont());
  const double titleHeight = std::ceil(title.ascent() + title.descent());
  const double subtitleHeight = std::ceil(small.ascent() + small.descent());
  const QString subtitle = QString::fromStdString(node.subtitle());
  const double block = titleHeight + (subtitle.isEmpty() ? 0 : subtitleHeight);
  const double top = box.center().y() - block / 2;
  const double width = box.width() - 2 * inset;
  if (width <= 0) return;
  painter.setFont(titleFont());
  painter.setPen(palette.label);
  painter.drawText(QRectF(box.left() + inset, top, width, titleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   title.elidedText(QString::fromStdString(node.label()), Qt::ElideMiddle, width));
  if (subtitle.isEmpty()) return;
  painter.setFont(smallFont());
  painter.setPen(palette.secondaryLabel);
  painter.drawText(QRectF(box.left() + inset, top + titleHeight, width, subtitleHeight), Qt::AlignHCenter | Qt::AlignTop,
                   small.elidedText(subtitle, Qt::ElideMiddle, width));
}

}  // namespace quarnel
