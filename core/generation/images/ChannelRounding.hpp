#pragma once

namespace quarnel {

/// std::round of a channel value kept to 0 … 255, without a library call:
/// the kept value is never negative, so adding a half and cutting the
/// fraction rounds halves upwards as std::round does.
inline int roundedChannel(double value) {
  if (!(value > 0)) return 0;
  if (value >= 255) return 255;
  const int whole = int(value);
  return value - whole >= 0.5 ? whole + 1 : whole;
}

}  // namespace quarnel
