/*
 * Turns a netlist into the text of one Verilog module. A builder that serves a single call first
 * picks the parts that have a model, then gives nets a name or a constant, then has the rules
 * checked, and last writes the header and one instance per modelled part. The order matters: the
 * rule check reads the parts and net sets gathered before it, and the instances read the
 * parameters it returns. Floating inputs are found only while instances are written, so the report
 * is complete only once the text is.
 */
#include "schematic/SchematicToVerilog.hpp"

#include "design/VerilogLexer.hpp"
#include "schematic/NetlistPins.hpp"
#include "schematic/SchematicRules.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <charconv>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace quarnel {

namespace {

using Direction = SchematicPartModel::Direction;
using IssueKind = SchematicReport::Issue::Kind;
using Rules = SchematicRules;

// Unlike std::isalnum, these comparisons ignore the locale and accept negative char values, so the
// bytes of a non-ASCII UTF-8 letter count as not alphanumeric.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isReserved(std::string_view word) {
  return VerilogLexer::reservedWords().contains(word) || VerilogLexer::dataTypeWords().contains(word);
}

// Comments carry text from the schematic: a line break in it would end the
// comment and turn the rest into Verilog.
std::string folded(std::string_view text) {
  // The bytes that start a line break: \n \v \f \r, U+0085, U+2028 and U+2029.
  if (text.find_first_of("\n\v\f\r\xC2\xE2") == std::string_view::npos) return std::string(text);
  // The search above is only a quick filter: 0xC2 and 0xE2 also begin other characters, such as
  // the degree sign (C2 B0), so the split decides whether there is a break.
  std::vector<std::string> pieces;
  for (const auto line : splitTextLines(text, false)) pieces.emplace_back(line);
  return joinedText(pieces, " ");
}

