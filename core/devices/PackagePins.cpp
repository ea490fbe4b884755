#include "devices/PackagePins.hpp"

#include "support/Files.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/UserFolders.hpp"

#include <algorithm>

namespace quarnel {

std::expected<PackagePins, PackagePins::LoadError> PackagePins::decode(std::string_view bytes) {
  auto table = decodeJsonText<PackagePins>(bytes);
  if (!table) return std::unexpected(LoadError{LoadError::Invalid{table.error().description()}});
  return std::move(*table);
}

std::optional<std::vector<PackagePins::Pin>> PackagePins::pins(const DeviceTarget& target,
                                                             const PackagePins& table) {
  auto device = table.devices.find(target.device);
  if (device == table.devices.end()) return std::nullopt;
  const auto& packages = device->second;
  if (auto p = packages.find(target.package.value_or("")); p != packages.end()) return p->second;
  if (packages.size() == 1) return packages.begin()->second;
  return std::nullopt;
}

std::vector<PackagePins::Bank> PackagePins::pinTable(const DeviceTarget& target, const PackagePins& table) {
  std::vector<Bank> banks;
  for (auto& pin : pins(target, table).value_or(std::vector<Pin>{})) {
    auto bank = std::ranges::find(banks, pin.bank, &Bank::name);
    if (bank == banks.end()) bank = banks.insert(banks.end(), Bank{pin.bank, {}});
    bank->pins.push_back(std::move(pin));
  }
  std::ranges::stable_sort(banks, naturalLess, &Bank::name);
  return banks;
}

bool PackagePins::hasDedicatedFunction(const Pin& pin) {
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

const std::optional<PackagePins>& PackagePins::builtIn() {
  static const auto table = []() -> std::optional<PackagePins> {
    const auto bytes = readFile(resourcesFolder() / "PackagePins.json");
    if (!bytes) return std::nullopt;
    auto decoded = decode(*bytes);
    return decoded ? std::optional(std::move(*decoded)) : std::nullopt;
  }();
  return table;
}

void readJson(JsonIn& in, PackagePins::Pin& p) {
  in.required("pin", p.pin);
  in.required("bank", p.bank);
  in.optional("functions", p.functions);
  in.optional("site", p.site);
  in.optional("pair", p.pair);
}

void writeJson(JsonOut& out, const PackagePins::Pin& p) {
  out.put("pin", p.pin);
  out.put("bank", p.bank);
  out.put("functions", p.functions);
  out.put("site", p.site);
  out.put("pair", p.pair);
}

void readJson(JsonIn& in, PackagePins& t) { in.required("devices", t.devices); }
void writeJson(JsonOut& out, const PackagePins& t) { out.put("devices", t.devices); }

}  // namespace quarnel
