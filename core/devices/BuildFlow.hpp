#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace quarnel {

/// The vendor flows: Vivado and Quartus run on the remote build host,
/// openXC7 is the open-source flow for AMD 7-series parts.
enum class BuildFlow { vivado, quartus, openXC7 };

constexpr auto jsonNames(BuildFlow) {
  using P = std::pair<BuildFlow, std::string_view>;
  return std::array{P{BuildFlow::vivado, "vivado"}, P{BuildFlow::quartus, "quartus"},
                    P{BuildFlow::openXC7, "openxc7"}};
}

inline constexpr std::array allBuildFlows{BuildFlow::vivado, BuildFlow::quartus, BuildFlow::openXC7};

}  // namespace quarnel
