#include "devices/PackagePinTable.hpp"

#include "support/Regex.hpp"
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
  std::ranges::stable_sort(banks, naturalLess, &Bank::name);
  return banks;
}

bool PackagePinTable::hasDedicatedFunction(const PackagePins::Pin& pin) {
  static const Regex serialInput("S[0-9]+_IN");
  const auto clockOrReference = [](const std::string& name) {
    return name == "GBIN" || name == "SRCC" || name == "MRCC" || name.starts_with("GCLK") ||
           name.starts_with("VREF") || name.contains("PCLK") || name.contains("PLL") ||
           serialInput.matchWhole(name).has_value();
  };
  return std::ranges::any_of(pin.functions.value_or(std::vector<std::string>{}), [&](const std::string& function) {
    const auto name = asciiUpper(function);
    return !clockOrReference(name) && !name.starts_with("MGT");
  });
}

}  // namespace quarnel
