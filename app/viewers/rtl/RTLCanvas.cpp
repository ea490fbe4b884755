#include "viewers/rtl/RTLCanvas.hpp"

#include "viewers/ViewerControls.hpp"
#include "viewers/rtl/RTLRenderer.hpp"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quarnel {

RTLCanvas::RTLCanvas(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void RTLCanvas::setGraph(std::optional<RTLGraph> graph) {
  setDrawing(graph ? std::make_shared<const RTLDrawing>(std::move(*graph)) : nullptr);
}

void RTLCanvas::setDrawing(std::shared_ptr<const RTLDrawing> drawing) {
  if (drawing == drawing_) return;
  drawing_ = std::move(drawing);
  update();
}

void RTLCanvas::setSelection(std::optional<RTLSelection> selection) {
  selection_ = std::move(selection);
  update();
}

void RTLCanvas::setShowsNetLabels(bool shows) {
  showsNetLabels_ = shows;
  update();
}

void RTLCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const auto palette = ViewerPalette::from(this->palette());
  painter.fillRect(event->rect(), palette.textBackground);
  if (!drawing_) return;
  painter.translate(offset_);
  painter.scale(zoom_, zoom_);
  const QRectF r = event->rect();
  const QRectF visible((r.x() - offset_.x()) / zoom_, (r.y() - offset_.y()) / zoom_, r.width() / zoom_,
                       r.height() / zoom_);
  RTLRenderer{drawing_->graph(), selection_, showsNetLabels_, zoom_, &drawing_->index()}.draw(painter, visible, palette);
}

std::optional<double> RTLCanvas::fitZoom() const {
  const RTLGraph* shown = graph();
  if (!shown || !(shown->size.width > 0) || !(shown->size.height > 0) || width() <= 0 || height() <= 0)
    return std::nullopt;
  return std::min(width() / shown->size.width, height() / shown->size.height);
}

double RTLCanvas::lowestZoom() const {
  // However large the design, Fit shows it whole and zooming out gets there.
  const auto fit = fitZoom();
  return fit ? std::min(minimumZoom, *fit) : minimumZoom;
}

void RTLCanvas::zoomToFit() {
  const RTLGraph* shown = graph();
  const auto fit = fitZoom();
  if (!fit) return;
  zoom_ = std::clamp(*fit, lowestZoom(), 1.0);
  offset_ = QPointF((width() - zoom_ * shown->size.width) / 2, (height() - zoom_ * shown->size.height) / 2);
  update();
  if (onZoomChange) onZoomChange(zoom_);
}

void RTLCanvas::requestFit() {
  fitPending_ = true;
  zoomToFit();
}

void RTLCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (fitPending_) zoomToFit();
}

void RTLCanvas::zoomBy(double factor, std::optional<QPointF> anchor) {
  fitPending_ = false;
  const QPointF a = anchor.value_or(QPointF(width() / 2.0, height() / 2.0));
  const double next = std::clamp(zoom_ * factor, lowestZoom(), maximumZoom);
  offset_ = a - next * ((a - offset_) / zoom_);
  zoom_ = next;
  update();
  if (onZoomChange) onZoomChange(zoom_);
}

std::optional<RTLSelection> RTLCanvas::selectionAt(QPointF p) const {
  if (!drawing_) return std::nullopt;
  const RTLPoint q{(p.x() - offset_.x()) / zoom_, (p.y() - offset_.y()) / zoom_};
  if (const auto* node = drawing_->nodeAt(q)) return RTLSelection::node(node->id);
  if (const auto* edge = drawing_->edgeNear(q, hitDistance / zoom_)) return RTLSelection::edge(edge->id);
  return std::nullopt;
}

void RTLCanvas::wheelEvent(QWheelEvent* event) {
  const auto [delta, k] = WheelStep::of(*event);
  if (event->modifiers() & Qt::ControlModifier) {
    zoomBy(std::pow(1.01, delta.y() * k), event->position());
  } else {
    fitPending_ = false;
    offset_ += delta * k;
    update();
  }
  event->accept();
}

bool RTLCanvas::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      zoomBy(1 + gesture->value(), gesture->position());
      return true;
    }
  }
  return QWidget::event(event);
}

void RTLCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  dragStart_ = event->position();
  isDragging_ = false;
}

void RTLCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!dragStart_) return;
  const QPointF d = event->position() - *dragStart_;
  if (!isDragging_ && std::hypot(d.x(), d.y()) < dragThreshold) return;
  if (!isDragging_) QWidget::setCursor(Qt::ClosedHandCursor);
  isDragging_ = true;
  fitPending_ = false;
  offset_ += d;
  dragStart_ = event->position();
  update();
}

void RTLCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragStart_) return;
  if (isDragging_) {
    unsetCursor();
  } else {
    const auto hit = selectionAt(event->position());
    selection_ = hit == selection_ ? std::nullopt : hit;
    update();
    if (onSelect) onSelect(selection_);
  }
  dragStart_.reset();
  isDragging_ = false;
}

void RTLCanvas::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  selection_.reset();
  update();
  if (onSelect) onSelect(selection_);
}

}  // namespace quarnel
