#include "flow/BoardClockTiming.hpp"

#include "flow/TextPieces.hpp"
#include "flow/ToolLogParser.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace quarnel {

namespace {

std::optional<BoardClockTiming::Printed> megahertz(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || end != text->data() + text->size() || !(value > 0)) return std::nullopt;
  const auto point = text->find('.');
  const auto decimals = point == std::string_view::npos ? 0 : int(text->size() - point - 1);
  return BoardClockTiming::Printed{value, 0.5 * std::pow(10.0, -decimals)};
}

// The report states each clock's target from a period that nextpnr keeps
// in picoseconds: closer than that is the same frequency.
bool sameFrequency(double a, double b) { return std::abs(a - b) <= std::max(a, b) * 1e-3; }

/// Whether the timed clock is the net, or a buffer nextpnr put after it
/// ("fast_$glb_clk", "clk$SB_IO_IN").
bool timesNet(std::string_view clock, std::string_view net) {
  if (!clock.starts_with(net)) return false;
  const auto rest = clock.substr(net.size());
  return rest.empty() || rest.starts_with('$') || rest.starts_with("_$");
}

/// The frequency nextpnr took for a board clock's port: the constraint it
/// read for a net that carries it, printed to two decimals, else the input
/// of a PLL it drives.
std::optional<BoardClockTiming::Printed> timedInput(const BoardClock& port, const BoardClockTiming::Log& log,
                                                    const BoardClockTiming::Reach& reach) {
  for (const auto& [net, printed] : log.constrained)
    if (const auto carried = reach.nets.find(net); carried != reach.nets.end() && carried->second == port.name)
      return printed;
  for (const auto& pll : log.plls)
    if (const auto input = reach.pllInputs.find(pll.cell); input != reach.pllInputs.end() && input->second == port.name)
      return pll.input;
  return std::nullopt;
}

/// The frequency the board runs a clock at that nextpnr timed at
/// `timedMHz` from the port's input: that very frequency when nextpnr took
/// the board's, else it in the ratio of the board's to what it took.
double onTheBoard(const BoardClock& port, const std::optional<BoardClockTiming::Printed>& input, double timedMHz) {
  if (!input || input->matches(port.frequencyMHz)) return timedMHz;
  return timedMHz * port.frequencyMHz / input->mhz;
}

/// Whether a cell makes a clock of another frequency than it takes: a
/// PLL, a DLL, an MMCM or a divider, as the cell's type names it (a
/// synthesized netlist keeps no parameters to tell by).
bool makesAnotherFrequency(std::string_view type) {
  const auto upper = asciiUpper(type);
  return std::ranges::any_of(std::array<std::string_view, 5>{"PLL", "DLL", "MMCM", "DIV", "OSC"},
                             [&](std::string_view word) { return upper.find(word) != std::string::npos; });
}

/// The signal bits on a cell's outputs, or on its other pins (inputs and
/// inouts), by the directions the netlist gives.
std::set<std::int64_t> signalBits(const YosysCell& cell, bool outputs) {
  std::set<std::int64_t> found;
  for (const auto& [pin, bits] : cell.connections) {
    const auto direction = cell.portDirections->find(pin);
    if ((direction != cell.portDirections->end() && direction->second == YosysDirection::output) != outputs) continue;
    for (const auto& bit : bits)
      if (const auto number = bit.signalNumber()) found.insert(*number);
  }
  return found;
}

const BoardClock* portNamed(const std::vector<BoardClock>& ports, std::string_view name) {
  const auto found = std::ranges::find(ports, name, &BoardClock::name);
  return found == ports.end() ? nullptr : &*found;
}

std::string mhzText(double megahertz) { return formatDecimal(megahertz, 2) + " MHz"; }

}  // namespace

BoardClockTiming::Log BoardClockTiming::read(std::string_view text) {
  static const Regex pllInput(R"(Input frequency of PLL '(?<cell>[^']+)' is constrained to (?<mhz>[\d.]+) MHz)");
  static const Regex derived(R"(Derived frequency constraint of (?<mhz>[\d.]+) MHz for net (?<net>\S+))");
  static const Regex constrained(R"(constraining clock net '(?<net>[^']+)' to (?<mhz>[\d.]+) MHz)");
  Log log;
  for (const auto line : ToolLogParser::splitLines(text, false)) {
    if (const auto match = pllInput.search(line)) {
      if (const auto mhz = megahertz(match->group("mhz")))
        log.plls.push_back({std::string(*match->group("cell")), *mhz, {}});
    } else if (const auto output = derived.search(line); output && !log.plls.empty()) {
      if (const auto mhz = megahertz(output->group("mhz")))
        log.plls.back().outputs.emplace_back(std::string(*output->group("net")), *mhz);
    } else if (const auto net = constrained.search(line)) {
      if (const auto mhz = megahertz(net->group("mhz"))) log.constrained.emplace_back(std::string(*net->group("net")), *mhz);
    }
  }
  return log;
}

