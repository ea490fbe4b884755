/*
 * Shows a netlist drawing through one transform, view = offset + zoom × drawing, which painting
 * applies and hit testing inverts. Wheel, keys, pinch, drag and scroll bars all end up changing
 * that zoom and offset. Most of them go through moved(), which clamps the offset, brings the
 * scroll bars in line and repaints, in that order. A requested fit stays pending across resizes
 * until the user zooms or pans. Clicks and Escape change the selection and report it through
 * onSelect.
 */
#include "viewers/rtl/RTLCanvas.hpp"

#include "support/KeptScrollBar.hpp"
#include "viewers/ViewerControls.hpp"
#include "viewers/rtl/RTLRenderer.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

/// The drawing's reach along one side: offsets from `v − c` to 0 when it is
/// larger than the view, from 0 to `v − c` when it fits.
double clampedSide(double offset, double content, double view) {
  // Content of 1000 in a view of 600 gives a spare of -400 and offsets from -400 to 0; content of
  // 200 gives 0 to 400. Comparing with 0 keeps the lower bound below the upper one, as std::clamp
  // requires.
  const double spare = view - content;
  return std::clamp(offset, std::min(spare, 0.0), std::max(spare, 0.0));
}

bool isZoomKey(const QKeyEvent& event) {
  if (!(event.modifiers() & Qt::ControlModifier)) return false;
  const int key = event.key();
  return key == Qt::Key_Equal || key == Qt::Key_Plus || key == Qt::Key_Minus || key == Qt::Key_0;
}

}  // namespace

RTLCanvas::RTLCanvas(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Qt no longer clears the widget before painting, so paintEvent has to cover every pixel of the
  // exposed area itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Kept pictures: the bars lie over the drawing, which repaints them with
  // every frame of a pan or zoom.
  horizontal_ = new KeptScrollBar(Qt::Horizontal, this);
  vertical_ = new KeptScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {horizontal_, vertical_}) {
    bar->hide();
    bar->setCursor(Qt::ArrowCursor);
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int value) {
      // syncScrollBars sets these values from the offset. Without this guard the rounded bar value
      // would come back and overwrite the fractional offset.
      if (syncing_) return;
      fitPending_ = false;
      (bar == horizontal_ ? offset_.rx() : offset_.ry()) = -value;
      update();
    });
  }
}

void RTLCanvas::setGraph(std::optional<RTLGraph> graph) {
  setDrawing(graph ? std::make_shared<const RTLDrawing>(std::move(*graph)) : nullptr);
}

void RTLCanvas::setDrawing(std::shared_ptr<const RTLDrawing> drawing) {
  // The same drawing again keeps its text cache. A new one drops it, since the cached texts belong
  // to the old drawing. Zoom and offset stay as they are; requestFit is what fits a new drawing.
  if (drawing == drawing_) return;
  drawing_ = std::move(drawing);
  texts_ = {};
  syncScrollBars();
  update();
}

// Doesn't call onSelect, so an owner can set the selection without hearing its own change back.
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
  if (!drawing_ || !RTLRenderer::fillsView(zoom_)) painter.fillRect(event->rect(), palette.textBackground);
  if (!drawing_) return;
  painter.translate(offset_);
  painter.scale(zoom_, zoom_);
  const QRectF r = event->rect();
  // The exposed area in drawing units, the inverse of the transform above: with an offset of -100
  // and a zoom of 2, view x 0 is drawing x 50.
  const QRectF visible((r.x() - offset_.x()) / zoom_, (r.y() - offset_.y()) / zoom_, r.width() / zoom_,
                       r.height() / zoom_);
  RTLRenderer{drawing_->graph(), selection_, showsNetLabels_, zoom_, &drawing_->index(), &texts_, &pixels_}.draw(
      painter, visible, palette);
}

std::optional<double> RTLCanvas::wholeZoom() const {
  const RTLGraph* shown = graph();
  // Written as "not greater than zero" so that a NaN size is turned away as well as zero and
  // negative ones.
  if (!shown || !(shown->size.width > 0) || !(shown->size.height > 0) || width() <= 0 || height() <= 0)
    return std::nullopt;
  return std::min(width() / shown->size.width, height() / shown->size.height);
}

double RTLCanvas::lowestZoom() const {
  // However large the design, zooming out gets to all of it.
  const auto whole = wholeZoom();
  // A drawing 40000 wide in a view 800 wide needs 0.02, which then replaces the usual 0.05 as the
  // limit.
  return whole ? std::min(minimumZoom, *whole) : minimumZoom;
}

