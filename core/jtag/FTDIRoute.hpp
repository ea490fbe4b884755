#pragma once
// Where a board wires JTAG on its FTDI chip: the channel and the levels and
// directions of the channel's low GPIO byte. Native loads and the live pin
// monitor open the chip with it.

#include <cstdint>

namespace quarnel {

struct FTDIRoute {
  /// FTDI channel (interface index) that carries JTAG.
  std::int64_t channel = 0;
  /// Level and direction (1 = output) of the channel's low GPIO byte.
  std::uint8_t value = 0;
  std::uint8_t direction = 0;
  friend bool operator==(const FTDIRoute&, const FTDIRoute&) = default;
};

}  // namespace quarnel
