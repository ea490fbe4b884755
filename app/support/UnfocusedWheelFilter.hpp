#pragma once
// The wheel over a setting the user hasn't clicked or tabbed into (a
// picker, a spin box, a slider) scrolls what holds it instead of changing
// the value: scrolling down a form turned its pickers on the way, and one
// saved at once (the agent's permissions) changed unseen. One filter on the
// application holds it for every window; a focused setting, scroll bars
// and views that aren't settings (the waveform's zoom) keep the wheel.

#include <QObject>

class QWheelEvent;
class QWidget;

namespace quarnel {

class UnfocusedWheelFilter final : public QObject {
 public:
  /// Installs the filter on the application once; later calls do nothing.
  static void install();
  /// Whether the widget holds a value the wheel changes.
  static bool isSetting(const QObject* object);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  using QObject::QObject;
  static bool scrollInstead(QWidget* setting, const QWheelEvent& wheel);
};

}  // namespace quarnel
