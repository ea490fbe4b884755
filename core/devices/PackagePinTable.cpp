/*
 * Groups the pins that PackagePins finds for a target into banks, and leaves the warning question
 * to the pin itself.
 */
#include "devices/PackagePinTable.hpp"

#include "support/Regex.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>

namespace quarnel {

std::vector<PackagePinTable::Bank> PackagePinTable::of(const DeviceTarget& target, const PackagePins& table) {
  std::vector<Bank> banks;
  for (auto& pin : PackagePins::pins(target, table).value_or(std::vector<PackagePins::Pin>{})) {
    auto bank = std::ranges::find(banks, pin.bank, &Bank::name);
    if (bank == banks.end()) bank = banks.insert(banks.end(), Bank{pin.bank, {}});
    bank->pins.push_back(std::move(pin));
  }
  // Sorting comes after grouping, so new banks are simply appended above; pins keep their file
  // order.
  std::ranges::stable_sort(banks, naturalLess, &Bank::name);
  return banks;
}

bool PackagePinTable::hasDedicatedFunction(const PackagePins::Pin& pin) { return pin.isConfigurationPin(); }

}  // namespace quarnel
