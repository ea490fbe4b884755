/*
 * Drains gathered motion into packets, leaving only fractions behind, so a second drain without
 * new input gives none.
 */
#include "readout/HIDMouseCoalescer.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

// The whole part toward zero, leaving the signed fraction behind.
std::int64_t takeWhole(double& value) {
  const double whole = std::trunc(value);
  // -1.7 yields -1 and keeps -0.7 for later.
  value -= whole;
  return static_cast<std::int64_t>(whole);
}

std::int64_t step(std::int64_t value) {
  return std::clamp(value, -HIDPacket::stepLimit, HIDPacket::stepLimit);
}

}  // namespace

std::vector<HIDPacket> HIDMouseCoalescer::drain() {
  std::vector<HIDPacket> packets;
  auto ix = takeWhole(dx);
  auto iy = takeWhole(dy);
  // The axes are clipped separately: 150 and 10 become (63, 10), (63, 0) and (24, 0).
  while (ix != 0 || iy != 0) {
    const auto sx = step(ix);
    const auto sy = step(iy);
    packets.push_back(HIDPacket::move(sx, sy, buttons));
    ix -= sx;
    iy -= sy;
  }
  // Any move already carries the buttons.
  if (packets.empty() && buttonsChanged) packets.push_back(HIDPacket::move(0, 0, buttons));
  buttonsChanged = false;
  for (auto iz = takeWhole(dz); iz != 0;) {
    const auto sz = step(iz);
    packets.push_back(HIDPacket::wheel(sz));
    iz -= sz;
  }
  return packets;
}

}  // namespace quarnel
