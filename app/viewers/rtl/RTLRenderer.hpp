#pragma once
// Draws a laid-out RTL graph in its own units (x right, y down): nets as
// polylines with arrowheads and bus marks, cells and ports as tinted
// boxes with a title and subtitle, net labels, and the selection's
// highlight. Only what can reach the visible rectangle is drawn, and no
// text below a scale of 0.35; below it the frame is made in pixels, nets
// one pixel wide and boxes filled rectangles.

#include "rtl/RTLGraph.hpp"
#include "rtl/RTLSelection.hpp"
#include "rtl/RTLSpatialIndex.hpp"
#include "viewers/ViewerPalette.hpp"

#include <QColor>
#include <QRectF>
#include <QString>

#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

class QFontMetricsF;
class QPainter;
class QTransform;

namespace quarnel {

class RTLPixelLayer;

struct RTLRenderer {
  static constexpr double textScale = 0.35;
  /// The widest a net label is drawn: synthesis names nets with kilobytes
  /// of text, which would run across the whole view.
  static constexpr double labelWidth = 160;

  /// Text laid out at a node's or a net's first frame and kept for the
  /// next: eliding a title and placing a label clear of the boxes cost
  /// more than drawing them. Belongs to one graph.
  struct TextCache {
    struct Node {
      QString title, subtitle;  ///< elided to the box
      double titleLeft = 0, subtitleLeft = 0;  ///< from the box's left
    };
    struct Label {
      QString text;
      std::optional<QRectF> place;
    };
    std::vector<std::optional<Node>> nodes;
    std::unordered_map<std::size_t, Label> labels;
  };

  const RTLGraph& graph;
  std::optional<RTLSelection> selection;
  bool showsNetLabels = true;
  double scale = 1;
  /// Of `graph`; without one every net and box is tested against the
  /// visible rectangle.
  const RTLSpatialIndex* index = nullptr;
  /// Of `graph`, filled as frames need it; without one text is laid out
  /// for every frame.
  TextCache* texts = nullptr;
  /// Where far views are drawn, kept from frame to frame; without one each
  /// frame makes its own.
  RTLPixelLayer* pixels = nullptr;

  void draw(QPainter& painter, const QRectF& visible, const ViewerPalette& palette) const;
  /// Whether a frame at `scale` covers its view with the palette's
  /// background itself, so that nothing need be filled under it.
  static bool fillsView(double scale) { return scale < textScale; }
  static QColor kindColor(RTLNode::Kind kind, const ViewerPalette& palette);
  /// Where a net's label stands: above or below the wire beside its first
  /// point, else beside its last, wherever it covers no box; none (the
  /// label is left out) when every place would.
  std::optional<QRectF> labelPlace(const RTLEdge& edge, const QString& text) const;
  /// A net's readable name shortened to `labelWidth`, and its place.
  TextCache::Label label(const RTLEdge& edge) const;
  /// Text shortened in the middle to `width`, for titles and labels alike:
  /// both ends of a name are what tell it from its neighbours.
  static QString fitted(const QString& text, const QFontMetricsF& metrics, double width);

 private:
  /// What may reach the view: indexes into the index's segments, or into
  /// `owned` where there is no index.
  struct Candidates {
    std::vector<std::size_t> segments, nodes;
    std::vector<RTLSpatialIndex::Segment> owned;
  };
  Candidates candidates(const QRectF& visible) const;
  std::vector<std::size_t> labelsNear(const QRectF& visible) const;
  static QRectF labelFrame(const RTLEdge& edge, const QString& text);
  bool coversNode(const QRectF& frame) const;
  static bool labelMayReach(const RTLEdge& edge, const QRectF& visible);
  void drawNetLabel(QPainter& painter, std::size_t edge, const QRectF& visible, bool highlighted,
                    const ViewerPalette& palette) const;
  void drawNode(QPainter& painter, std::size_t node, bool selected, const ViewerPalette& palette) const;
  bool isSelected(const RTLNode& node) const;
  /// A far view's boxes, in pixels.
  void putBoxes(RTLPixelLayer& layer, const std::vector<std::size_t>& nodes, const QRectF& visible,
                const QTransform& toDevice, const ViewerPalette& palette) const;
  TextCache::Node nodeText(const RTLNode& node) const;
};

}  // namespace quarnel
