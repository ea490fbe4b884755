/*
 * Draws the signal rows of a waveform and turns mouse, wheel, keys and menus into changes of the
 * view or callbacks to the owner. Time is scrolled through viewport_ and rows through rowOffset_;
 * the two scroll bars mirror these, with syncingBar_ telling a mirrored value from one the user
 * set. setWaveform() starts a thread that summarizes the new waveform's changes, and frame() draws
 * the part before it, if one is held, until that is done.
 */
#include "viewers/waveform/WaveformCanvas.hpp"

#include "support/BackgroundPriority.hpp"
#include "support/KeptScrollBar.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/UsableCores.hpp"
#include "viewers/ViewerControls.hpp"

#include <QContextMenuEvent>
#include <QMenu>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace quarnel {

WaveformCanvas::WaveformCanvas(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // Qt doesn't clear the widget before a paint, so paintEvent() has to cover the area itself, the
  // row bar's column included.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(320, 120);
  // The bars are painted with every frame: the style's own are blended on
  // Qt's thread pool at each paint, a third of a zoomed frame.
  rowBar_ = new KeptScrollBar(Qt::Vertical, this);
  rowBar_->hide();
  rowBar_->setCursor(Qt::ArrowCursor);
  connect(rowBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncingBar_) return;
    rowOffset_ = value;
    update();
  });
  timeBar_ = new KeptScrollBar(Qt::Horizontal, this);
  timeBar_->hide();
  timeBar_->setCursor(Qt::ArrowCursor);
  connect(timeBar_, &QScrollBar::valueChanged, this, [this](int value) {
    if (syncingBar_) return;
    showsFit_ = false;
    viewport_.start = viewport_.clampedStart(value * timeBarUnit());
    viewportChanged();
    update();
  });
}

// isVisibleTo() tells whether the bar would show once the canvas does, so the layout also holds
// before the canvas is on screen.
double WaveformCanvas::timeBarHeight() const {
  return timeBar_->isVisibleTo(this) ? timeBar_->height() : 0.0;
}

// Ticks in one step of the time bar. A QScrollBar counts in int, so a long waveform gets coarser
// steps: a latest start of 5e12 ticks at 10 ticks per point is 5e11 points, the unit becomes 500
// points or 5000 ticks, and the bar runs to 1e9.
double WaveformCanvas::timeBarUnit() const {
  const double latest = viewport_.clampedStart(std::numeric_limits<double>::infinity());
  const double points = latest / viewport_.ticksPerPoint;
  return viewport_.ticksPerPoint * std::max(1.0, std::ceil(points / 1e9));
}

// This and rowsChanged() can call each other: showing the time bar shortens the rows, which may
// bring in the row bar, which narrows the traces and comes back here. The chain goes on while a
// bar's visibility changes.
void WaveformCanvas::syncTimeBar() {
  const double latest = viewport_.clampedStart(std::numeric_limits<double>::infinity());
  const double shownTicks = viewport_.width * viewport_.ticksPerPoint;
  const bool shown = waveform_ && latest > 0 && (viewport_.start > 0 || double(viewport_.endTime) > shownTicks);
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  const bool was = timeBar_->isVisibleTo(this);
  // setRange() and setValue() can emit valueChanged; without the flag the handler would write the
  // rounded value back into the start and end the fit.
  syncingBar_ = true;
  timeBar_->setGeometry(int(nameWidth), height() - extent, int(traceWidth()), extent);
  timeBar_->setVisible(shown);
  if (shown) {
    const double unit = timeBarUnit();
    timeBar_->setRange(0, int(std::ceil(latest / unit)));
    timeBar_->setPageStep(std::max(int(shownTicks / unit), 1));
    timeBar_->setSingleStep(std::max(int(20 * viewport_.ticksPerPoint / unit), 1));
    timeBar_->setValue(int(std::lround(viewport_.start / unit)));
  }
  syncingBar_ = false;
  // The rows give the bar its height.
  if (was != shown) rowsChanged();
}

double WaveformCanvas::drawingWidth() const {
  return rowBar_->isVisibleTo(this) ? width() - rowBar_->width() : width();
}

void WaveformCanvas::setRowOffset(double offset) {
  const double spare = rowGeometry().total() - visibleRowsHeight();
  rowOffset_ = std::clamp(offset, 0.0, std::max(spare, 0.0));
  rowsChanged();
}

