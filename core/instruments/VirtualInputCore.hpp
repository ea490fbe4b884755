#pragma once

#include "instruments/VirtualInputLayout.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

/// The module "quarnel_vin" that drives the virtual inputs from the
/// 7-series USER2 register, handing each write into the design clock so
/// that all driven bits change in the same cycle.
struct VirtualInputCore {
  static constexpr std::string_view fileName = "quarnel_vin.v";

  /// N booleans: bit offset + j is bit j of an input's default.
  static std::vector<bool> defaultBits(const std::vector<VirtualInputLayout::Input>& inputs);
  /// The module text for N value bits (below 1 taken as 1). Defining
  /// QUARNEL_VIN_SIM takes the TAP signals from a testbench module
  /// "quarnel_vin_tb" instead of the BSCANE2 primitive.
  static std::string text(std::int64_t n, const std::vector<bool>& defaults);
};

}  // namespace quarnel
