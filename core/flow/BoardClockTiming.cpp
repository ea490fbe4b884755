#include "flow/BoardClockTiming.hpp"

#include "flow/TextPieces.hpp"
#include "flow/ToolLogParser.hpp"
#include "support/DecimalText.hpp"
#include "support/Regex.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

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
/// read for the port's net, printed to two decimals, else the input of a
/// PLL it drives.
std::optional<BoardClockTiming::Printed> timedInput(const BoardClock& port, const BoardClockTiming::Log& log,
                                                    const std::map<std::string, std::string>& pllInputs) {
  for (const auto& [net, printed] : log.constrained)
    if (net == port.name) return printed;
  for (const auto& pll : log.plls)
    if (const auto input = pllInputs.find(pll.cell); input != pllInputs.end() && input->second == port.name)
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

std::optional<std::string> BoardClockTiming::inputPortOf(const YosysNetlist& netlist, std::string_view cellName) {
  const auto* top = netlist.topModule();
  if (!top) return std::nullopt;
  const YosysCell* cell = nullptr;
  for (const auto& [name, candidate] : top->cells)
    if (YosysNetlist::plainName(name) == cellName) cell = &candidate;
  if (!cell) return std::nullopt;
  for (const auto& [pin, bits] : cell->connections) {
    if (cell->portDirections)
      if (const auto direction = cell->portDirections->find(pin);
          direction != cell->portDirections->end() && direction->second == YosysDirection::output)
        continue;
    for (const auto& [port, definition] : top->ports)
      if (definition.direction != YosysDirection::output && definition.bits.size() == 1 && bits.size() == 1 &&
          definition.bits.front() == bits.front() && bits.front().signalNumber())
        return port;
  }
  return std::nullopt;
}

bool BoardClockTiming::Printed::matches(double megahertz) const {
  return std::abs(megahertz - mhz) <= within * (1 + 1e-9);
}

void BoardClockTiming::mark(BuildReport::Timing& timing, const Log& log, const std::vector<BoardClock>& boardPorts,
                            const std::map<std::string, std::string>& pllInputs) {
  for (auto& clock : timing.clocks) {
    for (const auto& port : boardPorts)
      if (timesNet(clock.name, port.name)) clock.boardMHz = port.frequencyMHz;
    for (const auto& pll : log.plls)
      for (const auto& [net, derived] : pll.outputs) {
        if (!timesNet(clock.name, net)) continue;
        clock.pll = pll.cell;
        const auto input = pllInputs.find(pll.cell);
        const auto* port = input == pllInputs.end() ? nullptr : portNamed(boardPorts, input->second);
        // The report's target is nextpnr's own, where the log prints it to a tenth.
        if (port) clock.boardMHz = onTheBoard(*port, timedInput(*port, log, pllInputs), clock.targetMHz.value_or(derived.mhz));
      }
  }
}

std::vector<BuildDiagnostic> BoardClockTiming::problems(const BuildReport::Timing& timing, const Log& log,
                                                        const std::vector<BoardClock>& boardPorts,
                                                        const std::map<std::string, std::string>& pllInputs,
                                                        std::string_view tool, bool failuresAreErrors) {
  std::vector<BuildDiagnostic> found;
  for (const auto& port : boardPorts) {
    const auto timed = timedInput(port, log, pllInputs);
    if (timed && timed->matches(port.frequencyMHz)) continue;
    std::vector<std::string> clocks;
    bool fails = false;
    for (const auto& clock : timing.clocks) {
      const auto drives = timesNet(clock.name, port.name) ||
                          (clock.pll && pllInputs.contains(*clock.pll) && pllInputs.at(*clock.pll) == port.name);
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

}  // namespace quarnel
