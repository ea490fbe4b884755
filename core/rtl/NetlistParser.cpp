#include "rtl/NetlistParser.hpp"

#include "support/Files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

namespace quarnel {

using DecodeKind = YosysNetlist::DecodeFailure::Kind;

std::string NetlistParser::describe(const YosysNetlist::DecodeFailure& failure) {
  std::string path;
  for (const auto& entry : failure.path) path += (path.empty() ? "" : ".") + entry;
  if (path.empty()) return failure.detail;
  return path + ": " + failure.detail;
}

NetlistParser::Error NetlistParser::failure(const YosysNetlist::DecodeFailure& failure) {
  const bool notANetlist =
      (failure.kind == DecodeKind::typeMismatch && failure.path.size() < 2) ||
      (failure.kind == DecodeKind::keyNotFound && failure.path.empty() && failure.missingKey == "modules") ||
      (failure.kind == DecodeKind::dataCorrupted && failure.path.empty());
  if (notANetlist) return {Error::NotANetlist{}};
  return {Error::Invalid{describe(failure)}};
}

std::expected<std::vector<RTLGraph>, NetlistParser::Error> NetlistParser::parse(std::string_view data) {
  auto netlist = YosysNetlist::decode(data);
  if (!netlist) return std::unexpected(failure(netlist.error()));
  return graphs(*netlist);
}

NetlistParser::Result NetlistParser::load(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                                          std::stop_token stop) {
  auto data = readFile(file);
  if (!data) return std::unexpected(Error{Error::Invalid{data.error().message()}});
  auto graphs = parse(*data);
  if (!graphs) return graphs;
  for (auto& graph : *graphs) {
    if (stop.stop_requested()) break;
    graph = engine.layout(std::move(graph));
  }
  return graphs;
}

std::jthread NetlistParser::loadAsync(const std::filesystem::path& file, const RTLLayoutEngine& engine,
                                      Executor& executor, std::function<void(Drawings)> completion) {
  return std::jthread([&executor, file, engine, completion = std::move(completion)](std::stop_token stop) mutable {
    auto graphs = load(file, engine, stop);
    if (stop.stop_requested()) return;
    Drawings result = graphs ? Drawings(RTLDrawing::of(std::move(*graphs))) : std::unexpected(graphs.error());
    if (stop.stop_requested()) return;
    executor.post([completion = std::move(completion), result = std::move(result)]() mutable {
      completion(std::move(result));
    });
  });
}

std::vector<RTLGraph> NetlistParser::graphs(const YosysNetlist& netlist) {
  std::set<std::string, std::less<>> designs;
  for (const auto& [name, module] : netlist.modules)
    if (!module.isLibraryCell()) designs.insert(name);
  std::vector<RTLGraph> result;
  for (const auto& [name, module] : netlist.modules)
    if (designs.contains(name)) result.push_back(graph(name, module, designs));
  std::stable_sort(result.begin(), result.end(),
                   [](const RTLGraph& a, const RTLGraph& b) { return a.isTop > b.isTop; });
  return result;
}

namespace {

// The chosen name of each bit: a visible name before a hidden one, then
// the shorter, then the first in order. Points into `netnames`.
std::unordered_map<std::int64_t, const std::string*> chosenNetNames(const std::map<std::string, YosysNet>& netnames) {
  struct Choice {
    const std::string* name;
    bool hidden;
  };
  auto better = [](const Choice& candidate, const Choice& current) {
    if (candidate.hidden != current.hidden) return current.hidden;
    if (candidate.name->size() != current.name->size()) return candidate.name->size() < current.name->size();
    return *candidate.name < *current.name;
  };
  std::unordered_map<std::int64_t, Choice> chosen;
  for (const auto& [name, net] : netnames) {
    if (net.bits.empty()) continue;
    const Choice candidate{&name, (net.hideName && *net.hideName != 0) || name.starts_with('$')};
    for (const auto& bit : net.bits) {
      const auto number = bit.signalNumber();
      if (!number) continue;
      auto [it, added] = chosen.try_emplace(*number, candidate);
      if (!added && better(candidate, it->second)) it->second = candidate;
    }
  }
  std::unordered_map<std::int64_t, const std::string*> names;
  names.reserve(chosen.size());
  for (const auto& [bit, choice] : chosen) names.emplace(bit, choice.name);
  return names;
}

}  // namespace

std::unordered_map<std::int64_t, std::string> NetlistParser::netNamesByBit(
    const std::map<std::string, YosysNet>& netnames) {
  std::unordered_map<std::int64_t, std::string> names;
  for (const auto& [bit, name] : chosenNetNames(netnames)) names.emplace(bit, *name);
  return names;
}

namespace {

RTLNode::Kind portKind(YosysDirection d) {
  switch (d) {
    case YosysDirection::input: return RTLNode::Kind::inputPort;
    case YosysDirection::output: return RTLNode::Kind::outputPort;
    case YosysDirection::inout: return RTLNode::Kind::inoutPort;
  }
  return RTLNode::Kind::inputPort;
}

bool isOutputPin(const YosysCell& cell, const std::string& pin) {
  if (cell.portDirections) {
    auto it = cell.portDirections->find(pin);
    if (it != cell.portDirections->end()) return it->second == YosysDirection::output;
  }
  return std::ranges::find(NetlistParser::outputPinNames, pin) != NetlistParser::outputPinNames.end();
}

// A pin while the graph is built: the node's position and the pin's name.
// The name is the key of the port or connection in the module's tables,
// so its address alone tells pins apart.
struct PinRef {
  std::size_t node = 0;
  const std::string* pin = nullptr;
  std::int64_t key() const { return std::int64_t(reinterpret_cast<std::intptr_t>(pin)); }
  bool operator==(const PinRef& o) const { return pin == o.pin; }
};

struct Sink {
  PinRef pin;
  const std::vector<YosysBit>* bits;
};

class GraphBuilder {
 public:
  GraphBuilder(const YosysModule& module, const std::set<std::string, std::less<>>& moduleNames)
      : module_(module), moduleNames_(moduleNames) {}

