#include "programmers/MachXO2Bitstream.hpp"

#include <cstddef>

namespace quarnel {

std::optional<bool> MachXO2Bitstream::isCompressed(std::string_view bytes) {
  const std::string_view head = bytes.substr(0, 4096);
  const auto preamble = head.find("\xBD\xB3");
  if (preamble == std::string_view::npos) return std::nullopt;
  std::size_t at = preamble + 2;
  while (at < head.size()) {
    std::size_t length = 0;
    switch (static_cast<unsigned char>(head[at])) {
      case 0x82: return false;  // an uncompressed frame
      case 0xB8: return true;   // a compressed frame
      case 0x02: length = 12; break;
      case 0x22: case 0xB4: case 0xE2: length = 8; break;
      case 0x3B: case 0x46: length = 4; break;
      case 0xFF: length = 1; break;
      default: return std::nullopt;
    }
    at += length;
  }
  return std::nullopt;
}

}  // namespace quarnel