void WaveformCanvas::rowsChanged() {
  const double total = rowGeometry().total(), visible = visibleRowsHeight();
  rowOffset_ = std::clamp(rowOffset_, 0.0, std::max(total - visible, 0.0));
  // Half a point of slack keeps rounding from bringing in a bar: rows of 300.4 in 300 visible get
  // none.
  const bool shown = total > visible + 0.5;
  const int extent = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  syncingBar_ = true;
  const bool was = rowBar_->isVisibleTo(this);
  rowBar_->setGeometry(width() - extent, int(rulerHeight), extent, std::max(int(visibleRowsHeight()), 0));
  rowBar_->setVisible(shown);
  if (shown) {
    rowBar_->setRange(0, int(std::ceil(total - visible)));
    rowBar_->setPageStep(std::max(int(visible), 1));
    rowBar_->setSingleStep(int(rowHeight));
    rowBar_->setValue(int(std::lround(rowOffset_)));
  }
  syncingBar_ = false;
  // The bar takes its width from the traces.
  if (was != shown) updateViewport();
  update();
}

// Scrolls by the least that brings the row into view: a row from 120 to 144, with 100 visible and
// an offset of 20, moves the offset to 44. The tops hold one entry more than there are rows, and a
// row outside them is ignored.
void WaveformCanvas::revealRow(std::size_t row) {
  const auto geometry = rowGeometry();
  if (row + 1 >= geometry.tops.size()) return;
  const double top = geometry.tops[row], bottom = geometry.tops[row + 1], visible = visibleRowsHeight();
  if (top < rowOffset_) setRowOffset(top);
  else if (bottom > rowOffset_ + visible) setRowOffset(bottom - visible);
}

QString WaveformCanvas::radixTitle(Radix radix) {
  switch (radix) {
    case Radix::hex: return tr("Hexadecimal");
    case Radix::unsigned_: return tr("Unsigned Decimal");
    case Radix::signed_: return tr("Signed Decimal");
    case Radix::binary: return tr("Binary");
    case Radix::ascii: return tr("ASCII");
  }
  return {};
}

// With `goesOn` the waveform continues the one before; then, or when both end at the same time,
// the span shown is kept instead of fitted.
void WaveformCanvas::setWaveform(std::shared_ptr<const Waveform> waveform, bool goesOn) {
  const bool sameEnd = waveform_ && waveform && waveform_->endTime == waveform->endTime;
  const bool keepsPlace = sameEnd || (goesOn && waveform_ && waveform);
  const bool hadSummaries = hasSummaries();
  auto previous = std::exchange(waveform_, std::move(waveform));
  if (!keepsPlace) needsFit_ = true;
  extents_.clear();
  traceExtents_.clear();
  signedGuesses_.clear();
  // A frame that walks a large part's changes takes several times as long
  // as one that has their summaries: until the new waveform's are made, a
  // continuation draws the part before it with that part's own.
  const auto continues = [&](const std::shared_ptr<const Waveform>& before) {
    return goesOn && before && waveform_ && before->traces.size() == waveform_->traces.size();
  };
  Released released;
  // A summarized predecessor becomes the part drawn meanwhile; one not yet summarized is dropped
  // and the older part stays in use; without a matching continuation both go. `released` collects
  // what is let go, so that the summarizing thread can destroy it.
  if (hadSummaries && continues(previous)) {
    released.waveforms = {std::exchange(drawn_, std::move(previous))};
    released.summaries = std::exchange(drawnSummaries_, summaries_);
  } else if (continues(drawn_)) {
    released.waveforms = {std::move(previous)};
  } else {
    released.waveforms = {std::move(previous), std::exchange(drawn_, nullptr)};
    released.summaries = std::exchange(drawnSummaries_, nullptr);
  }
  summarize(std::move(released));
  updateViewport();
  update();
}

