#include "schematic/SchematicRules.hpp"

#include "support/Regex.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>

namespace quarnel {

namespace {

using Kind = KiCadNetlist::PinType::Kind;
using IssueKind = SchematicReport::Issue::Kind;

std::string referencePrefix(std::string_view reference) {
  std::size_t length = 0;
  while (length < reference.size() && std::isalpha(static_cast<unsigned char>(reference[length]))) ++length;
  return asciiUpper(reference.substr(0, length));
}

bool isPowerPin(const KiCadNetlist::PinType& type) {
  const auto kind = type.kind();
  return kind == Kind::powerIn || kind == Kind::powerOut;
}

bool drivesFromOutside(const KiCadNetlist::PinType& type) {
  switch (type.kind()) {
    case Kind::output: case Kind::bidirectional: case Kind::triState: case Kind::powerOut:
    case Kind::openCollector: case Kind::openEmitter: return true;
    default: return false;
  }
}

std::optional<std::string> pinOfPort(const SchematicPartModel& model, std::string_view port) {
  for (const auto& [pin, p] : model.pins)
    if (p.name == port) return pin;
  return std::nullopt;
}

}  // namespace

std::string SchematicRules::pinLabel(std::string_view reference, std::string_view pin) {
  return std::string(reference) + "." + std::string(pin);
}

bool SchematicRules::isSupportPart(const KiCadNetlist& netlist, const KiCadNetlist::Component& component) {
  static constexpr std::array<std::string_view, 22> prefixes{"R", "RN", "C", "L",  "D",  "LED", "J", "P",
                                                             "SW", "K", "TP", "H", "F",  "FB",  "Y", "X",
                                                             "BT", "JP", "MH", "Q", "RV", "NT"};
  if (std::ranges::find(prefixes, referencePrefix(component.reference)) != prefixes.end()) return true;
  const auto* part = netlist.libraryPart(component);
  if (!part || part->pins.empty()) return false;
  return std::ranges::all_of(part->pins, [](const KiCadNetlist::Pin& pin) {
    const auto kind = pin.type.kind();
    return kind == Kind::passive || kind == Kind::powerIn || kind == Kind::powerOut || kind == Kind::free ||
           kind == Kind::unspecified;
  });
}

SchematicRules::Lookup SchematicRules::lookup(const KiCadNetlist& netlist, const KiCadNetlist::Component& component,
                                              const SchematicModels& models) {
  auto key = SchematicPartModel::logicPartNumber(component.part);
  if (!key) key = SchematicPartModel::logicPartNumber(component.value);
  if (key) {
    const auto it = models.find(*key);
    return it == models.end() ? Lookup{nullptr, true} : Lookup{&it->second, false};
  }
  return Lookup{nullptr, !isSupportPart(netlist, component)};
}

std::optional<SchematicRules::PowerLevel> SchematicRules::powerLevel(std::string_view netName) {
  static const Regex ground("^(GND|[AD]GND|GND[AD]|VSS|VEE|0V)");
  static const Regex supply("^(\\+|VCC|VDD|V\\+)");
  static const Regex volts("[0-9]+V[0-9]*");
  std::string name = asciiUpper(netName);
  const auto first = name.find_first_not_of('/');
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('/') - first + 1);
  if (ground.search(name)) return PowerLevel::ground;
  if (supply.search(name) || volts.matchWhole(name)) return PowerLevel::supply;
  return std::nullopt;
}

std::optional<SchematicRules::PowerLevel> SchematicRules::netPowerLevel(const KiCadNetlist::Net& net,
                                                                        std::vector<SchematicReport::Issue>& issues) {
  const bool powerPins = std::ranges::any_of(net.nodes, [](const auto& node) { return isPowerPin(node.type); });
  if (!powerPins) return net.name.starts_with('/') ? std::nullopt : powerLevel(net.name);
  if (const auto level = powerLevel(net.name)) return level;
  issues.push_back({.kind = IssueKind::unknownPowerNet, .net = net.name, .pins = {}, .pulseNanoseconds = {},
                    .resistor = {}, .capacitor = {}});
  return PowerLevel::supply;
}

std::vector<const KiCadNetlist::Node*> SchematicRules::drivers(const KiCadNetlist::Net& net,
                                                               const PartsByReference& parts) {
  std::vector<const KiCadNetlist::Node*> result;
  for (const auto& node : net.nodes) {
    if (const auto it = parts.find(node.reference); it != parts.end()) {
      const auto& pins = it->second->model.pins;
      if (const auto pin = pins.find(node.pin);
          pin != pins.end() && pin->second.direction != SchematicPartModel::Direction::input)
        result.push_back(&node);
    } else if (drivesFromOutside(node.type)) {
      result.push_back(&node);
    }
  }
  return result;
}

std::vector<SchematicReport::Issue> SchematicRules::check(const KiCadNetlist& netlist, const std::vector<Part>& parts,
                                                          const std::set<std::string>& inputPortNets,
                                                          const std::set<std::string>& powerNets) {
  PartsByReference byReference;
  for (const auto& part : parts) byReference.emplace(part.component.reference, &part);
  std::vector<SchematicReport::Issue> issues;
  const auto inspect = [&](const Part& part, std::string_view port, bool clock) {
    const auto pin = pinOfPort(part.model, port);
    const auto* net = pin ? netlist.netOf(part.component.reference, *pin) : nullptr;
    if (!net || inputPortNets.contains(net->name) || powerNets.contains(net->name)) return;
    const auto found = drivers(*net, byReference);
    if (found.empty()) return;
    IssueKind kind = IssueKind::asyncControlFromLogic;
    if (clock) {
      const bool ripple = std::ranges::any_of(found, [&](const auto* node) {
        const auto it = byReference.find(node->reference);
        return it != byReference.end() && !it->second->model.clocks.empty();
      });
      kind = ripple ? IssueKind::rippleClock : IssueKind::clockFromLogic;
    }
    SchematicReport::Issue issue{.kind = kind, .net = net->name, .pins = {pinLabel(part.component.reference, *pin)},
                                 .pulseNanoseconds = {}, .resistor = {}, .capacitor = {}};
    for (const auto* node : found) issue.pins.push_back(pinLabel(node->reference, node->pin));
    issues.push_back(std::move(issue));
  };
  for (const auto& part : parts) {
    for (const auto& port : part.model.clocks) inspect(part, port, true);
    for (const auto& port : part.model.asyncInputs) inspect(part, port, false);
  }
  for (const auto& net : netlist.nets) {
    SchematicReport::Issue issue{.kind = IssueKind::openCollector, .net = net.name, .pins = {},
                                 .pulseNanoseconds = {}, .resistor = {}, .capacitor = {}};
    for (const auto& node : net.nodes)
      if (const auto kind = node.type.kind(); kind == Kind::openCollector || kind == Kind::openEmitter)
        issue.pins.push_back(pinLabel(node.reference, node.pin));
    if (!issue.pins.empty()) issues.push_back(std::move(issue));
  }
  return issues;
}

}  // namespace quarnel
