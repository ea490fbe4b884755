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
    if (const auto carried = reach.nets.find(net); carried != reach.nets.end() && carried->second.port == port.name)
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

bool BoardClockTiming::Printed::matches(double megahertz) const {
  return std::abs(megahertz - mhz) <= within * (1 + 1e-9);
}

void BoardClockTiming::mark(std::vector<BuildReport::ClockTiming>& clocks, const Log& log,
                            const std::vector<BoardClock>& boardPorts, const Reach& reach) {
  for (auto& clock : clocks) {
    // The longest net the clock is named after: "clk_g" over "clk" for "clk_g_$glb_clk".
    const Reach::Carried* carried = nullptr;
    std::size_t matched = 0;
    for (const auto& [net, what] : reach.nets)
      if (net.size() >= matched && timesNet(clock.name, net)) carried = &what, matched = net.size();
    if (const auto* port = carried ? portNamed(boardPorts, carried->port) : nullptr) {
      clock.boardClock = BuildReport::ClockTiming::BoardClock{port->name, port->frequencyMHz, carried->divided};
      clock.boardMHz = carried->mhz;
      if (carried->pll) clock.pll = carried->pll;
    }
    if (clock.boardMHz) continue;
    // A PLL output the netlist doesn't settle, which nextpnr derived from the PLL's input.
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
  Judged judged{read(logText), reach(netlist, boardPorts)};
  for (const auto& clock : before)
    if (clock.boardClock)
      judged.reach.nets.emplace(clock.name, Reach::Carried{clock.boardClock->port, clock.boardMHz, clock.pll,
                                                           clock.boardClock->divided});
  mark(clocks, judged.log, boardPorts, judged.reach);
  return judged;
}

// A clock timed faster than the board runs it is held to that stricter
// target by nextpnr's own verdict; one timed slower is judged here, at the
// board's frequency, and fails the build where it fails there.
std::vector<BuildDiagnostic> BoardClockTiming::problems(const std::vector<BuildReport::ClockTiming>& timedClocks,
                                                        const Judged& judged, const std::vector<BoardClock>& boardPorts,
                                                        std::string_view tool, bool failuresAreErrors) {
  std::vector<BuildDiagnostic> found;
  for (const auto& port : boardPorts) {
    const auto timed = timedInput(port, judged.log, judged.reach);
    const bool portMistimed = timed && !timed->matches(port.frequencyMHz);
    std::vector<std::string> clocks;
    bool fails = false;
    for (const auto& clock : timedClocks) {
      const auto drives = clock.boardClock && clock.boardClock->port == port.name;
      if (!drives || !clock.boardMHz || !clock.targetMHz || *clock.boardMHz <= *clock.targetMHz ||
          sameFrequency(*clock.boardMHz, *clock.targetMHz))
        continue;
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
    const auto board = mhzText(port.frequencyMHz);
    problem.message = "The board's oscillator runs " + port.name + " at " + board +
                      (portMistimed ? ", but nextpnr timed it at " + mhzText(timed->mhz) : std::string()) + "." +
                      TextPieces::join(clocks, "") +
                      (portMistimed ? " Give " + port.name + " the board's " + board +
                                          " in the constraints to check the design as the board runs it."
                                    : " nextpnr took no frequency for " + std::string(clocks.size() == 1 ? "it" : "them") +
                                          " from " + port.name + ", and the build judges " +
                                          (clocks.size() == 1 ? "it" : "them") + " at the board's.");
    problem.tool = std::string(tool);
    problem.code = BuildDiagnostic::Code::boardClockMistimed;
    found.push_back(std::move(problem));
  }
  for (const auto& clock : timedClocks)
    if (clock.boardClock && clock.boardClock->divided && clock.targetMHz)
      found.push_back(BuildDiagnostic{
          BuildDiagnostic::Severity::warning,
          "“" + cleanNetName(clock.name) + "” is a register's output, a clock the fabric divides from " +
              clock.boardClock->port + " (" + mhzText(clock.boardClock->mhz) + " on the board): nextpnr timed it at " +
              mhzText(*clock.targetMHz) + ", as for a clock it knows no frequency of, and it is judged there. Run "
              "its logic on " + clock.boardClock->port + " with a clock enable to have it timed as it runs.",
          std::nullopt, std::nullopt, std::nullopt, std::string(tool), BuildDiagnostic::Code::dividedClock});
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
