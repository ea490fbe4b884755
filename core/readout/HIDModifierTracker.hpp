#pragma once
// The modifier keys the board holds down as far as it was told, so that a
// change of one modifier becomes its press or its release.

#include "readout/HIDPacket.hpp"

#include <cstdint>
#include <set>
#include <vector>

namespace quarnel {

struct HIDModifierTracker {
  std::set<std::uint8_t> down;

  /// A change of a modifier or caps lock: caps lock is pressed and released
  /// at once; a held modifier is released, any other pressed.
  std::vector<HIDPacket> toggle(std::uint8_t usage);
  /// The press of a modifier not held yet; nothing for one held.
  std::vector<HIDPacket> press(std::uint8_t usage);
  /// The release of a held modifier; nothing for one not held.
  std::vector<HIDPacket> release(std::uint8_t usage);
  friend bool operator==(const HIDModifierTracker&, const HIDModifierTracker&) = default;
};

}  // namespace quarnel