BoardClockTiming::Reach BoardClockTiming::reach(const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts,
                                                const Log& log) {
  Reach reach;
  for (const auto& port : boardPorts) reach.nets.emplace(port.name, port.name);
  const auto* top = netlist ? netlist->topModule() : nullptr;
  if (!top) return reach;
  std::map<std::int64_t, std::string> carried;  // signal bit → port
  std::vector<std::int64_t> pending;
  for (const auto& port : boardPorts)
    if (const auto found = top->ports.find(port.name); found != top->ports.end() && found->second.bits.size() == 1)
      if (const auto bit = found->second.bits.front().signalNumber(); bit && carried.emplace(*bit, port.name).second)
        pending.push_back(*bit);
  std::set<std::string> plls;
  for (const auto& pll : log.plls) plls.insert(pll.cell);
  // Each cell by the one signal bit it takes, and the PLLs by every bit they take.
  std::multimap<std::int64_t, const YosysCell*> buffers;
  std::multimap<std::int64_t, std::string> pllTakes;
  for (const auto& [name, cell] : top->cells) {
    if (!cell.portDirections) continue;
    const auto inputs = signalBits(cell, false);
    const auto plain = YosysNetlist::plainName(name);
    if (plls.contains(plain)) {
      for (const auto bit : inputs) pllTakes.emplace(bit, plain);
    } else if (inputs.size() == 1 && !makesAnotherFrequency(cell.type)) {
      buffers.emplace(*inputs.begin(), &cell);
    }
  }
  while (!pending.empty()) {
    const auto bit = pending.back();
    pending.pop_back();
    const auto port = carried.at(bit);
    for (auto [cell, end] = buffers.equal_range(bit); cell != end; ++cell)
      for (const auto out : signalBits(*cell->second, true))
        if (carried.emplace(out, port).second) pending.push_back(out);
    for (auto [pll, end] = pllTakes.equal_range(bit); pll != end; ++pll) reach.pllInputs.emplace(pll->second, port);
  }
  for (const auto& [name, net] : top->netnames)
    for (std::size_t i = 0; i < net.bits.size(); ++i)
      if (const auto number = net.bits[i].signalNumber())
        if (const auto found = carried.find(*number); found != carried.end())
          reach.nets.emplace(net.bits.size() == 1 ? name : name + "[" + std::to_string(i) + "]", found->second);
  return reach;
}

bool BoardClockTiming::Printed::matches(double megahertz) const {
  return std::abs(megahertz - mhz) <= within * (1 + 1e-9);
}

void BoardClockTiming::mark(std::vector<BuildReport::ClockTiming>& clocks, const Log& log,
                            const std::vector<BoardClock>& boardPorts, const Reach& reach) {
  for (auto& clock : clocks) {
    for (const auto& [net, portName] : reach.nets)
      if (const auto* port = portNamed(boardPorts, portName); port && timesNet(clock.name, net)) {
        clock.boardMHz = port->frequencyMHz;
        clock.boardClock = BuildReport::ClockTiming::BoardClock{port->name, port->frequencyMHz};
      }
    for (const auto& pll : log.plls)
      for (const auto& [net, derived] : pll.outputs) {
        if (!timesNet(clock.name, net)) continue;
        clock.pll = pll.cell;
        const auto input = reach.pllInputs.find(pll.cell);
        const auto* port = input == reach.pllInputs.end() ? nullptr : portNamed(boardPorts, input->second);
        if (!port) continue;
        // The report's target is nextpnr's own, where the log prints it to a tenth.
        clock.boardMHz = onTheBoard(*port, timedInput(*port, log, reach), clock.targetMHz.value_or(derived.mhz));
        clock.boardClock = BuildReport::ClockTiming::BoardClock{port->name, port->frequencyMHz};
      }
  }
}

