#pragma once
// The RTL diagram of one module at a zoom (0.05 to 4, lower when only that
// shows a large drawing whole) and a pan offset, with scroll bars while the
// drawing is larger than the view: Ctrl+wheel, Ctrl+= and Ctrl+- step
// through the usual zoom levels, Ctrl+0 fits, a pinch zooms freely, wheel,
// scroll bars and drag pan, a click selects the node (over any edge) or the
// net under the pointer, Escape clears.

#include "rtl/RTLDrawing.hpp"
#include "rtl/RTLSelection.hpp"
#include "viewers/rtl/RTLPixelLayer.hpp"
#include "viewers/rtl/RTLRenderer.hpp"

#include <QPointF>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QScrollBar;

namespace quarnel {

class RTLCanvas final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double minimumZoom = 0.05, maximumZoom = 4, dragThreshold = 3, hitDistance = 5;
  /// The levels a zoom step goes through, as in image and document viewers.
  static constexpr std::array zoomLevels{0.01, 0.015, 0.02, 0.03, 0.05, 0.07, 0.1,  0.15, 0.2, 0.25,
                                         0.33, 0.5,   0.67, 0.75, 1.0,  1.25, 1.5,  2.0,  3.0, 4.0};
  /// A drawing fitted whole that comes out thinner than this share of the
  /// view across is a strip: it opens fitted across and scrolls along.
  static constexpr double stripShare = 0.4;

  explicit RTLCanvas(QWidget* parent = nullptr);

  /// Shows a graph made on the spot, indexing it here.
  void setGraph(std::optional<RTLGraph> graph);
  /// Shows a drawing made and indexed elsewhere.
  void setDrawing(std::shared_ptr<const RTLDrawing> drawing);
  const RTLGraph* graph() const { return drawing_ ? &drawing_->graph() : nullptr; }
  void setSelection(std::optional<RTLSelection> selection);
  const std::optional<RTLSelection>& selection() const { return selection_; }
  void setShowsNetLabels(bool shows);
  bool showsNetLabels() const { return showsNetLabels_; }
  double zoom() const { return zoom_; }
  QPointF offset() const { return offset_; }

  /// Fits the graph into the view, never above 100 %: whole and centred,
  /// or, for a strip too thin to read that way, across the view from its
  /// start.
  void zoomToFit();
  /// The zoom that shows the whole graph; none without a graph or a size.
  std::optional<double> wholeZoom() const;
  /// The lowest zoom: 5 %, or less where the drawing needs it to fit.
  double lowestZoom() const;
  /// Fits now and again at every resize until the user zooms or pans, so
  /// a module put in before the canvas has its size still comes in fitted.
  void requestFit();
  /// Zooms about a view point (the centre without one).
  void zoomBy(double factor, std::optional<QPointF> anchor = std::nullopt);
  /// One step to the next zoom level in or out.
  void zoomStep(bool in, std::optional<QPointF> anchor = std::nullopt);
  /// The level a step from `zoom` reaches, within the canvas's limits.
  double steppedZoom(double zoom, bool in) const;
  QScrollBar* horizontalScrollBar() const { return horizontal_; }
  QScrollBar* verticalScrollBar() const { return vertical_; }
  std::optional<RTLSelection> selectionAt(QPointF point) const;

  std::function<void(const std::optional<RTLSelection>&)> onSelect;
  std::function<void(double)> onZoomChange;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  /// Keeps the drawing within reach: a side larger than the view can't be
  /// dragged past its edges, a smaller one stays inside the view.
  void clampOffset();
  void syncScrollBars();
  void moved();
  QSizeF viewSize() const { return QSizeF(width(), height()); }
  QScrollBar* horizontal_;
  QScrollBar* vertical_;
  bool syncing_ = false;
  double wheelNotches_ = 0;
  std::shared_ptr<const RTLDrawing> drawing_;
  RTLRenderer::TextCache texts_;  ///< of drawing_
  RTLPixelLayer pixels_;
  std::optional<RTLSelection> selection_;
  bool showsNetLabels_ = true;
  double zoom_ = 1;
  QPointF offset_;
  std::optional<QPointF> dragStart_;
  bool isDragging_ = false;
  bool fitPending_ = false;

  std::optional<double> fitZoom() const { return wholeZoom(); }
};

}  // namespace quarnel
