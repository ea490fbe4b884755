#include "devices/PackagePins.hpp"

#include "support/ResourceFile.hpp"

namespace quarnel {

const std::optional<PackagePins>& PackagePins::shared() {
  static const auto table = decodedResource("PackagePins.json", &PackagePins::decode);
  return table;
}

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