  RTLGraph build(const std::string& moduleName) {
    graph_.moduleName = moduleName;
    auto top = module_.attributes.find("top");
    graph_.isTop = top != module_.attributes.end() && top->second.integerValue() == 1;
    graph_.nodes.reserve(module_.ports.size() + module_.cells.size());
    for (const auto& [name, port] : module_.ports) addPort(name, port);
    for (const auto& [name, cell] : module_.cells) addCell(name, cell);
    addEdges();
    return std::move(graph_);
  }

 private:
  void addPort(const std::string& name, const YosysPort& port) {
    const std::size_t index = graph_.nodes.size();
    RTLNode node;
    node.id = "port:" + name;
    node.kind = portKind(port.direction);
    node.name = name;
    node.width = std::int64_t(port.bits.size());
    if (port.direction != YosysDirection::output) {
      drive(PinRef{index, &name}, port.bits);
      node.outputs.push_back(name);
    }
    if (port.direction != YosysDirection::input) {
      sinks_.push_back({PinRef{index, &name}, &port.bits});
      node.inputs.push_back(name);
    }
    graph_.nodes.push_back(std::move(node));
  }

  void addCell(const std::string& name, const YosysCell& cell) {
    const std::size_t index = graph_.nodes.size();
    RTLNode node;
    node.id = "cell:" + name;
    node.kind = moduleNames_.contains(cell.type) ? RTLNode::Kind::instance : RTLNode::kindForCellType(cell.type);
    node.name = name;
    node.cellType = RTLNode::displayCellType(cell.type);
    for (const auto& [pin, bits] : cell.connections) {
      if (isOutputPin(cell, pin)) {
        node.outputs.push_back(pin);
        drive(PinRef{index, &pin}, bits);
      } else {
        node.inputs.push_back(pin);
        sinks_.push_back({PinRef{index, &pin}, &bits});
      }
    }
    graph_.nodes.push_back(std::move(node));
  }

  void drive(PinRef pin, const std::vector<YosysBit>& bits) {
    for (const auto& bit : bits)
      if (auto n = bit.signalNumber()) drivers_.insert_or_assign(*n, pin);
  }

  // Edge ids only repeat within one sink, so each sink's bits are grouped
  // by driver pin on their own: an edge per driver in order of first use,
  // as wide as the distinct bits it carries. Sorting a sink's few bits
  // costs less than tables over every bit of the module.
  void addEdges() {
    const auto names = chosenNetNames(module_.netnames);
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
    for (const Sink& sink : sinks_) {
      uses.clear();
      for (const auto& bit : *sink.bits) {
        const auto number = bit.signalNumber();
        if (!number) continue;
        auto driver = drivers_.find(*number);
        if (driver == drivers_.end() || driver->second == sink.pin) continue;
        uses.push_back({&driver->second, *number, uses.size()});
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
        graph_.edges.push_back(newEdge(sink.pin, *group.first->driver, group.first->bit, names));
        graph_.edges.back().width = group.width;
      }
    }
  }

  RTLEdge newEdge(const PinRef& sink, const PinRef& d, std::int64_t bit,
                  const std::unordered_map<std::int64_t, const std::string*>& names) {
    const RTLNode& from = graph_.nodes[d.node];
    const RTLNode& to = graph_.nodes[sink.node];
    auto name = names.find(bit);
    return RTLEdge{.id = fmt::format("{}.{}>{}.{}", from.id, *d.pin, to.id, *sink.pin),
                   .from = {from.id, *d.pin},
                   .to = {to.id, *sink.pin},
                   .width = 1,
                   .netName = name != names.end() ? *name->second : fmt::format("${}", bit),
                   .points = {}};
  }

  const YosysModule& module_;
  const std::set<std::string, std::less<>>& moduleNames_;
  RTLGraph graph_;
  std::unordered_map<std::int64_t, PinRef> drivers_;
  std::vector<Sink> sinks_;
};

}  // namespace

RTLGraph NetlistParser::graph(const std::string& moduleName, const YosysModule& module,
                              const std::set<std::string, std::less<>>& moduleNames) {
  return GraphBuilder(module, moduleNames).build(moduleName);
}

}  // namespace quarnel