// A dump of a few million changes is summarized in a moment on one thread;
// a larger one on several, while the canvas draws the part before it.
std::size_t WaveformCanvas::summaryThreads(const Waveform& waveform) {
  // One thread for each full 4 million changes, at least one and at most 8 or the usable cores: 3
  // million give 1, 10 million give 2, and 100 million give 25, cut to that limit.
  constexpr std::size_t perThread = 4'000'000, most = 8;
  std::size_t changes = 0;
  for (const auto& trace : waveform.traces) changes += trace.size();
  return std::clamp<std::size_t>(changes / perThread, 1, std::min(usableCores(), most));
}

void WaveformCanvas::summarize(Released previous) {
  // Assigning to a running jthread requests its stop and joins it, so no two summaries run at
  // once, and this call waits until the old one has ended.
  summarizer_ = {};  // a summary of the waveform before is given up
  summaries_.reset();
  if (!waveform_) return;
  summaries_ = std::make_shared<Summaries>();
  // The thread shares ownership of the waveform and the summaries, so both outlive a canvas that
  // lets go of them; the trace pointers collected below point into that waveform.
  summarizer_ = std::jthread([canvas = QPointer(this), waveform = waveform_, summaries = summaries_,
                              previous = std::move(previous)](std::stop_token stop) mutable {
    // What the canvas held before is given back here: a large dump's parts
    // take tens of milliseconds to give back.
    BackgroundPriority::lowerThisThread(BackgroundPriority::reading);
    previous = {};
    std::vector<const ChangeBlocks*> traces;
    for (const auto& trace : waveform->traces) traces.push_back(&trace.changes);
    auto made = ChangeSummary::ofEach(traces, summaryThreads(*waveform), stop);
    if (!made) return;
    summaries->traces = std::move(*made);
    // The store comes after the traces are written and pairs with the acquire load in frame(),
    // which therefore sees them complete.
    summaries->done.store(true, std::memory_order_release);
    // Through the executor, whose hand-over ThreadSanitizer sees: the
    // canvas may be gone by the time it runs.
    QtMainExecutor::shared().post([canvas, summaries] {
      // A newer waveform may have come in by now; it has its own Summaries object, so the late
      // result is ignored.
      if (canvas && summaries == canvas->summaries_) canvas->summarized();
    });
  });
}

// Switches from the part before to the new waveform. With no such part there is nothing to switch,
// and onSummarized isn't called.
void WaveformCanvas::summarized() {
  if (!drawn_) return;
  // The thread has an empty body: it is there to destroy what it captured away from the calling
  // thread.
  releaser_ = std::jthread([released = Released{{std::exchange(drawn_, nullptr)},
                                                std::exchange(drawnSummaries_, nullptr)}] {});
  update();
  if (onSummarized) onSummarized();
}

void WaveformCanvas::setCursorTime(std::optional<std::uint64_t> time) {
  // An unchanged time returns early, so it doesn't scroll back to a cursor the user has panned
  // away from.
  if (time == cursor_) return;
  cursor_ = time;
  if (time) {
    viewport_.reveal(double(*time));
    viewportChanged();
  }
  update();
}

void WaveformCanvas::viewportChanged() {
  syncTimeBar();
  if (onViewportChange) onViewportChange(viewport_);
}

void WaveformCanvas::updateViewport() {
  // Without a waveform or room for traces needsFit_ keeps its value, so a fit still due is done by
  // a later call.
  if (!waveform_ || width() <= nameWidth) return;
  viewport_.width = traceWidth();
  viewport_.endTime = waveform_->endTime;
  if (needsFit_) {
    // A saved span beyond the part read waits, fitted, for the read to get there.
    const bool waits = restoredViewport && reading && restoredViewport->first > double(waveform_->endTime);
    // While the span waits, needsFit_ stays set so that the next part tries again: during a read,
    // a saved start of 5000 stays pending at an end of 3000 and is applied once the end reaches
    // 5000.
    needsFit_ = waits;
    viewport_.start = 0;
    viewport_.ticksPerPoint = viewport_.fitTicksPerPoint();
    showsFit_ = !restoredViewport || waits;
    if (restoredViewport && !waits) {
      viewport_.ticksPerPoint = std::max(WaveformViewport::closestTicksPerPoint, restoredViewport->second);
      viewport_.start = viewport_.clampedStart(restoredViewport->first);
      restoredViewport.reset();
      if (onRestoredViewportApplied) onRestoredViewportApplied();
    }
  } else {
    // A fitted view stays fitted as the width or the end changes; otherwise the scale is kept and
    // just the start is clamped.
    if (showsFit_) viewport_.ticksPerPoint = viewport_.fitTicksPerPoint();
    viewport_.start = viewport_.clampedStart(viewport_.start);
  }
  viewportChanged();
}

