#pragma once
// Hands a widget's keyboard and mouse to the board: installed on any view
// (the HDMI Input panel's preview), it turns the Qt events the view gets
// while the activity captures into HIDInputActivity calls and eats them.
// Keys go by their X11 scan code (less 8, the Linux key code, whatever the
// layout prints on the key), else by Qt's key; Ctrl+Escape and losing the
// focus end the capture.

#include "workspace/HIDInputActivity.hpp"

#include <QObject>
#include <QPoint>

#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace quarnel {

class HIDEventFilter final : public QObject {
  Q_OBJECT
 public:
  /// Filters `view`'s events for `activity` until either goes.
  HIDEventFilter(HIDInputActivity& activity, QWidget* view);
  ~HIDEventFilter() override;

  /// The HID usage of a key event: its scan code when the platform gives
  /// one, else its Qt key; none for keys the board has no usage for.
  static std::optional<std::uint8_t> usageOf(const QKeyEvent& event);
  /// The modifiers an event reports, as HIDInputActivity::syncModifiers takes them.
  static std::uint8_t modifierBits(Qt::KeyboardModifiers modifiers);
  /// Where a point of the view lies in the picture the board draws, for
  /// positions; none outside it. Without one, the view's own coordinates.
  void setPicturePoint(std::function<std::optional<QPoint>(QPointF)> map) { picturePoint_ = std::move(map); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  HIDInputActivity& activity_;
  QWidget* view_;
  std::optional<QPointF> lastPointer_;
  std::function<std::optional<QPoint>(QPointF)> picturePoint_;
};

}  // namespace quarnel
