#pragma once
// Whether a MachXO2 bitstream was built compressed: openFPGALoader erases
// the flash without writing it when handed an uncompressed one.

#include <optional>
#include <string_view>

namespace quarnel {

struct MachXO2Bitstream {
  /// Reads the first 4096 bytes: after the first 0xBD 0xB3 pair, the
  /// commands up to the first frame command tell it (true: compressed,
  /// false: not); none when the bytes don't say.
  static std::optional<bool> isCompressed(std::string_view bytes);
};

}  // namespace quarnel