void WaveformCanvas::zoom(double factor, std::optional<double> anchor) {
  // The point that stays put is the given anchor, else the cursor when it lies within the traces,
  // else the middle.
  double at = traceWidth() / 2;
  if (anchor) {
    at = *anchor;
  } else if (cursor_) {
    const double x = viewport_.position(double(*cursor_));
    if (x >= 0 && x <= traceWidth()) at = x;
  }
  showsFit_ = false;
  giveUpRestoredViewport();
  viewport_.zoom(factor, at);
  viewportChanged();
  update();
}

// Called by zoom() and by a pan, so that the next updateViewport() doesn't replace the user's view
// with a saved span still waiting. The callback runs here too, though the span is dropped, not
// shown.
void WaveformCanvas::giveUpRestoredViewport() {
  if (!needsFit_ || !restoredViewport) return;
  needsFit_ = false;
  restoredViewport.reset();
  if (onRestoredViewportApplied) onRestoredViewportApplied();
}

void WaveformCanvas::fitAll() {
  needsFit_ = true;
  updateViewport();
  update();
}

RowGeometry WaveformCanvas::rowGeometry() const {
  std::vector<double> heights;
  for (std::size_t i = 0; i < signals.size(); ++i)
    heights.push_back(i < displays.size() && displays[i] ? displays[i]->rowHeight() : rowHeight);
  return RowGeometry::fromHeights(heights);
}

// The row's radix decides: signed is signed, and any other but hex is not. Hex, which a row
// without a radix counts as, leaves it to a guess by the trace, kept by path until the next
// waveform.
bool WaveformCanvas::isSigned(std::size_t row) const {
  if (row >= signals.size() || !waveform_) return false;
  const auto& variable = signals[row];
  if (row < radixes.size() && radixes[row] == Radix::signed_) return true;
  if (row < radixes.size() && radixes[row] != Radix::hex) return false;
  const auto path = variable.path();
  const auto found = signedGuesses_.find(path);
  if (found != signedGuesses_.end()) return found->second;
  const bool guess = variable.trace < waveform_->traces.size() && waveform_->traces[variable.trace].looksSigned();
  signedGuesses_[path] = guess;
  return guess;
}

// A fixed range wins over the trace's extent. The extent is kept under path and signedness, since
// a change of radix can change it without a new waveform. A missing extent is kept as well, so the
// trace isn't searched again.
std::optional<AnalogRange> WaveformCanvas::analogRange(std::size_t row) const {
  if (row >= signals.size() || row >= displays.size() || !displays[row] || !waveform_) return std::nullopt;
  if (displays[row]->range) return displays[row]->range;
  const auto& variable = signals[row];
  const bool isSignedRow = isSigned(row);
  const auto key = variable.path() + (isSignedRow ? "|true" : "|false");
  auto found = extents_.find(key);
  if (found == extents_.end()) {
    std::optional<AnalogRange> extent;
    if (variable.trace < waveform_->traces.size()) extent = waveform_->traces[variable.trace].numericRange(isSignedRow);
    found = extents_.emplace(key, extent).first;
  }
  return found->second;
}

// The row must be within signals, as in frame()'s loop. The key is the trace and its signedness,
// so rows that show one trace the same way share one result.
std::shared_ptr<const TraceExtents> WaveformCanvas::traceExtents(std::size_t row) const {
  const auto& variable = signals[row];
  if (!waveform_ || variable.trace >= waveform_->traces.size()) return nullptr;
  auto& built = traceExtents_[{variable.trace, isSigned(row)}];
  if (!built) built = std::make_shared<const TraceExtents>(waveform_->traces[variable.trace], isSigned(row));
  return built;
}

