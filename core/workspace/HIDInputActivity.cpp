/*
 * Turns captured keys, buttons, motion and wheel steps into HID packets, whose bytes collect in
 * `outbox` until takeOutbox hands them over. Key and button changes are queued at once; motion and
 * wheel steps gather in `mouse`, and they become packets at a drain or ahead of a button change.
 * Input counts only between beginCapture and release, and both go through forgetHeld, so a capture
 * starts and ends with nothing held.
 */
#include "workspace/HIDInputActivity.hpp"

#include "readout/HIDKeyMap.hpp"

namespace quarnel {

namespace {

constexpr std::uint8_t leftGUI = std::uint8_t(HIDKeyMap::Modifier::leftCommand);
constexpr std::uint8_t rightGUI = std::uint8_t(HIDKeyMap::Modifier::rightCommand);

}  // namespace

HIDInputActivity::HIDInputActivity(SettingsStore* settings) : settings_(settings) {
  if (settings_ && settings_->get<std::string>(mouseModeKey) == std::optional<std::string>("absolute"))
    mouseMode.set(MouseMode::absolute);
}

void HIDInputActivity::setMouseMode(MouseMode mode) {
  mouseMode.set(mode);
  if (settings_) settings_->set(mouseModeKey, std::string(jsonName(mode)));
}

void HIDInputActivity::enqueue(const HIDPacket& packet) {
  packet.appendBytes(outbox);
  sentPackets.set(sentPackets.get() + 1);
}

void HIDInputActivity::enqueueAll(const std::vector<HIDPacket>& packets) {
  for (const auto& packet : packets) enqueue(packet);
}

void HIDInputActivity::forgetHeld() {
  modifiers = {};
  mouse = {};
  keysDown.clear();
  pendingPosition.reset();
  // Appended directly, so this byte isn't counted in `sentPackets`; bytes already queued stay
  // ahead of it.
  HIDPacket::allUp().appendBytes(outbox);
}

void HIDInputActivity::beginCapture() {
  forgetHeld();
  isCaptured.set(true);
  problem.set(std::nullopt);
  sentPackets.set(0);
}

void HIDInputActivity::release() {
  if (!isCaptured.get()) return;
  forgetHeld();
  isCaptured.set(false);
}

void HIDInputActivity::keyDown(std::uint8_t usage, bool repeat) {
  if (!isCaptured.get() || repeat) return;
  if (HIDKeyMap::modifier(usage)) return enqueueAll(modifiers.press(usage));
  keysDown.insert(usage);
  enqueue(HIDPacket::key(usage, false));
}

void HIDInputActivity::keyUp(std::uint8_t usage) {
  if (!isCaptured.get()) return;
  if (!HIDKeyMap::modifier(usage)) {
    // A key pressed before the capture began isn't in the set, so its release is not sent.
    if (keysDown.erase(usage) > 0) enqueue(HIDPacket::key(usage, true));
    return;
  }
  enqueueAll(modifiers.release(usage));
  if ((usage == leftGUI || usage == rightGUI) && !modifiers.down.contains(leftGUI) && !modifiers.down.contains(rightGUI)) {
    // Example: C (usage 6) goes down under left GUI (227) and its key up is lost. Releasing 227
    // sends the up for 6; a late key up then finds the set empty and sends nothing.
    for (const auto held : keysDown) enqueue(HIDPacket::key(held, true));
    keysDown.clear();
  }
}

// Bit i stands for usage 224 + i; a side the platform didn't name counts
// as either side held.
void HIDInputActivity::syncModifiers(std::uint8_t held) {
  if (!isCaptured.get()) return;
  for (std::uint8_t side = 0; side < 4; ++side) {
    const std::uint8_t left = 224 + side;
    const std::uint8_t right = 228 + side;
    const bool wanted = (held & (1u << side)) || (held & (1u << (side + 4)));
    const bool known = modifiers.down.contains(left) || modifiers.down.contains(right);
    // Example: `held` 0x20 has bit 5 set, so side 1 is wanted and right (229) is pressed. With
    // both bits of a side set, only the right key is pressed.
    if (wanted && !known) enqueueAll(modifiers.press((held & (1u << (side + 4))) ? right : left));
    if (!wanted && known) {
      enqueueAll(modifiers.release(left));
      enqueueAll(modifiers.release(right));
    }
  }
}

void HIDInputActivity::setButtons(HIDButtons buttons) {
  if (!isCaptured.get()) return;
  // The position goes out first, with the old buttons, so a click lands where the pointer is now.
  if (pendingPosition) {
    const auto [x, y] = *std::exchange(pendingPosition, std::nullopt);
    enqueue(HIDPacket::position(x, y, mouse.buttons));
  }
  if (buttons == mouse.buttons) return;
  // Motion gathered so far belongs to the old buttons, so it is drained before they change; the
  // second drain sends the change itself.
  enqueueAll(mouse.drain());
  mouse.buttons = buttons;
  mouse.buttonsChanged = true;
  enqueueAll(mouse.drain());
}

void HIDInputActivity::moveBy(double dx, double dy) {
  if (!isCaptured.get() || mouseMode.get() != MouseMode::relative) return;
  mouse.dx += dx;
  mouse.dy += dy;
}

void HIDInputActivity::moveTo(std::int64_t x, std::int64_t y) {
  if (!isCaptured.get() || mouseMode.get() != MouseMode::absolute) return;
  // Replaces an undrained position, so only the latest one is sent.
  pendingPosition = std::pair(x, y);
}

void HIDInputActivity::scrollBy(double dz) {
  if (isCaptured.get()) mouse.dz += dz;
}

HIDPacket::Bytes HIDInputActivity::takeOutbox() {
  if (pendingPosition) {
    const auto [x, y] = *std::exchange(pendingPosition, std::nullopt);
    enqueue(HIDPacket::position(x, y, mouse.buttons));
  }
  enqueueAll(mouse.drain());
  return std::exchange(outbox, {});
}

}  // namespace quarnel
