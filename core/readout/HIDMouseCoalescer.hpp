#pragma once
// Pointer and wheel motion gathered between two sends, fractions included,
// turned into as few packets as the 63-step limit allows. A large motion is
// split without loss; less than one pixel waits for later motion.

#include "readout/HIDPacket.hpp"

#include <vector>

namespace quarnel {

struct HIDMouseCoalescer {
  HIDButtons buttons;
  double dx = 0;
  double dy = 0;
  double dz = 0;
  bool buttonsChanged = false;

  /// The packets of what was gathered, in order: moves, a move of nothing
  /// when only the buttons changed, then the wheel; the fractions stay.
  /// The deltas must be finite.
  std::vector<HIDPacket> drain();
  friend bool operator==(const HIDMouseCoalescer&, const HIDMouseCoalescer&) = default;
};

}  // namespace quarnel
