#pragma once

namespace quarnel {

/// A closed range of frequencies in MHz.
struct FrequencyRange {
  double lower = 0;
  double upper = 0;
  bool contains(double value) const { return value >= lower && value <= upper; }
  friend bool operator==(const FrequencyRange&, const FrequencyRange&) = default;
};

}  // namespace quarnel