void RTLCanvas::zoomToFit() {
  const RTLGraph* shown = graph();
  const auto whole = wholeZoom();
  if (!whole) return;
  const double w = shown->size.width, h = shown->size.height;
  // Whole, unless that leaves too thin a strip to read: a long chain of
  // logic then fills the view across and scrolls along from its inputs.
  const bool readable = *whole >= RTLRenderer::textScale;
  // A drawing of 4000 × 100 in a view of 800 × 600 has a whole zoom of 0.2. It fills the width but
  // only 20 of 600 pixels in height, a share of 0.03, so it is a strip.
  const bool strip = std::min(*whole * w / width(), *whole * h / height()) < stripShare;
  if (readable || !strip) {
    zoom_ = std::clamp(*whole, lowestZoom(), 1.0);
    offset_ = QPointF((width() - zoom_ * w) / 2, (height() - zoom_ * h) / 2);
  } else {
    // A strip is expected to scroll along its length, so the bar's thickness is taken off the side
    // it is fitted to.
    const double bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    const bool wide = w / h > double(width()) / height();
    zoom_ = std::clamp(wide ? (height() - bar) / h : (width() - bar) / w, lowestZoom(), 1.0);
    offset_ = wide ? QPointF(0, (height() - bar - zoom_ * h) / 2) : QPointF((width() - bar - zoom_ * w) / 2, 0);
  }
  moved();
  if (onZoomChange) onZoomChange(zoom_);
}

void RTLCanvas::requestFit() {
  fitPending_ = true;
  zoomToFit();
}

void RTLCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // While a fit is pending a new size fits again; otherwise the user's zoom stays and only the
  // offset is brought back within reach.
  if (fitPending_) zoomToFit();
  else moved();
}

void RTLCanvas::zoomBy(double factor, std::optional<QPointF> anchor) {
  fitPending_ = false;
  const QPointF a = anchor.value_or(QPointF(width() / 2.0, height() / 2.0));
  const double next = std::clamp(zoom_ * factor, lowestZoom(), maximumZoom);
  // Keeps the drawing point under the anchor in place: from zoom 1 to 2 with offset 0 and anchor
  // 100, the new offset is 100 - 2 × 100 = -100, which puts drawing point 100 at view 100 again.
  // It needs the old zoom_, so zoom_ is set afterwards. The clamp in moved() may still shift the
  // result.
  offset_ = a - next * ((a - offset_) / zoom_);
  zoom_ = next;
  moved();
  if (onZoomChange) onZoomChange(zoom_);
}

double RTLCanvas::steppedZoom(double zoom, bool in) const {
  // A zoom within a hair of a level counts as on it.
  constexpr double hair = 1e-3;
  // The limit is the answer when no level lies beyond the current zoom.
  double next = in ? maximumZoom : lowestZoom();
  if (in) {
    // Takes the first match, which relies on the levels being in ascending order. From 1.0 this
    // gives 1.25; from 0.7496, within a hair of 0.75, it gives 1.0.
    const auto above = std::ranges::find_if(zoomLevels, [&](double level) { return level > zoom * (1 + hair); });
    if (above != zoomLevels.end()) next = *above;
  } else {
    for (double level : zoomLevels)
      if (level < zoom * (1 - hair)) next = std::max(next, level);
  }
  return std::clamp(next, lowestZoom(), maximumZoom);
}

void RTLCanvas::zoomStep(bool in, std::optional<QPointF> anchor) { zoomBy(steppedZoom(zoom_, in) / zoom_, anchor); }

void RTLCanvas::clampOffset() {
  const RTLGraph* shown = graph();
  if (!shown) return;
  const QSizeF view = viewSize();
  offset_ = QPointF(clampedSide(offset_.x(), zoom_ * shown->size.width, view.width()),
                    clampedSide(offset_.y(), zoom_ * shown->size.height, view.height()));
}

void RTLCanvas::moved() {
  clampOffset();
  syncScrollBars();
  update();
}

