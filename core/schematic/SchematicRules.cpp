/*
 * Decides how the parts and nets of a schematic count when they become Verilog. lookup() matches a
 * component with a model, netPowerLevel() tells ground and supply nets from signals, and drivers()
 * finds the pins that drive a net. check() traces clock and asynchronous pins back through
 * drivers(), gets each pulse from oneShotTiming(), which finds the resistor and capacitor with
 * twoPinPart() and reads them with componentValue(), and then collects the open-collector pins.
 * Several results point into the netlist and the models passed in, so these must outlive them.
 */
#include "schematic/SchematicRules.hpp"

#include "schematic/NetlistPins.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

using Kind = KiCadNetlist::PinType::Kind;
using IssueKind = SchematicReport::Issue::Kind;

// The leading letters in upper case: "R12" gives "R" and "led3" gives "LED". A reference that
// starts with another character, such as "#PWR01", gives an empty prefix. The cast is needed
// because isalpha is undefined for negative char values.
std::string referencePrefix(std::string_view reference) {
  std::size_t length = 0;
  while (length < reference.size() && std::isalpha(static_cast<unsigned char>(reference[length]))) ++length;
  return asciiUpper(reference.substr(0, length));
}

bool isPowerPin(const KiCadNetlist::PinType& type) {
  const auto kind = type.kind();
  return kind == Kind::powerIn || kind == Kind::powerOut;
}

// Judges a pin by its schematic type alone, for parts that drivers() finds no model for. Passive
// pins don't count, so a pull-up resistor is no driver.
bool drivesFromOutside(const KiCadNetlist::PinType& type) {
  switch (type.kind()) {
    case Kind::output: case Kind::bidirectional: case Kind::triState: case Kind::powerOut:
    case Kind::openCollector: case Kind::openEmitter: return true;
    default: return false;
  }
}

// Searches the pin map backwards, from port to pin number. If several pins share a port, the first
// in the map's text order wins.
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
  // The whole prefix has to match, so "RN1" is found by "RN" and not by "R". This test comes first
  // and needs no library part.
  if (std::ranges::find(prefixes, referencePrefix(component.reference)) != prefixes.end()) return true;
  const auto* part = netlist.libraryPart(component);
  // Without pins there is nothing to judge by, and all_of would be true for an empty list. Such a
  // part is not support, so lookup() reports it as unmapped.
  if (!part || part->pins.empty()) return false;
  return std::ranges::all_of(part->pins, [](const KiCadNetlist::Pin& pin) {
    const auto kind = pin.type.kind();
    return kind == Kind::passive || kind == Kind::powerIn || kind == Kind::powerOut || kind == Kind::free ||
           kind == Kind::unspecified;
  });
}

SchematicRules::Lookup SchematicRules::lookup(const KiCadNetlist& netlist, const KiCadNetlist::Component& component,
                                              const SchematicModels& models) {
  // The symbol's number wins over the value's, even when only the value's has a model. Once there
  // is a number the part is logic: without a model it is unmapped, whatever its reference prefix
  // says.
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
  // Upper case lets the patterns match "gnd" and "Vcc" too.
  std::string name = asciiUpper(netName);
  const auto first = name.find_first_not_of('/');
  // Strips slashes at both ends but not inside: "/+5V" becomes "+5V", while "/PSU/5V" becomes
  // "PSU/5V" and matches no pattern. A name of slashes alone becomes empty, as substr() would
  // throw for npos.
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('/') - first + 1);
  // Ground is tested first because "0V" would also match the voltage pattern. That pattern has to
  // cover the whole name: "5V" and "3V3" are supplies, but "5V_EN" is a signal.
  if (ground.search(name)) return PowerLevel::ground;
  if (supply.search(name) || volts.matchWhole(name)) return PowerLevel::supply;
  return std::nullopt;
}

