/*
 * Finds the erase and page write timings of a chip by its IDCODE, and gives nullopt for a model
 * that isn't in the table.
 */
#include "configuration/GowinFlashChip.hpp"

#include <array>
#include <utility>

namespace quarnel {

std::optional<GowinFlashChip> GowinFlashChip::forIDCODE(std::uint32_t idcode) {
  // The GW1N-1 differs from the others in all three timings.
  static const std::array<std::pair<std::uint32_t, GowinFlashChip>, 6> table{{
      {0x0100581B, {"GW1N(R)-9", 1, 40, 0, true, 6'000'000}},
      {0x0100481B, {"GW1N(R)-9C", 1, 40, 0, false, 2'500'000}},
      {0x0100381B, {"GW1N-4", 1, 40, 0, false, 2'500'000}},
      {0x0100681B, {"GW1NZ-1", 1, 40, 0, false, 2'500'000}},
      {0x0100981B, {"GW1NS(R)-4", 1, 40, 0, false, 2'500'000}},
      {0x0900281B, {"GW1N-1", 65, 0, 6008, false, 2'500'000}},
  }};
  // Only the argument is masked, so keys need a zero top digit; 0x1100381B finds GW1N-4.
  for (const auto& [key, chip] : table)
    if (key == (idcode & 0x0FFFFFFFu)) return chip;
  return std::nullopt;
}

}  // namespace quarnel
