/*
 * Reads the pin table from JSON, either whole or cut down to one device, and answers lookups
 * against it. Both forms give the same type, so the queries work on a full table and on a
 * single-device one alike. pins() is the lookup that resolves a target to a package, and
 * transceiverPinNames() builds on it; targetsWithPins() goes the other way and searches the
 * devices itself. The tests on a pin's functions compare upper-cased names.
 */
#include "devices/PackagePins.hpp"

#include "devices/DeviceDatabase.hpp"

#include "support/ResourceFile.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>

namespace quarnel {

const std::optional<PackagePins>& PackagePins::shared() {
  static const auto table = decodedResource("PackagePins.json", &PackagePins::decode);
  return table;
}

std::expected<PackagePins, PackagePins::LoadError> PackagePins::decodeDevice(const std::string& bytes,
                                                                             std::string_view device) {
  const auto invalid = [](const JsonError& error) {
    return std::unexpected(LoadError{LoadError::Invalid{error.description()}});
  };
  const std::array<std::string_view, 2> path{"devices", device};
  // The result has two layers: an error means the text couldn't be read, while an empty value
  // means the path isn't there. Only the second leads to the check for "devices" below.
  const auto packages = jsonValueText(bytes, path);
  if (!packages) return invalid(packages.error());
  PackagePins table;
  if (!*packages) {
    // An unlisted device is no failure; a table without "devices" is.
    const auto devices = jsonValueText(bytes, std::span(path).first(1));
    if (!devices) return invalid(devices.error());
    if (!*devices) return invalid(JsonError{JsonError::Kind::keyNotFound, "devices", "No value for the key."});
    return table;
  }
  auto pins = decodeJsonText<std::map<std::string, std::vector<Pin>>>(**packages);
  if (!pins) return invalid(pins.error());
  // The table gets this one entry, so pins() returns nothing for other devices, just as for
  // unknown ones.
  table.devices.emplace(device, std::move(*pins));
  return table;
}

std::optional<PackagePins> PackagePins::ofDevice(std::string_view device) {
  return decodedResource("PackagePins.json", [&](const std::string& bytes) { return decodeDevice(bytes, device); });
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
  // A package name that isn't listed is forgiven only when the device has a single package. With
  // two or more, the caller gets nullopt instead of an arbitrary choice.
  if (auto p = packages.find(target.package.value_or("")); p != packages.end()) return p->second;
  if (packages.size() == 1) return packages.begin()->second;
  return std::nullopt;
}

std::vector<DeviceTarget> PackagePins::targetsWithPins(const std::set<std::string>& pins, std::string_view family,
                                                       const DeviceDatabase& database, const PackagePins& table) {
  std::vector<std::pair<std::size_t, DeviceTarget>> fitting;
  // all_of is true for an empty set, so without this return each listed package of the family
  // would count as fitting.
  if (pins.empty()) return {};
  for (const auto& device : database.devices) {
    if (device.family != family) continue;
    const auto listed = table.devices.find(device.id);
    if (listed == table.devices.end()) continue;
    for (const auto& package : device.packages) {
      // The name must match exactly here. The single-package fallback of pins() doesn't apply, so
      // a package without its own pin list is skipped.
      const auto found = listed->second.find(package);
      if (found == listed->second.end()) continue;
      std::set<std::string> names;
      // Both sides are upper-cased before comparing, so a wanted "a1" finds the table's "A1".
      for (const auto& pin : found->second) names.insert(asciiUpper(pin.pin));
      if (std::ranges::all_of(pins, [&](const std::string& pin) { return names.contains(asciiUpper(pin)); }))
        fitting.emplace_back(found->second.size(), database.resolveTarget({std::string(family), device.id, package, std::nullopt}));
    }
  }
  // The sort key is the pin count alone; stability is what keeps the database's order among
  // packages of equal size.
  std::ranges::stable_sort(fitting, {}, &std::pair<std::size_t, DeviceTarget>::first);
  std::vector<DeviceTarget> targets;
  for (auto& [size, target] : fitting) targets.push_back(std::move(target));
  return targets;
}

std::set<std::string> PackagePins::transceiverPinNames(const DeviceTarget& target, const PackagePins& table) {
  std::set<std::string> names;
  for (const auto& pin : pins(target, table).value_or(std::vector<Pin>{}))
    if (pin.isTransceiverPin()) names.insert(asciiUpper(pin.pin));
  return names;
}

bool PackagePins::isClockOrReferenceFunction(std::string_view function) {
  // Must match the whole name: "S12_IN" counts, "S12_INB" doesn't.
  static const Regex serialInput("S[0-9]+_IN");
  const auto name = asciiUpper(function);
  return name == "GBIN" || name == "SRCC" || name == "MRCC" || name.starts_with("GCLK") || name.contains("PCLK") ||
         name.contains("PLL") || name.starts_with("VREF") || serialInput.matchWhole(name).has_value();
}

bool PackagePins::Pin::isConfigurationPin() const {
  // One function outside both groups is enough: a pin with "MRCC" and "DONE" is a configuration
  // pin because of "DONE", one with only "MRCC" isn't. A pin without functions yields an empty
  // list and therefore false.
  return std::ranges::any_of(functions.value_or(std::vector<std::string>{}), [](const std::string& function) {
    return !isClockOrReferenceFunction(function) && !asciiUpper(function).starts_with("MGT");
  });
}

bool PackagePins::Pin::isTransceiverPin() const {
  return std::ranges::any_of(functions.value_or(std::vector<std::string>{}),
                             [](const std::string& function) { return asciiUpper(function).starts_with("MGT"); });
}

std::optional<std::string> PackagePins::Pin::differentialPair() const {
  static const Regex ioSite("IO([LRTB][0-9]+)([A-J])");
  if (pair) return pair;
  if (!site) return std::nullopt;
  const auto match = ioSite.matchWhole(*site);
  if (!match) return std::nullopt;
  // Letters pair up as A/B, C/D and so on, named after the first of the two. For "IOL3D" the
  // letter is 3, 3 / 2 * 2 is 2, which gives 'C', and odd means N: "L3CN". "IOL3C" gives "L3CP",
  // so partners differ only in the last character.
  const int letter = (*match->group(2))[0] - 'A';
  return std::string(*match->group(1)) + char('A' + letter / 2 * 2) + (letter % 2 == 0 ? "P" : "N");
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