// Reads the whole text as a signed decimal: "7" and "+7" give 7, while "A1", "+" and an empty text
// give nothing.
std::optional<std::int64_t> pinNumber(std::string_view text) {
  std::string_view digits = text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  // This also keeps empty text away from text.front() below, and refuses "+-5", which from_chars
  // would read as -5 once the plus is skipped.
  if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  // from_chars accepts a minus sign but no plus, so a plus is stepped over.
  const auto start = text.front() == '+' ? text.data() + 1 : text.data();
  const auto [end, error] = std::from_chars(start, text.data() + text.size(), value);
  // A number too large for 64 bits counts as no number, and such a pin name is then ordered as
  // text.
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Each word is padded to six characters so that the port names line up in the header.
std::string_view directionWord(Direction direction) {
  switch (direction) {
    case Direction::input: return "input ";
    case Direction::output: return "output";
    case Direction::bidirectional: return "inout ";
  }
  return "input ";
}

// Ports are listed with inputs first, then inouts, then outputs.
int directionRank(Direction direction) {
  return direction == Direction::input ? 0 : direction == Direction::bidirectional ? 1 : 2;
}

// Borrows its text from the netlist and its port from the model, so it must not outlive either.
struct ModelledPin {
  std::string_view reference;
  std::string_view pin;
  const SchematicPartModel::Port* port;
};

// Holds references to the caller's netlist and models, and `run` moves the report out, so a
// builder is good for one run.
class Builder {
 public:
  Builder(std::string_view module, const KiCadNetlist& netlist, const SchematicModels& models)
      : module_(module), netlist_(netlist), models_(models), pinNets_(netlist), netSignals_(netlist.nets.size()) {
    usedNames_.reserve(netlist.nets.size() + netlist.components.size());
    // The module's own name is taken first: in a module `top`, a net called `top` becomes `top_2`.
    usedNames_.insert(module_);
  }

  SchematicToVerilog::Result run() {
    // Must come before `netPass`, which finds modelled pins through `byReference_`. Instance names
    // are also claimed here, so in a clash the instance keeps the plain name and the net gets the
    // suffix.
    modelParts();
    netPass();
    auto findings = Rules::check(netlist_, pinNets_, parts_, inputPortNets_, powerNets_);
    for (auto& issue : findings.issues) report_.issues.push_back(std::move(issue));
    // `appendInstance` looks parameter overrides up here, so they must be in place before the
    // first instance is written.
    parameters_ = std::move(findings.parameters);
    std::string text;
    // Room for a typical part and net line, so that the text is seldom copied as it grows.
    text.reserve(parts_.size() * 400 + netlist_.nets.size() * 48);
    appendHeader(text);
    for (std::size_t i = 0; i < parts_.size(); ++i) appendInstance(text, i);
    text += "\nendmodule\n";
    return {module_, std::move(text), std::move(report_), signals()};
  }

 private:
  // Carries the net's code beside the port only for sorting; the report receives the port alone.
  struct PortEntry {
    SchematicReport::Port port;
    std::int64_t code = 0;
  };
  struct Wire {
    std::string name, net;
  };
  using PinOrder = std::vector<const std::pair<const std::string, SchematicPartModel::Port>*>;

  // Returns the base or the first free numbered form, and records it as used. Three requests for
  // `CLK` give `CLK`, `CLK_2` and `CLK_3`; if another net already took `CLK_2`, the second request
  // gets `CLK_3`. Results therefore depend on the order of the calls.
  std::string uniqueName(std::string base) {
    if (const auto [at, fresh] = usedNames_.insert(base); fresh) return base;
    for (int n = 2;; ++n)
      if (std::string name = base + "_" + std::to_string(n); usedNames_.insert(name).second) return name;
  }

  // Fills `parts_`, the report's instances and `instanceNames_` in step, so one index serves all
  // three. Parts without a model are only reported.
  void modelParts() {
    for (const auto& component : netlist_.components) {
      const auto found = Rules::lookup(netlist_, component, models_);
      if (found.model) {
        parts_.push_back({&component, found.model});
        report_.instances.push_back({component.reference, component.value, found.model->module});
        instanceNames_.push_back(uniqueName(verilogIdentifier(component.reference, "u")));
      } else {
        (found.unmapped ? report_.unmappedParts : report_.skippedParts).push_back({component.reference, component.value});
      }
    }
    // Done after the loop because the map keeps pointers into `parts_`, which move while that
    // vector grows. Where a reference occurs twice, the first part stands.
    for (const auto& part : parts_) byReference_.emplace(part.component->reference, &part);
  }

  // Refills the shared `pins_` for one net, so pointers taken into it for the previous net are no
  // longer valid. Nodes of unmodelled parts, and pins that a model does not list, are left out.
  void collectModelledPins(const KiCadNetlist::Net& net) {
    pins_.clear();
    for (const auto& node : net.nodes) {
      const auto it = byReference_.find(node.reference);
      if (it == byReference_.end()) continue;
      const auto& modelPins = it->second->model->pins;
      if (const auto pin = modelPins.find(node.pin); pin != modelPins.end())
        pins_.push_back({node.reference, node.pin, &pin->second});
    }
  }

  // "Net-(R1-Pad2)" gives `n_R1_Pad2`, "/psu/EN" gives `psu_EN`, and an empty name on the net with
  // code 7 gives `n_7`. The result may still clash, so it goes through `uniqueName`.
  static std::string wireBaseName(const KiCadNetlist::Net& net) {
    const std::string_view name = net.name;
    if (name.starts_with("Net-(") && name.ends_with(")") && name.size() >= 6)
      return "n_" + verilogIdentifier(name.substr(5, name.size() - 6), "net");
    const auto first = name.find_first_not_of('/');
    return verilogIdentifier(first == std::string_view::npos ? "" : name.substr(first),
                             "n_" + std::to_string(net.code));
  }

  // Tells internal nets from those that become ports. A second slash marks a label below the top
  // sheet: "/psu/EN" is a wire, while "/CLK" and "CLK" are ports.
  static bool isWireName(std::string_view name) {
    return name.empty() || name.starts_with("Net-(") || name.starts_with("unconnected-(") ||
           (name.starts_with('/') && name.find('/', 1) != std::string_view::npos);
  }

  static std::vector<std::string> labels(const std::vector<const ModelledPin*>& pins) {
    std::vector<std::string> result;
    for (const auto* pin : pins) result.push_back(Rules::pinLabel(pin->reference, pin->pin));
    return result;
  }

  void raise(IssueKind kind, const std::string& net, std::vector<std::string> pins) {
    report_.issues.push_back({.kind = kind, .net = net, .pins = std::move(pins), .pulseNanoseconds = {},
                              .resistor = {}, .capacitor = {}});
  }

  // Settles each net in a fixed order of cases: unconnected nets get no signal, power nets a
  // constant, internal nets a wire, and the rest a port. The ports are collected first and sorted
  // at the end.
  void netPass() {
    std::vector<PortEntry> ports;
    std::vector<const ModelledPin*> drivers, readers;
    for (std::size_t index = 0; index < netlist_.nets.size(); ++index) {
      const auto& net = netlist_.nets[index];
      if (net.name.starts_with("unconnected-(")) continue;
      collectModelledPins(net);
      drivers.clear();
      readers.clear();
      // A bidirectional pin goes into both lists, so a net with one such pin is neither undriven
      // nor without a reader.
      for (const auto& pin : pins_) {
        if (pin.port->direction != Direction::input) drivers.push_back(&pin);
        if (pin.port->direction != Direction::output) readers.push_back(&pin);
      }
      // Tested before names and drivers, so a power net takes no identifier and raises no driver
      // issue here. The call is also handed the issue list to add to.
      if (const auto level = Rules::netPowerLevel(net, report_.issues)) {
        netSignals_[index] = *level == Rules::PowerLevel::ground ? "1'b0" : "1'b1";
        powerNets_.insert(net.name);
        continue;
      }
      if (drivers.size() >= 2) raise(IssueKind::multipleDrivers, net.name, labels(drivers));
      if (isWireName(net.name)) {
        // A net that joins only unmodelled parts would be a wire nobody uses. One that reaches a
        // modelled part through a pin its model leaves out still gets a wire.
        const bool touchesModel = std::ranges::any_of(
            net.nodes, [&](const auto& node) { return byReference_.contains(node.reference); });
        if (pins_.empty() && !touchesModel) continue;
        netSignals_[index] = uniqueName(wireBaseName(net));
        wires_.push_back({netSignals_[index], net.name});
        // Nets named "Net-(" are exempt from this issue, but not from the undriven one below.
        if (!drivers.empty() && readers.empty() && !net.name.starts_with("Net-("))
          raise(IssueKind::outputGoesNowhere, net.name, labels(drivers));
        if (drivers.empty() && !readers.empty()) raise(IssueKind::undrivenNet, net.name, labels(readers));
        continue;
      }
      // One slash at most can be in front here, since a second one would have made the net a wire.
      const std::string_view bare = net.name.starts_with('/') ? std::string_view(net.name).substr(1) : net.name;
      netSignals_[index] = uniqueName(verilogIdentifier(bare, "net"));
      // With no modelled driver the signal must come from outside, hence input. Among drivers, a
      // single bidirectional pin makes the port inout.
      Direction direction = Direction::input;
      if (!drivers.empty())
        direction = std::ranges::any_of(drivers, [](const auto* d) { return d->port->direction == Direction::bidirectional; })
                        ? Direction::bidirectional
                        : Direction::output;
      if (direction == Direction::input) inputPortNets_.insert(net.name);
      ports.push_back({{netSignals_[index], net.name, direction}, net.code});
    }
    // Sorted by key and position, so that the ports themselves move once.
    std::vector<std::tuple<int, std::int64_t, std::size_t>> order;
    order.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i)
      order.emplace_back(directionRank(ports[i].port.direction), ports[i].code, i);
    // Compares rank, then net code, then position: an input with code 9 comes before an output
    // with code 2, and equal codes keep the netlist's order.
    std::ranges::sort(order);
    report_.ports.reserve(ports.size());
    for (const auto& [rank, code, i] : order) report_.ports.push_back(std::move(ports[i].port));
  }

  // By net name, as the agent and the change bar look signals up; where two
  // nets share a name the later one's signal stands.
  std::map<std::string, std::string> signals() const {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < netSignals_.size(); ++i)
      if (!netSignals_[i].empty()) order.push_back(i);
    // Must be stable: nets of equal name stay in netlist order, so the later one overwrites the
    // earlier below.
    std::ranges::stable_sort(order, {}, [&](std::size_t i) -> std::string_view { return netlist_.nets[i].name; });
    std::map<std::string, std::string> result;
    // Names arrive in ascending order, so the end is the right hint and insertion needs no search.
    for (const auto i : order) result.insert_or_assign(result.end(), netlist_.nets[i].name, netSignals_[i]);
    return result;
  }

  // The index is the distance from the first net, so `net` must be an element of `netlist_.nets`
  // itself; a copy would give a meaningless index.
  const std::string& signalOf(const KiCadNetlist::Net& net) const {
    return netSignals_[static_cast<std::size_t>(&net - netlist_.nets.data())];
  }

  void appendHeader(std::string& text) const {
    // Only the file name is used, so the text does not change with the directory the schematic
    // lies in.
    std::string source = netlist_.source.empty() ? "a KiCad schematic"
                                                 : std::filesystem::path(netlist_.source).filename().string();
    text += "// Generated by Quarnel from " + folded(source);
    if (!netlist_.tool.empty()) text.append(" (").append(folded(netlist_.tool)).append(")");
    text += ".\n// Edit the schematic, not this file: Quarnel writes it again on every import.\n\n`timescale 1ns / 1ps\n\n";
    if (report_.ports.empty()) {
      text.append("module ").append(module_).append(";\n");
    } else {
      text.append("module ").append(module_).append(" (\n");
      for (std::size_t i = 0; i < report_.ports.size(); ++i) {
        const auto& port = report_.ports[i];
        text.append("    ").append(directionWord(port.direction)).append(" wire ").append(port.name);
        text += i + 1 < report_.ports.size() ? ",\n" : "\n";
      }
      text += ");\n";
    }
    if (!wires_.empty()) {
      // The longest name sets the padding that puts the trailing comments in one column.
      std::size_t longest = 0;
      for (const auto& wire : wires_) longest = std::max(longest, wire.name.size());
      text += "\n";
      for (const auto& wire : wires_)
        text.append("    wire ").append(wire.name).append(";").append(longest - wire.name.size(), ' ')
            .append(" // ").append(folded(wire.net)).append("\n");
    }
  }

  // The model's pins in connection order, sorted once per model.
  const PinOrder& pinOrder(const SchematicPartModel& model) {
    // Keyed by the model's address, so instances of one model share the sorted list.
    auto [at, fresh] = pinOrders_.try_emplace(&model);
    if (fresh) {
      for (const auto& entry : model.pins) at->second.push_back(&entry);
      // Pins such as "1" and "01" have equal numbers; the stable sort leaves them in the order the
      // model holds them.
      std::ranges::stable_sort(at->second, SchematicToVerilog::pinNumberPrecedes,
                               [](const auto* entry) -> std::string_view { return entry->first; });
    }
    return at->second;
  }

  // Writes one part with its connections by port name. It is not const, as it caches pin orders
  // and adds to the report.
  void appendInstance(std::string& text, std::size_t index) {
    const auto& part = parts_[index];
    const auto& c = *part.component;
    text.append("\n    // ").append(folded(c.reference)).append(": ").append(folded(c.value));
    if (!c.description.empty()) text.append(" (").append(folded(c.description)).append(")");
    if (c.sheetPath != "/") text.append(", sheet ").append(folded(c.sheetPath));
    text.append("\n    ").append(part.model->module);
    if (const auto overrides = parameters_.find(c.reference); overrides != parameters_.end()) {
      std::vector<std::string> entries;
      for (const auto& [name, value] : overrides->second) entries.push_back("." + name + "(" + value + ")");
      text += " #(" + joinedText(entries, ", ") + ")";
    }
    text.append(" ").append(instanceNames_[index]).append(" (\n");
    const auto& order = pinOrder(*part.model);
    const auto pins = pinNets_.pinsOf(c.reference);
    std::vector<std::string> floating;
    for (std::size_t i = 0; i < order.size(); ++i) {
      const auto& [pin, port] = *order[i];
      std::string_view expression, comment;
      // Three cases follow: a pin on a net takes that net's signal, or stays open if the net has
      // none; a pin on no net stays open if it can drive; an input on no net is tied high, as an
      // open one would read as z.
      if (const auto* net = NetlistPins::netIn(pins, pin)) {
        expression = signalOf(*net);
        if (expression.empty()) comment = " // open";
      } else if (port.direction != Direction::input) {
        comment = " // open";
      } else {
        expression = "1'b1";
        comment = " // floating: tied high";
        floating.push_back(Rules::pinLabel(c.reference, pin));
      }
      text.append("        .").append(port.name).append("(").append(expression).append(")");
      // The comma goes before the comment, which would otherwise swallow it.
      text.append(i + 1 < order.size() ? "," : "").append(comment).append("\n");
    }
    text += "    );\n";
    // One issue names all the floating inputs of the instance.
    if (!floating.empty())
      report_.issues.push_back({.kind = IssueKind::floatingInput, .net = std::nullopt, .pins = std::move(floating),
                                .pulseNanoseconds = {}, .resistor = {}, .capacitor = {}});
  }

  std::string module_;
  const KiCadNetlist& netlist_;
  const SchematicModels& models_;
  NetlistPins pinNets_;
  SchematicReport report_;
  // The port, wire or constant of each net, by its index; empty for none.
  std::vector<std::string> netSignals_;
  // Looked up for every net and pin: hashed, not ordered.
  std::unordered_set<std::string> usedNames_;
  std::vector<Rules::Part> parts_;
  std::vector<std::string> instanceNames_;
  Rules::Parameters parameters_;
  // The keys are views of the netlist's reference strings and the values point into `parts_`, so
  // `parts_` must not grow once this is filled.
  std::unordered_map<std::string_view, const Rules::Part*> byReference_;
  std::unordered_map<const SchematicPartModel*, PinOrder> pinOrders_;
  std::vector<ModelledPin> pins_;
  std::vector<Wire> wires_;
  // These hold net names as in the schematic, not the Verilog names made from them.
  std::set<std::string> inputPortNets_, powerNets_;
};

}  // namespace

