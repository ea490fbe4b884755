/*
 * Passes a widget's key, mouse and wheel events to the HID input activity while that is capturing,
 * and leaves them to the widget otherwise. Keys become HID usages, by scan code first and by Qt
 * key second. Pointer events are sent both as a relative step and as a position, followed by the
 * buttons held. Ctrl+Escape, losing the focus or being hidden ends the capture.
 */
#include "hid/HIDEventFilter.hpp"

#include "readout/HIDKeyMap.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <array>
#include <utility>

namespace quarnel {

namespace {

// Qt keys to usages, for events without a scan code (offscreen, remote
// input). Letters and digits are computed; shifted characters name their
// key on a US layout.
std::optional<std::uint8_t> usageOfQtKey(int key) {
  // Usages for letters run without gaps from A at 4, so Key_C gives 4 + 2 = 6 and Key_Z 29.
  if (key >= Qt::Key_A && key <= Qt::Key_Z) return std::uint8_t(4 + key - Qt::Key_A);
  // 0 is left to the table: its usage, 39, follows that of 9, while Qt's Key_0 comes before Key_1.
  if (key >= Qt::Key_1 && key <= Qt::Key_9) return std::uint8_t(30 + key - Qt::Key_1);
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return std::uint8_t(58 + key - Qt::Key_F1);
  // A range of its own, because usages don't continue from F12 at 69 but resume at 104 for F13.
  if (key >= Qt::Key_F13 && key <= Qt::Key_F24) return std::uint8_t(104 + key - Qt::Key_F13);
  // Several Qt keys may share a usage, since they name one physical key: Key_Exclam gives 30, the
  // same as Key_1.
  static constexpr std::array table = {
      std::pair{Qt::Key_0, 39},         std::pair{Qt::Key_Return, 40},    std::pair{Qt::Key_Enter, 88},
      std::pair{Qt::Key_Escape, 41},    std::pair{Qt::Key_Backspace, 42}, std::pair{Qt::Key_Tab, 43},
      std::pair{Qt::Key_Backtab, 43},   std::pair{Qt::Key_Space, 44},     std::pair{Qt::Key_Minus, 45},
      std::pair{Qt::Key_Underscore, 45}, std::pair{Qt::Key_Equal, 46},    std::pair{Qt::Key_Plus, 46},
      std::pair{Qt::Key_BracketLeft, 47}, std::pair{Qt::Key_BraceLeft, 47}, std::pair{Qt::Key_BracketRight, 48},
      std::pair{Qt::Key_BraceRight, 48}, std::pair{Qt::Key_Backslash, 49}, std::pair{Qt::Key_Bar, 49},
      std::pair{Qt::Key_Semicolon, 51}, std::pair{Qt::Key_Colon, 51},     std::pair{Qt::Key_Apostrophe, 52},
      std::pair{Qt::Key_QuoteDbl, 52},  std::pair{Qt::Key_QuoteLeft, 53}, std::pair{Qt::Key_AsciiTilde, 53},
      std::pair{Qt::Key_Comma, 54},     std::pair{Qt::Key_Less, 54},      std::pair{Qt::Key_Period, 55},
      std::pair{Qt::Key_Greater, 55},   std::pair{Qt::Key_Slash, 56},     std::pair{Qt::Key_Question, 56},
      std::pair{Qt::Key_Exclam, 30},    std::pair{Qt::Key_At, 31},        std::pair{Qt::Key_NumberSign, 32},
      std::pair{Qt::Key_Dollar, 33},    std::pair{Qt::Key_Percent, 34},   std::pair{Qt::Key_AsciiCircum, 35},
      std::pair{Qt::Key_Ampersand, 36}, std::pair{Qt::Key_Asterisk, 37},  std::pair{Qt::Key_ParenLeft, 38},
      std::pair{Qt::Key_ParenRight, 39}, std::pair{Qt::Key_CapsLock, 57}, std::pair{Qt::Key_Print, 70},
      std::pair{Qt::Key_ScrollLock, 71}, std::pair{Qt::Key_Pause, 72},    std::pair{Qt::Key_Insert, 73},
      std::pair{Qt::Key_Home, 74},      std::pair{Qt::Key_PageUp, 75},    std::pair{Qt::Key_Delete, 76},
      std::pair{Qt::Key_End, 77},       std::pair{Qt::Key_PageDown, 78},  std::pair{Qt::Key_Right, 79},
      std::pair{Qt::Key_Left, 80},      std::pair{Qt::Key_Down, 81},      std::pair{Qt::Key_Up, 82},
      std::pair{Qt::Key_NumLock, 83},   std::pair{Qt::Key_Menu, 101},     std::pair{Qt::Key_Control, 224},
      std::pair{Qt::Key_Shift, 225},    std::pair{Qt::Key_Alt, 226},      std::pair{Qt::Key_Meta, 227},
      std::pair{Qt::Key_Super_L, 227},  std::pair{Qt::Key_Super_R, 231},  std::pair{Qt::Key_AltGr, 230},
  };
  for (const auto& [qt, usage] : table)
    if (qt == key) return std::uint8_t(usage);
  return std::nullopt;
}

// Buttons other than these three are dropped.
HIDButtons buttonsOf(Qt::MouseButtons buttons) {
  std::uint8_t raw = 0;
  if (buttons & Qt::LeftButton) raw |= HIDButtons::left().rawValue;
  if (buttons & Qt::RightButton) raw |= HIDButtons::right().rawValue;
  if (buttons & Qt::MiddleButton) raw |= HIDButtons::middle().rawValue;
  return HIDButtons(raw);
}

bool isModifierUsage(std::uint8_t usage) { return HIDKeyMap::modifier(usage).has_value(); }

}  // namespace

// The view is the parent, so the filter is deleted with it. The activity is held by reference and
// must outlive the filter.
HIDEventFilter::HIDEventFilter(HIDInputActivity& activity, QWidget* view)
    : QObject(view), activity_(activity), view_(view) {
  // Motion without a button held reaches a widget only when it tracks the mouse.
  view_->setMouseTracking(true);
  view_->installEventFilter(this);
}

HIDEventFilter::~HIDEventFilter() = default;

// The scan code names the physical key, so the layout chosen on this computer doesn't matter: scan
// code 38 is key code 30, the A key of a US layout. Codes up to 8 leave no key code after the
// subtraction and go by the Qt key, as do those the map doesn't know.
std::optional<std::uint8_t> HIDEventFilter::usageOf(const QKeyEvent& event) {
  // X11 scan codes are Linux key codes plus 8.
  if (const auto scan = event.nativeScanCode(); scan > 8)
    if (const auto usage = HIDKeyMap::usageForKeyCode(std::uint16_t(scan - 8))) return usage;
  return usageOfQtKey(event.key());
}

// Bits 0 to 3 stand in the order of the usages 224 to 227, so Ctrl with Alt gives 1 + 4 = 5. Qt's
// flags don't tell left from right.
std::uint8_t HIDEventFilter::modifierBits(Qt::KeyboardModifiers modifiers) {
  std::uint8_t bits = 0;
  if (modifiers & Qt::ControlModifier) bits |= 1u << 0;
  if (modifiers & Qt::ShiftModifier) bits |= 1u << 1;
  if (modifiers & Qt::AltModifier) bits |= 1u << 2;
  if (modifiers & Qt::MetaModifier) bits |= 1u << 3;
  return bits;
}

bool HIDEventFilter::eventFilter(QObject* watched, QEvent* event) {
  if (watched != view_ || !activity_.isCaptured.get()) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
      const auto* key = static_cast<QKeyEvent*>(event);
      const bool press = event->type() == QEvent::KeyPress;
      // Checked before any translation, so this Escape isn't sent to the board and the user has a
      // way out of the capture.
      if (press && key->key() == Qt::Key_Escape && (key->modifiers() & Qt::ControlModifier)) {
        activity_.release();
        return true;
      }
      const auto usage = usageOf(*key);
      // A key without a usage is swallowed too, so it doesn't act on the application during a
      // capture.
      if (!usage) return true;
      // Brings the modifiers in line before the key itself, so one pressed or let go unseen is
      // right for this key. A modifier's own event is left to keyDown and keyUp below.
      if (!isModifierUsage(*usage)) activity_.syncModifiers(modifierBits(key->modifiers()));
      // Auto-repeat can arrive as pairs of release and press; its releases are ignored, so a held
      // key stays down until it is really let go.
      if (press) activity_.keyDown(*usage, key->isAutoRepeat());
      else if (!key->isAutoRepeat()) activity_.keyUp(*usage);
      return true;
    }
    case QEvent::ShortcutOverride:
      event->accept();  // every key goes to the board, shortcuts included
      return true;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const auto at = mouse->position();
      // The first event has nothing to measure from and sends no step. Later, going from (100, 50)
      // to (104, 47) sends 4 and -3.
      if (lastPointer_) activity_.moveBy(at.x() - lastPointer_->x(), at.y() - lastPointer_->y());
      lastPointer_ = at;
      // Without a mapping the widget's own coordinates are sent, cut to whole numbers. With one, a
      // point it gives no result for sends no position, though the step above and the buttons
      // below still go out.
      if (!picturePoint_) activity_.moveTo(std::int64_t(at.x()), std::int64_t(at.y()));
      else if (const auto inPicture = picturePoint_(at)) activity_.moveTo(inPicture->x(), inPicture->y());
      // buttons() is the state after the event, so one call serves press, release and motion:
      // letting go of left with right held leaves right.
      activity_.setButtons(buttonsOf(mouse->buttons()));
      return true;
    }
    case QEvent::Wheel: {
      // 120 units a notch; up, away from the user, is a positive step.
      const auto* wheel = static_cast<QWheelEvent*>(event);
      // One notch of 120 gives 1.0; a finer device that sends 30 gives 0.25.
      activity_.scrollBy(wheel->angleDelta().y() / 120.0);
      return true;
    }
    case QEvent::FocusOut:
    case QEvent::Hide:
      // Without focus, key releases would no longer arrive here, so the capture ends at once.
      activity_.release();
      // Forgotten so that the next capture's first motion isn't measured from this old place.
      lastPointer_.reset();
      // Not swallowed: the widget still has to handle its own loss of focus or hiding.
      return false;
    default: return QObject::eventFilter(watched, event);
  }
}

}  // namespace quarnel
