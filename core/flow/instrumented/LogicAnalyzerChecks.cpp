/*
 * Turns analyzer settings into a list of reasons they can't be built in, and answers the smaller
 * questions that list rests on: which clock samples, which board signals and package pins the
 * readout takes, and which pins are free. issues() drives it: it resolves the top module and the
 * probe widths first, since the trigger, store and memory checks read those widths, then judges
 * the clock, the numeric ranges and last the pins of the chosen transport. Pin questions end in
 * checkPins, which freePins reuses to find replacements after a clash. The functions keep no state
 * and take board, top and database as pointers that may be null, where null means unknown.
 */
#include "flow/instrumented/LogicAnalyzerChecks.hpp"

#include "boards/ConstraintReader.hpp"
#include "instruments/InstrumentNames.hpp"
#include "instruments/LAReadout.hpp"
#include "support/DecimalText.hpp"
#include "support/QuotedName.hpp"
#include "support/TextCompare.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <set>

namespace quarnel {
namespace {

using Issue = LogicAnalyzerSettings::Issue;
using Port = VerilogStructure::Port;

// Without a board no name is found, so callers report the signal as unknown or the UART as absent
// instead of dereferencing null.
bool hasSignal(const BoardDefinition* board, std::string_view name) {
  return board && std::any_of(board->signals.begin(), board->signals.end(),
                              [&](const BoardSignal& s) { return s.name == name; });
}

// A trigger or store condition against the recorded probe widths.
template <class NotProbed, class NeedsValue, class TooWide>
void checkCondition(const LogicAnalyzerSettings::Trigger& condition, const LogicAnalyzerSettings& settings,
                    const std::map<std::string, std::int64_t>& widths, std::vector<Issue>& issues) {
  using C = LogicAnalyzerSettings::Trigger::Condition;
  // A condition on a signal that isn't recorded gives this one issue; its value isn't judged,
  // because there is no width to hold it against.
  if (!settings.captures(condition.probe)) {
    issues.push_back({NotProbed{condition.probe}});
    return;
  }
  // Only equals and notEquals compare with a value, so for the other conditions a leftover or
  // absent value doesn't matter.
  if (condition.condition != C::equals && condition.condition != C::notEquals) return;
  if (!condition.value) {
    issues.push_back({NeedsValue{}});
    return;
  }
  const auto width = widths.find(condition.probe);
  // The value fits when nothing is left after shifting out the probe's bits: 5 on a 2-bit probe
  // leaves 5 >> 2 = 1 and is refused, 3 leaves 0 and passes. Widths over 63 are skipped, since
  // shifting a 64-bit value by 64 or more is undefined. A probe without a known width isn't in the
  // map and already has its own issue.
  if (width != widths.end() && width->second <= 63 && (*condition.value >> width->second) != 0)
    issues.push_back({TooWide{condition.probe, width->second}});
}

// The issue types are template parameters so that the JTAG and UART pin lists share one check.
// Unknown and repeated pins give one issue per entry, while the pins in use are gathered in a
// single issue.
template <class Unknown, class Duplicate, class InUse>
void checkPinIssues(const std::vector<std::string>& pins, const BoardDefinition* board,
                    const VerilogStructure::Module* top, const std::set<std::string>& takenPins,
                    std::vector<Issue>& issues) {
  const auto check = LogicAnalyzerChecks::checkPins(pins, board, top, takenPins);
  for (const auto& pin : check.unknown) issues.push_back({Unknown{pin}});
  for (const auto& pin : check.duplicates) issues.push_back({Duplicate{pin}});
  if (!check.inUse.empty()) issues.push_back({InUse{check.inUse}});
}

// Whether the board signal `name` ("led", "led[2]") is a bit of `port` by
// its name: a vector port holds only the bits of its range (one whose
// bounds can't be worked out holds them all), so the board's led[2] is
// free beside a two-bit led.
bool holdsBit(const VerilogStructure::Port& port, std::string_view name) {
  // The bare name matches a vector port too, whatever its range.
  if (name == port.name) return true;
  // The shortest bit name adds three characters to the port's: "[", one digit and "]". The size
  // test has to come before the look at name[port.name.size()], which it keeps inside the string.
  // It also keeps a port "led" from matching "led_r".
  if (!port.range || !name.starts_with(port.name) || name.size() < port.name.size() + 3 ||
      name[port.name.size()] != '[' || !name.ends_with(']'))
    return false;
  // For "led[2]" and the port "led" this takes 6 - 3 - 2 = 1 character from position 4, which is
  // "2". Text that isn't a number holds no bit.
  const auto index = parseSignedDecimal(name.substr(port.name.size() + 1, name.size() - port.name.size() - 2));
  if (!index) return false;
  if (!port.msb || !port.lsb) return true;
  // Verilog ranges may run either way, so [1:0] and [0:1] both hold 0 and 1. Index 2 lies outside
  // both.
  return *index >= std::min(*port.msb, *port.lsb) && *index <= std::max(*port.msb, *port.lsb);
}

}  // namespace

std::optional<std::string> LogicAnalyzerChecks::clockSignal(const LogicAnalyzerSettings& settings,
                                                            const std::vector<DesignClock>& clocks,
                                                            const VerilogStructure::Module* top) {
  // A configured clock is returned as it stands, even when the design has no such clock; issues()
  // is where that gets reported.
  if (settings.clock) return settings.clock;
  // The probes are sampled on the clock they change with.
  if (const auto* running = DesignClocks::runningOn(clocks, top, probePaths(settings))) return running->signal;
  // Reached when no running clock is found for the probes, for instance because there are none
  // yet.
  return defaultClock(clocks);
}

std::string LogicAnalyzerChecks::SlowSampling::message() const {
  return fmt::format(
      "The analyzer samples on {} at {} MHz, slower than the {} MHz of {}, which the probed signals run on: it can miss "
      "their changes. Choose {} as its clock to see every one.",
      quotedName(clock), ConstraintReader::frequencyText(mhz), ConstraintReader::frequencyText(signalsMHz), quotedName(signalsClock),
      quotedName(signalsClock));
}

std::optional<LogicAnalyzerChecks::SlowSampling> LogicAnalyzerChecks::slowSampling(
    const LogicAnalyzerSettings& settings, const std::vector<ClockRequest>& blocks, const DeviceTarget& target,
    const BoardDefinition* board, const VerilogStructure::Module* top) {
  if (!top) return std::nullopt;
  // Two lists with separate uses: `clocks` feeds the automatic choice of the sampling clock, while
  // `choices` is where both clocks are looked up for their frequencies.
  const auto clocks = DesignClocks::of(blocks, target, board, top);
  const auto choices = DesignClocks::choices(blocks, target, board, top);
  const auto sampled = clockSignal(settings, clocks, top);
  const auto* running = DesignClocks::runningOn(choices, top, probePaths(settings));
  const auto* sampling = sampled ? DesignClocks::named(choices, *sampled) : nullptr;
  // Equal speeds give no warning: 100 MHz sampling 100 MHz passes, 25 MHz sampling 100 MHz is
  // reported. The negated comparison also drops a frequency that is not a number.
  if (!running || !sampling || !running->mhz || !sampling->mhz || !(*sampling->mhz < *running->mhz)) return std::nullopt;
  return SlowSampling{sampling->signal, *sampling->mhz, running->signal, *running->mhz};
}

std::vector<std::string> LogicAnalyzerChecks::probePaths(const LogicAnalyzerSettings& settings) {
  std::vector<std::string> paths;
  for (const auto& probe : settings.probes) paths.push_back(probe.path);
  return paths;
}

bool LogicAnalyzerChecks::vendorToolsBuild(const DeviceTarget& target, const DeviceDatabase* database,
                                           std::optional<BuildFlow> buildWith) {
  // With no database the flow can't be looked up, and false lets issues() go on to the other
  // checks instead of refusing the part.
  if (!database) return false;
  const auto flow = database->flowForTarget(target, buildWith);
  return flow == BuildFlow::vivado || flow == BuildFlow::quartus;
}

std::optional<std::string> LogicAnalyzerChecks::defaultClock(const std::vector<DesignClock>& clocks) {
  // The order of the list decides the default, so reordering what DesignClocks::of returns changes
  // which clock an unconfigured analyzer uses.
  if (clocks.empty()) return std::nullopt;
  return clocks.front().signal;
}

std::optional<std::vector<std::string>> LogicAnalyzerChecks::jtagPinsChoice(std::int64_t count,
                                                                            const BoardDefinition* board) {
  if (!board) return std::nullopt;
  std::optional<std::string> group;
  for (const auto& signal : board->signals) {
    if (!signal.group) continue;
    std::string upper = *signal.group;
    // The cast to unsigned char matters: std::toupper is undefined for a negative char, which a
    // non-ASCII group name can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (upper.starts_with("PMOD")) {
      // Keeps the group's own spelling, since the loop below compares groups exactly. Only this
      // first match is considered: if it turns out too small, later PMOD groups aren't tried.
      group = signal.group;
      break;
    }
  }
  if (!group) return std::nullopt;
  std::vector<std::string> names;
  // Collecting stops at `count`, so a group of eight signals gives its first four for JTAG and its
  // first two for a UART. Signals already used by the design are not skipped here; that is left to
  // checkPins.
  for (const auto& signal : board->signals)
    if (signal.group == group && static_cast<std::int64_t>(names.size()) < count) names.push_back(signal.name);
  if (static_cast<std::int64_t>(names.size()) != count) return std::nullopt;
  return names;
}