BoardClockTiming::Judged BoardClockTiming::judge(std::vector<BuildReport::ClockTiming>& clocks, std::string_view logText,
                                                 const YosysNetlist* netlist, const std::vector<BoardClock>& boardPorts,
                                                 const std::vector<BuildReport::ClockTiming>& before) {
  Judged judged{read(logText), {}};
  judged.reach = reach(netlist, boardPorts, judged.log);
  for (const auto& clock : before)
    if (clock.boardClock) {
      if (clock.pll) judged.reach.pllInputs.emplace(*clock.pll, clock.boardClock->port);
      else judged.reach.nets.emplace(clock.name, clock.boardClock->port);
    }
  mark(clocks, judged.log, boardPorts, judged.reach);
  return judged;
}

std::vector<BuildDiagnostic> BoardClockTiming::problems(const std::vector<BuildReport::ClockTiming>& timedClocks,
                                                        const Judged& judged, const std::vector<BoardClock>& boardPorts,
                                                        std::string_view tool, bool failuresAreErrors) {
  std::vector<BuildDiagnostic> found;
  for (const auto& port : boardPorts) {
    const auto timed = timedInput(port, judged.log, judged.reach);
    if (timed && timed->matches(port.frequencyMHz)) continue;
    std::vector<std::string> clocks;
    bool fails = false;
    for (const auto& clock : timedClocks) {
      const auto drives = clock.boardClock && clock.boardClock->port == port.name;
      if (!drives || !clock.boardMHz || !clock.targetMHz || sameFrequency(*clock.boardMHz, *clock.targetMHz)) continue;
      const auto real = *clock.boardMHz;
      auto text = " “" + cleanNetName(clock.name) + "” runs at " + mhzText(real) + " on the board, not the " +
                  mhzText(*clock.targetMHz) + " it was timed at, and ";
      fails = fails || clock.achievedMHz < real;
      text += clock.achievedMHz >= real ? "reaches it (" + mhzText(clock.achievedMHz) + ")."
                                        : "fails there: it reaches only " + mhzText(clock.achievedMHz) + ".";
      clocks.push_back(std::move(text));
    }
    if (clocks.empty()) continue;
    BuildDiagnostic problem;
    problem.severity = fails && failuresAreErrors ? BuildDiagnostic::Severity::error : BuildDiagnostic::Severity::warning;
    problem.message = "The board's oscillator runs " + port.name + " at " + mhzText(port.frequencyMHz) +
                      ", but nextpnr timed it " + (timed ? "at " + mhzText(timed->mhz) : std::string("at another frequency")) +
                      "." + TextPieces::join(clocks, "") + " Time " + port.name + " at the board's " +
                      mhzText(port.frequencyMHz) + " (Project Settings ▸ Build ▸ Clock and the constraints) to check "
                      "the design as the board runs it.";
    problem.tool = std::string(tool);
    problem.code = BuildDiagnostic::Code::boardClockMistimed;
    found.push_back(std::move(problem));
  }
  return found;
}

std::optional<BuildDiagnostic> BoardClockTiming::defaultFrequencyNote(
    const std::vector<BuildReport::ClockTiming>& clocks, const Judged& judged, const std::vector<BoardClock>& boardPorts,
    const std::vector<std::string>& commandLine, std::string_view tool) {
  if (!boardPorts.empty() || !judged.log.constrained.empty() || !judged.log.plls.empty() ||
      std::ranges::find(commandLine, "--freq") != commandLine.end())
    return std::nullopt;
  std::vector<std::string> names;
  std::optional<double> defaultMHz;
  for (const auto& clock : clocks)
    if (clock.targetMHz) {
      names.push_back("“" + cleanNetName(clock.name) + "”");
      defaultMHz = clock.targetMHz;
    }
  if (names.empty()) return std::nullopt;
  return BuildDiagnostic{BuildDiagnostic::Severity::warning,
                         "nextpnr timed " + TextPieces::join(names, ", ") + " at its default " + mhzText(*defaultMHz) +
                             ", as no clock frequency was given (no board clock, Project Settings ▸ Build ▸ Clock "
                             "empty, none in the constraints). Set Build ▸ Clock, or the clock's frequency in the "
                             "constraints, to what the design runs at to check it there.",
                         std::nullopt, std::nullopt, std::nullopt, std::string(tool)};
}

}  // namespace quarnel
