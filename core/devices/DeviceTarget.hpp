#pragma once

#include "support/Json.hpp"

#include <optional>
#include <string>

namespace quarnel {

/// The chip to build for. A target need not be valid; its problems against
/// the device database are found separately.
struct DeviceTarget {
  std::string family;                 ///< family id
  std::string device;                 ///< device id within the family
  std::optional<std::string> package; ///< package name; absent differs from ""
  std::optional<std::string> speed;   ///< speed grade

  friend bool operator==(const DeviceTarget&, const DeviceTarget&) = default;
};

void readJson(JsonIn& in, DeviceTarget& target);
void writeJson(JsonOut& out, const DeviceTarget& target);

}  // namespace quarnel
