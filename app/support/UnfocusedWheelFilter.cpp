#include "support/UnfocusedWheelFilter.hpp"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace quarnel {

void UnfocusedWheelFilter::install() {
  static auto* filter = [] {
    auto* made = new UnfocusedWheelFilter(qApp);
    qApp->installEventFilter(made);
    return made;
  }();
  (void)filter;
}

bool UnfocusedWheelFilter::isSetting(const QObject* object) {
  return qobject_cast<const QComboBox*>(object) || qobject_cast<const QAbstractSpinBox*>(object) ||
         (qobject_cast<const QAbstractSlider*>(object) && !qobject_cast<const QScrollBar*>(object));
}

bool UnfocusedWheelFilter::eventFilter(QObject* watched, QEvent* event) {
  // Only widgets' events are read: a call posted from another thread is an
  // event made there and handed over under Qt's lock, unseen by ThreadSanitizer.
  if (!watched->isWidgetType()) return false;
  if (event->type() == QEvent::Polish) {
    // Qt focuses a picker or spin box on the wheel; only a click or Tab does here.
    if (auto* setting = static_cast<QWidget*>(watched); isSetting(watched) && setting->focusPolicy() == Qt::WheelFocus)
      setting->setFocusPolicy(Qt::StrongFocus);
    return false;
  }
  if (event->type() != QEvent::Wheel || !isSetting(watched)) return false;
  auto* setting = static_cast<QWidget*>(watched);
  if (setting->hasFocus()) return false;
  auto* wheel = static_cast<QWheelEvent*>(event);
  // Left unaccepted, the pointer's wheel goes on to the parents as Qt hands it.
  wheel->setAccepted(scrollInstead(setting, *wheel));
  return true;
}

bool UnfocusedWheelFilter::scrollInstead(QWidget* setting, const QWheelEvent& wheel) {
  // The nearest scroll area whose viewport holds the setting; Qt hands a
  // wheel event it made itself to no parent, so it is sent there directly.
  for (QWidget* at = setting->parentWidget(); at && !at->isWindow(); at = at->parentWidget()) {
    auto* area = qobject_cast<QAbstractScrollArea*>(at->parentWidget());
    if (!area || area->viewport() != at) continue;
    QWheelEvent handed(setting->mapTo(at, wheel.position()), wheel.globalPosition(), wheel.pixelDelta(),
                       wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(), wheel.inverted(),
                       wheel.source(), wheel.pointingDevice());
    QCoreApplication::sendEvent(at, &handed);
    return handed.isAccepted();
  }
  return false;
}

}  // namespace quarnel
