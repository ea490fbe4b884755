#pragma once
// How filter settings read in sentences for the user.

#include "generators/FilterRequest.hpp"

#include <string>

namespace quarnel {

struct FilterText {
  /// "2 kHz", "1.5 kHz", "440 Hz": one to three significant digits.
  static std::string frequency(double hertz);
  /// "Low-pass", "Band-stop (notch)", ...
  static std::string responseName(FilterRequest::Response response);
};

}  // namespace quarnel
