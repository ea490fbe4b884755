#pragma once

class QWidget;

namespace quarnel {

/// Where a tool window opens: a window manager puts a new window where it
/// likes, often in a corner or partly off the screen.
struct WindowPlacement {
  /// Moves `window` (not shown yet) centred over the active window, else
  /// the screen, and whole within that screen.
  static void centreOverActiveWindow(QWidget& window);
  /// Gives `window` (not shown yet) the size of `previous` and moves it just
  /// below and right of it, as document windows cascade; without one,
  /// centres it on the screen.
  static void cascadeFrom(QWidget& window, const QWidget* previous);
};

}  // namespace quarnel
