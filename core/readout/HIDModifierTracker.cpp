/*
 * Keeps the set of usages held down and makes a packet only when that set changes, so a repeated
 * press or release sends nothing.
 */
#include "readout/HIDModifierTracker.hpp"

#include "readout/HIDKeyMap.hpp"

namespace quarnel {

std::vector<HIDPacket> HIDModifierTracker::toggle(std::uint8_t usage) {
  // Caps lock isn't entered in the set here, so each change is a complete tap.
  if (usage == HIDKeyMap::capsLock) return {HIDPacket::key(usage, false), HIDPacket::key(usage, true)};
  return down.contains(usage) ? release(usage) : press(usage);
}

std::vector<HIDPacket> HIDModifierTracker::press(std::uint8_t usage) {
  if (!down.insert(usage).second) return {};
  return {HIDPacket::key(usage, false)};
}

std::vector<HIDPacket> HIDModifierTracker::release(std::uint8_t usage) {
  if (down.erase(usage) == 0) return {};
  return {HIDPacket::key(usage, true)};
}

}  // namespace quarnel
