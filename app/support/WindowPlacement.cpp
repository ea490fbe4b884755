#include "support/WindowPlacement.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quarnel {

void WindowPlacement::centreOverActiveWindow(QWidget& window) {
  const QWidget* from = QApplication::activeWindow();
  const QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  QRect frame(QPoint(), window.size());
  frame.moveCenter(from ? from->frameGeometry().center() : area.center());
  if (area.isValid()) {
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
  }
  window.move(frame.topLeft());
}

}  // namespace quarnel