WaveformRenderer WaveformCanvas::frame() const {
  const bool before = drawn_ && !hasSummaries();
  WaveformRenderer frame;
  frame.waveform = before ? drawn_ : waveform_;
  frame.signals = signals;
  frame.radixes = radixes;
  frame.values = values;
  frame.viewport = viewport_;
  // The part before ends where it ends: its last values don't run on to
  // the new end.
  if (before) frame.viewport.endTime = drawn_->endTime;
  frame.cursor = cursor_;
  frame.marker = marker;
  frame.selectedRow = selectedRow;
  frame.isFocused = hasFocus();
  frame.rowOffset = rowOffset_;
  frame.size = QSizeF(drawingWidth(), height());
  frame.geometry = rowGeometry();
  // The aliasing shared_ptr points at the traces but owns the whole Summaries object, so a frame
  // keeps them alive after the canvas lets go.
  if (const auto& made = before ? drawnSummaries_ : summaries_; made && made->done.load(std::memory_order_acquire))
    frame.summaries = std::shared_ptr<const std::vector<ChangeSummary>>(made, &made->traces);
  for (std::size_t i = 0; i < signals.size(); ++i) {
    const auto range = analogRange(i);
    // The extents are of the new waveform's traces, not of the part before.
    if (i < displays.size() && displays[i] && range)
      frame.analog.push_back(
          WaveformRenderer::Analog{*displays[i], *range, isSigned(i), before ? nullptr : traceExtents(i)});
    else
      frame.analog.push_back(std::nullopt);
  }
  return frame;
}

void WaveformCanvas::paintEvent(QPaintEvent*) {
  auto description = frame();
  description.workers = &rowWorkers_;
  const double ratio = devicePixelRatioF();
  // The image is in device pixels, rounded up to cover a fraction: 333 points at a ratio of 1.5
  // need 500. It is reused until the size or the ratio changes.
  const QSize pixels(int(std::ceil(description.size.width() * ratio)), int(std::ceil(description.size.height() * ratio)));
  if (pixels.isEmpty()) return;
  if (frameImage_.size() != pixels || frameImage_.devicePixelRatio() != ratio) {
    frameImage_ = QImage(pixels, QImage::Format_RGB32);
    frameImage_.setDevicePixelRatio(ratio);
  }
  const auto colours = ViewerPalette::from(palette());
  {
    QPainter onImage(&frameImage_);
    description.draw(onImage, colours);
  }
  QPainter painter(this);
  painter.drawImage(QPointF(0, 0), frameImage_);
  // The row bar's column beside the ruler and the time bar is the canvas's
  // own, painted over no frame: the ruler runs on to the edge above it.
  const double right = description.size.width();
  if (right >= width()) return;
  painter.fillRect(QRectF(right, 0, width() - right, height()), colours.textBackground);
  painter.fillRect(QRectF(right, rulerHeight - 1, width() - right, 1), colours.separator);
}

void WaveformCanvas::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Rows first: whether the row bar shows decides the width that updateViewport() then gives the
  // traces.
  rowsChanged();
  updateViewport();
}

void WaveformCanvas::wheelEvent(QWheelEvent* event) {
  const auto [delta, k] = WheelStep::of(*event);
  showsFit_ = false;
  const QPointF p = event->position();
  if (event->modifiers() & Qt::ControlModifier) {
    // The factor compounds, so equal steps in and out cancel; a step of 10 gives 1.01^10, about
    // 1.10. The time under the pointer is the anchor.
    viewport_.zoom(std::pow(1.01, k * delta.y()), p.x() - nameWidth);
  } else {
    viewport_.start = viewport_.clampedStart(viewport_.start - delta.x() * k * viewport_.ticksPerPoint);
    // Vertical scrolling moves the rows when they overflow. Otherwise it moves time, if it
    // outweighs the horizontal part already applied above, so a plain wheel still pans.
    const double total = rowGeometry().total(), visible = visibleRowsHeight();
    if (total > visible)
      setRowOffset(rowOffset_ - k * delta.y());
    else if (std::abs(delta.y()) > std::abs(delta.x()))
      viewport_.start = viewport_.clampedStart(viewport_.start - k * delta.y() * viewport_.ticksPerPoint);
  }
  viewportChanged();
  update();
  event->accept();
}

bool WaveformCanvas::event(QEvent* event) {
  if (event->type() == QEvent::NativeGesture) {
    auto* gesture = static_cast<QNativeGestureEvent*>(event);
    if (gesture->gestureType() == Qt::ZoomNativeGesture) {
      showsFit_ = false;
      viewport_.zoom(gesture->value() + 1, gesture->position().x() - nameWidth);
      viewportChanged();
      update();
      return true;
    }
  }
  return QWidget::event(event);
}

