#include "flow/BoardClockTiming.hpp"

#include "flow/FlowBuilder.hpp"
#include "flow/TextPieces.hpp"
#include "flow/ToolLogParser.hpp"
#include "support/DecimalText.hpp"
#include "support/ListText.hpp"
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

using Carried = BoardClockTiming::Reach::Carried;

/// The clock a carried one comes from: the board's, or the part's own
/// oscillator's at its rate (none where its parameters don't give one).
std::optional<BoardClock> sourceOf(const Carried& carried, const std::vector<BoardClock>& ports,
                                   const BoardClockTiming::Reach& reach) {
  if (!carried.oscillator) {
    const auto* port = portNamed(ports, carried.port);
    return port ? std::optional(*port) : std::nullopt;
  }
  const auto found = reach.oscillators.find(carried.port);
  if (found == reach.oscillators.end()) return std::nullopt;
  return BoardClock{carried.port, "", found->second.mhz.value_or(0), std::nullopt, std::nullopt};
}

std::optional<std::string> oscillatorType(const Carried& carried, const BoardClockTiming::Reach& reach) {
  const auto found = carried.oscillator ? reach.oscillators.find(carried.port) : reach.oscillators.end();
  return found == reach.oscillators.end() ? std::nullopt : std::optional(found->second.type);
}

using TimedBoardClock = BuildReport::ClockTiming::BoardClock;

/// Where a clock comes from, as a warning names it: "CLK (12 MHz on the
/// board)", "the internal oscillator osc (SB_HFOSC, 24 MHz)".
std::string sourceText(const TimedBoardClock& source) {
  if (!source.oscillator) return source.port + " (" + mhzText(source.mhz) + " on the board)";
  return "the internal oscillator " + source.port + " (" + *source.oscillator +
         (source.mhz > 0 ? ", " + mhzText(source.mhz) : std::string()) + ")";
}

/// What the problem of `count` clocks that `source` drives, timed slower
/// than they run, advises: constraints that give the source its rate, or,
/// where nextpnr took none from it, that the build judges them there.
std::string mistimedAdvice(const BoardClock& source, bool oscillator, bool mistimedAtSource, std::size_t count) {
  const auto rate = mhzText(source.frequencyMHz);
  const auto them = std::string(count == 1 ? "it" : "them");
  if (!mistimedAtSource)
    return " nextpnr took no frequency for " + them + " from " + source.name + ", and the build judges " + them +
           " at the " + (oscillator ? "oscillator's." : "board's.");
  if (oscillator)
    return " Give its clock the oscillator's " + rate +
           " in the constraints, or none, as nextpnr derives it, to check the design as it runs.";
  return " Give " + source.name + " the board's " + rate + " in the constraints to check the design as the board runs it.";
}

/// The problem of the clocks that `source` (a board's port, or an
/// oscillator of the part's own, `oscillator` its type) drives that
/// nextpnr timed slower than they run, if any.
std::optional<BuildDiagnostic> mistimed(const BoardClock& source, const std::optional<std::string>& oscillator,
                                        const std::vector<BuildReport::ClockTiming>& timedClocks,
                                        const BoardClockTiming::Judged& judged, std::string_view tool,
                                        bool failuresAreErrors) {
  const auto timed = timedInput(source, judged.log, judged.reach);
  const bool mistimedAtSource = timed && !timed->matches(source.frequencyMHz);
  std::vector<std::string> clocks;
  bool fails = false;
  for (const auto& clock : timedClocks) {
    const auto drives = clock.boardClock && clock.boardClock->port == source.name &&
                        clock.boardClock->oscillator == oscillator;
    if (!drives || !clock.boardMHz || !clock.targetMHz || *clock.boardMHz <= *clock.targetMHz ||
        sameFrequency(*clock.boardMHz, *clock.targetMHz))
      continue;
    const auto real = *clock.boardMHz;
    auto text = " “" + cleanNetName(clock.name) + "” runs at " + mhzText(real) + (oscillator ? "" : " on the board") +
                ", not the " + mhzText(*clock.targetMHz) + " it was timed at, and ";
    fails = fails || clock.achievedMHz < real;
    text += clock.achievedMHz >= real ? "reaches it (" + mhzText(clock.achievedMHz) + ")."
                                      : "fails there: it reaches only " + mhzText(clock.achievedMHz) + ".";
    clocks.push_back(std::move(text));
  }
  if (clocks.empty()) return std::nullopt;
  const auto rate = mhzText(source.frequencyMHz);
  const auto lead = oscillator ? "The internal oscillator runs " + source.name + " (" + *oscillator + ") at " + rate
                               : "The board's oscillator runs " + source.name + " at " + rate;
  BuildDiagnostic problem;
  problem.severity = fails && failuresAreErrors ? BuildDiagnostic::Severity::error : BuildDiagnostic::Severity::warning;
  problem.message = lead + (mistimedAtSource ? ", but nextpnr timed it at " + mhzText(timed->mhz) : std::string()) +
                    "." + TextPieces::join(clocks, "") +
                    mistimedAdvice(source, oscillator.has_value(), mistimedAtSource, clocks.size());
  problem.tool = std::string(tool);
  problem.code = BuildDiagnostic::Code::boardClockMistimed;
  return problem;
}