std::optional<SchematicRules::PowerLevel> SchematicRules::netPowerLevel(const KiCadNetlist::Net& net,
                                                                        std::vector<SchematicReport::Issue>& issues) {
  const bool powerPins = std::ranges::any_of(net.nodes, [](const auto& node) { return isPowerPin(node.type); });
  // Without power pins only the name is left to go by, and a name with a leading slash is taken as
  // a signal: "/5V" gives nothing, "+5V" gives supply.
  if (!powerPins) return net.name.starts_with('/') ? std::nullopt : powerLevel(net.name);
  if (const auto level = powerLevel(net.name)) return level;
  // Each call on such a net adds another issue, so a caller that only wants the level passes a
  // list it throws away.
  issues.push_back({.kind = IssueKind::unknownPowerNet, .net = net.name, .pins = {}, .pulseNanoseconds = {},
                    .resistor = {}, .capacitor = {}});
  return PowerLevel::supply;
}

// For a part with a model, the model's direction decides and the schematic's pin type is ignored;
// a pin the model doesn't list drives nothing. Bidirectional pins count as drivers. The pointers
// lead into net.nodes and are valid as long as the net is.
std::vector<const KiCadNetlist::Node*> SchematicRules::drivers(const KiCadNetlist::Net& net,
                                                               const PartsByReference& parts) {
  std::vector<const KiCadNetlist::Node*> result;
  for (const auto& node : net.nodes) {
    if (const auto it = parts.find(node.reference); it != parts.end()) {
      const auto& pins = it->second->model->pins;
      if (const auto pin = pins.find(node.pin);
          pin != pins.end() && pin->second.direction != SchematicPartModel::Direction::input)
        result.push_back(&node);
    } else if (drivesFromOutside(node.type)) {
      result.push_back(&node);
    }
  }
  return result;
}

SchematicRules::Findings SchematicRules::check(const KiCadNetlist& netlist, const NetlistPins& pinNets,
                                               const std::vector<Part>& parts,
                                               const std::set<std::string>& inputPortNets,
                                               const std::set<std::string>& powerNets) {
  Parameters parameters;
  // Only clocks and asynchronous inputs ask who drives a net.
  PartsByReference byReference;
  // The map points into `parts`, and a repeated reference keeps its first entry.
  if (std::ranges::any_of(parts, [](const Part& p) { return !p.model->clocks.empty() || !p.model->asyncInputs.empty(); }))
    for (const auto& part : parts) byReference.emplace(part.component->reference, &part);
  std::vector<SchematicReport::Issue> issues;
  const auto inspect = [&](const Part& part, std::string_view port, bool clock) {
    const auto pin = pinOfPort(*part.model, port);
    const auto* net = pin ? pinNets.netOf(part.component->reference, *pin) : nullptr;
    // A net fed by an input port of the module may be a real clock, and a power net is constant,
    // so neither is logic that drives the pin.
    if (!net || inputPortNets.contains(net->name) || powerNets.contains(net->name)) return;
    const auto found = drivers(*net, byReference);
    // A net without drivers gives no clock or asynchronous issue.
    if (found.empty()) return;
    IssueKind kind = IssueKind::asyncControlFromLogic;
    if (clock) {
      // One clocked part among the drivers is enough for a ripple clock, including the part itself
      // when its own output feeds its clock. With only unclocked drivers, such as gates, it is a
      // clock from logic.
      const bool ripple = std::ranges::any_of(found, [&](const auto* node) {
        const auto it = byReference.find(node->reference);
        return it != byReference.end() && !it->second->model->clocks.empty();
      });
      kind = ripple ? IssueKind::rippleClock : IssueKind::clockFromLogic;
    }
    // The affected pin has to go in before the drivers, because message() and note() take the
    // first pin as the one clocked, set or cleared.
    SchematicReport::Issue issue{.kind = kind, .net = net->name, .pins = {pinLabel(part.component->reference, *pin)},
                                 .pulseNanoseconds = {}, .resistor = {}, .capacitor = {}};
    for (const auto* node : found) issue.pins.push_back(pinLabel(node->reference, node->pin));
    issues.push_back(std::move(issue));
  };
  for (const auto& part : parts) {
    for (const auto& port : part.model->clocks) inspect(part, port, true);
    for (const auto& port : part.model->asyncInputs) inspect(part, port, false);
    if (!part.model->oneShot) continue;
    const auto& reference = part.component->reference;
    auto timing = oneShotTiming(reference, *part.model->oneShot, netlist);
    // The issue is reported even when the pulse is too long for a parameter. The limit of 9.2e18
    // used below lies just under 2^63, about 9.22e18, so llround's result fits; a pulse of 693.147
    // ns becomes "693".
    issues.push_back({.kind = IssueKind::oneShot, .net = std::nullopt, .pins = {reference},
                      .pulseNanoseconds = timing.nanoseconds, .resistor = std::move(timing.resistor),
                      .capacitor = std::move(timing.capacitor)});
    // A pulse beyond what a parameter holds is left to the model's default.
    if (std::isfinite(timing.nanoseconds) && std::abs(timing.nanoseconds) < 9.2e18)
      parameters[reference].emplace_back(part.model->oneShot->parameter, std::to_string(std::llround(timing.nanoseconds)));
  }
  // Goes by the schematic's pin types over all nets, so parts without a model are covered too. A
  // net gives one issue that lists its open-collector and open-emitter pins, even if there is just
  // one.
  for (const auto& net : netlist.nets) {
    SchematicReport::Issue issue{.kind = IssueKind::openCollector, .net = net.name, .pins = {},
                                 .pulseNanoseconds = {}, .resistor = {}, .capacitor = {}};
    for (const auto& node : net.nodes)
      if (const auto kind = node.type.kind(); kind == Kind::openCollector || kind == Kind::openEmitter)
        issue.pins.push_back(pinLabel(node.reference, node.pin));
    if (!issue.pins.empty()) issues.push_back(std::move(issue));
  }
  return {std::move(issues), std::move(parameters)};
}

