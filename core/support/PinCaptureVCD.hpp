#pragma once
// The identifier codes of the VCD files the system writes itself (pin
// captures and analyzer captures): short printable codes, one per variable.

#include <cstdint>
#include <string>

namespace quarnel {

struct PinCaptureVCD {
  /// Index 0 is "!", 93 is "~", 94 is "!!", 95 is "\"!": the character
  /// 33 + index mod 94, then the code of index div 94 - 1 when index >= 94.
  static std::string identifierCode(std::int64_t index);
};

}  // namespace quarnel