/// The roads a divided clock's warning offers: Build ▸ Clock at what it
/// runs at, and its logic on the clock the register takes with an enable
/// only where that logic reaches that clock's frequency with a tenth in
/// hand, as nextpnr then times it there.
std::string dividedRoads(const BuildReport::ClockTiming& clock, const std::string& parent,
                         const std::vector<BuildReport::ClockTiming>& timedClocks) {
  const auto reached = mhzText(clock.achievedMHz);
  const auto setting = std::string("Set Project Settings ▸ Build ▸ Clock to the frequency it runs at to have it judged there");
  const auto enabled = BoardClockTiming::enabledMHz(clock, timedClocks);
  if (!enabled) return setting + ": its logic reaches " + reached + ".";
  if (BoardClockTiming::offeredMHz(clock.achievedMHz) >= *enabled)
    return setting + ", or run its logic on " + parent + " with a clock enable, which nextpnr times at that clock's " +
           mhzText(*enabled) + ": its logic reaches " + reached + ", with a tenth in hand.";
  return setting + ": its logic reaches " + reached + ". A clock enable on " + parent +
         " doesn't help: nextpnr would time its logic at that clock's " + mhzText(*enabled) +
         ", which it doesn't reach with a tenth in hand.";
}

/// Whether nextpnr's log derived the frequency of the clock, as it does a
/// PLL's outputs from the PLL's input.
bool derivedByNextpnr(const BuildReport::ClockTiming& clock, const BoardClockTiming::Log& log) {
  return std::ranges::any_of(log.plls, [&](const auto& pll) {
    return std::ranges::any_of(pll.outputs, [&](const auto& output) { return timesNet(clock.name, output.first); });
  });
}

/// The warning for a clock whose frequency the build can't work out and
/// nextpnr timed as it times any it knows no frequency of, or at what it
/// derived itself: past a register, or past a cell that leaves it
/// unsettled. None where the constraints give it its frequency.
std::optional<BuildDiagnostic> untimedSource(const BuildReport::ClockTiming& clock,
                                             const std::vector<BuildReport::ClockTiming>& timedClocks,
                                             const BoardClockTiming::Log& log, std::string_view tool) {
  const auto& source = clock.boardClock;
  const auto given = std::ranges::any_of(log.constrained, [&](const auto& net) { return timesNet(clock.name, net.first); });
  if (!source || !clock.targetMHz || clock.boardMHz || given) return std::nullopt;
  const auto name = "“" + cleanNetName(clock.name) + "”";
  const auto timed = mhzText(*clock.targetMHz) +
                     (derivedByNextpnr(clock, log) ? ", which it derived from the PLL's input,"
                                                   : ", as for a clock it knows no frequency of,") +
                     " and it is judged there.";
  if (source->divided) {
    // The register's own clock, which a PLL or a buffer may make of the
    // source: a PLL that takes the board's pad leaves the pad to nothing else.
    const auto from = source->dividedFrom ? std::optional(cleanNetName(*source->dividedFrom)) : std::nullopt;
    const auto own = from && *from != source->port;
    const auto parent = own ? "“" + *from + "”" : source->oscillator ? "the oscillator's clock" : source->port;
    return BuildDiagnostic{
        BuildDiagnostic::Severity::warning,
        name + " is a register's output, a clock the fabric divides from " +
            (own ? parent + ", which comes from " : std::string()) + sourceText(*source) + ": nextpnr timed it at " +
            timed + " " + dividedRoads(clock, parent, timedClocks),
        std::nullopt, std::nullopt, std::nullopt, std::string(tool), BuildDiagnostic::Code::dividedClock};
  }
  if (!source->unsettled) return std::nullopt;
  const auto& cell = *source->unsettled;
  const bool itself = source->oscillator && cell.name == source->port;
  return BuildDiagnostic{
      BuildDiagnostic::Severity::warning,
      name + " comes from " +
          (itself ? "the internal oscillator " + cell.name + " (" + cell.type + "), whose frequency"
                  : sourceText(*source) + " through " + cell.name + " (" + cell.type + "), whose output frequency") +
          " the build can't work out: nextpnr timed it at " + timed +
          " Give it the frequency it runs at in the constraints to have it timed as it runs.",
      std::nullopt, std::nullopt, std::nullopt, std::string(tool), BuildDiagnostic::Code::unsettledClock};
}

