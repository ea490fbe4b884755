#pragma once
// Shared rules of the programmer tools' command lines.

#include <string>
#include <vector>

namespace quarnel {

struct Programmer {
  /// The arguments without every "-c"/"--cable" with its value (one of them
  /// as the last argument ends the list) and every "--cable=…".
  static std::vector<std::string> removingCableOptions(const std::vector<std::string>& arguments);
};

}  // namespace quarnel
