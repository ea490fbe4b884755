#pragma once
// How a board with an FTDI chip is driven without outside programs.

#include <cstdint>

namespace quarnel {

struct NativeFTDI {
  /// Where JTAG sits on the chip and how its low GPIO byte starts out.
  struct Route {
    /// FTDI channel index (0 for A, 1 for B) whose interface carries JTAG.
    std::int64_t channel = 0;
    /// Initial level and direction (1 = output) of the MPSSE low GPIO byte.
    std::uint8_t value = 0x08;
    std::uint8_t direction = 0x0B;
    friend bool operator==(const Route&, const Route&) = default;
  };
};

}  // namespace quarnel
