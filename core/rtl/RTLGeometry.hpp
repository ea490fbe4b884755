#pragma once
// Drawing coordinates of RTL diagrams: double-precision units, y downwards.

#include <algorithm>
#include <cmath>

namespace quarnel {

struct RTLPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const RTLPoint&, const RTLPoint&) = default;
};

struct RTLSize {
  double width = 0;
  double height = 0;
  friend bool operator==(const RTLSize&, const RTLSize&) = default;
};

struct RTLRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double maxX() const { return x + width; }
  double maxY() const { return y + height; }
  /// Left and top edges are inside, right and bottom edges outside, so an
  /// empty rectangle contains nothing.
  bool contains(RTLPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
  friend bool operator==(const RTLRect&, const RTLRect&) = default;
};

/// How far `p` lies from the segment from `a` to `b`; a segment of no
/// length measures to `a`.
inline double distanceToSegment(RTLPoint p, RTLPoint a, RTLPoint b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double lengthSquared = dx * dx + dy * dy;
  RTLPoint nearest = a;
  if (lengthSquared > 0) {
    const double t = std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0.0, 1.0);
    nearest = {a.x + t * dx, a.y + t * dy};
  }
  return std::hypot(p.x - nearest.x, p.y - nearest.y);
}

}  // namespace quarnel