std::optional<double> SchematicRules::componentValue(std::string_view text) {
  std::string value;
  for (const char c : trimmedOfSpace(text))
    if (c != ' ') value += c;
  // Takes the unit off the end, so "100nF" leaves "100n" and "10kOhm" leaves "10k". The size test
  // keeps a text that is nothing but a unit from becoming empty.
  for (const std::string_view unit : {"\u03a9", "ohm", "Ohm", "OHM", "F", "H"})
    if (value.size() > unit.size() && value.ends_with(unit)) value.erase(value.size() - unit.size());
  // The comma is replaced because from_chars accepts only a point. The number has to use up the
  // whole text, so trailing characters give nothing instead of a partly read value.
  const auto number = [](std::string text) -> std::optional<double> {
    std::ranges::replace(text, ',', '.');
    double result = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return result;
  };
  struct Multiplier {
    std::string_view letter;
    double factor;
  };
  // Case matters: "m" is 1e-3 and "M" is 1e6. Micro is listed as "u", as the micro sign and as the
  // Greek mu, which look alike but differ in their bytes.
  static constexpr std::array<Multiplier, 12> multipliers{{{"p", 1e-12}, {"n", 1e-9}, {"u", 1e-6}, {"\u00b5", 1e-6},
                                                           {"\u03bc", 1e-6}, {"m", 1e-3}, {"R", 1}, {"r", 1}, {"k", 1e3},
                                                           {"K", 1e3}, {"M", 1e6}, {"G", 1e9}}};
  // The leftmost multiplier decides, and it may stand in for the decimal point: "4k7" splits into
  // "4" and "7", reads as 4.7 and gives 4700. "2,2u" has nothing after the letter and gives
  // 2.2e-6.
  for (std::size_t at = 0; at < value.size(); ++at)
    for (const auto& [letter, factor] : multipliers) {
      if (value.compare(at, letter.size(), letter) != 0) continue;
      const std::string before = value.substr(0, at), after = value.substr(at + letter.size());
      // Rejects "k10", which has no number before the letter, and "10k1%", which has more than
      // digits after it.
      if (before.empty() || !std::ranges::all_of(after, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
      // A second decimal point would make the value ambiguous, as in "4.7k5".
      if (!after.empty() && before.find_first_of(".,") != std::string::npos) return std::nullopt;
      const auto read = number(after.empty() ? before : before + "." + after);
      return read ? std::optional(*read * factor) : std::nullopt;
    }
  return number(value);
}

const KiCadNetlist::Component* SchematicRules::twoPinPart(const KiCadNetlist& netlist, std::string_view prefix,
                                                          const KiCadNetlist::Net& first,
                                                          const std::optional<std::string>& second) {
  for (const auto& component : netlist.components) {
    // Compares the whole prefix, so "R" finds R1 but not RN1 or RV1.
    if (referencePrefix(component.reference) != prefix) continue;
    std::vector<const KiCadNetlist::Net*> touched;
    for (const auto& net : netlist.nets)
      if (std::ranges::any_of(net.nodes, [&](const auto& node) { return node.reference == component.reference; }))
        touched.push_back(&net);
    // Counts the nets a part touches, not its pins: a part with both ends on one net is passed
    // over, as is one that touches three.
    if (touched.size() != 2 || (touched[0]->name != first.name && touched[1]->name != first.name)) continue;
    const auto other = std::ranges::find_if(touched, [&](const auto* net) { return net->name != first.name; });
    if (second) {
      if ((other == touched.end() ? std::string() : (*other)->name) == *second) return &component;
      continue;
    }
    // This is only a search, so an issue that netPowerLevel() raises is dropped. A net with power
    // pins and an unknown name still counts as supply here.
    std::vector<SchematicReport::Issue> ignored;
    if (other != touched.end() && netPowerLevel(**other, ignored) == PowerLevel::supply) return &component;
  }
  return nullptr;
}

SchematicRules::OneShotTiming SchematicRules::oneShotTiming(std::string_view reference,
                                                            const SchematicPartModel::OneShot& oneShot,
                                                            const KiCadNetlist& netlist) {
  constexpr double ln2 = 0.6931471805599453;
  const OneShotTiming unconnected{oneShot.unconnectedNanoseconds, std::nullopt, std::nullopt};
  std::vector<const KiCadNetlist::Net*> nets;
  for (const auto& pin : oneShot.capacitorPins)
    if (const auto* net = netlist.netOf(reference, pin)) nets.push_back(net);
  // Both capacitor pins have to be on a net. If they share one, twoPinPart() finds nothing, and
  // the result is the unconnected pulse as well.
  if (nets.size() != 2) return unconnected;
  const auto* capacitor = twoPinPart(netlist, "C", *nets[0], nets[1]->name);
  const auto farads = capacitor ? componentValue(capacitor->value) : std::nullopt;
  if (!farads) return unconnected;
  // Until a resistor is found, the pulse stays the unconnected one, but the capacitor is already
  // named in the result.
  OneShotTiming timing{oneShot.unconnectedNanoseconds, std::nullopt, capacitor->reference + " " + capacitor->value};
  if (const auto* net = netlist.netOf(reference, oneShot.resistorPin))
    if (const auto* resistor = twoPinPart(netlist, "R", *net, std::nullopt))
      if (const auto ohms = componentValue(resistor->value)) {
        // The factor 1e9 turns seconds into nanoseconds: 10k and 100n give 10000 × 0.693147 × 1e-7
        // s, about 693147 ns.
        timing.nanoseconds = *ohms * ln2 * *farads * 1e9;
        timing.resistor = resistor->reference + " " + resistor->value;
        return timing;
      }
  // Tried only when no external resistor with a readable value was found, so an external one takes
  // precedence. The chip's own resistor counts only if its pin is tied to a supply: 2000 Ω with
  // 100n gives about 138629 ns.
  if (oneShot.internalResistorPin && oneShot.internalOhms)
    if (const auto* net = netlist.netOf(reference, *oneShot.internalResistorPin)) {
      std::vector<SchematicReport::Issue> ignored;
      if (netPowerLevel(*net, ignored) == PowerLevel::supply) {
        timing.nanoseconds = *oneShot.internalOhms * ln2 * *farads * 1e9;
        // The cast drops the fraction, as to_string would print a double as "2000.000000".
        timing.resistor = "internal " + std::to_string(std::int64_t(*oneShot.internalOhms)) + " \u03a9";
      }
    }
  return timing;
}

}  // namespace quarnel
