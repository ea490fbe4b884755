#pragma once
// The waveform viewer's drawing area: names column, ruler and traces. It
// keeps a copy of what it draws, owns its visible span and vertical
// scroll, and reports what the user does through callbacks; the owner
// writes the document and feeds the new state back.

#include "simulation/ValueFormat.hpp"
#include "simulation/Waveform.hpp"
#include "simulation/WaveformSavedView.hpp"
#include "simulation/WaveformViewport.hpp"
#include "support/StandingWorkers.hpp"
#include "viewers/waveform/WaveformRenderer.hpp"
#include "workspace/WaveformDocument.hpp"

#include <QImage>
#include <QPointF>
#include <QWidget>

#include <atomic>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

class QMenu;
class QScrollBar;

namespace quarnel {

class WaveformCanvas final : public QWidget {
  Q_OBJECT
 public:
  static constexpr double nameWidth = 210, rulerHeight = 26, rowHeight = 28;
  using Display = WaveformSavedView::Display;
  using Radix = ValueFormat::Radix;

  explicit WaveformCanvas(QWidget* parent = nullptr);

  // State set by the owner; the owner calls update() after setting it,
  // except for the two setters, which follow their own rules.
  /// With `goesOn` the waveform continues the one shown (a later part of
  /// the same read, or its whole): the span stays where it is.
  void setWaveform(std::shared_ptr<const Waveform> waveform, bool goesOn = false);
  void setCursorTime(std::optional<std::uint64_t> time);
  const std::shared_ptr<const Waveform>& waveform() const { return waveform_; }
  std::optional<std::uint64_t> cursorTime() const { return cursor_; }
  std::vector<Waveform::Variable> signals;
  std::vector<Radix> radixes;
  std::vector<std::optional<Display>> displays;
  std::vector<std::optional<std::string>> values;
  std::optional<std::size_t> selectedRow;
  std::optional<std::uint64_t> marker;
  /// A saved span applied at the next fit.
  std::optional<std::pair<double, double>> restoredViewport;
  /// The waveform is a part of a read under way: a saved span that starts
  /// beyond it waits for a later part.
  bool reading = false;

  /// A click's time: the tick nearest it.
  std::function<void(std::uint64_t)> onCursor;
  std::function<void(std::optional<std::uint64_t>)> onMarker;
  std::function<void(std::optional<std::size_t>)> onSelect;
  std::function<void(std::size_t, std::size_t)> onMove;
  std::function<void(std::size_t)> onRemove;
  std::function<void(std::size_t, Radix)> onRadix;
  std::function<void(std::size_t, std::optional<Display>)> onDisplay;
  std::function<void(std::size_t)> onEditRange;
  std::function<void(bool)> onJump;
  std::function<void(const WaveformViewport&)> onViewportChange;
  /// The part drawn meanwhile gave way to the waveform's own summaries.
  std::function<void()> onSummarized;
  std::function<void()> onRestoredViewportApplied;

  const WaveformViewport& viewport() const { return viewport_; }
  /// Whether the view fits the whole waveform, as it does until the user
  /// zooms or pans, through every later part of a read.
  bool showsFit() const { return showsFit_; }
  double rowOffset() const { return rowOffset_; }
  /// After the rows changed: keeps the vertical scroll within the rows and
  /// the scroll bar, shown while they don't all fit, in step.
  void rowsChanged();
  /// Scrolls the rows the least that shows `row` whole.
  void revealRow(std::size_t row);
  QScrollBar* rowScrollBar() const { return rowBar_; }
  /// The bar under the traces, shown while the view holds less than the
  /// whole waveform.
  QScrollBar* timeScrollBar() const { return timeBar_; }
  /// Zooms about a trace position; without one, about the cursor when
  /// visible, else the middle.
  void zoom(double factor, std::optional<double> anchor = std::nullopt);
  void fitAll();
  void updateViewport();
  RowGeometry rowGeometry() const;
  bool isSigned(std::size_t row) const;
  std::optional<AnalogRange> analogRange(std::size_t row) const;
  std::shared_ptr<const TraceExtents> traceExtents(std::size_t row) const;
  /// The renderer's description of the current frame.
  WaveformRenderer frame() const;
  /// Whether the traces' summaries are made, which zoomed-out frames
  /// skip busy stretches by.
  bool hasSummaries() const { return summaries_ && summaries_->done.load(std::memory_order_acquire); }
  /// Whether the part before the waveform is held for its frames, until
  /// this thread is told that the waveform's summaries are made: what the
  /// viewer says of the drawing changes with its bar, never between.
  bool drawsPartBefore() const { return drawn_ != nullptr; }
  /// The context menu of the row under `point`; none off the rows.
  QMenu* rowMenu(QPointF point);

