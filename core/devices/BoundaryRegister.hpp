#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace quarnel {

/// What the device data keeps about a chip's boundary register.
struct BoundaryRegister {
  /// The order of the boundary-register cells.
  enum class ScanOrder { standard, reversed };
};

constexpr auto jsonNames(BoundaryRegister::ScanOrder) {
  using S = BoundaryRegister::ScanOrder;
  using P = std::pair<S, std::string_view>;
  return std::array{P{S::standard, "standard"}, P{S::reversed, "reversed"}};
}

}  // namespace quarnel