std::optional<std::size_t> WaveformCanvas::rowAt(double y) const {
  if (y <= rulerHeight) return std::nullopt;
  return rowGeometry().rowIndex(y - rulerHeight + rowOffset_);
}

// A press over the traces starts a pan, which counts as a click until it moves. One over the names
// reports the row, or no row where there is none, and starts a row drag if it hit one.
void WaveformCanvas::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  if (event->button() != Qt::LeftButton) return;
  const QPointF p = event->position();
  if (p.x() > nameWidth) {
    drag_ = Pan{p, false};
    return;
  }
  const auto row = rowAt(p.y());
  if (onSelect) onSelect(row);
  if (row)
    drag_ = RowDrag{*row};
  else
    drag_.reset();
}

void WaveformCanvas::mouseMoveEvent(QMouseEvent* event) {
  if (!drag_) return;
  const QPointF p = event->position();
  if (auto* rowDrag = std::get_if<RowDrag>(&*drag_)) {
    const auto geometry = rowGeometry();
    const double y = p.y() - rulerHeight + rowOffset_;
    std::size_t target = 0;
    // Below the last row the target is the last one: 4 rows have 5 tops, so 5 - 2 = 3. Above the
    // first row it is 0.
    if (geometry.tops.size() >= 2 && y >= 0) target = geometry.rowIndex(y).value_or(geometry.tops.size() - 2);
    if (target == rowDrag->row) return;
    if (onMove) onMove(rowDrag->row, target);
    rowDrag->row = target;
    return;
  }
  auto& pan = std::get<Pan>(*drag_);
  // Less than 3 points of sideways travel still counts as a click, so a shaky press sets the
  // cursor instead of panning.
  if (!pan.moved && std::abs(p.x() - pan.point.x()) < 3) return;
  showsFit_ = false;
  giveUpRestoredViewport();
  // Dragging right shows earlier times: 10 points at 5 ticks per point take 50 off the start. The
  // reference point then moves along, so the next event adds just its own distance.
  viewport_.start = viewport_.clampedStart(viewport_.start + (pan.point.x() - p.x()) * viewport_.ticksPerPoint);
  pan = Pan{p, true};
  viewportChanged();
  update();
}

void WaveformCanvas::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_) {
    if (const auto* pan = std::get_if<Pan>(&*drag_); pan && !pan->moved) {
      // From position to tick: 50 points into the traces, at 4 ticks per point and a start of
      // 1000, give 1200.
      const double at = std::round((event->position().x() - nameWidth) * viewport_.ticksPerPoint + viewport_.start);
      // The cap at 1.8e19 lies below 2^64, about 1.845e19, since converting a larger double to
      // uint64 is undefined. Zero and less give 0, and the end time is the upper limit.
      const std::uint64_t t = at > 0 ? std::min(viewport_.endTime, std::uint64_t(std::min(at, 1.8e19))) : 0;
      if (event->modifiers() & Qt::ShiftModifier) {
        if (onMarker) onMarker(t);
      } else if (onCursor) {
        onCursor(t);
      }
    }
  }
  drag_.reset();
}

void WaveformCanvas::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      if (onJump) onJump(false);
      return;
    case Qt::Key_Right:
      if (onJump) onJump(true);
      return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
      if (selectedRow && onRemove) onRemove(*selectedRow);
      return;
    case Qt::Key_Escape:
      // Escape works in two steps: with a marker set it asks to clear that, and without one it
      // asks to clear the selection.
      if (marker) {
        if (onMarker) onMarker(std::nullopt);
      } else if (onSelect) {
        onSelect(std::nullopt);
      }
      return;
    default:
      break;
  }
  const QString text = event->text();
  if (text == "+" || text == "=") {
    zoom(1.5);
  } else if (text == "-") {
    zoom(2.0 / 3.0);
  } else if (text == "0") {
    fitAll();
  } else {
    QWidget::keyPressEvent(event);
  }
}

void WaveformCanvas::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void WaveformCanvas::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void WaveformCanvas::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = rowMenu(event->pos());
  if (!menu) return;
  // The menu is a child of the canvas and popup() returns at once; without this attribute closed
  // menus would pile up until the canvas goes.
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