std::optional<std::vector<std::string>> LogicAnalyzerChecks::readoutSignals(const LogicAnalyzerSettings& settings,
                                                                            LogicAnalyzerSettings::Transport transport,
                                                                            const BoardDefinition* board) {
  using T = LogicAnalyzerSettings::Transport;
  switch (transport) {
    // Fixed names, given even when the board lacks them. issues() tests for them with hasSignal,
    // and readoutPins drops the ones it can't find.
    case T::uart: return std::vector<std::string>{"uart_tx", "uart_rx"};
    // A configured list is passed on without a look at its length or names; only the default is
    // bound to two signals.
    case T::uartPins: return settings.uartPins ? settings.uartPins : jtagPinsChoice(2, board);
    case T::jtagPins: return settings.jtagPins ? settings.jtagPins : jtagPinsChoice(4, board);
    case T::automatic:
    case T::jtag: break;
  }
  return std::nullopt;
}

std::vector<LogicAnalyzerChecks::ReadoutPin> LogicAnalyzerChecks::readoutPins(const LogicAnalyzerSettings& settings,
                                                                              const DeviceTarget& target,
                                                                              const BoardDefinition* board) {
  using T = LogicAnalyzerSettings::Transport;
  std::vector<ReadoutPin> pins;
  if (!settings.enabled) return pins;
  const auto transport = settings.effectiveTransport(target.family);
  // A transport that is still automatic after effectiveTransport is treated as the chip's own
  // JTAG, as in issues().
  if (transport == T::automatic || transport == T::jtag) {
    const auto chip = LAReadout::chipJTAG(target.family);
    // A chip without JTAG support, or one whose JTAG doesn't name pins of its own, takes no
    // package pins for the readout, so the list stays empty.
    if (const auto own = chip ? chip->pins() : std::nullopt) {
      // The order must match jtagPorts, because the two are paired by index.
      const std::string order[] = {own->tck, own->tms, own->tdi, own->tdo};
      for (std::size_t i = 0; i < std::size(order); ++i) pins.push_back({order[i], std::string(jtagPorts[i])});
    }
    return pins;
  }
  const auto signals = readoutSignals(settings, transport, board);
  if (!signals || !board) return pins;
  for (std::size_t i = 0; i < signals->size(); ++i) {
    const auto signal = std::ranges::find(board->signals, (*signals)[i], &BoardSignal::name);
    // Skipping leaves `i` tied to the position in the list, so the remaining pins keep their
    // roles: if the first of two UART pins is unknown, the second still becomes la_uart_rx.
    if (signal == board->signals.end()) continue;
    // The board's own UART keeps the signal name as its port name. On chosen pins the la_ names
    // replace it, and an entry beyond the known roles falls back to the signal name.
    std::string port = (*signals)[i];
    if (transport == T::uartPins && i < std::size(uartPorts)) port = uartPorts[i];
    if (transport == T::jtagPins && i < std::size(jtagPorts)) port = jtagPorts[i];
    pins.push_back({signal->pin, std::move(port)});
  }
  return pins;
}

