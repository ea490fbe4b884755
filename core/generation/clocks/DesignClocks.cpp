/*
 * Lists the clocks a design's logic can run on, drawn from the clock blocks, the board, and the
 * top module's ports and instances. The list starts with the inputs, puts a block's outputs in
 * place of an input whose pad its PLL takes, then follows each clock through the top's own
 * primitives and moves the one that drives most logic to the front. The other queries filter this
 * list, look a signal up in it or explain a choice. A null `top` means the source isn't known:
 * ports and blocks are then taken as present, and nothing is counted.
 */
#include "generation/clocks/DesignClocks.hpp"

#include "design/ConstantExpression.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/clocks/InternalOscillator.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "generation/clocks/PrimitivePLL.hpp"
#include "project/Project.hpp"

#include <algorithm>
#include <array>

namespace quarnel {
namespace {

using Port = VerilogStructure::Port;

// A range with equal ends is still one bit: [3:3] passes, [7:0] doesn't.
bool isOneBitInput(const Port& port) {
  return port.direction == Port::Direction::input && (!port.range || (port.msb && port.msb == port.lsb));
}

bool takesInput(const VerilogStructure::Module* top, std::string_view name) {
  return !top || std::ranges::any_of(top->ports, [&](const Port& port) { return port.name == name && isOneBitInput(port); });
}

// A block is in the top when an instance has the block's name as its module type.
bool holds(const VerilogStructure::Module* top, const ClockRequest& block) {
  return !top || std::ranges::any_of(top->instances, [&](const auto& instance) { return instance.type == block.name; });
}

// The name is compared with port names, so an escaped one loses its closing space.
std::string inputSignal(const ClockRequest& block) {
  auto signal = block.inputPort.value_or("clk");
  if (signal.ends_with(' ')) signal.pop_back();
  return signal;
}

// The pass-through first: it runs at the input's frequency, as the design did.
std::vector<DesignClock> outputsOf(const ClockRequest& block) {
  // With outputs 0 and 1 and output 1 passed on, the order is 1, 0. Callers that take the front
  // rely on this.
  std::vector<std::size_t> order;
  if (const auto passed = PLLPlanner::passedOnOutput(block)) order.push_back(*passed);
  for (std::size_t i = 0; i < block.outputs.size(); ++i)
    if (std::ranges::find(order, i) == order.end()) order.push_back(i);
  std::vector<DesignClock> clocks;
  for (const auto i : order) clocks.push_back({ClockGenerator::outputWire(block, i), block.effectiveMHz(i), block.name});
  return clocks;
}

// The first clock on a signal wins and later ones are dropped, so the order of the calls decides
// which frequency and origin a signal keeps.
void add(std::vector<DesignClock>& clocks, DesignClock clock) {
  if (!DesignClocks::named(clocks, clock.signal)) clocks.push_back(std::move(clock));
}

using Instance = VerilogStructure::Instance;

// The pins by which the families' buffers and gates hand a clock on: a
// global buffer's, an input pad's, a clock buffer's, a LUT's.
constexpr std::array<std::string_view, 4> handedOnPins{"GLOBAL_BUFFER_OUTPUT", "D_IN_0", "CLKO", "O"};

bool isPadPin(std::string_view pin) { return pin == "PACKAGE_PIN" || pin == "PACKAGEPIN"; }

// Quoted values lose their quotes and others are evaluated without any parameters in scope. An
// expression that can't be settled that way is left out.
PrimitivePLL::Values overrideValues(const Instance& instance) {
  PrimitivePLL::Values values;
  for (const auto& [name, expression] : instance.parameterOverrides) {
    if (expression.size() >= 2 && expression.front() == '"' && expression.back() == '"')
      values.emplace(name, expression.substr(1, expression.size() - 2));
    else if (const auto value = ConstantExpression::evaluate(expression, {}))
      values.emplace(name, double(*value));
  }
  return values;
}

/// The clocks `instance`, a primitive of the top's own, makes of `from`
/// taken on `pin`: a PLL's outputs from its reference, at what its
/// parameters make; a buffer's or gate's at the frequency it takes, an IO
/// cell's only from its pad.
std::vector<DesignClock> madeOf(const Instance& instance, const std::string& pin, const DesignClock& from) {
  std::vector<DesignClock> made;
  // A pin that isn't connected gives nothing, and neither does one wired to the source's own
  // signal, which would make the clock its own product.
  const auto output = [&](const std::string& out, std::optional<double> mhz) {
    if (const auto at = instance.signals.find(out); at != instance.signals.end() && at->second != from.signal)
      made.push_back({at->second, mhz, std::nullopt, instance.name});
  };
  if (const auto reference = PrimitivePLL::referencePin(instance.type)) {
    if (pin != *reference) return made;
    // An unknown reference is replaced by 1 just to learn which outputs the PLL has; the
    // frequencies worked out from it are thrown away on the next line.
    for (const auto& [out, mhz] : PrimitivePLL::outputs(instance.type, overrideValues(instance), from.mhz.value_or(1)))
      output(out, from.mhz ? std::optional(mhz) : std::nullopt);
    return made;
  }
  // A connected pad pin marks the instance as an IO cell. A clock on one of its other pins, such
  // as one being sent out, makes no new clock.
  const bool io = std::ranges::any_of(instance.signals, [](const auto& connected) { return isPadPin(connected.first); });
  if (io && !isPadPin(pin)) return made;
  // A signal found on a hand-on pin is what the cell drives, so that pin is not followed back to
  // itself.
  for (const auto handed : handedOnPins)
    if (pin != handed) output(std::string(handed), from.mhz);
  return made;
}

/// The clocks the part's own oscillators that the top holds give, each at
/// the rate its parameters make: none where they don't settle it (an
/// expression of the module's own parameters), which no default stands for.
std::vector<DesignClock> oscillatorClocks(const VerilogStructure::Module& top) {
  std::vector<DesignClock> clocks;
  for (const auto& instance : top.instances) {
    auto values = overrideValues(instance);
    // Puts back the names that overrideValues left out, without touching the settled ones, so that
    // an override stays visible even when its value isn't known.
    for (const auto& [name, expression] : instance.parameterOverrides) values.try_emplace(name, std::string());
    for (const auto pin : InternalOscillator::outputPins(instance.type))
      if (const auto at = instance.signals.find(std::string(pin)); at != instance.signals.end() && !at->second.empty())
        clocks.push_back({at->second, InternalOscillator::mhz(instance.type, pin, values), std::nullopt, instance.name});
  }
  return clocks;
}

/// The top's own primitive that takes `signal` on its pad, which then
/// feeds nothing else.
const Instance* ownPadTaker(const VerilogStructure::Module* top, std::string_view signal) {
  // The result points into the top's instances and is valid as long as they are.
  if (!top) return nullptr;
  for (const auto& instance : top->instances)
    for (const auto& [pin, connected] : instance.signals)
      if (isPadPin(pin) && top->aliasedSignal(connected) == signal) return &instance;
  return nullptr;
}

/// `clocks` with what the top's own primitives make of them, each after
/// the one it is made of; a port one of them takes on its pad left out.
std::vector<DesignClock> withMadeClocks(std::vector<DesignClock> clocks, const VerilogStructure::Module* top) {
  if (!top) return clocks;
  // The list grows while it is walked, so chains are followed: a pad's clock gives a buffer's
  // output, which gives a PLL's. It ends even on a feedback loop, because add refuses a signal
  // already listed.
  for (std::size_t i = 0; i < clocks.size(); ++i) {
    // A copy, since add may move the vector's storage.
    const auto from = clocks[i];
    for (const auto& instance : top->instances)
      for (const auto& [pin, connected] : instance.signals)
        if (top->aliasedSignal(connected) == from.signal)
          for (auto& made : madeOf(instance, pin, from)) add(clocks, std::move(made));
  }
  // Only now may the port go: the loop needed it as the source of the clocks made from it. Clocks
  // with a block or a cell are kept.
  std::erase_if(clocks, [&](const DesignClock& clock) {
    return !clock.block && !clock.cell && ownPadTaker(top, clock.signal) != nullptr;
  });
  return clocks;
}

/// Whether the top clocks logic on the signal: an edge of its own, or an
/// instance's port named as clocks are.
bool clocksLogic(const VerilogStructure::Module& top, std::string_view signal) {
  return std::ranges::any_of(top.clockedLogic,
                             [&](const auto& logic) { return top.aliasedSignal(logic.clock) == signal; }) ||
         std::ranges::any_of(top.instances, [&](const Instance& instance) {
           return std::ranges::any_of(instance.signals, [&](const auto& connected) {
             return Port::isClockName(connected.first) && top.aliasedSignal(connected.second) == signal;
           });
         });
}

}  // namespace

// The block must use the signal as its input, be held by the top and have a planned PLL that sits
// on the pad. The first such block is returned as a pointer into `blocks`.
const ClockRequest* DesignClocks::padTaking(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                            std::string_view signal, const VerilogStructure::Module* top) {
  for (const auto& block : blocks)
    if (inputSignal(block) == signal && holds(top, block))
      if (const auto choice = PLLPlanner::padChoice(block, target); choice && choice->pad()) return &block;
  return nullptr;
}

// What logic on `signal` can use once its pad is taken: the block's first listed output, which is
// the pass-through when it has one, or else the first clock made by the top's own cell. Nothing
// when the pad is free or the taker gives no clock.
std::optional<DesignClock> DesignClocks::replacement(const std::vector<ClockRequest>& blocks,
                                                     const DeviceTarget& target, std::string_view signal,
                                                     const VerilogStructure::Module* top) {
  if (const auto* taker = padTaking(blocks, target, signal, top))
    return taker->outputs.empty() ? std::nullopt : std::optional(outputsOf(*taker).front());
  if (const auto* cell = ownPadTaker(top, signal)) {
    // Seeded with the signal alone and no frequency, so what the cell makes of it has no known
    // frequency either.
    const auto clocks = withMadeClocks({{std::string(signal), std::nullopt, std::nullopt}}, top);
    const auto made = std::ranges::find(clocks, cell->name, &DesignClock::cell);
    if (made != clocks.end()) return *made;
  }
  return std::nullopt;
}

std::vector<DesignClock> DesignClocks::of(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                          const BoardDefinition* board, const VerilogStructure::Module* top) {
  std::vector<DesignClock> inputs;
  if (board)
    for (const auto& clock : board->clocks)
      if (takesInput(top, clock.name)) add(inputs, {clock.name, clock.frequencyMHz, std::nullopt});
  // Without a matching board clock, an input named clk stands in. Its frequency comes from the
  // last block on it that states one above zero, and stays unknown if none does.
  if (inputs.empty() && takesInput(top, "clk")) {
    std::optional<double> mhz;
    for (const auto& block : blocks)
      if (inputSignal(block) == "clk" && block.inputMHz > 0) mhz = block.inputMHz;
    inputs.push_back({"clk", mhz, std::nullopt});
  }
  std::vector<DesignClock> clocks;
  std::vector<const ClockRequest*> placed;
  for (auto& input : inputs) {
    // The block's outputs take the input's place in the order, and the block is remembered so the
    // loop below passes over it.
    if (const auto* taker = padTaking(blocks, target, input.signal, top)) {
      for (auto& output : outputsOf(*taker)) add(clocks, std::move(output));
      placed.push_back(taker);
    } else {
      add(clocks, std::move(input));
    }
  }
  for (const auto& block : blocks)
    if (holds(top, block) && std::ranges::find(placed, &block) == placed.end())
      for (auto& output : outputsOf(block)) add(clocks, std::move(output));
  if (top)
    for (auto& clock : oscillatorClocks(*top)) add(clocks, std::move(clock));
  // A pad the design's own primitive takes is a clock input whatever its name.
  if (top)
    for (const auto& port : top->ports)
      if (isOneBitInput(port) && ownPadTaker(top, port.name)) add(clocks, {port.name, std::nullopt, std::nullopt});
  // Has to come after all the sources are listed, since it follows only clocks already in the
  // list, and before the count, so that logic on a made clock is counted.
  clocks = withMadeClocks(std::move(clocks), top);
  // Moves one clock to the front and keeps the others in order: with c busiest, a, b, c becomes c,
  // a, b.
  if (const auto* running = runningOn(clocks, top); running && running != &clocks.front())
    std::rotate(clocks.begin(), clocks.begin() + (running - clocks.data()), clocks.begin() + (running - clocks.data()) + 1);
  return clocks;
}

// Each clocked block of logic counts once for its clock, and each other instance once per port
// connected to a clock. `signals` limits the count to what drives them; an empty list counts
// everything. The result points into `clocks`, and is null when nothing counted.
const DesignClock* DesignClocks::runningOn(const std::vector<DesignClock>& clocks, const VerilogStructure::Module* top,
                                           const std::vector<std::string>& signals) {
  if (!top) return nullptr;
  // A path is cut to its first name: "led[3]" is matched as "led", and "u_core.count" as "u_core",
  // which finds the instance of that name.
  const auto drives = [&](const std::vector<std::string>& assigns) {
    return signals.empty() || std::ranges::any_of(signals, [&](const std::string& path) {
             return std::ranges::find(assigns, path.substr(0, path.find_first_of(".["))) != assigns.end();
           });
  };
  // One count per clock, at the same index.
  std::vector<std::int64_t> counts(clocks.size(), 0);
  const auto count = [&](std::string_view signal) {
    if (const auto* clock = named(clocks, signal)) ++counts[std::size_t(clock - clocks.data())];
  };
  for (const auto& logic : top->clockedLogic)
    if (drives(logic.assigns)) count(top->aliasedSignal(logic.clock));
  // A clock block's or the design's own clock cell's instance makes clocks, and runs on none.
  const auto makesClocks = [&](const VerilogStructure::Instance& instance) {
    return std::ranges::any_of(clocks, [&](const DesignClock& clock) {
      return clock.block == instance.type || clock.cell == instance.name;
    });
  };
  for (const auto& instance : top->instances)
    if (!makesClocks(instance) && drives({instance.name}))
      for (const auto& [port, signal] : instance.signals) count(top->aliasedSignal(signal));
  const auto most = std::ranges::max_element(counts, std::less{});
  // The first test covers an empty list, where there is no maximum to read.
  if (most == counts.end() || *most == 0) return nullptr;
  // max_element keeps the first of equals: the order of `clocks` breaks ties.
  return &clocks[std::size_t(most - counts.begin())];
}

// The strongest reason comes first: the probed signals, then the majority, then where the clock
// comes from.
std::string DesignClocks::reason(const DesignClock& clock, const std::vector<DesignClock>& clocks,
                                 const VerilogStructure::Module* top, const std::vector<std::string>& signals) {
  // Compares by signal, not address, so `clock` may be a copy from elsewhere.
  const auto runs = [&](const std::vector<std::string>& driven) {
    const auto* running = runningOn(clocks, top, driven);
    return running && running->signal == clock.signal;
  };
  // An empty list would count all logic, so it must not reach this test.
  if (!signals.empty() && runs(signals)) return "the clock the probed signals run on";
  // `top` can't be null here, because runningOn finds nothing without one.
  if (runs({})) return "the clock most of " + top->name + "'s logic runs on";
  if (clock.block) return "an output of " + *clock.block;
  return "the top's clock input";
}

// A project without a clock list is treated as one with no blocks.
std::vector<DesignClock> DesignClocks::of(const Project& project, const BoardDefinition* board,
                                          const VerilogStructure::Module* top) {
  return of(project.clocks.value_or(std::vector<ClockRequest>{}), project.target, board, top);
}

// Adds the one-bit inputs that are named as clocks or clock some logic. Those whose pad is taken
// are left out, since they feed nothing else. A port already listed keeps its known frequency.
std::vector<DesignClock> DesignClocks::choices(const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
                                               const BoardDefinition* board, const VerilogStructure::Module* top) {
  auto clocks = of(blocks, target, board, top);
  if (top)
    for (const auto& port : top->ports)
      if (isOneBitInput(port) && !padTaking(blocks, target, port.name, top) && !ownPadTaker(top, port.name) &&
          (Port::isClockName(port.name) || clocksLogic(*top, port.name)))
        add(clocks, {port.name, std::nullopt, std::nullopt});
  return clocks;
}

// Every board clock counts here, whether or not the top has a port for it, and the board's order
// is kept.
std::vector<DesignClock> DesignClocks::inputChoices(const std::vector<ClockRequest>& blocks,
                                                   const DeviceTarget& target, const BoardDefinition& board,
                                                   const VerilogStructure::Module* top) {
  std::vector<DesignClock> clocks;
  for (const auto& clock : board.clocks)
    if (const auto* taker = padTaking(blocks, target, clock.name, top))
      for (auto& output : outputsOf(*taker)) add(clocks, std::move(output));
    else
      add(clocks, {clock.name, clock.frequencyMHz, std::nullopt});
  return clocks;
}

// What remains is neither a block's output nor made by a cell.
std::vector<DesignClock> DesignClocks::ports(std::vector<DesignClock> clocks) {
  std::erase_if(clocks, [](const DesignClock& clock) { return clock.block || clock.cell; });
  return clocks;
}

// When the front clock is a block's pass-through, the block's other output is named instead. The
// subtraction swaps 0 and 1, so it relies on the passed index being one of them: "pll_clk1" at the
// front gives "pll_clk".
std::string DesignClocks::instanceClock(const std::vector<DesignClock>& clocks,
                                       const std::vector<ClockRequest>& blocks) {
  if (clocks.empty()) return "clk";
  const auto& first = clocks.front();
  for (const auto& block : blocks)
    if (const auto passed = PLLPlanner::passedOnOutput(block);
        passed && first.block == block.name && first.signal == ClockGenerator::outputWire(block, *passed))
      return ClockGenerator::outputWire(block, 1 - *passed);
  return first.signal;
}

// The clock's own frequency goes first. The project's is used only when it is above zero and the
// signal is a one-bit input of the top, so an internal wire of a known top doesn't inherit it.
std::optional<double> DesignClocks::frequencyOf(const std::vector<DesignClock>& clocks, std::string_view signal,
                                               std::optional<double> projectMHz, const VerilogStructure::Module* top) {
  if (const auto* clock = named(clocks, signal); clock && clock->mhz) return clock->mhz;
  return projectMHz && *projectMHz > 0 && takesInput(top, signal) ? projectMHz : std::nullopt;
}

// The pointer is into `clocks` and holds until the vector changes; runningOn subtracts the
// vector's start from it to get an index.
const DesignClock* DesignClocks::named(const std::vector<DesignClock>& clocks, std::string_view signal) {
  const auto found = std::ranges::find(clocks, signal, &DesignClock::signal);
  return found == clocks.end() ? nullptr : &*found;
}

}  // namespace quarnel
