#pragma once
// The keyboard and mouse of this computer forwarded to the design on the
// board: while captured, each key, button, motion and wheel turn becomes
// HID packets queued as bytes, which the workspace's forwarding drains
// about every 8 ms and sends over the board's serial port. Motion is
// gathered, never queued per event. Keys arrive as HID usages; the widget
// that captures (any view can host the event filter) translates them.
// Main thread only; the activity never touches the port itself.

#include "readout/HIDModifierTracker.hpp"
#include "readout/HIDMouseCoalescer.hpp"
#include "readout/HIDPacket.hpp"
#include "support/Json.hpp"
#include "support/Observed.hpp"
#include "support/SettingsStore.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace quarnel {

class HIDInputActivity {
 public:
  enum class MouseMode { relative, absolute };
  /// The settings key of the mouse mode.
  static constexpr const char* mouseModeKey = "hidInputMouseMode";

  /// Reads the mouse mode from `settings` (none: relative, nothing stored).
  explicit HIDInputActivity(SettingsStore* settings = nullptr);

  Observed<bool> isCaptured{false};
  Observed<MouseMode> mouseMode{MouseMode::relative};
  /// Capture is on but the port is given up (the board is programmed).
  Observed<bool> paused{false};
  Observed<std::optional<std::string>> problem;
  /// Packets queued since capture began.
  Observed<std::int64_t> sentPackets{0};

  HIDModifierTracker modifiers;
  HIDMouseCoalescer mouse;
  /// Ordinary keys the board was told are down.
  std::set<std::uint8_t> keysDown;
  HIDPacket::Bytes outbox;
  std::optional<std::pair<std::int64_t, std::int64_t>> pendingPosition;
  /// The forwarding runs (the workspace sets and clears it).
  bool pumping = false;

  /// Stores the mode at every call (the user chose it), except without settings.
  void setMouseMode(MouseMode mode);
  /// Forgets what was held, queues the all-released byte and captures.
  void beginCapture();
  /// Ends a capture: forgets what was held and queues the all-released
  /// byte, which the next drain sends. Nothing when not captured.
  void release();

  /// A key went down: an ordinary key is queued (again when held), a
  /// modifier only when it wasn't held. Repeats are dropped.
  void keyDown(std::uint8_t usage, bool repeat = false);
  /// A key went up; only what the board saw go down is released. A GUI key
  /// released with no other GUI key held releases every held key, as key
  /// ups may go missing while it is held.
  void keyUp(std::uint8_t usage);
  /// The modifier keys held as the platform reports them (usages 224 to
  /// 231 as bits 0 to 7, left and right told apart where known): held ones
  /// the board wasn't told of are pressed, released ones released.
  void syncModifiers(std::uint8_t held);
  /// The complete set of buttons now held.
  void setButtons(HIDButtons buttons);
  /// Relative motion in pixels (relative mode only).
  void moveBy(double dx, double dy);
  /// The pointer's position in pixels of the picture (absolute mode only).
  void moveTo(std::int64_t x, std::int64_t y);
  /// Wheel steps, fractions kept.
  void scrollBy(double dz);
  /// Every byte queued since the last call, after turning a pending
  /// position and the gathered motion into packets.
  HIDPacket::Bytes takeOutbox();

 private:
  void enqueue(const HIDPacket& packet);
  void enqueueAll(const std::vector<HIDPacket>& packets);
  void forgetHeld();
  SettingsStore* settings_;
};

constexpr auto jsonNames(HIDInputActivity::MouseMode) {
  using P = std::pair<HIDInputActivity::MouseMode, std::string_view>;
  return std::array{P{HIDInputActivity::MouseMode::relative, "relative"},
                    P{HIDInputActivity::MouseMode::absolute, "absolute"}};
}

}  // namespace quarnel
