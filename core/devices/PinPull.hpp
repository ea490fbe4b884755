#pragma once
// A pin's pull setting as a board sets it: shared by the board definitions
// and the live pin monitor, which explains a stuck pin by its pull.

#include <array>
#include <string_view>
#include <utility>

namespace quarnel {

enum class PinPull { up, down, keeper, floating };

constexpr auto jsonNames(PinPull) {
  using P = std::pair<PinPull, std::string_view>;
  return std::array{P{PinPull::up, "up"}, P{PinPull::down, "down"}, P{PinPull::keeper, "keeper"},
                    P{PinPull::floating, "none"}};
}

}  // namespace quarnel
