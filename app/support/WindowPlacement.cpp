#include "support/WindowPlacement.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace quarnel {

namespace {

// Moves `window` to `frame`'s corner, kept whole within the screen's free area.
void placeWithin(QWidget& window, QRect frame, const QScreen* screen) {
  const QRect area = screen ? screen->availableGeometry() : QRect();
  if (area.isValid()) {
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width())));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height())));
  }
  window.move(frame.topLeft());
}

}  // namespace

void WindowPlacement::centreOverActiveWindow(QWidget& window) {
  const QWidget* from = QApplication::activeWindow();
  const QScreen* screen = from ? from->screen() : QGuiApplication::primaryScreen();
  QRect frame(QPoint(), window.size());
  if (from)
    frame.moveCenter(from->frameGeometry().center());
  else if (screen)
    frame.moveCenter(screen->availableGeometry().center());
  placeWithin(window, frame, screen);
}

void WindowPlacement::cascadeFrom(QWidget& window, const QWidget* previous) {
  if (!previous) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    QRect frame(QPoint(), window.size());
    if (screen) frame.moveCenter(screen->availableGeometry().center());
    return placeWithin(window, frame, screen);
  }
  // As large as the earlier window as the user left it (not as it stands
  // maximised), one title bar down and right, so that its title shows.
  const bool whole = previous->isMaximized() || previous->isFullScreen();
  const QRect from = whole ? previous->normalGeometry() : previous->frameGeometry();
  if (!from.isEmpty()) window.resize(whole ? from.size() : previous->size());
  const int step = std::max(24, previous->frameGeometry().height() - previous->geometry().height());
  placeWithin(window, QRect(from.topLeft() + QPoint(step, step), window.size()), previous->screen());
}

}  // namespace quarnel
