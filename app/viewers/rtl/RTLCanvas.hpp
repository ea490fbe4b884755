#pragma once
// The RTL diagram of one module at a zoom (0.05 to 4, lower when only that
// shows a large drawing whole) and a pan offset:
// Ctrl+wheel or a pinch zooms, wheel and drag pan, a click selects the
// node (over any edge) or the net under the pointer, Escape clears.

#include "rtl/RTLDrawing.hpp"
#include "rtl/RTLSelection.hpp"

#include <QPointF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace quarnel {

class RTLCanvas final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double minimumZoom = 0.05, maximumZoom = 4, dragThreshold = 3, hitDistance = 5;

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

  /// Fits the whole graph, never above 100 %, centred.
  void zoomToFit();
  /// The lowest zoom: 5 %, or less where the drawing needs it to fit.
  double lowestZoom() const;
  /// Fits now and again at every resize until the user zooms or pans, so
  /// a module put in before the canvas has its size still comes in fitted.
  void requestFit();
  /// Zooms about a view point (the centre without one).
  void zoomBy(double factor, std::optional<QPointF> anchor = std::nullopt);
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
  std::shared_ptr<const RTLDrawing> drawing_;
  std::optional<RTLSelection> selection_;
  bool showsNetLabels_ = true;
  double zoom_ = 1;
  QPointF offset_;
  std::optional<QPointF> dragStart_;
  bool isDragging_ = false;
  bool fitPending_ = false;

  std::optional<double> fitZoom() const;
};

}  // namespace quarnel
