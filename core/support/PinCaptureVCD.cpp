#include "support/PinCaptureVCD.hpp"

namespace quarnel {

std::string PinCaptureVCD::identifierCode(std::int64_t index) {
  std::string code;
  for (;;) {
    code += static_cast<char>(33 + index % 94);
    if (index < 94) return code;
    index = index / 94 - 1;
  }
}

}  // namespace quarnel
