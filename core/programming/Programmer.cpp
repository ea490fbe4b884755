/*
 * Filters the cable choice out of an argument list, keeping the rest in order.
 */
#include "programming/Programmer.hpp"

namespace quarnel {

std::vector<std::string> Programmer::removingCableOptions(const std::vector<std::string>& arguments) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& arg = arguments[i];
    if (arg == "-c" || arg == "--cable") {
      if (i + 1 == arguments.size()) break;
      // Skips the value too: "-c ft2232 -f" leaves just "-f".
      ++i;
    } else if (!arg.starts_with("--cable=")) {
      kept.push_back(arg);
    }
  }
  return kept;
}

}  // namespace quarnel
