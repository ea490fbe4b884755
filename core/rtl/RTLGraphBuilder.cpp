#include "rtl/RTLGraphBuilder.hpp"

#include "rtl/NetlistParser.hpp"
#include "support/WorkSharing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <set>
#include <span>
#include <tuple>

namespace quarnel {

void RTLGraphBuilder::module(const std::string& name) { module_ = &(modules_[name] = Module{}); }

void RTLGraphBuilder::moduleAttributes(YosysAttributes attributes) {
  auto top = attributes.find("top");
  module_->top = top != attributes.end() && top->second.integerValue() == 1;
  YosysModule kept;
  kept.attributes = std::move(attributes);
  module_->library = kept.isLibraryCell();
}

void RTLGraphBuilder::table(Table table) {
  switch (table) {
    case Table::modules: modules_.clear(), module_ = nullptr; break;
    case Table::ports: module_->ports.clear(); break;
    case Table::cells: module_->cells.clear(); break;
    case Table::netnames: module_->nets.clear(); break;
  }
}

RTLGraphBuilder::Bits RTLGraphBuilder::keep(const std::vector<YosysBit>& bits) {
  auto& kept = module_->bits;
  const auto first = std::uint32_t(kept.size());
  for (const auto& bit : bits)
    if (auto n = bit.signalNumber()) kept.push_back(*n);
  return {first, std::uint32_t(kept.size())};
}

void RTLGraphBuilder::port(const std::string& name, YosysPort port) {
  module_->ports.push_back({name, port.direction, std::int64_t(port.bits.size()), keep(port.bits)});
}

namespace {

bool isOutputPin(const YosysCell& cell, const std::string& pin) {
  if (cell.portDirections) {
    auto it = cell.portDirections->find(pin);
    if (it != cell.portDirections->end()) return it->second == YosysDirection::output;
  }
  return std::ranges::find(NetlistParser::outputPinNames, pin) != NetlistParser::outputPinNames.end();
}

}  // namespace

void RTLGraphBuilder::cell(const std::string& name, YosysCell cell) {
  Cell kept{names_.add("cell:", name), std::move(cell.type), {}};
  kept.pins.reserve(cell.connections.size());
  for (const auto& [pin, bits] : cell.connections) kept.pins.push_back({pin, isOutputPin(cell, pin), keep(bits)});
  module_->cells.push_back(std::move(kept));
}

void RTLGraphBuilder::net(const std::string& name, YosysNet net) {
  const bool hidden = (net.hideName && *net.hideName != 0) || name.starts_with('$');
  module_->nets.push_back({names_.add(name), hidden, keep(net.bits)});
}

void RTLGraphBuilder::add(const YosysNetlist& netlist) {
  creator(netlist.creator);
  table(Table::modules);
  for (const auto& [name, m] : netlist.modules) add(name, m);
}

void RTLGraphBuilder::add(const std::string& name, const YosysModule& m) {
  module(name);
  moduleAttributes(m.attributes);
  table(Table::ports);
  for (const auto& [port, record] : m.ports) this->port(port, record);
  table(Table::cells);
  for (const auto& [cell, record] : m.cells) this->cell(cell, record);
  table(Table::netnames);
  for (const auto& [net, record] : m.netnames) this->net(net, record);
}

namespace {

using Module = RTLGraphBuilder::Module;

/// The records of a table by name, a later one of a name replacing the
/// earlier, as a table keyed by name keeps them.
template <class Record>
std::string_view nameOf(const Record& record) {
  if constexpr (requires { record.id; }) return record.id.view();
  else if constexpr (requires { record.name.view(); }) return record.name.view();
  else return std::string_view(record.name);
}

template <class Record>
std::vector<Record*> byName(std::vector<Record>& records) {
  std::vector<Record*> sorted(records.size());
  std::ranges::transform(records, sorted.begin(), [](Record& r) { return &r; });
  // yosys writes its tables sorted; their names are long, and a sort
  // compares each many times where a check compares each pair once: names
  // in strictly rising order need neither a sort nor a search for repeats.
  const auto name = [](const Record* r) { return nameOf(*r); };
  const auto notRising = [&](const Record* a, const Record* b) { return !(name(a) < name(b)); };
  if (std::ranges::adjacent_find(sorted, notRising) == sorted.end()) return sorted;
  if (!std::ranges::is_sorted(sorted, {}, name)) std::ranges::stable_sort(sorted, {}, name);
  std::vector<Record*> kept;
  kept.reserve(sorted.size());
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (i + 1 == sorted.size() || nameOf(*sorted[i + 1]) != nameOf(*sorted[i])) kept.push_back(sorted[i]);
  return kept;
}

std::span<const std::int64_t> bitsOf(const Module& m, RTLGraphBuilder::Bits bits) {
  return std::span(m.bits).subspan(bits.first, bits.last - bits.first);
}

// The chosen name of each bit: a visible name before a hidden one, then
// the shorter, then the first in order, among the nets of `m`.
struct Choice {
  const RTLName* name;
  bool hidden;
};
using NetNames = std::unordered_map<std::int64_t, Choice>;

NetNames chosenNetNames(const Module& m, const std::vector<RTLGraphBuilder::Net*>& nets) {
  auto better = [](const Choice& candidate, const Choice& current) {
    if (candidate.hidden != current.hidden) return current.hidden;
    if (candidate.name->size() != current.name->size()) return candidate.name->size() < current.name->size();
    return candidate.name->view() < current.name->view();
  };
  NetNames chosen;
  std::size_t bits = 0;
  for (const auto* net : nets) bits += net->bits.last - net->bits.first;
  chosen.reserve(bits);
  for (const auto* net : nets) {
    const Choice candidate{&net->name, net->hidden};
    for (const std::int64_t bit : bitsOf(m, net->bits)) {
      auto [it, added] = chosen.try_emplace(bit, candidate);
      if (!added && better(candidate, it->second)) it->second = candidate;
    }
  }
  return chosen;
}

RTLNode::Kind portKind(YosysDirection d) {
  switch (d) {
    case YosysDirection::input: return RTLNode::Kind::inputPort;
    case YosysDirection::output: return RTLNode::Kind::outputPort;
    case YosysDirection::inout: return RTLNode::Kind::inoutPort;
  }
  return RTLNode::Kind::inputPort;
}

// A pin while the graph is built: the node's position and the pin's name.
// The name is kept once per pin, so its address alone tells pins apart.
struct PinRef {
  std::size_t node = 0;
  const std::string* pin = nullptr;
  std::int64_t key() const { return std::int64_t(reinterpret_cast<std::intptr_t>(pin)); }
  bool operator==(const PinRef& o) const { return pin == o.pin; }
};

struct Sink {
  PinRef pin;
  RTLGraphBuilder::Bits bits;
};

/// Sinks worth a thread of their own: a large design's tens of thousands.
constexpr std::size_t sinksPerThread = 20000;

class GraphBuilder {
 public:
  GraphBuilder(Module& module, const std::set<std::string, std::less<>>& moduleNames)
      : module_(module), moduleNames_(moduleNames) {}

