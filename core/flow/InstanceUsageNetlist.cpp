// Attribution of a flattened netlist's cells to the instances they came
// from: by the instance path that flattening puts in a cell's own name,
// else by source location through the scope cells, then through the nets
// to neighbours for the cells that synthesis made up.

#include "flow/InstanceUsage.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "rtl/NetlistParser.hpp"
#include "flow/TextPieces.hpp"
#include "rtl/YosysNetlist.hpp"

#include <algorithm>
#include <set>
#include <tuple>
#include <unordered_map>

namespace quarnel {
namespace {

constexpr int maximumPasses = 1000;
constexpr std::string_view scopeType = "$scopeinfo";
constexpr std::string_view instrumentFolder = "build/la/";

std::string join(const std::vector<std::string>& pieces, std::size_t count) {
  return TextPieces::join({pieces.begin(), pieces.begin() + static_cast<std::ptrdiff_t>(count)}, ".");
}

std::optional<std::string> textAttribute(const YosysAttributes& attributes, const std::string& name) {
  auto it = attributes.find(name);
  if (it == attributes.end()) return std::nullopt;
  if (auto* s = std::get_if<YosysValue::String>(&it->second.value)) return s->text;
  return std::nullopt;
}

struct Scopes {
  std::set<std::string> paths{""};
  std::unordered_map<std::string, std::string> bySource;
  /// "<instance>.<port>" for each input port of an instance whose module
  /// the scope file defines (a scope file written without flattening).
  std::set<std::string> inputs;
};

// A yosys without scope cells writes the design unflattened instead: its
// instances are the cells whose type is a module of the document, and
// flattening puts an instance's source location first in the source
// locations of every cell it brings in. A location shared by several
// instances (a module instantiated more than once inside another one)
// names none of them, so their cells count to the nearest instance that
// is known for certain.
void addHierarchyScopes(const YosysNetlist& design, Scopes& table) {
  struct Scope {
    std::string path;
    std::optional<std::string> source;
  };
  std::vector<Scope> found;
  std::map<std::string, int> uses;
  const auto walk = [&](const auto& self, const YosysModule& module, const std::string& prefix, int depth) -> void {
    if (depth > 64) return;
    for (const auto& [cellName, cell] : module.cells) {
      const auto child = design.modules.find(cell.type);
      if (child == design.modules.end()) continue;
      const auto path = prefix + YosysNetlist::plainName(cellName);
      for (const auto& [port, definition] : child->second.ports)
        if (definition.direction == YosysDirection::input) table.inputs.insert(path + "." + YosysNetlist::plainName(port));
      const auto source = textAttribute(cell.attributes, "src");
      if (source) ++uses[*source];
      found.push_back({path, source});
      self(self, child->second, path + ".", depth + 1);
    }
  };
  if (const auto* top = design.topModule()) walk(walk, *top, "", 0);
  for (const auto& scope : found) {
    table.paths.insert(scope.path);
    if (scope.source && uses[*scope.source] == 1)
      for (auto& piece : TextPieces::nonEmpty(*scope.source, '|')) table.bySource[piece] = scope.path;
  }
}

Scopes scopesOf(const YosysNetlist& scopes) {
  Scopes table;
  bool scoped = false;
  for (const auto& [moduleName, module] : scopes.modules)
    for (const auto& [cellName, cell] : module.cells) {
      if (cell.type != scopeType) continue;
      scoped = true;
      std::string path;
      if (auto hdlname = textAttribute(cell.attributes, "hdlname")) {
        auto pieces = TextPieces::nonEmpty(*hdlname, ' ');
        path = join(pieces, pieces.size());
      } else {
        path = YosysNetlist::plainName(cellName);
      }
      table.paths.insert(path);
      if (auto sources = textAttribute(cell.attributes, "cell_src"))
        for (auto& piece : TextPieces::nonEmpty(*sources, '|')) table.bySource[piece] = path;
    }
  if (!scoped) addHierarchyScopes(scopes, table);
  for (const auto& path : std::vector(table.paths.begin(), table.paths.end())) {
    auto pieces = TextPieces::nonEmpty(path, '.');
    for (std::size_t n = 0; n < pieces.size(); ++n) table.paths.insert(join(pieces, n));
  }
  return table;
}

struct Node {
  const std::string* type = nullptr;
  std::optional<std::string> path;
  std::vector<std::int64_t> inputs;
  std::vector<std::int64_t> outputs;
};

bool allDigits(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

/// The net that yosys's autoname named a cell after and the cell's pin on
/// it: "<net>_<type>_<pin>", with "_<n>" where that name was taken.
struct NamingNet {
  std::string net;
  std::string pin;
};

std::optional<NamingNet> namingNet(std::string_view name, const YosysCell& cell) {
  for (const auto& [pin, bits] : cell.connections) {
    const auto suffix = "_" + cell.type + "_" + YosysNetlist::plainName(pin);
    for (auto at = name.find(suffix); at != std::string_view::npos; at = name.find(suffix, at + 1)) {
      const auto rest = name.substr(at + suffix.size());
      if (at > 0 && (rest.empty() || (rest.front() == '_' && allDigits(rest.substr(1)))))
        return NamingNet{std::string(name.substr(0, at)), pin};
    }
  }
  return std::nullopt;
}

/// The innermost known instance that a dotted name lies in; `wrapped` is
/// the instance name of the user's top when the netlist's top is an
/// instrument wrapper around it.
std::optional<std::string> enclosingScope(std::vector<std::string> pieces, const Scopes& scopes,
                                          std::string_view wrapped) {
  if (!wrapped.empty()) {
    if (pieces.empty() || pieces.front() != wrapped) return std::nullopt;
    pieces.erase(pieces.begin());
  }
  for (auto count = pieces.size(); count-- > 1;)
    if (auto path = join(pieces, count); scopes.paths.contains(path)) return path;
  return std::nullopt;
}

/// The instance whose path a cell's own name begins with: flattening
/// names every public cell of an instance "<instance>.<cell>", and a
/// memory's block RAMs after the memory ("u_mem.mem.0.0"), whatever their
/// source locations say. A name that autoname made tells where its net
/// is, which may be another instance's port, so it names nothing here.
std::optional<std::string> pathByName(const std::string& name, const YosysCell& cell, const Scopes& scopes,
                                      std::string_view wrapped) {
  if (name.starts_with('$') || namingNet(name, cell)) return std::nullopt;
  const auto hdlname = textAttribute(cell.attributes, "hdlname");
  return enclosingScope(hdlname ? TextPieces::nonEmpty(*hdlname, ' ') : TextPieces::nonEmpty(name, '.'), scopes,
                        wrapped);
}

/// Whether a dotted net name is an input port of a known instance.
bool isInstanceInput(std::vector<std::string> pieces, const Scopes& scopes, std::string_view wrapped) {
  if (!wrapped.empty() && !pieces.empty() && pieces.front() == wrapped) pieces.erase(pieces.begin());
  if (pieces.size() < 2) return false;
  pieces.back() = pieces.back().substr(0, pieces.back().find('['));
  return scopes.inputs.contains(join(pieces, pieces.size()));
}

/// For a cell that synthesis made from yosys's library alone: the instance
/// of the net it drives and is named after. A cell driving an instance's
/// output or inner net lies inside it, where its readers, which the
/// neighbours' vote follows, may not; one driving an instance's input lies
/// outside it, and its net's name tells nothing of where.
std::optional<std::string> pathByDrivenNet(const std::string& name, const YosysCell& cell, const Scopes& scopes,
                                           std::string_view wrapped) {
  const auto net = namingNet(name, cell);
  if (!net || !cell.portDirections) return std::nullopt;
  if (const auto pin = cell.portDirections->find(net->pin);
      pin == cell.portDirections->end() || pin->second != YosysDirection::output)
    return std::nullopt;
  auto pieces = TextPieces::nonEmpty(net->net, '.');
  if (isInstanceInput(pieces, scopes, wrapped)) return std::nullopt;
  return enclosingScope(std::move(pieces), scopes, wrapped);
}

std::optional<std::string> pathBySource(const YosysCell& cell, Scopes& scopes) {
  auto src = textAttribute(cell.attributes, "src");
  if (!src) return std::nullopt;
  auto pieces = TextPieces::nonEmpty(*src, '|');
  std::erase_if(pieces, [](const std::string& p) { return p.find("/share/yosys/") != std::string::npos; });
  if (pieces.empty()) return std::nullopt;
  // Flattening puts the wrapper's instance before the places inside what it
  // instantiates, so the wrapper's own places tell no core from another.
  auto inCores = pieces;
  std::erase_if(inCores, [](const std::string& p) { return p.starts_with(InstrumentedBuild::wrapperFile); });
  const auto all = [](const std::vector<std::string>& among, std::string_view prefix) {
    return !among.empty() && std::ranges::all_of(among, [&](const std::string& p) { return p.starts_with(prefix); });
  };
  for (auto [among, prefix, path] : {std::tuple{&inCores, InstrumentedBuild::coreFile, "quarnel_vin"},
                                     {&pieces, instrumentFolder, "quarnel_la"}})
    if (all(*among, prefix)) {
      scopes.paths.insert(path);
      return path;
    }
  std::optional<std::string> best;
  std::size_t bestDepth = 0;
  for (const auto& piece : pieces) {
    auto it = scopes.bySource.find(piece);
    if (it == scopes.bySource.end()) continue;
    auto depth = TextPieces::nonEmpty(it->second, '.').size();
    if (!best || depth > bestDepth) best = it->second, bestDepth = depth;
  }
  return best ? best : std::optional<std::string>("");
}

/// Gives pathless cells the most frequent path among their neighbours
/// until a pass changes nothing.
template <class Neighbours>
void spread(std::vector<Node>& nodes, Neighbours neighbours) {
  for (int pass = 0; pass < maximumPasses; ++pass) {
    bool changed = false;
    for (auto& node : nodes) {
      if (node.path) continue;
      std::map<std::string, int> votes;
      neighbours(node, [&](std::size_t other) {
        if (nodes[other].path) ++votes[*nodes[other].path];
      });
      if (votes.empty()) continue;
      auto winner = std::max_element(votes.begin(), votes.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
      node.path = winner->first;
      changed = true;
    }
    if (!changed) return;
  }
}

}  // namespace

std::expected<InstanceUsage, InstanceUsage::Failure> InstanceUsage::fromNetlist(std::string_view netlistBytes,
                                                                                std::string_view scopeBytes) {
  auto netlist = YosysNetlist::decode(netlistBytes);
  if (!netlist) return std::unexpected(Failure{Failure::Unreadable{NetlistParser::describe(netlist.error())}});
  auto scopeNetlist = YosysNetlist::decode(scopeBytes);
  if (!scopeNetlist)
    return std::unexpected(Failure{Failure::Unreadable{NetlistParser::describe(scopeNetlist.error())}});

  const YosysModule* top = netlist->topModule();
  if (!top) return std::unexpected(Failure{Failure::NoTop{}});
  const bool instrumented = netlist->modules.contains(std::string(InstrumentedBuild::wrapperModule)) &&
                            &netlist->modules.at(std::string(InstrumentedBuild::wrapperModule)) == top;
  const std::string_view wrapped = instrumented ? InstrumentedBuild::wrappedTopInstance : std::string_view();

  auto scopes = scopesOf(*scopeNetlist);
  std::vector<Node> nodes;
  std::unordered_map<std::int64_t, std::size_t> driver;
  std::unordered_map<std::int64_t, std::vector<std::size_t>> readers;
  for (const auto& [name, cell] : top->cells) {
    if (cell.type == scopeType) continue;
    const auto index = nodes.size();
    Node& node = nodes.emplace_back();
    node.type = &cell.type;
    const auto plain = YosysNetlist::plainName(name);
    node.path = pathByName(plain, cell, scopes, wrapped);
    if (!node.path) node.path = pathBySource(cell, scopes);
    if (!node.path) node.path = pathByDrivenNet(plain, cell, scopes, wrapped);
    for (const auto& [port, bits] : cell.connections) {
      auto direction = YosysDirection::input;
      if (cell.portDirections)
        if (auto d = cell.portDirections->find(port); d != cell.portDirections->end()) direction = d->second;
      for (const auto& bit : bits) {
        auto number = bit.signalNumber();
        if (!number) continue;
        if (direction == YosysDirection::output) {
          driver[*number] = index;
          node.outputs.push_back(*number);
        } else if (direction == YosysDirection::inout) {
          node.outputs.push_back(*number);
          readers[*number].push_back(index);
        } else {
          readers[*number].push_back(index);
          node.inputs.push_back(*number);
        }
      }
    }
  }
  spread(nodes, [&](const Node& node, auto vote) {
    for (auto bit : node.outputs)
      if (auto it = readers.find(bit); it != readers.end())
        for (auto reader : it->second) vote(reader);
  });
  spread(nodes, [&](const Node& node, auto vote) {
    for (auto bit : node.inputs)
      if (auto it = driver.find(bit); it != driver.end()) vote(it->second);
  });

  InstanceUsage usage;
  std::map<std::string, Counts> own;
  for (const auto& node : nodes) {
    const auto kind = classifyCell(*node.type);
    usage.totals.add(kind, *node.type);
    (node.path ? own[*node.path] : usage.unassigned).add(kind, *node.type);
  }
  for (const auto& path : scopes.paths) {
    Instance row{path, own.contains(path) ? own[path] : Counts{}, {}};
    row.total = row.own;
    for (const auto& [other, counts] : own)
      if (other != path && (path.empty() || other.starts_with(path + "."))) row.total.merge(counts);
    usage.instances.push_back(std::move(row));
  }
  return usage;
}

}  // namespace quarnel