void RTLCanvas::syncScrollBars() {
  const RTLGraph* shown = graph();
  const QSizeF content = shown ? QSizeF(zoom_ * shown->size.width, zoom_ * shown->size.height) : QSizeF();
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  // The bars lie over the drawing's edges; the drawing can scroll out from
  // under them, as the clamp leaves that much room.
  const bool across = content.width() > width() + 0.5, down = content.height() > height() + 0.5;
  syncing_ = true;
  const auto place = [](QScrollBar* scroll, bool shown, double contentLength, double viewLength, double offset) {
    scroll->setVisible(shown);
    if (!shown) return;
    scroll->setRange(0, int(std::ceil(contentLength - viewLength)));
    scroll->setPageStep(std::max(int(viewLength), 1));
    scroll->setSingleStep(20);
    scroll->setValue(int(std::lround(-offset)));
  };
  place(horizontal_, across, content.width(), width(), offset_.x());
  place(vertical_, down, content.height(), height(), offset_.y());
  // With both bars shown, each stops short of the corner where they would overlap.
  horizontal_->setGeometry(0, height() - bar, width() - (down ? bar : 0), bar);
  vertical_->setGeometry(width() - bar, 0, bar, height() - (across ? bar : 0));
  syncing_ = false;
}

std::optional<RTLSelection> RTLCanvas::selectionAt(QPointF p) const {
  if (!drawing_) return std::nullopt;
  const RTLPoint q{(p.x() - offset_.x()) / zoom_, (p.y() - offset_.y()) / zoom_};
  if (const auto* node = drawing_->nodeAt(q)) return RTLSelection::node(node->id);
  // The reach is 5 view pixels at any zoom, so it grows in drawing units as the view shrinks: 10
  // units at zoom 0.5.
  if (const auto* edge = drawing_->edgeNear(q, hitDistance / zoom_)) return RTLSelection::edge(edge->id());
  return std::nullopt;
}

void RTLCanvas::wheelEvent(QWheelEvent* event) {
  const auto [delta, k] = WheelStep::of(*event);
  if (event->modifiers() & Qt::ControlModifier) {
    // A wheel steps from level to level, one notch each; a trackpad zooms
    // smoothly.
    if (event->pixelDelta().isNull()) {
      // Fractions of a notch add up until they make a whole one: two events of 0.5 give one step
      // and leave 0.
      wheelNotches_ += delta.y();
      for (; wheelNotches_ >= 1; wheelNotches_ -= 1) zoomStep(true, event->position());
      for (; wheelNotches_ <= -1; wheelNotches_ += 1) zoomStep(false, event->position());
    } else {
      // An exponential, so that equal movements there and back cancel out, short of the zoom
      // limits.
      zoomBy(std::pow(1.01, delta.y() * k), event->position());
    }
  } else {
    fitPending_ = false;
    offset_ += delta * k;
    moved();
  }
  event->accept();
}

bool RTLCanvas::event(QEvent* event) {
  // The diagram's zoom keys win over the window's text size commands while
  // the diagram has the focus.
  if (event->type() == QEvent::ShortcutOverride && isZoomKey(*static_cast<QKeyEvent*>(event))) {
    // Accepting the override makes Qt send the key here as an ordinary key press, which
    // keyPressEvent then handles.
    event->accept();
    return true;
  }
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      // The gesture's value is a relative change: 0.1 zooms by 1.1.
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
  // Under 3 pixels from the press it still counts as a click. The start isn't moved meanwhile, so
  // the first drag step takes in the whole distance.
  if (!isDragging_ && std::hypot(d.x(), d.y()) < dragThreshold) return;
  if (!isDragging_) QWidget::setCursor(Qt::ClosedHandCursor);
  isDragging_ = true;
  fitPending_ = false;
  offset_ += d;
  // From here on the start is the last position, so each event adds only its own movement.
  dragStart_ = event->position();
  moved();
}

void RTLCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragStart_) return;
  if (isDragging_) {
    unsetCursor();
  } else {
    const auto hit = selectionAt(event->position());
    // Clicking the selected item again clears the selection, as does clicking on nothing.
    selection_ = hit == selection_ ? std::nullopt : hit;
    update();
    if (onSelect) onSelect(selection_);
  }
  dragStart_.reset();
  isDragging_ = false;
}

void RTLCanvas::keyPressEvent(QKeyEvent* event) {
  if (isZoomKey(*event)) {
    if (event->key() == Qt::Key_0) zoomToFit();
    else zoomStep(event->key() != Qt::Key_Minus);
    return;
  }
  if (event->key() != Qt::Key_Escape) return QWidget::keyPressEvent(event);
  selection_.reset();
  update();
  if (onSelect) onSelect(selection_);
}

}  // namespace quarnel