/// The timed clock named after `net`, the nearest name of several:
/// "clk_30_$glb_clk" for "clk_30".
const BuildReport::ClockTiming* clockOfNet(const std::vector<BuildReport::ClockTiming>& clocks, std::string_view net) {
  const BuildReport::ClockTiming* found = nullptr;
  for (const auto& clock : clocks)
    if (timesNet(clock.name, net) && (!found || clock.name.size() < found->name.size())) found = &clock;
  return found;
}

}  // namespace

BoardClockTiming::Log BoardClockTiming::read(std::string_view text) {
  static const Regex pllInput(R"(Input frequency of PLL '(?<cell>[^']+)' is constrained to (?<mhz>[\d.]+) MHz)");
  static const Regex derived(R"(Derived frequency constraint of (?<mhz>[\d.]+) MHz for net (?<net>\S+))");
  static const Regex constrained(R"(constraining clock net '(?<net>[^']+)' to (?<mhz>[\d.]+) MHz)");
  static const Regex ignored(R"(net '(?<net>[^']*)' does not exist in design, ignoring clock constraint)");
  Log log;
  for (const auto line : ToolLogParser::splitLines(text, false)) {
    if (const auto match = pllInput.search(line)) {
      if (const auto mhz = megahertz(match->group("mhz")))
        log.plls.push_back({std::string(*match->group("cell")), *mhz, {}});
    } else if (const auto output = derived.search(line)) {
      if (const auto mhz = megahertz(output->group("mhz")))
        (log.plls.empty() ? log.derived : log.plls.back().outputs)
            .emplace_back(std::string(*output->group("net")), *mhz);
    } else if (const auto net = constrained.search(line)) {
      if (const auto mhz = megahertz(net->group("mhz"))) log.constrained.emplace_back(std::string(*net->group("net")), *mhz);
    } else if (const auto missing = ignored.search(line)) {
      log.ignored.emplace_back(*missing->group("net"));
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
    if (const auto source = carried ? sourceOf(*carried, boardPorts, reach) : std::nullopt) {
      clock.boardClock = BuildReport::ClockTiming::BoardClock{source->name, source->frequencyMHz, carried->divided,
                                                              carried->unsettled, oscillatorType(*carried, reach),
                                                              carried->dividedFrom};
      clock.boardMHz = carried->mhz;
      if (carried->pll) clock.pll = carried->pll;
    }
    if (clock.boardMHz) continue;
    // A PLL output the netlist doesn't reach, which nextpnr derived from the
    // PLL's input; one the netlist leaves unsettled keeps its cell.
    for (const auto& pll : log.plls)
      for (const auto& [net, derived] : pll.outputs) {
        if (!timesNet(clock.name, net)) continue;
        clock.pll = pll.cell;
        if (carried && carried->unsettled) continue;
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
    if (const auto& source = clock.boardClock) {
      judged.reach.nets.emplace(clock.name, Reach::Carried{source->port, clock.boardMHz, clock.pll, source->divided,
                                                           source->unsettled, source->oscillator.has_value(),
                                                           source->dividedFrom});
      if (source->oscillator)
        judged.reach.oscillators.emplace(
            source->port, Reach::Oscillator{*source->oscillator, source->mhz > 0 ? std::optional(source->mhz) : std::nullopt});
    }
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
  for (const auto& port : boardPorts)
    if (auto problem = mistimed(port, std::nullopt, timedClocks, judged, tool, failuresAreErrors))
      found.push_back(std::move(*problem));
  for (const auto& [name, oscillator] : judged.reach.oscillators)
    if (oscillator.mhz)
      if (auto problem = mistimed(BoardClock{name, "", *oscillator.mhz, std::nullopt, std::nullopt}, oscillator.type,
                                  timedClocks, judged, tool, failuresAreErrors))
        found.push_back(std::move(*problem));
  for (const auto& clock : timedClocks)
    if (auto warning = untimedSource(clock, timedClocks, judged.log, tool)) found.push_back(std::move(*warning));
  return found;
}

std::optional<BuildDiagnostic> BoardClockTiming::oscillatorPassedOver(const std::vector<BuildReport::ClockTiming>& clocks,
                                                                      std::optional<double> projectMHz,
                                                                      std::string_view tool) {
  if (!projectMHz) return std::nullopt;
  std::vector<std::string> sources;
  for (const auto& clock : clocks) {
    const auto& source = clock.boardClock;
    if (!source || !source->oscillator || !clock.boardMHz || !clock.targetMHz ||
        sameFrequency(*clock.targetMHz, *projectMHz))
      continue;
    const auto named = "“" + cleanNetName(clock.name) + "” of " + sourceText(*source);
    if (std::ranges::find(sources, named) == sources.end()) sources.push_back(named);
  }
  if (sources.empty()) return std::nullopt;
  const bool one = sources.size() == 1;
  return BuildDiagnostic{
      BuildDiagnostic::Severity::warning,
      "Project Settings ▸ Build ▸ Clock (" + formatMHz(*projectMHz) + " MHz) is passed over for " +
          TextPieces::join(sources, ", ") + ": nextpnr times " + (one ? "it" : "them") +
          ", and each clock a buffer, gate or PLL makes of " + (one ? "it" : "them") +
          ", at the rate the oscillator runs at. Build ▸ Clock times only the clocks whose frequency the build can't "
          "work out: " + std::string(clocksTheSettingTimes) + ".",
      std::nullopt, std::nullopt, std::nullopt, std::string(tool), BuildDiagnostic::Code::clockPassedOver};
}

// The next placement of the same logic may come out a little slower (seeds
// alone move it by several per cent), so every clock the advice offers
// keeps a tenth in hand below what the logic reaches now.
double BoardClockTiming::offeredMHz(double achievedMHz) { return std::floor(achievedMHz * 0.9 * 100) / 100; }

std::optional<double> BoardClockTiming::enabledMHz(const BuildReport::ClockTiming& divided,
                                                   const std::vector<BuildReport::ClockTiming>& clocks) {
  const auto& source = divided.boardClock;
  if (!source || !source->divided) return std::nullopt;
  const auto parent = source->dividedFrom.value_or(source->port);
  // To the hundredth: nextpnr states 12 MHz as 12.0008 from the period it keeps in picoseconds.
  if (const auto* timed = clockOfNet(clocks, parent))
    if (const auto required = timed->requiredMHz(); required && timed->boardClock && !timed->boardClock->divided)
      return std::round(*required * 100) / 100;
  if (parent == source->port && source->mhz > 0) return source->mhz;
  return std::nullopt;
}

bool BoardClockTiming::timesNoClock(const std::vector<BuildReport::ClockTiming>& clocks) {
  return std::ranges::all_of(clocks, [](const auto& clock) { return !clock.targetMHz || clock.boardMHz; });
}

std::optional<BuildDiagnostic> BoardClockTiming::unusedClockSettings(const std::vector<BuildReport::ClockTiming>& clocks,
                                                                     const Judged& judged,
                                                                     std::optional<double> projectMHz,
                                                                     std::string_view tool) {
  std::vector<std::string> sources;
  for (const auto& clock : clocks) {
    const auto& source = clock.boardClock;
    if (!clock.targetMHz) continue;
    if (!source || !source->oscillator) return std::nullopt;
    const auto named = sourceText(*source);
    if (std::ranges::find(sources, named) == sources.end()) sources.push_back(named);
  }
  std::vector<std::string> unused;
  for (const auto& net : judged.log.ignored)
    unused.push_back("the clock frequency the constraints give “" + net + "” (a net the design doesn't have)");
  if (projectMHz && timesNoClock(clocks))
    unused.push_back("Project Settings ▸ Build ▸ Clock (" + formatMHz(*projectMHz) + " MHz)");
  if (sources.empty() || unused.empty()) return std::nullopt;
  const auto oscillators = conjunctionText(sources);
  return BuildDiagnostic{BuildDiagnostic::Severity::info,
                         "The design's clocks all come from " + oscillators +
                             ", and nextpnr times them at " +
                             (sources.size() == 1 ? "the oscillator's" : "each oscillator's") + " own rate: " +
                             conjunctionText(unused) + (unused.size() == 1 ? " is" : " are") + " unused.",
                         std::nullopt, std::nullopt, std::nullopt, std::string(tool),
                         BuildDiagnostic::Code::unusedClockSettings};
}

std::optional<BuildDiagnostic> BoardClockTiming::defaultFrequencyNote(
    const std::vector<BuildReport::ClockTiming>& clocks, const Judged& judged, const std::vector<BoardClock>& boardPorts,
    const std::vector<std::string>& commandLine, std::string_view tool) {
  if (!boardPorts.empty() || !judged.log.constrained.empty() || !judged.log.plls.empty() ||
      std::ranges::find(commandLine, "--freq") != commandLine.end())
    return std::nullopt;
  std::vector<std::string> names;
  std::optional<double> defaultMHz;
  const auto derived = [&](const BuildReport::ClockTiming& clock) {
    return std::ranges::any_of(judged.log.derived, [&](const auto& net) { return timesNet(clock.name, net.first); });
  };
  for (const auto& clock : clocks)
    if (clock.targetMHz && !clock.boardClock && !derived(clock)) {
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
