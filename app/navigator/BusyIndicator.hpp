#pragma once
// An indeterminate progress bar centred over the widget it belongs to,
// staying centred as that widget is resized.

#include <QProgressBar>

namespace quarnel {

class BusyIndicator final : public QProgressBar {
  Q_OBJECT
 public:
  explicit BusyIndicator(QWidget* over);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void centre();
};

}  // namespace quarnel