  RTLGraph build(const std::string& moduleName) {
    graph_.moduleName = moduleName;
    graph_.isTop = module_.top;
    const auto ports = byName(module_.ports);
    const auto cells = byName(module_.cells);
    graph_.nodes.reserve(ports.size() + cells.size());
    reserve(ports, cells);
    for (const auto* port : ports) addPort(*port);
    for (auto* cell : cells) addCell(*cell);
    addEdges();
    return std::move(graph_);
  }

 private:
  // Tables as large as they become, so that none of them grows by
  // copying: a large design's first open touches every page anew.
  void reserve(const std::vector<RTLGraphBuilder::Port*>& ports, const std::vector<RTLGraphBuilder::Cell*>& cells) {
    std::size_t driven = 0, sinks = 0;
    const auto count = [&](bool drives, bool sinking, RTLGraphBuilder::Bits bits) {
      if (drives) driven += bits.last - bits.first;
      if (sinking) ++sinks;
    };
    for (const auto* port : ports)
      count(port->direction != YosysDirection::output, port->direction != YosysDirection::input, port->bits);
    for (const auto* cell : cells)
      for (const auto& pin : cell->pins) count(pin.output, !pin.output, pin.bits);
    drivers_.reserve(driven);
    sinks_.reserve(sinks);
    graph_.edges.reserve(sinks);
  }

  void addPort(const RTLGraphBuilder::Port& port) {
    const std::size_t index = graph_.nodes.size();
    RTLNode node;
    node.id = "port:" + port.name;
    node.kind = portKind(port.direction);
    node.name = node.id.suffix(std::string_view("port:").size());
    node.width = port.width;
    if (port.direction != YosysDirection::output) {
      drive(PinRef{index, &port.name}, port.bits);
      node.outputs.push_back(port.name);
    }
    if (port.direction != YosysDirection::input) {
      sinks_.push_back({PinRef{index, &port.name}, port.bits});
      node.inputs.push_back(port.name);
    }
    graph_.nodes.push_back(std::move(node));
  }

  void addCell(RTLGraphBuilder::Cell& cell) {
    const std::size_t index = graph_.nodes.size();
    RTLNode node;
    node.id = cell.id;
    node.kind = moduleNames_.contains(cell.type) ? RTLNode::Kind::instance : RTLNode::kindForCellType(cell.type);
    node.name = cell.id.suffix(std::string_view("cell:").size());
    node.cellType = RTLNode::displayCellType(cell.type);
    const auto outputs = std::size_t(std::ranges::count_if(cell.pins, &RTLGraphBuilder::Pin::output));
    node.outputs.reserve(outputs);
    node.inputs.reserve(cell.pins.size() - outputs);
    for (const auto& pin : cell.pins) {
      if (pin.output) {
        node.outputs.push_back(pin.name);
        drive(PinRef{index, &pin.name}, pin.bits);
      } else {
        node.inputs.push_back(pin.name);
        sinks_.push_back({PinRef{index, &pin.name}, pin.bits});
      }
    }
    graph_.nodes.push_back(std::move(node));
  }

