/*
 * Finds the instances of a project's generated blocks and cores in the design hierarchy, then
 * works out from the usage and an unoptimised netlist which of them synthesis emptied, and why.
 * The hierarchy walk yields dotted instance paths, and those same paths look up the rows of the
 * usage and the cells of the netlist. A removed instance is explained by the nets around it in its
 * parent module, a lost memory by following its read data forward to the instance's ports. The
 * functions share no state: caches live for one call.
 */
#include "flow/GeneratedInstances.hpp"

#include "flow/TextPieces.hpp"
#include "support/ListText.hpp"
#include "support/RelativePath.hpp"

#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace quarnel {

namespace {

using HierarchyNode = DesignHierarchy::Node;

template <class Request>
void addBlocks(std::map<std::string, std::string>& words, const std::optional<std::vector<Request>>& requests,
               std::string_view kind) {
  if (!requests) return;
  // The first entry for a name stays, as emplace doesn't overwrite: a name that both a clock and a
  // memory use keeps the words for the clock, whose list is added first.
  for (const auto& request : *requests)
    words.emplace(request.name, "the " + std::string(kind) + " “" + request.name + "”");
}

/// The project's generated modules by name, with the words for each.
std::map<std::string, std::string> generatedModules(const Project& project) {
  std::map<std::string, std::string> words;
  addBlocks(words, project.clocks, "clock");
  addBlocks(words, project.memories, "memory");
  addBlocks(words, project.fifos, "FIFO");
  addBlocks(words, project.filters, "filter");
  addBlocks(words, project.images, "image ROM");
  addBlocks(words, project.fonts, "font ROM");
  return words;
}

// Gathers its hits in `found` in one depth-first walk. `found` isn't cleared between walks, so
// each search needs a finder of its own.
class GeneratedFinder {
 public:
  GeneratedFinder(const Project& project, const std::filesystem::path& folder)
      : generated_(generatedModules(project)), folder_(folder) {
    if (project.cores)
      for (const auto& core : *project.cores) cores_.push_back(core.id);
  }

  // `path` is empty for the top module alone, and `parentCore` is the core that declares the
  // parent's module, if one does.
  void walk(const HierarchyNode& node, const std::string& path, const std::optional<std::string>& parentCore) {
    // Worked out for the top too, though the top is never reported: its children need it to tell
    // whether they are used from inside the same core.
    const auto core = coreOf(node);
    if (!path.empty()) {
      std::optional<std::string> block;
      // A generated module's name is checked before its folder. A core's module counts only where
      // the core is entered: one instantiated by a module of the same core is an inner part of it.
      if (const auto it = generated_.find(node.type); it != generated_.end()) block = it->second;
      else if (core && core != parentCore) block = "the core “" + *core + "”";
      if (block) {
        GeneratedInstances::Instance instance{path, std::move(*block), std::nullopt, node.line, false};
        if (node.file) instance.file = relativePathUnderRoot(*node.file, folder_);
        found.push_back(std::move(instance));
        // Stopping here keeps a block's inner instances from getting entries of their own beside
        // it.
        return;
      }
    }
    // A child without an instance name has no path to look up later, so it is skipped with all
    // below it. Below the top the path is the bare name, as in "u_rx", and deeper down
    // "u_sys.u_rx".
    for (const auto& child : node.children)
      if (child.instanceName) walk(child, path.empty() ? *child.instanceName : path + "." + *child.instanceName, core);
  }

  std::vector<GeneratedInstances::Instance> found;

 private:
  /// The core whose folder declares the node's module.
  std::optional<std::string> coreOf(const HierarchyNode& node) {
    const auto* module = std::get_if<HierarchyNode::Module>(&node.kind);
    if (!module || cores_.empty()) return std::nullopt;
    // The entry starts out empty and stays so for a file outside the cores' folders, so that
    // answer is remembered as well and the path is compared once per file.
    const auto [known, added] = coreOfFile_.try_emplace(module->file);
    if (added) {
      const auto relative = relativePathUnderRoot(module->file, folder_);
      // The closing slash keeps a core "uart" from claiming the files under "src/lib/uart2/".
      for (const auto& id : cores_)
        if (relative.starts_with("src/lib/" + id + "/")) known->second = id;
    }
    return known->second;
  }