  static QString radixTitle(Radix radix);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  bool event(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  struct Pan {
    QPointF point;
    bool moved = false;
  };
  struct RowDrag {
    std::size_t row = 0;
  };

  /// The drawing's width: the whole canvas but the row scroll bar.
  double drawingWidth() const;
  double traceWidth() const { return std::max(drawingWidth() - nameWidth, 1.0); }
  double visibleRowsHeight() const { return std::max(height() - rulerHeight - timeBarHeight(), 0.0); }
  double timeBarHeight() const;
  /// Puts the time bar where the view is and shows it when it has room to move.
  void syncTimeBar();
  /// Ticks per step of the time bar: a point, or more where a long
  /// waveform seen close would pass the bar's whole numbers.
  double timeBarUnit() const;
  void setRowOffset(double offset);
  void viewportChanged();
  /// What the canvas gives back off the main thread.
  struct Released;
  /// Starts the summaries of the waveform's traces, dropping `previous`
  /// on their thread.
  void summarize(Released previous);
  /// The summaries of the waveform are made: the part drawn meanwhile goes.
  void summarized();
  /// Drops a saved span still waiting for the read, once the user moves.
  void giveUpRestoredViewport();
  void addDisplayItems(QMenu& menu, std::size_t row);
  std::optional<std::size_t> rowAt(double y) const;

  std::shared_ptr<const Waveform> waveform_;
  std::optional<std::uint64_t> cursor_;
  WaveformViewport viewport_;
  double rowOffset_ = 0;
  QScrollBar* rowBar_;
  QScrollBar* timeBar_;
  bool syncingBar_ = false;
  bool needsFit_ = true;
  /// Set by a fit, cleared by the user's first zoom or pan: until then a
  /// resize fits again, so a canvas laid out after its waveform came in
  /// still shows all of it.
  bool showsFit_ = false;
  mutable std::map<std::string, std::optional<AnalogRange>> extents_;
  mutable std::map<std::string, bool> signedGuesses_;
  /// Per trace index and signedness; they refer into `waveform_`.
  mutable std::map<std::pair<std::size_t, bool>, std::shared_ptr<const TraceExtents>> traceExtents_;
  std::optional<std::variant<Pan, RowDrag>> drag_;
  /// The summaries of `waveform_`'s traces, made off the main thread after
  /// it came in; frames before they are done walk the changes.
  static std::size_t summaryThreads(const Waveform& waveform);
  struct Summaries {
    std::vector<ChangeSummary> traces;
    std::atomic<bool> done = false;
  };
  std::shared_ptr<Summaries> summaries_;
  /// The part before `waveform_`, drawn with its summaries until
  /// `waveform_`'s are made.
  std::shared_ptr<const Waveform> drawn_;
  std::shared_ptr<Summaries> drawnSummaries_;
  struct Released {
    std::vector<std::shared_ptr<const Waveform>> waveforms;
    std::shared_ptr<Summaries> summaries;
  };
  /// The frame is drawn into an image of its own, whose rows the workers
  /// draw side by side, and then shown.
  QImage frameImage_;
  StandingWorkers rowWorkers_{WaveformDocument::drawingThreads};
  std::jthread releaser_;
  std::jthread summarizer_;  // declared last: it ends first
};

}  // namespace quarnel