  void drive(PinRef pin, RTLGraphBuilder::Bits bits) {
    for (const std::int64_t bit : bitsOf(module_, bits)) drivers_.insert_or_assign(bit, pin);
  }

  // Edge ids only repeat within one sink, so each sink's bits are grouped
  // by driver pin on their own: an edge per driver in order of first use,
  // as wide as the distinct bits it carries. Sorting a sink's few bits
  // costs less than tables over every bit of the module. The tables are
  // only read then: a few threads group runs of sinks, and the edges are
  // made from their wires in order.
  void addEdges() {
    const auto names = chosenNetNames(module_, byName(module_.nets));
    std::vector<std::vector<Wire>> wires(runsFor(sinks_.size(), sinksPerThread));
    shareRuns(sinks_.size(), sinksPerThread, [&](std::size_t run, std::size_t first, std::size_t last) {
      wireSinks(std::span(sinks_).subspan(first, last - first), names, wires[run]);
    });
    for (const auto& run : wires)
      for (const Wire& wire : run) graph_.edges.push_back(newEdge(wire));
  }

  /// An edge to be made: its sink, its driver and its lowest-numbered bit.
  struct Wire {
    const Sink* sink;
    const PinRef* driver;
    std::int64_t bit;
    std::int64_t width;
    const RTLName* net;  ///< the bit's chosen name, if it has one
  };

  void wireSinks(std::span<const Sink> sinks, const NetNames& names, std::vector<Wire>& wires) const {
    struct Use {
      const PinRef* driver;
      std::int64_t bit;
      std::size_t order;
    };
    struct Group {
      const Use* first;  ///< the use that made the edge
      std::int64_t width;
    };
    std::vector<Use> uses;
    std::vector<Group> groups;
    for (const Sink& sink : sinks) {
      uses.clear();
      for (const std::int64_t bit : bitsOf(module_, sink.bits)) {
        auto driver = drivers_.find(bit);
        if (driver == drivers_.end() || driver->second == sink.pin) continue;
        uses.push_back({&driver->second, bit, uses.size()});
      }
      std::ranges::sort(uses, {}, [](const Use& u) { return std::tuple(u.driver->key(), u.bit, u.order); });
      groups.clear();
      for (std::size_t i = 0; i < uses.size(); ++i) {
        if (i == 0 || uses[i].driver->key() != uses[i - 1].driver->key()) groups.push_back({&uses[i], 0});
        Group& group = groups.back();
        if (uses[i].order < group.first->order) group.first = &uses[i];
        if (group.width == 0 || uses[i].bit != uses[i - 1].bit) ++group.width;
      }
      std::ranges::sort(groups, {}, [](const Group& g) { return g.first->order; });
      for (const Group& group : groups) {
        const auto name = names.find(group.first->bit);
        wires.push_back({&sink, group.first->driver, group.first->bit, group.width,
                         name != names.end() ? name->second.name : nullptr});
      }
    }
  }

  RTLEdge newEdge(const Wire& wire) const {
    const RTLNode& from = graph_.nodes[wire.driver->node];
    const RTLNode& to = graph_.nodes[wire.sink->pin.node];
    return RTLEdge{.from = {from.id, *wire.driver->pin},
                   .to = {to.id, *wire.sink->pin.pin},
                   .width = wire.width,
                   .netName = wire.net ? *wire.net : RTLName(fmt::format("${}", wire.bit)),
                   .points = {}};
  }

  Module& module_;
  const std::set<std::string, std::less<>>& moduleNames_;
  RTLGraph graph_;
  std::unordered_map<std::int64_t, PinRef> drivers_;
  std::vector<Sink> sinks_;
};

}  // namespace

std::vector<RTLGraph> RTLGraphBuilder::graphs() {
  std::set<std::string, std::less<>> designs;
  for (const auto& [name, m] : modules_)
    if (!m.library) designs.insert(name);
  std::vector<RTLGraph> result;
  for (auto& [name, m] : modules_) {
    if (!designs.contains(name)) continue;
    result.push_back(GraphBuilder(m, designs).build(name));
    m = Module{};  // what the graph now holds
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const RTLGraph& a, const RTLGraph& b) { return a.isTop > b.isTop; });
  return result;
}

std::unordered_map<std::int64_t, std::string> RTLGraphBuilder::netNamesByBit(
    const std::map<std::string, YosysNet>& netnames) {
  RTLGraphBuilder builder;
  builder.module("");
  for (const auto& [name, net] : netnames) builder.net(name, net);
  Module& m = *builder.module_;
  std::unordered_map<std::int64_t, std::string> names;
  for (const auto& [bit, choice] : chosenNetNames(m, byName(m.nets))) names.emplace(bit, choice.name->str());
  return names;
}

}  // namespace quarnel