// Builds the menu for the row under the point and reports that row as selected first; null over
// the traces, the ruler or empty space. The actions hold a QPointer, as they run later, when the
// canvas may be gone.
QMenu* WaveformCanvas::rowMenu(QPointF point) {
  if (point.x() > nameWidth || point.y() <= rulerHeight) return nullptr;
  const auto hit = rowAt(point.y());
  if (!hit || *hit >= signals.size()) return nullptr;
  const std::size_t row = *hit;
  if (onSelect) onSelect(row);
  auto* menu = new QMenu(this);
  const auto& signal = signals[row];
  const QPointer<WaveformCanvas> self(this);
  const auto* trace = waveform_ && signal.trace < waveform_->traces.size() ? &waveform_->traces[signal.trace] : nullptr;
  const bool isReal = trace ? trace->isReal : signal.kind == "real";
  // A string reads the same in every radix, and draws as no curve.
  const bool isText = trace && trace->isText;
  const bool radixSection = signal.width >= 2 && !isReal && !isText;
  if (radixSection) {
    const Radix current = row < radixes.size() ? radixes[row] : Radix::hex;
    for (const auto& [radix, name] : jsonNames(Radix{})) {
      QAction* item = menu->addAction(radixTitle(radix), [self, row, radix = radix] {
        if (self && self->onRadix) self->onRadix(row, radix);
      });
      item->setCheckable(true);
      item->setChecked(radix == current);
    }
    menu->addSeparator();
  }
  if (radixSection || isReal) {
    addDisplayItems(*menu, row);
    menu->addSeparator();
  }
  // For row 0, row - 1 would wrap around to the largest size_t, so the item is disabled there;
  // Move Down is disabled on the last row.
  menu->addAction(tr("Move Up"), [self, row] {
        if (self && self->onMove) self->onMove(row, row - 1);
      })->setEnabled(row > 0);
  menu->addAction(tr("Move Down"), [self, row] {
        if (self && self->onMove) self->onMove(row, row + 1);
      })->setEnabled(row + 1 < signals.size());
  menu->addSeparator();
  menu->addAction(tr("Remove \u201c%1\u201d").arg(QString::fromStdString(signal.name)), [self, row] {
    if (self && self->onRemove) self->onRemove(row);
  });
  return menu;
}

// An empty display means digital. The style and height items report a whole new Display, with the
// parts they don't change taken from `d`: going from lines to steps keeps height and range, and a
// digital row starts at medium with an automatic range.
void WaveformCanvas::addDisplayItems(QMenu& menu, std::size_t row) {
  const std::optional<Display> d = row < displays.size() ? displays[row] : std::nullopt;
  const QPointer<WaveformCanvas> self(this);
  const auto report = [self, row](std::optional<Display> display) {
    if (self && self->onDisplay) self->onDisplay(row, display);
  };
  QAction* digital = menu.addAction(tr("Digital"), [report] { report(std::nullopt); });
  digital->setCheckable(true);
  digital->setChecked(!d);
  using Style = Display::Style;
  using Height = Display::Height;
  for (const auto& [style, title] : {std::pair{Style::steps, tr("Analog (Steps)")}, std::pair{Style::lines, tr("Analog (Lines)")}}) {
    QAction* item = menu.addAction(title, [report, d, style = style] {
      report(Display{style, d ? d->height : Height::medium, d ? d->range : std::nullopt});
    });
    item->setCheckable(true);
    item->setChecked(d && d->style == style);
  }
  QMenu* heights = menu.addMenu(tr("Height"));
  heights->menuAction()->setEnabled(d.has_value());
  for (const auto& [height, title] :
       {std::pair{Height::small, tr("Small")}, std::pair{Height::medium, tr("Medium")}, std::pair{Height::large, tr("Large")}}) {
    QAction* item = heights->addAction(title, [report, d, height = height] {
      if (d) report(Display{d->style, height, d->range});
    });
    item->setCheckable(true);
    item->setChecked(d && d->height == height);
  }
  menu.addAction(tr("Range\u2026"), [self, row] {
        if (self && self->onEditRange) self->onEditRange(row);
      })->setEnabled(d.has_value());
}

}  // namespace quarnel
