#pragma once
// The package pins as the board editor offers them: by bank, with the pins
// that deserve a warning, from the table shipped with Quarnel.

#include "devices/PackagePins.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct PackagePinTable {
  /// The pins of one IO bank, in file order.
  struct Bank {
    std::string name;
    std::vector<PackagePins::Pin> pins;
    friend bool operator==(const Bank&, const Bank&) = default;
  };

  /// The target's pins by bank, banks in natural order ("2" before "10");
  /// empty when the table has no pins for the target.
  static std::vector<Bank> of(const DeviceTarget& target, const PackagePins& table);
  /// Whether the pin carries a function that deserves a warning when a
  /// board uses it: anything but clock, PLL, reference and transceiver
  /// functions.
  static bool hasDedicatedFunction(const PackagePins::Pin& pin);
};

}  // namespace quarnel
