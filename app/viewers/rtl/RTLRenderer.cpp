#include "viewers/rtl/RTLRenderer.hpp"

#include "viewers/ViewerControls.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <map>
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

void RTLRenderer::draw(QPainter& painter, const QRectF& visible, const ViewerPalette& palette) const {
  painter.save();
  // Zoomed out past the point where text shows, boxes are a few pixels and
  // nets hairlines: a plain drawing of them keeps a frame of a whole large
  // design within a screen refresh.
  const bool detailed = scale >= textScale;
  painter.setRenderHint(QPainter::Antialiasing, detailed);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const auto highlighted = selection ? selection->highlightedEdges(graph) : std::unordered_set<std::string>{};
  std::vector<const RTLEdge*> ordered;
  ordered.reserve(graph.edges.size());
  for (const auto& edge : graph.edges)
    if (!highlighted.contains(edge.id)) ordered.push_back(&edge);
  for (const auto& edge : graph.edges)
    if (highlighted.contains(edge.id)) ordered.push_back(&edge);
  const bool labels = showsNetLabels && detailed;
  std::set<RTLPin> labelled;
  // Zoomed out, the plain nets and boxes go in a few batched calls, one per
  // pen: a call per net or box is what makes a frame of a large design slow.
  std::vector<QLineF> wires, buses;
  const auto drawPlainLines = [&] {
    painter.setPen(QPen(ViewerPalette::withAlpha(palette.secondaryLabel, 0.6), 0));
    painter.drawLines(wires.data(), int(wires.size()));
    painter.setPen(QPen(palette.green, 0));
    painter.drawLines(buses.data(), int(buses.size()));
    wires.clear();
    buses.clear();
  };
  for (const RTLEdge* edge : ordered) {
    if (edge->points.size() < 2) continue;
    if (!bounds(edge->points).adjusted(-20, -20, 20, 20).intersects(visible)) continue;
    const bool lit = highlighted.contains(edge->id);
    if (lit) drawPlainLines();  // the lit nets come last and lie on top
    if (detailed || lit) {
      drawEdge(painter, *edge, lit, palette);
    } else {
      auto& lines = edge->width >= 2 ? buses : wires;
      for (std::size_t i = 1; i < edge->points.size(); ++i)
        lines.emplace_back(edge->points[i - 1].x, edge->points[i - 1].y, edge->points[i].x, edge->points[i].y);
    }
    if (labels && !edge->netName.empty() && !edge->netName.starts_with('$') && labelled.insert(edge->from).second)
      drawNetLabel(painter, *edge, lit, palette);
  }
  drawPlainLines();
  std::map<RTLNode::Kind, std::vector<QRectF>> boxes;
  const RTLNode* selectedNode = nullptr;
  for (const auto& node : graph.nodes) {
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
    QColor tint = palette.textBackground;
    const double a = 0.14;
    tint.setRgbF(tint.redF() * (1 - a) + color.redF() * a, tint.greenF() * (1 - a) + color.greenF() * a,
                 tint.blueF() * (1 - a) + color.blueF() * a);
    painter.setPen(QPen(ViewerPalette::withAlpha(color, 0.8), 0));
    painter.setBrush(tint);
    painter.drawRects(rects.data(), int(rects.size()));
  }
  if (selectedNode) drawNode(painter, *selectedNode, true, false, palette);
  painter.restore();
}

void RTLRenderer::drawEdge(QPainter& painter, const RTLEdge& edge, bool highlighted,
                           const ViewerPalette& palette) const {
  const bool bus = edge.width >= 2;
  const QColor color = highlighted ? palette.accent : bus ? palette.green : ViewerPalette::withAlpha(palette.secondaryLabel, 0.6);
  painter.setPen(QPen(color, highlighted || bus ? 2 : 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  QPainterPath path(QPointF(edge.points.front().x, edge.points.front().y));
  for (std::size_t i = 1; i < edge.points.size(); ++i) path.lineTo(edge.points[i].x, edge.points[i].y);
  painter.drawPath(path);
  const RTLPoint tip = edge.points.back(), before = edge.points[edge.points.size() - 2];
  const double angle = std::atan2(tip.y - before.y, tip.x - before.x), spread = M_PI / 7;
  const QPolygonF head{QPointF(tip.x, tip.y),
                       QPointF(tip.x - 6 * std::cos(angle - spread), tip.y - 6 * std::sin(angle - spread)),
                       QPointF(tip.x - 6 * std::cos(angle + spread), tip.y - 6 * std::sin(angle + spread))};
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawPolygon(head);
  if (bus) {
    const RTLPoint first = edge.points.front();
    painter.setPen(QPen(color, 1));
    painter.drawLine(QPointF(first.x + 5, first.y + 4), QPointF(first.x + 11, first.y - 4));
  }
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