  // Keyed by module name, which `walk` compares with a node's type, not with its instance name.
  std::map<std::string, std::string> generated_;
  std::vector<std::string> cores_;
  std::map<std::filesystem::path, std::optional<std::string>> coreOfFile_;
  // Held by reference: the folder passed to the constructor must outlive the finder.
  const std::filesystem::path& folder_;
};

// Points into the netlist it was found in and is valid only as long as that lives. The parent is
// kept because net numbers have meaning only within one module.
struct FoundCell {
  const YosysModule* parent = nullptr;
  const std::string* name = nullptr;
  const YosysCell* cell = nullptr;
};

/// The cell at a dotted path. A generate block's instance is one cell whose
/// own name holds dots, so the longest run of pieces that names a cell wins.
std::optional<FoundCell> cellAt(const YosysNetlist& design, std::string_view path) {
  const auto pieces = TextPieces::nonEmpty(path, '.');
  const YosysModule* module = design.topModule();
  // For "a.gen[0].b" this tries "a.gen[0].b", "a.gen[0]" and then "a" in the top module. If "a" is
  // the cell, the search goes on in its module with "gen[0].b".
  for (std::size_t at = 0; module && at < pieces.size();) {
    std::optional<FoundCell> step;
    std::size_t next = at;
    for (std::size_t end = pieces.size(); end > at && !step; --end) {
      const auto name = TextPieces::join({pieces.begin() + long(at), pieces.begin() + long(end)}, ".");
      for (const auto& [cellName, cell] : module->cells)
        if (YosysNetlist::plainName(cellName) == name) {
          step = FoundCell{module, &cellName, &cell};
          next = end;
          break;
        }
    }
    if (!step) return std::nullopt;
    // The last cell needs no module of its own, so a path may end at a primitive. A cell in the
    // middle must be an instance of a module the netlist defines, or the path names nothing.
    if (next == pieces.size()) return step;
    const auto child = design.modules.find(step->cell->type);
    module = child == design.modules.end() ? nullptr : &child->second;
    at = next;
  }
  return std::nullopt;
}

// Net numbers of one parent module. Constant bits have no number and are in neither set.
struct InstanceNets {
  std::unordered_set<std::int64_t> driven;
  std::unordered_set<std::int64_t> read;
};

/// What drives and what reads each net of the parent, the instance left out.
/// A cell without port directions (a primitive the design doesn't define)
/// counts as both for every pin.
InstanceNets netsOf(const YosysModule& parent, const std::string& instance) {
  InstanceNets nets;
  const auto mark = [&](const std::vector<YosysBit>& bits, bool drives, bool reads) {
    for (const auto& bit : bits)
      if (const auto number = bit.signalNumber()) {
        if (drives) nets.driven.insert(*number);
        if (reads) nets.read.insert(*number);
      }
  };
  // Seen from inside the parent the directions turn round: its input port drives a net and its
  // output port reads one. An inout port does both.
  for (const auto& [name, port] : parent.ports)
    mark(port.bits, port.direction != YosysDirection::output, port.direction != YosysDirection::input);
  for (const auto& [name, cell] : parent.cells) {
    // Leaving the instance out means that an output looped back to its own input counts neither as
    // read nor as a driver.
    if (name == instance) continue;
    for (const auto& [pin, bits] : cell.connections) {
      // Stays empty when the direction is unknown. An empty optional differs from both input and
      // output, so both tests below hold and the pin drives and reads.
      std::optional<YosysDirection> direction;
      if (cell.portDirections)
        if (const auto it = cell.portDirections->find(pin); it != cell.portDirections->end()) direction = it->second;
      mark(bits, direction != YosysDirection::input, direction != YosysDirection::output);
    }
  }
  return nets;
}

// The name to show for a net, preferring one not marked hidden. Nothing is returned when only
// hidden names exist, so that no generated name ends up in a message.
std::optional<std::string> shownNetName(const YosysModule& module, std::int64_t number) {
  std::optional<std::string> best;
  bool bestHidden = true;
  for (const auto& [name, net] : module.netnames) {
    if (std::ranges::find(net.bits, YosysBit::signal(number)) == net.bits.end()) continue;
    const bool hidden = net.hideName.value_or(0) != 0;
    if (!best || (bestHidden && !hidden) || (hidden == bestHidden && name.size() < best->size()))
      best = YosysNetlist::plainName(name), bestHidden = hidden;
  }
  if (bestHidden) return std::nullopt;
  return best;
}

bool bitIsDriven(const YosysBit& bit, const InstanceNets& nets) {
  if (const auto number = bit.signalNumber()) return nets.driven.contains(*number);
  // A constant 0 or 1 is a real value on the input; other constants, such as x, leave it undriven.
  const auto& text = std::get<YosysBit::Constant>(bit.value).text;
  return text == "0" || text == "1";
}

// Joins at most two findings, the inputs first: "its input wr is undriven (nothing drives we), and
// its output drives nothing". The net is named only when a single input is undriven.
std::string removalReasonText(const GeneratedInstances::Reason& reason) {
  std::vector<std::string> parts;
  const auto& undriven = reason.undrivenInputs;
  if (undriven.size() == 1) {
    parts.push_back("its input " + undriven.front().port + " is undriven");
    if (undriven.front().net) parts.back() += " (nothing drives " + *undriven.front().net + ")";
  } else if (!undriven.empty()) {
    std::vector<std::string> ports;
    for (const auto& input : undriven) ports.push_back(input.port);
    parts.push_back("its inputs " + conjunctionText(ports) + " are undriven");
  }
  if (reason.outputsDriveNothing)
    parts.push_back(reason.outputs == 1 ? "its output drives nothing" : "its outputs drive nothing");
  if (parts.empty()) return "none of its logic reaches a pin";
  return parts.size() == 1 ? parts.front() : parts[0] + ", and " + parts[1];
}

// The $memrd cells are single read ports; the $mem cells hold a whole memory with its ports.
// Either gives out stored data on its output pins.
bool readsMemory(const YosysCell& cell) {
  return cell.type == "$memrd" || cell.type == "$memrd_v2" || cell.type == "$mem" || cell.type == "$mem_v2";
}

/// The direction of each pin of a cell: the module's ports for an
/// instance of one, else what the netlist gives.
std::map<std::string, YosysDirection> pinDirections(const YosysNetlist& design, const YosysCell& cell) {
  // Stays empty for a cell that has neither a definition nor directions; callers must take a
  // missing pin as unknown.
  std::map<std::string, YosysDirection> directions;
  if (const auto definition = design.modules.find(cell.type); definition != design.modules.end())
    for (const auto& [name, port] : definition->second.ports) directions[name] = port.direction;
  else if (cell.portDirections)
    directions = *cell.portDirections;
  return directions;
}

/// The memory data inside a module: whether it holds a memory, and which
/// of its outputs the data read from one reaches. The walk goes forward
/// from every read port through any cell; a pin of unknown direction, or
/// any output of an instance the data enters, counts as reached, so that
/// data is never taken for unread when it might be read.
struct MemoryData {
  bool held = false;
  std::set<std::string> outputs;
};

using MemoryDataOf = std::map<const YosysModule*, MemoryData>;

/// `known` keeps each module's once: a module used many times below is
/// walked once, and one that holds itself (in a netlist from outside) ends.
const MemoryData& memoryData(const YosysNetlist& design, const YosysModule& module, int depth, MemoryDataOf& known) {
  if (const auto found = known.find(&module); found != known.end()) return found->second;
  // This empty entry is what a module that contains itself finds further down, which ends the
  // recursion. The finished result replaces it at the end.
  known.emplace(&module, MemoryData{});
  MemoryData data;
  data.held = !module.memories.empty();
  if (depth > 64) return known[&module] = data;
  std::unordered_map<std::int64_t, std::vector<const YosysCell*>> readers;
  std::vector<std::int64_t> reached;
  std::unordered_set<std::int64_t> seen;
  // Queues each net once, since `seen` refuses a second insert; that also ends the walk on
  // feedback loops.
  const auto reach = [&](const std::vector<YosysBit>& bits) {
    for (const auto& bit : bits)
      if (const auto number = bit.signalNumber(); number && seen.insert(*number).second) reached.push_back(*number);
  };
  const auto outputsOf = [&](const YosysCell& cell, const std::map<std::string, YosysDirection>& directions,
                             const auto& take) {
    for (const auto& [pin, bits] : cell.connections) {
      const auto direction = directions.find(pin);
      if (direction == directions.end() || direction->second != YosysDirection::input) take(pin, bits);
    }
  };
  // Kept for the walk below, so that directions are looked up once per cell. References to its
  // entries stay valid while a std::map grows.
  std::map<const YosysCell*, std::map<std::string, YosysDirection>> directions;
  for (const auto& [name, cell] : module.cells) {
    auto& pins = directions[&cell] = pinDirections(design, cell);
    // Lists a cell under each net it may read, which takes in inout pins and pins of unknown
    // direction.
    for (const auto& [pin, bits] : cell.connections)
      if (const auto direction = pins.find(pin); direction == pins.end() || direction->second != YosysDirection::output)
        for (const auto& bit : bits)
          if (const auto number = bit.signalNumber()) readers[*number].push_back(&cell);
    if (readsMemory(cell)) {
      data.held = true;
      // The walk starts at the read data. What is written to a memory doesn't matter here.
      outputsOf(cell, pins, [&](const std::string&, const std::vector<YosysBit>& bits) { reach(bits); });
    } else if (const auto child = design.modules.find(cell.type); child != design.modules.end()) {
      // A child's own memories start the walk only at the outputs their data reaches. For a child
      // with outputs `data` and `full`, where only `data` carries memory data, `full` isn't a
      // start.
      const auto& inner = memoryData(design, child->second, depth + 1, known);
      data.held = data.held || inner.held;
      for (const auto& port : inner.outputs)
        if (const auto bits = cell.connections.find(port); bits != cell.connections.end()) reach(bits->second);
    }
  }
  // A cell is entered once, whichever pin the data came in by, because entering it marks all its
  // possible outputs at once.
  std::unordered_set<const YosysCell*> entered;
  while (!reached.empty()) {
    const auto number = reached.back();
    reached.pop_back();
    if (const auto found = readers.find(number); found != readers.end())
      for (const auto* cell : found->second)
        if (entered.insert(cell).second)
          outputsOf(*cell, directions[cell], [&](const std::string&, const std::vector<YosysBit>& bits) { reach(bits); });
  }
  // One reached bit is enough to name the whole port, and an inout port counts as an output.
  for (const auto& [name, port] : module.ports)
    if (port.direction != YosysDirection::input &&
        std::ranges::any_of(port.bits, [&](const YosysBit& bit) {
          const auto number = bit.signalNumber();
          return number && seen.contains(*number);
        }))
      data.outputs.insert(name);
  return known[&module] = std::move(data);
}

}  // namespace

