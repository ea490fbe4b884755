#pragma once

#include <array>
#include <string_view>
#include <utility>

namespace quarnel {

/// The coordinates that name a part of a family.
enum class DeviceAxis { device, package, speed };

constexpr auto jsonNames(DeviceAxis) {
  using P = std::pair<DeviceAxis, std::string_view>;
  return std::array{P{DeviceAxis::device, "device"}, P{DeviceAxis::package, "package"},
                    P{DeviceAxis::speed, "speed"}};
}

}  // namespace quarnel
