#pragma once
// The console of a window: the styled tool output of its ConsoleModel in a
// read-only, selectable text view. Changes are taken at most about thirty
// times a second, and each update lays out only the runs appended (or the
// progress line rewritten) since the last one; a clear is the only full
// reset. Lines the buffer drops from its front are removed from the view's
// top too, so the view stays as bounded as the buffer. Error and warning
// lines are coloured; the view follows the end until the user scrolls up.

#include "console/ConsolePalette.hpp"
#include "workspace/ConsoleModel.hpp"

#include <QPlainTextEdit>
#include <QTimer>

#include <cstdint>
#include <vector>

namespace quarnel {

class ConsoleView final : public QPlainTextEdit {
  Q_OBJECT
 public:
  /// The most runs laid out in one update; the rest follow at once after
  /// the event loop has had its turn.
  static constexpr std::size_t runsPerUpdate = 4000;

  explicit ConsoleView(ConsoleModel& console, QWidget* parent = nullptr);

  /// Brings the text in line with the console now (normally the timer's job).
  void refresh();
  bool followsEnd() const { return followsEnd_; }
  /// Runs shown, for tests.
  std::size_t shownRuns() const { return shownRuns_; }
  /// Whether an update waits.
  bool isUpdatePending() const { return timer_.isActive(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void scheduleUpdate();
  void reset();
  void dropFromTop();
  void truncateTo(std::size_t run);
  void appendRuns(std::size_t last);
  void colourLinesFrom(int position);
  bool isAtEnd() const;
  void scrollToEnd();
  void applyFont();

  ConsoleModel& console_;
  Observers<>::Subscription subscription_;
  QTimer timer_;
  ConsolePalette palette_;
  bool followsEnd_ = true;
  std::int64_t shownGeneration_ = 0;
  std::size_t shownRuns_ = 0;
  std::size_t shownRevision_ = 0;  // replacements taken into account
  std::ptrdiff_t shownShift_ = 0;
  std::size_t shownDropped_ = 0;
  std::vector<int> runEnds_;  // document position after each shown run
};

}  // namespace quarnel