std::vector<GeneratedInstances::Instance> GeneratedInstances::find(const Project& project,
                                                                   const DesignHierarchy& hierarchy,
                                                                   const std::filesystem::path& projectFolder) {
  GeneratedFinder finder(project, projectFolder);
  // Without a root the list is empty. The empty path marks the root as the top.
  if (hierarchy.root) finder.walk(*hierarchy.root, "", std::nullopt);
  return std::move(finder.found);
}

std::vector<GeneratedInstances::Instance> GeneratedInstances::removed(const std::vector<Instance>& instances,
                                                                      const InstanceUsage& usage) {
  std::vector<Instance> removed;
  // An instance with a row is judged by its cells, whether or not it is an instrument; the
  // instrument flag decides only when there is no row.
  for (const auto& instance : instances)
    if (const auto row = InstanceUsage::rowForPath(instance.path, usage); row ? row->total.isEmpty() : instance.instrument)
      removed.push_back(instance);
  return removed;
}

// Never overlaps with `removed`, which takes a row only when it is empty. Blocks that never had a
// memory, such as a clock, can be in this list too; `unreadMemoryOutputs` gives nothing for them.
std::vector<GeneratedInstances::Instance> GeneratedInstances::withoutMemoryCells(
    const std::vector<Instance>& instances, const InstanceUsage& usage) {
  std::vector<Instance> found;
  for (const auto& instance : instances)
    if (const auto row = InstanceUsage::rowForPath(instance.path, usage);
        !instance.instrument && row && !row->total.isEmpty() && row->total.ram == 0)
      found.push_back(instance);
  return found;
}

