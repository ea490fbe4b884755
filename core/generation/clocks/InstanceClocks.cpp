/*
 * Walks the instance tree depth first from the top and collects the wanted instances with the top
 * signal that clocks them. On the way down each module gets a map from its ports to the top's
 * signals, built from the parent's own map, so a clock is resolved one level at a time without
 * walking back up. find() starts the walk with no map, which marks the top itself.
 */
#include "generation/clocks/InstanceClocks.hpp"

#include "design/DesignHierarchy.hpp"

#include <map>
#include <optional>

namespace quarnel {
namespace {

using Declaration = ModuleIndex::Declaration;
/// The top's signal on each port of a module below it, where one is.
using Carried = std::map<std::string, std::optional<std::string>>;

// Where a name is declared more than once the first declaration counts; an unknown name or an
// empty list gives null.
const Declaration* declarationOf(const ModuleIndex::Declarations& declarations, const std::string& name) {
  const auto found = declarations.find(name);
  return found == declarations.end() || found->second.empty() ? nullptr : &found->second.front();
}

bool isClockInput(const VerilogStructure::Port& port) {
  return port.direction == VerilogStructure::Port::Direction::input && port.width() == 1 &&
         VerilogStructure::Port::isClockName(port.name);
}

class Walk {
 public:
  Walk(const ModuleIndex::Declarations& declarations, const std::function<bool(const Declaration&)>& wanted)
      : declarations_(declarations), wanted_(wanted) {}

  /// The instances of `at`, whose ports carry `carried` (none: the top).
  void module(const Declaration& at, const std::string& prefix, const Carried* carried, std::int64_t depth) {
    for (const auto& instance : at.module.instances) {
      // The count runs over the whole walk, not per module, so once it is exceeded the callers'
      // loops stop at their next instance too. What was found until then is kept.
      if (++nodes_ > DesignHierarchy::defaultNodeLimit) return;
      const auto* declaration = declarationOf(declarations_, instance.type);
      if (!declaration) continue;
      const auto path = prefix + instance.name;
      if (wanted_(*declaration)) {
        if (auto clock = clockOf(*declaration, instance, at.module, carried))
          found.push_back({path, at.file, instance, std::move(*clock)});
        // Also reached when no clock was found: a wanted instance is never descended into.
        continue;
      }
      // The depth limit also ends the recursion of a module that instantiates itself.
      if (depth >= ModuleIndex::signalDepthLimit) continue;
      Carried inside;
      for (const auto& [port, signal] : instance.signals) inside[port] = topSignal(at.module, signal, carried);
      module(*declaration, path + ".", &inside, depth + 1);
    }
  }

  std::vector<InstanceClocks::Found> found;

 private:
  static std::optional<std::string> topSignal(const VerilogStructure::Module& module, const std::string& signal,
                                              const Carried* carried) {
    // The map is keyed by port names, so an alias inside the module has to be resolved before the
    // lookup. If the top connects clk_25 to port clk, a net aliased to clk leads to clk_25.
    auto net = module.aliasedSignal(signal);
    if (!carried) return net;
    const auto outside = carried->find(net);
    return outside == carried->end() ? std::nullopt : outside->second;
  }

  static std::optional<std::string> clockOf(const Declaration& declaration, const VerilogStructure::Instance& instance,
                                            const VerilogStructure::Module& parent, const Carried* carried) {
    // The first connected clock input in port order decides: if its signal can't be traced to the
    // top, later ones are not tried.
    for (const auto& port : declaration.module.ports)
      if (const auto signal = instance.signals.find(port.name); isClockInput(port) && signal != instance.signals.end())
        return topSignal(parent, signal->second, carried);
    return std::nullopt;
  }

  const ModuleIndex::Declarations& declarations_;
  const std::function<bool(const Declaration&)>& wanted_;
  std::int64_t nodes_ = 0;
};

}  // namespace

std::vector<InstanceClocks::Found> InstanceClocks::find(const ModuleIndex::Declarations& declarations,
                                                        std::string_view top,
                                                        const std::function<bool(const Declaration&)>& wanted) {
  const auto* root = declarationOf(declarations, std::string(top));
  if (!root) return {};
  Walk walk(declarations, wanted);
  walk.module(*root, "", nullptr, 0);
  return std::move(walk.found);
}

}  // namespace quarnel