// "~{OE}/RD" becomes `OE_n_RD`, "+5V" becomes `n_5V` and "wire" becomes `wire_`. Different names
// can give the same result, as "A-B" and "A_B" do, so callers that need distinct ones must see to
// it themselves.
std::string verilogIdentifier(std::string_view text, std::string_view fallback) {
  static const Regex overbar("~\\{([^}]*)\\}");
  std::string expanded;
  std::size_t at = 0;
  // Most names have no overbar, and the regex is the dearest step here.
  const auto nextOverbar = [&]() -> std::optional<Regex::Match> {
    return text.find('~', at) == std::string_view::npos ? std::nullopt : overbar.search(text, at);
  };
  while (const auto match = nextOverbar()) {
    expanded.append(text.substr(at, match->begin() - at));
    expanded.append(*match->group(1)).append("_n");
    at = match->end();
  }
  expanded.append(text.substr(at));
  std::string name;
  for (const char c : expanded) {
    const char kept = isAsciiAlnum(c) ? c : '_';
    // Runs shrink to one underscore, so a character of several UTF-8 bytes leaves a single one.
    if (kept == '_' && !name.empty() && name.back() == '_') continue;
    name.push_back(kept);
  }
  const auto first = name.find_first_not_of('_');
  name = first == std::string::npos ? "" : name.substr(first, name.find_last_not_of('_') - first + 1);
  // The fallback skips the character clean-up but still gets the digit and reserved-word checks
  // below. If it is empty too, the result is empty.
  if (name.empty()) name = std::string(fallback);
  if (!name.empty() && name.front() >= '0' && name.front() <= '9') name = "n_" + name;
  if (isReserved(name)) name += "_";
  return name;
}

SchematicToVerilog::Result SchematicToVerilog::generate(std::string_view module, const KiCadNetlist& netlist,
                                                        const SchematicModels& models) {
  return Builder(module, netlist, models).run();
}

// Gives "2", "10", "A1", "A10", "A2": numbers by value, the rest byte by byte.
bool SchematicToVerilog::pinNumberPrecedes(std::string_view a, std::string_view b) {
  const auto na = pinNumber(a), nb = pinNumber(b);
  if (na && nb) return *na < *nb;
  // Exactly one of the two is a number here, and it goes first.
  if (na || nb) return na.has_value();
  return a < b;
}

}  // namespace quarnel