std::vector<GeneratedInstances::Instance> GeneratedInstances::instruments(bool virtualInputs, bool analyzer) {
  std::vector<Instance> found;
  // Instruments have no place in the project's sources, so their warnings carry no file or line.
  if (virtualInputs) found.push_back({"quarnel_vin", "the virtual inputs", std::nullopt, std::nullopt, true});
  if (analyzer) found.push_back({"quarnel_la", "the logic analyzer", std::nullopt, std::nullopt, true});
  return found;
}

std::optional<GeneratedInstances::Reason> GeneratedInstances::reason(const YosysNetlist& design,
                                                                     std::string_view path) {
  const auto found = cellAt(design, path);
  if (!found) return std::nullopt;
  const auto& cell = *found->cell;
  // With no directions known the loop below finds no port, and the reason comes back with no
  // findings.
  const auto directions = pinDirections(design, cell);
  const auto nets = netsOf(*found->parent, *found->name);
  Reason reason;
  bool anyRead = false;
  for (const auto& [port, direction] : directions) {
    const auto connection = cell.connections.find(port);
    const auto* bits = connection == cell.connections.end() ? nullptr : &connection->second;
    // Outputs are counted even when left unconnected; inout ports count as outputs and aren't
    // checked for a driver.
    if (direction != YosysDirection::input) {
      ++reason.outputs;
      if (bits)
        for (const auto& bit : *bits)
          if (const auto number = bit.signalNumber(); number && nets.read.contains(*number)) anyRead = true;
    }
    // An input is reported only when it is connected and not one of its bits is driven: an 8-bit
    // input with a single bit tied to 1 is left out.
    if (direction == YosysDirection::input && bits && !bits->empty() &&
        std::ranges::none_of(*bits, [&](const YosysBit& bit) { return bitIsDriven(bit, nets); })) {
      // The first bit stands for the whole input. If it is a constant such as x, there is no net
      // to name.
      const auto first = bits->front().signalNumber();
      reason.undrivenInputs.push_back({port, first ? shownNetName(*found->parent, *first) : std::nullopt});
    }
  }
  // A block without outputs must not be said to have outputs that drive nothing.
  reason.outputsDriveNothing = reason.outputs > 0 && !anyRead;
  return reason;
}

