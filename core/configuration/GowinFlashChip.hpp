#pragma once
// How the embedded configuration flash of each GW1N chip model is erased
// and programmed: the chips whose flash Quarnel writes natively.

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel {

struct GowinFlashChip {
  std::string name;
  /// 32-bit shifts of zeros after EFLASH_ERASE in each erase pass.
  int eraseShifts = 1;
  /// Idle TCK clocks after each 32-bit word written; 0 for none.
  int clocksAfterWord = 0;
  /// Idle TCK clocks after each 256-byte page; 0 for none.
  int clocksAfterPage = 0;
  /// Whether the write has been checked on this model's hardware.
  bool verified = false;
  /// Highest TCK for the page writes.
  std::uint32_t maxPageHertz = 2'500'000;

  /// The record for `idcode`, its version bits (the top four) ignored.
  static std::optional<GowinFlashChip> forIDCODE(std::uint32_t idcode);

  friend bool operator==(const GowinFlashChip&, const GowinFlashChip&) = default;
};

}  // namespace quarnel
