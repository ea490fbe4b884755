#pragma once
// The serial monitor's log: a scroll area over the session's bounded log
// that lays the log out in rows (SerialLogRows) and paints only the rows
// in view, so a fast stream costs a scan and a screenful. It follows the
// newest row while it is scrolled to the end; scrolled up, it stays put.

#include "readout/SerialLog.hpp"
#include "workspace/SerialLogRows.hpp"

#include <QAbstractScrollArea>
#include <QTimer>

#include <vector>

namespace quarnel {

class SerialLogView final : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit SerialLogView(QWidget* parent = nullptr);

  /// Shows `log` (read again at the next repaint; it must outlive the view
  /// or be set again).
  void setLog(const SerialLog* log);
  void setShowsHex(bool hex);
  /// The log changed: laid out again on the next frame.
  void logChanged();
  /// The rows as shown now, tag and text: what a user reads.
  std::vector<SerialLogRows::Shown> shownRows() const;
  /// The text of every row, as Copy All puts it on the clipboard.
  QString allText() const;
  bool followsEnd() const { return follows_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void relayout();
  int rowHeight() const;
  int visibleRows() const;

  const SerialLog* log_ = nullptr;
  bool hex_ = false;
  bool follows_ = true;
  bool relayingOut_ = false;
  std::vector<SerialLogRows::Row> rows_;
  QTimer frame_;
};

}  // namespace quarnel