std::optional<std::vector<std::string>> LogicAnalyzerChecks::freePins(std::int64_t count, const BoardDefinition* board,
                                                                      const VerilogStructure::Module* top,
                                                                      const std::set<std::string>& takenPins) {
  if (!board) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& signal : board->signals) {
    // Stops once enough are found. A count of 0 therefore gives an empty list, not none.
    if (static_cast<std::int64_t>(names.size()) == count) break;
    // Unlike jtagPinsChoice, this gathers from several PMOD groups, so the pins found may be
    // spread over more than one connector.
    if (!signal.group || !asciiLower(*signal.group).starts_with("pmod")) continue;
    // Names are checked one at a time, and only the in-use result matters: the name comes from the
    // board itself, so it can't be unknown.
    if (checkPins({signal.name}, board, top, takenPins).inUse.empty()) names.push_back(signal.name);
  }
  if (static_cast<std::int64_t>(names.size()) != count) return std::nullopt;
  return names;
}

std::optional<LogicAnalyzerSettings> LogicAnalyzerChecks::freePinsSettings(
    const LogicAnalyzerSettings& settings, const std::vector<Issue>& issues, const BoardDefinition* board,
    const VerilogStructure::Module* top, const std::set<std::string>& takenPins) {
  const auto clash = [&](auto holds) { return std::ranges::any_of(issues, [&](const Issue& issue) { return holds(issue); }); };
  auto moved = settings;
  // Both the board's UART and a UART on chosen pins raise this issue. Setting the transport covers
  // the first case, where the settings would otherwise go on using uart_tx and uart_rx.
  if (clash([](const Issue& issue) { return std::holds_alternative<Issue::UARTPinsInUse>(issue.value); })) {
    moved.transport = LogicAnalyzerSettings::Transport::uartPins;
    moved.uartPins = freePins(2, board, top, takenPins);
    if (!moved.uartPins) return std::nullopt;
  } else if (clash([](const Issue& issue) { return std::holds_alternative<Issue::JTAGPinsInUse>(issue.value); })) {
    // issues() raises this clash only when the readout already runs on JTAG pins, so the transport
    // is left alone.
    moved.jtagPins = freePins(4, board, top, takenPins);
    if (!moved.jtagPins) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return moved;
}

LogicAnalyzerChecks::PinCheck LogicAnalyzerChecks::checkPins(const std::vector<std::string>& pins,
                                                             const BoardDefinition* board,
                                                             const VerilogStructure::Module* top,
                                                             const std::set<std::string>& takenPins) {
  PinCheck check;
  std::set<std::string> seen;
  for (const auto& pin : pins) {
    // The three lists are independent: one pin can be unknown, repeated and in use at once.
    // Without a board every pin counts as unknown.
    if (!hasSignal(board, pin)) check.unknown.push_back(pin);
    // The first occurrence isn't a duplicate, so a name given three times is listed twice.
    if (!seen.insert(pin).second) check.duplicates.push_back(pin);
  }
  // Compares package pins, not names, which catches a port that the constraints place on the same
  // pin under a different name.
  const auto packagePinTaken = [&](const std::string& name) {
    if (!board) return false;
    const auto signal = std::ranges::find(board->signals, name, &BoardSignal::name);
    return signal != board->signals.end() && takenPins.contains(signal->pin);
  };
  // A null top switches off the test by port name and leaves the package pin test; issues() relies
  // on this for the board's UART.
  const auto portTakes = [&](const std::string& name) {
    return top && std::ranges::any_of(top->ports, [&](const VerilogStructure::Port& port) { return holdsBit(port, name); });
  };
  for (const auto& pin : pins)
    if (portTakes(pin) || packagePinTaken(pin)) check.inUse.push_back(pin);
  return check;
}

std::optional<Issue> LogicAnalyzerChecks::sampleEveryIssue(const LogicAnalyzerSettings& settings) {
  if (settings.sampleEvery && (*settings.sampleEvery < 1 || *settings.sampleEvery > 1'000'000'000))
    return Issue{Issue::SampleEveryOutOfRange{*settings.sampleEvery}};
  return std::nullopt;
}

std::optional<Issue> LogicAnalyzerChecks::depthIssue(const LogicAnalyzerSettings& settings) {
  // Both limits are allowed. That the depth is a power of two is tested in issues() alone, so
  // rangeIssues lets 100 through.
  if (settings.depth < 64 || settings.depth > 65536) return Issue{Issue::DepthOutOfRange{settings.depth}};
  return std::nullopt;
}

std::optional<Issue> LogicAnalyzerChecks::preTriggerIssue(const LogicAnalyzerSettings& settings) {
  if (settings.preTrigger < 0 || settings.preTrigger > 100) return Issue{Issue::PreTriggerOutOfRange{settings.preTrigger}};
  return std::nullopt;
}

std::optional<std::int64_t> LogicAnalyzerChecks::boardClockHz(const std::optional<std::string>& clock,
                                                              const BoardDefinition* board) {
  if (!board || !clock) return std::nullopt;
  const auto found = std::ranges::find(board->clocks, *clock, &BoardClock::name);
  // Written as a negation so that zero, a negative number and not-a-number all count as no
  // frequency.
  if (found == board->clocks.end() || !(found->frequencyMHz > 0)) return std::nullopt;
  // Rounds instead of truncating, so a product that lands just under a whole number doesn't lose a
  // hertz.
  return std::llround(found->frequencyMHz * 1'000'000.0);
}

std::optional<Issue> LogicAnalyzerChecks::baudIssue(std::int64_t baud, std::optional<std::int64_t> clockHz) {
  const auto refused = [&] { return Issue{Issue::BaudOutOfRange{baud, clockHz}}; };
  // These limits hold on any clock, so the issue carries no frequency even when one is known. The
  // lower limit also keeps the division below from dividing by zero.
  if (baud < 1 || baud > 12'000'000) return Issue{Issue::BaudOutOfRange{baud, std::nullopt}};
  if (!clockHz) return std::nullopt;
  // At 50 MHz and 115200 baud the divider is 434, which really gives about 115207 baud, far within
  // 2 %. At 12 MHz and 5,000,000 baud it is 2, which gives 6,000,000, 20 % off and refused. The
  // lower bound of 2 also keeps the next division away from zero.
  const auto divider = *clockHz / baud;
  if (divider < 2 || divider > (std::int64_t{1} << 24)) return refused();
  const double off = std::abs(double(*clockHz) / double(divider) - double(baud)) / double(baud);
  if (off > 0.02) return refused();
  return std::nullopt;
}

std::vector<Issue> LogicAnalyzerChecks::rangeIssues(const LogicAnalyzerSettings& settings) {
  std::vector<Issue> issues;
  // The baud is checked without a clock, so only its absolute limits count here. Each issue is
  // moved out of the loop's own copy.
  for (auto wrong : {sampleEveryIssue(settings), depthIssue(settings), preTriggerIssue(settings),
                     baudIssue(settings.baud, std::nullopt)})
    if (wrong) issues.push_back(std::move(*wrong));
  return issues;
}

std::vector<Issue> LogicAnalyzerChecks::issues(const LogicAnalyzerSettings& settings, const ModuleIndex& index,
                                               const std::string& topName, const BoardDefinition* board,
                                               const DeviceTarget& target, const DeviceDatabase* database,
                                               std::optional<ProgrammingTarget> programming,
                                               std::optional<BuildFlow> buildWith,
                                               const std::vector<ClockRequest>& clockBlocks,
                                               const std::set<std::string>& takenPins) {
  using T = LogicAnalyzerSettings::Transport;
  std::vector<Issue> issues;
  if (!settings.enabled) return issues;
  // Returned alone, because no other setting matters while the part can't take an instrument.
  if (vendorToolsBuild(target, database, buildWith)) return {{Issue::VendorToolFamily{target.family}}};
  const auto declarations = index.declarationsByModule();
  const auto found = declarations.find(topName);
  // `top` points into `declarations`, so that map has to stay alive and unchanged until the
  // function returns. When several modules share the name, the first one counts. A top that isn't
  // found stays null, and the checks below allow for that.
  const VerilogStructure::Module* top =
      found != declarations.end() && !found->second.empty() ? &found->second.front().module : nullptr;

  if (settings.probes.empty()) issues.push_back({Issue::NoProbes{}});
  // Names reach yosys script lines: refuse anything outside the grammar
  // before the design is even looked at for them.
  std::set<std::string> unsafe;
  // The set keeps a path that is listed twice from being reported twice, and lets the next loop
  // skip it, so an unsafe name doesn't also count as an unknown probe.
  for (const auto& probe : settings.probes)
    if (!InstrumentNames::isSignalPath(probe.path) && unsafe.insert(probe.path).second)
      issues.push_back({Issue::UnsafeName{probe.path}});
  std::map<std::string, std::int64_t> widths;
  const auto signals = ModuleIndex::collectSignals(topName, "", 0, {}, ModuleIndex::signalDepthLimit, declarations);
  for (const auto& probe : settings.probes) {
    if (unsafe.contains(probe.path)) continue;
    const auto signal = ModuleIndex::findSignal(probe.path, signals);
    if (!signal) issues.push_back({Issue::UnknownProbe{probe.path}});
    else if (signal->isMemory) issues.push_back({Issue::MemoryProbe{probe.path}});
    else if (!signal->width) issues.push_back({Issue::UnknownWidth{probe.path}});
    else widths[probe.path] = *signal->width;
  }
  std::int64_t total = 0;
  // The map is keyed by path, so a probe listed twice counts once, and probes with an issue of
  // their own add nothing. A total of exactly 256 bits passes.
  for (const auto& [path, width] : widths) total += width;
  if (total > 256) issues.push_back({Issue::TooManyBits{total, 256}});

  if (settings.clock) {
    // Without a top no clock can be confirmed, so a configured one is reported as unknown,
    // possibly with a replacement to suggest.
    if (!top || !DesignClocks::named(DesignClocks::choices(clockBlocks, target, board, top), *settings.clock)) {
      const auto instead = DesignClocks::replacement(clockBlocks, target, *settings.clock, top);
      issues.push_back({Issue::UnknownClock{*settings.clock, instead ? std::optional(instead->signal) : std::nullopt,
                                            instead ? instead->cell : std::nullopt}});
    }
  } else if (!top || !defaultClock(DesignClocks::of(clockBlocks, target, board, top))) {
    issues.push_back({Issue::NoClock{}});
  }
  // Must follow the probe loop, which fills `widths`.
  if (settings.trigger)
    checkCondition<Issue::TriggerProbeNotProbed, Issue::TriggerNeedsValue, Issue::TriggerValueTooWide>(
        *settings.trigger, settings, widths, issues);
  if (auto wrong = sampleEveryIssue(settings)) issues.push_back(std::move(*wrong));
  if (settings.storeWhen)
    checkCondition<Issue::StoreWhenProbeNotProbed, Issue::StoreWhenNeedsValue, Issue::StoreWhenValueTooWide>(
        *settings.storeWhen, settings, widths, issues);
  // A depth out of range gets only the range issue. Past that test it is at least 64, so the cast
  // to unsigned can't turn a negative number into a huge one: 1024 passes and 1000 is refused.
  if (auto wrong = depthIssue(settings))
    issues.push_back(std::move(*wrong));
  else if (!std::has_single_bit(static_cast<std::uint64_t>(settings.depth)))
    issues.push_back({Issue::DepthNotPowerOfTwo{settings.depth}});
  if (auto wrong = preTriggerIssue(settings)) issues.push_back(std::move(*wrong));
  // Skipped when no probe has a known width or the database lacks the device: without either there
  // is no need to weigh against the chip's memory.
  if (database && total > 0)
    if (const auto* device = database->deviceWithID(target.family, target.device))
      if (const auto figure = settings.memoryFigure(total, *device); figure && figure->available < figure->needed)
        issues.push_back({Issue::NotEnoughBlockRAM{figure->needed, figure->available}});

  // The UART counts on the analyzer's clock: a PLL's output as much as a board clock.
  const auto checkBaud = [&] {
    // Stays empty when the top, the clock or its frequency is unknown; baudIssue then applies only
    // the absolute limits.
    std::optional<std::int64_t> hz;
    if (top) {
      const auto name = clockSignal(settings, DesignClocks::of(clockBlocks, target, board, top), top);
      // Held in a local because the clock found in it is still read after the lookup.
      const auto choices = DesignClocks::choices(clockBlocks, target, board, top);
      if (const auto* clock = name ? DesignClocks::named(choices, *name) : nullptr; clock && clock->mhz && *clock->mhz > 0)
        hz = std::llround(*clock->mhz * 1e6);
    }
    if (auto wrong = baudIssue(settings.baud, hz)) issues.push_back(std::move(*wrong));
  };
  switch (settings.effectiveTransport(target.family)) {
    case T::automatic:
    case T::jtag: {
      const auto chip = LAReadout::chipJTAG(target.family);
      // The flash test applies only to a chip whose JTAG names pins of its own. An unset
      // programming target is not taken for flash.
      if (!chip) issues.push_back({Issue::JTAGNotAvailable{target.family}});
      else if (chip->pins() && programming == ProgrammingTarget::flash)
        issues.push_back({Issue::ChipJTAGNeedsSRAM{}});
      break;
    }
    case T::jtagPins: {
      const auto pins = readoutSignals(settings, T::jtagPins, board);
      // With the wrong number of pins the individual names aren't checked, so the list gives a
      // single issue.
      if (!pins || pins->size() != 4) issues.push_back({Issue::NoJTAGPins{}});
      else checkPinIssues<Issue::UnknownJTAGPin, Issue::DuplicateJTAGPin, Issue::JTAGPinsInUse>(*pins, board, top, takenPins, issues);
      break;
    }
    case T::uart: {
      // The flag tells a missing board apart from a board that has no UART.
      if (!hasSignal(board, "uart_tx") || !hasSignal(board, "uart_rx")) issues.push_back({Issue::NoUART{board == nullptr}});
      checkBaud();
      std::vector<std::string> used;
      if (top)
        for (const auto& port : top->ports)
          if (port.name == "uart_tx" || port.name == "uart_rx") used.push_back(port.name);
      const auto readout = readoutSignals(settings, T::uart, board).value_or(std::vector<std::string>{});
      // The ports were compared by name just above, so null is passed for the top and only the
      // package pins are tested. Names already in `used` are skipped, which keeps each one listed
      // once.
      for (const auto& name : readout)
        if (std::ranges::find(used, name) == used.end() && !checkPins({name}, board, nullptr, takenPins).inUse.empty())
          used.push_back(name);
      if (!used.empty()) issues.push_back({Issue::UARTPinsInUse{used}});
      break;
    }
    case T::uartPins: {
      const auto pins = readoutSignals(settings, T::uartPins, board);
      if (!pins || pins->size() != 2) issues.push_back({Issue::NoUARTPins{}});
      else checkPinIssues<Issue::UnknownUARTPin, Issue::DuplicateUARTPin, Issue::UARTPinsInUse>(*pins, board, top, takenPins, issues);
      checkBaud();
      break;
    }
  }
  return issues;
}

std::vector<Issue> LogicAnalyzerChecks::projectIssues(const LogicAnalyzerSettings& settings, const Project& project,
                                                      const ModuleIndex& index, const BoardDefinition* board,
                                                      const DeviceDatabase* database,
                                                      const std::set<std::string>& takenPins) {
  // Absent project parts become neutral values: no programmer means no programming target, and no
  // clock section means an empty list of blocks.
  return issues(settings, index, project.top, board, project.target, database,
                project.programmer ? project.programmer->target : std::nullopt, project.flow.buildWith,
                project.clocks.value_or(std::vector<ClockRequest>{}), takenPins);
}

}  // namespace quarnel