BuildDiagnostic GeneratedInstances::warning(const Instance& instance, const std::optional<Reason>& reason) {
  BuildDiagnostic warning;
  warning.severity = BuildDiagnostic::Severity::warning;
  // Reads, for example: "Synthesis removed u_rx, the FIFO “rx_fifo”: its output drives nothing."
  warning.message = "Synthesis removed " + instance.path + ", " + instance.block + ": " +
                    (reason ? removalReasonText(*reason) : std::string("none of its logic reaches a pin")) + ".";
  warning.file = instance.file;
  warning.line = instance.line;
  warning.tool = "yosys";
  warning.code = BuildDiagnostic::Code::generatedBlockRemoved;
  return warning;
}

// An empty list is an answer of its own: there is a memory, but its data reaches no output. It
// must not be confused with no result.
std::optional<std::vector<std::string>> GeneratedInstances::unreadMemoryOutputs(const YosysNetlist& design,
                                                                                 std::string_view path) {
  const auto found = cellAt(design, path);
  if (!found) return std::nullopt;
  const auto module = design.modules.find(found->cell->type);
  if (module == design.modules.end()) return std::nullopt;
  // Keyed by addresses within `design`, so it must not be kept beyond that netlist.
  MemoryDataOf known;
  const auto& data = memoryData(design, module->second, 0, known);
  if (!data.held) return std::nullopt;
  const auto nets = netsOf(*found->parent, *found->name);
  // A single bit read outside the instance is enough to give no result, as the memory's data is
  // then in use.
  for (const auto& port : data.outputs)
    if (const auto bits = found->cell->connections.find(port); bits != found->cell->connections.end())
      for (const auto& bit : bits->second)
        if (const auto number = bit.signalNumber(); number && nets.read.contains(*number)) return std::nullopt;
  return std::vector<std::string>(data.outputs.begin(), data.outputs.end());
}

BuildDiagnostic GeneratedInstances::memoryWarning(const Instance& instance, const std::vector<std::string>& outputs) {
  BuildDiagnostic warning;
  warning.severity = BuildDiagnostic::Severity::warning;
  // An empty list gets its own wording, since there is no port to name.
  const auto because = outputs.empty() ? std::string("its memory's data reaches none of its outputs")
                       : outputs.size() == 1
                           ? "nothing reads its data output (" + outputs.front() + ")"
                           : "nothing reads its data outputs (" + conjunctionText(outputs) + ")";
  warning.message = instance.path + ", " + instance.block + ", kept part of its logic but lost its memory: " + because +
                    ", so synthesis removed the memory.";
  warning.file = instance.file;
  warning.line = instance.line;
  warning.tool = "yosys";
  warning.code = BuildDiagnostic::Code::generatedMemoryRemoved;
  return warning;
}

std::vector<std::string> GeneratedInstances::designCommands(std::string_view top) {
  // The order matters: hierarchy settles the top and its modules, then proc turns processes into
  // cells. Without proc, `netsOf` would miss what always blocks drive and read. The top's name
  // goes in unquoted, so it must be a single plain word.
  return {"hierarchy -top " + std::string(top), "proc", "write_json " + std::string(designPath)};
}

}  // namespace quarnel
