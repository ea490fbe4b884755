/*
 * Keeps a busy bar centred over its parent by filtering the parent's events, since no layout
 * places it; the parent must not be null.
 */
#include "navigator/BusyIndicator.hpp"

#include <QEvent>

namespace quarnel {

BusyIndicator::BusyIndicator(QWidget* over) : QProgressBar(over) {
  setObjectName("busyIndicator");
  setRange(0, 0);  // busy, with no end known
  setTextVisible(false);
  setFixedSize(80, 8);
  over->installEventFilter(this);
  centre();
}

bool BusyIndicator::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) centre();
  return QProgressBar::eventFilter(watched, event);
}

void BusyIndicator::centre() {
  // In a 600 by 400 parent the 80 by 8 bar lands at (260, 196).
  move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
  raise();
}

}  // namespace quarnel
