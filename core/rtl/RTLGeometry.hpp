#pragma once
// Drawing coordinates of RTL diagrams: double-precision units, y downwards.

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

}  // namespace quarnel
