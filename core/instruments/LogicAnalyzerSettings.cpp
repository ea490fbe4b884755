/*
 * Answers what editors and builds ask of the analyzer settings: which number a typed value means,
 * how long a capture lasts, which signals the probes name, how much block RAM they need, and how
 * each problem reads as a sentence. Probes are stored as plain paths, so whatever needs a width or
 * a module first collects the design's signals from the top module and then filters or searches
 * them. Nothing is kept between calls, so each such question walks the design again. The queries
 * leave the settings as they are, and removing a probe returns a changed copy.
 */
#include "instruments/LogicAnalyzerSettings.hpp"

#include "devices/DeviceEntry.hpp"
#include "instruments/LAReadout.hpp"
#include "support/DecimalText.hpp"
#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quarnel {
namespace {

using LogicAnalyzerSettingsIssue = LogicAnalyzerSettings::Issue;


// The separator depends on the text so far, so "A1" and "B2" give "A1, B2" and an empty list gives
// an empty text.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// The ordinary unsigned parse: an optional "+", a "-" only before zero.
std::optional<std::uint64_t> parseUnsigned(std::string_view text, int base) {
  // from_chars takes no sign for an unsigned type, so one sign is taken off here. A second one, as
  // in "+-5", is left for it to refuse.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Reached by an empty text, a lone sign, and a bare "0x" or "0b" whose digits are missing.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Parsing stops at the first character that isn't a digit of the base, so the end is checked
  // too: "12ab" is refused rather than read as 12. A value beyond 64 bits comes back as an error.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The sign is already gone from the text, so without this "-5" would pass as 5; "-0" is still 0.
  if (negative && value != 0) return std::nullopt;
  return value;
}

}  // namespace

std::string LogicAnalyzerSettingsIssue::UnknownProbe::message() const { return "There is no signal " + quotedName(path) + " in the design."; }
std::string LogicAnalyzerSettingsIssue::MemoryProbe::message() const { return quotedName(path) + " is a memory (an array), which can't be probed. Probe the signal that reads it instead."; }
std::string LogicAnalyzerSettingsIssue::UnknownWidth::message() const { return "The width of " + quotedName(path) + " can't be worked out from the source."; }
std::string LogicAnalyzerSettingsIssue::TooManyBits::message() const { return "The probes have " + std::to_string(total) + " bits together; at most " + std::to_string(max) + " fit."; }
// The most specific sentence comes first. takenBy counts only together with instead; without a
// clock to offer, the plain sentence is used.
std::string LogicAnalyzerSettingsIssue::UnknownClock::message() const {
  if (instead && takenBy)
    return quotedName(name) + " enters on the pad of " + *takenBy + ", which nothing else can be clocked from: sample on “" +
           *instead + "”, what " + *takenBy + " makes of it, instead.";
  if (instead)
    return quotedName(name) + " feeds only the PLL on its own pad, which nothing else can be clocked from: sample on “" +
           *instead + "” instead.";
  return quotedName(name) + " isn't a clock input of the top module.";
}
std::string LogicAnalyzerSettingsIssue::TriggerProbeNotProbed::message() const { return "The trigger watches " + quotedName(probe) + ", which isn't one of the probes."; }
std::string LogicAnalyzerSettingsIssue::TriggerValueTooWide::message() const { return "The trigger value doesn't fit into " + quotedName(probe) + " (" + std::to_string(bits) + " bits)."; }
std::string LogicAnalyzerSettingsIssue::SampleEveryOutOfRange::message() const { return "A sample every " + std::to_string(value) + " clocks is outside the range (1 to 1,000,000,000)."; }
std::string LogicAnalyzerSettingsIssue::StoreWhenProbeNotProbed::message() const { return "“Store only when” watches " + quotedName(probe) + ", which isn't one of the probes."; }
std::string LogicAnalyzerSettingsIssue::StoreWhenValueTooWide::message() const { return "The “Store only when” value doesn't fit into " + quotedName(probe) + " (" + std::to_string(bits) + " bits)."; }
std::string LogicAnalyzerSettingsIssue::BaudOutOfRange::message() const {
  // clockHz tells the two causes apart: absent, the rate itself is out of range; present, the
  // clock can't be divided closely enough to it.
  const auto rate = std::to_string(baud) + " baud";
  if (!clockHz) return "The UART can't run at " + rate + ": choose 1 to 12,000,000 (115,200 is the usual).";
  // Dividing as a double keeps the fraction, so 12,500,000 Hz is handed on as 12.5 MHz.
  return "The UART can't run at " + rate + " on a " + formatDecimal(double(*clockHz) / 1e6) +
         " MHz clock, which divides to no baud within 2 % of it; choose another (115,200 is the usual).";
}
// The limits are fixed text here, unlike in TooManyBits, which prints the maximum it carries. A
// changed range needs this sentence changed as well.
std::string LogicAnalyzerSettingsIssue::DepthOutOfRange::message() const { return std::to_string(depth) + " samples is outside the range the analyzer supports (64 to 65,536)."; }
std::string LogicAnalyzerSettingsIssue::DepthNotPowerOfTwo::message() const { return "The number of samples must be a power of two (" + std::to_string(depth) + " isn't)."; }
std::string LogicAnalyzerSettingsIssue::PreTriggerOutOfRange::message() const { return "The share before the trigger must be between 0 and 100 % (it is " + std::to_string(value) + " %)."; }
std::string LogicAnalyzerSettingsIssue::NotEnoughBlockRAM::message() const { return "The samples need " + std::to_string(needed) + " block RAMs, but the part has " + std::to_string(available) + ". Probe fewer bits or keep fewer samples."; }
std::string LogicAnalyzerSettingsIssue::JTAGNotAvailable::message() const { return "The " + family + " chip has no JTAG port the analyzer can use. Read it through a JTAG adapter on four pins, or through the UART."; }
std::string LogicAnalyzerSettingsIssue::VendorToolFamily::message() const { return "The logic analyzer needs a build through Yosys: a part built with Vivado or Quartus can't take it yet. A part openXC7 builds (Artix-7, Kintex-7, Spartan-7 XC7S15) can: choose openXC7 under Project Settings ▸ General ▸ Build With."; }
std::string LogicAnalyzerSettingsIssue::UnknownJTAGPin::message() const { return quotedName(pin) + " isn't a pin of the board."; }
std::string LogicAnalyzerSettingsIssue::DuplicateJTAGPin::message() const { return quotedName(pin) + " is chosen for two JTAG signals."; }
std::string LogicAnalyzerSettingsIssue::JTAGPinsInUse::message() const { return "The design already uses " + joined(pins) + ". Choose other pins for the JTAG adapter."; }
std::string LogicAnalyzerSettingsIssue::UARTPinsInUse::message() const { return "The design already uses " + joined(pins) + ", which the analyzer needs for its UART."; }
std::string LogicAnalyzerSettingsIssue::UnknownUARTPin::message() const { return quotedName(pin) + " isn't a pin of the board."; }
std::string LogicAnalyzerSettingsIssue::DuplicateUARTPin::message() const { return quotedName(pin) + " is chosen for both UART signals."; }
std::string LogicAnalyzerSettingsIssue::NoProbes::message() const { return "Choose at least one signal to probe."; }
std::string LogicAnalyzerSettingsIssue::NoClock::message() const { return "Choose the clock the analyzer samples with: the top module has no single clock input."; }
std::string LogicAnalyzerSettingsIssue::TriggerNeedsValue::message() const { return "Enter the value the trigger compares with."; }
std::string LogicAnalyzerSettingsIssue::StoreWhenNeedsValue::message() const { return "Enter the value “Store only when” compares with."; }
std::string LogicAnalyzerSettingsIssue::ChipJTAGNeedsSRAM::message() const { return "The design takes over the chip's JTAG pins. Program it into SRAM, not into the flash: from the flash it would take them at every power-up."; }
std::string LogicAnalyzerSettingsIssue::NoJTAGPins::message() const { return "Choose the four pins for the JTAG adapter (TCK, TMS, TDI, TDO)."; }
std::string LogicAnalyzerSettingsIssue::NoUART::message() const {
  // The two cases need different remedies: choosing a board, or reading through an adapter on
  // pins.
  if (noBoard) return "The project names no board, so the analyzer has no UART to read through: choose the board under Project ▸ Board.";
  return "The board has no UART to the computer (signals uart_tx and uart_rx). Read the analyzer through a USB serial adapter on two pins instead (UART on Pins).";
}
std::string LogicAnalyzerSettingsIssue::NoUARTPins::message() const { return "Choose the two pins for the USB serial adapter (the FPGA's TX and RX)."; }
std::string LogicAnalyzerSettingsIssue::UnsafeName::message() const { return quotedName(name) + " can't be handed to Yosys: a signal path is names of letters, digits, _ and $ joined by \".\", each optionally followed by indexes such as [1]."; }

// Gives the sentence of whichever case the variant holds, so a new case needs its own message()
// and a place in the variant.
std::string LogicAnalyzerSettings::Issue::message() const { return messageOf(value); }

// Trims blanks at both ends, drops underscores, and lets the prefix choose the base: " 0xFF_00 "
// becomes "0xff00" and gives 65280. Blanks inside stay and make the text invalid.
std::optional<std::uint64_t> LogicAnalyzerSettings::parseValue(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  std::string plain;
  // Lower-casing lets "0X" and "0B" match the prefixes below. It is done by hand for ASCII
  // letters, so no locale plays a part.
  for (const char c : text)
    if (c != '_') plain += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  std::string_view rest = plain;
  // The prefix must come first, so a sign is accepted only after it: "0x+10" gives 16, while
  // "+0x10" goes to the decimal parse and gives none.
  if (rest.starts_with("0x")) return parseUnsigned(rest.substr(2), 16);
  if (rest.starts_with("0b")) return parseUnsigned(rest.substr(2), 2);
  return parseUnsigned(rest, 10);
}

// Multiplies the clocks per sample by the depth and divides by the frequency: 1024 samples, one
// every 4 clocks, at 100 MHz cover 4096 clocks, or 40.96 µs.
std::optional<double> LogicAnalyzerSettings::sampleInterval(std::optional<double> clockHz) const {
  // With a store condition the time between stored samples depends on the data, so there is no
  // fixed figure. The negated comparison turns away NaN along with zero and negative frequencies.
  if (storeWhen || !clockHz || !(*clockHz > 0)) return std::nullopt;
  const double spacing = sampleEvery && *sampleEvery >= 1 ? static_cast<double>(*sampleEvery) : 1.0;
  return spacing * static_cast<double>(depth) / *clockHz;
}

// An explicit choice is returned as it stands, whether or not the family offers it. Only automatic
// asks for the chip's JTAG, and its fallback to the UART doesn't check that the board has one.
LogicAnalyzerSettings::Transport LogicAnalyzerSettings::effectiveTransport(std::string_view family) const {
  if (transport != Transport::automatic) return transport;
  return LAReadout::chipJTAG(family) ? Transport::jtag : Transport::uart;
}

std::vector<LogicAnalyzerSettings::ResolvedProbe> LogicAnalyzerSettings::resolvedProbes(const ModuleIndex& index,
                                                                                        const std::string& top) const {
  // Collected once for all probes, since this walks the design.
  const auto signals = ModuleIndex::collectSignals(top, "", 0, {}, ModuleIndex::signalDepthLimit,
                                                   index.declarationsByModule());
  std::vector<ResolvedProbe> resolved;
  // A path without a match still gets its entry, so the result has the length and order of probes
  // and the unknown ones can be named.
  for (const auto& probe : probes) resolved.push_back({probe.path, ModuleIndex::findSignal(probe.path, signals)});
  return resolved;
}

// No probes give 0, which differs from none.
std::optional<std::int64_t> LogicAnalyzerSettings::probedBits(const ModuleIndex& index, const std::string& top) const {
  std::int64_t bits = 0;
  for (const auto& probe : resolvedProbes(index, top)) {
    // One unknown width voids the whole sum, because a partial one would look like a real, smaller
    // figure.
    if (!probe.signal || !probe.signal->width) return std::nullopt;
    bits += *probe.signal->width;
  }
  return bits;
}

// Counts by capacity: a part with 56 blocks and 1008 kbit has 18432 bits per block, so 36 bits at
// depth 1024 (36864 bits) need 2 blocks and 37 bits need 3. Whether that many are available is
// left to the caller to compare.
std::optional<LogicAnalyzerSettings::MemoryFigure> LogicAnalyzerSettings::memoryFigure(std::int64_t bits,
                                                                                       const DeviceEntry& device) const {
  const auto blocks = device.resources.bramBlocks;
  const auto kbit = device.resources.bramKbit;
  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  // Must come before the division by blocks; the last test keeps kbit * 1024 from overflowing.
  if (blocks <= 0 || kbit <= 0 || kbit > most / 1024) return std::nullopt;
  const auto perBlock = kbit * 1024 / blocks;
  // perBlock is 0 when the part lists more blocks than bits, and it divides below. bits > most /
  // depth tests the product for overflow without forming it, and a depth of 0 skips that division.
  if (perBlock < 1 || bits < 0 || depth < 0 || (depth != 0 && bits > most / depth)) return std::nullopt;
  const auto total = bits * depth;
  // Rounds up by the remainder; adding perBlock - 1 first could overflow for a total near the
  // maximum.
  return MemoryFigure{total / perBlock + (total % perBlock != 0 ? 1 : 0), blocks};
}

bool LogicAnalyzerSettings::captures(std::string_view path) const {
  return std::any_of(probes.begin(), probes.end(), [&](const Probe& p) { return p.path == path; });
}

// Works on a copy, so path may even be a view of one of this object's own probes: those stay
// intact while the copy's are erased.
LogicAnalyzerSettings LogicAnalyzerSettings::removingProbe(std::string_view path) const {
  auto settings = *this;
  // Erases every probe with the path, as the same one may be listed more than once.
  std::erase_if(settings.probes, [&](const Probe& p) { return p.path == path; });
  // A trigger has to watch one of the probes, and this one's is now gone.
  if (settings.trigger && settings.trigger->probe == path) settings.trigger.reset();
  return settings;
}

void readJson(JsonIn& in, LogicAnalyzerSettings::Probe& probe) { in.required("path", probe.path); }

void writeJson(JsonOut& out, const LogicAnalyzerSettings::Probe& probe) { out.put("path", probe.path); }

void readJson(JsonIn& in, LogicAnalyzerSettings::Trigger& trigger) {
  in.required("probe", trigger.probe);
  in.required("condition", trigger.condition);
  // Optional because rising, falling and change compare with no value.
  in.optional("value", trigger.value);
}

void writeJson(JsonOut& out, const LogicAnalyzerSettings::Trigger& trigger) {
  out.put("probe", trigger.probe);
  out.put("condition", trigger.condition);
  out.put("value", trigger.value);
}

// No key is required, so settings that lack some still load. Ranges aren't checked here: a depth
// of 1000 is read as it stands, though it isn't a power of two.
void readJson(JsonIn& in, LogicAnalyzerSettings& settings) {
  in.fallback("enabled", settings.enabled);
  in.fallback("probes", settings.probes);
  in.optional("clock", settings.clock);
  in.optional("trigger", settings.trigger);
  in.fallback("depth", settings.depth);
  in.fallback("preTrigger", settings.preTrigger);
  in.fallback("transport", settings.transport);
  in.fallback("baud", settings.baud);
  in.optional("jtagPins", settings.jtagPins);
  in.optional("uartPins", settings.uartPins);
  in.optional("sampleEvery", settings.sampleEvery);
  in.optional("storeWhen", settings.storeWhen);
}

// The keys must match those readJson asks for. As none is required there, a key renamed on one
// side only would quietly read back as its default or as absent.
void writeJson(JsonOut& out, const LogicAnalyzerSettings& settings) {
  out.put("enabled", settings.enabled);
  out.put("probes", settings.probes);
  out.put("clock", settings.clock);
  out.put("trigger", settings.trigger);
  out.put("depth", settings.depth);
  out.put("preTrigger", settings.preTrigger);
  out.put("transport", settings.transport);
  out.put("baud", settings.baud);
  out.put("jtagPins", settings.jtagPins);
  out.put("uartPins", settings.uartPins);
  out.put("sampleEvery", settings.sampleEvery);
  out.put("storeWhen", settings.storeWhen);
}

}  // namespace quarnel

namespace quarnel {

namespace {

// Splits without copying: the parts are views into path, so its text must outlive them. Empty
// parts are dropped, so "/a//b" split at '/' gives "a" and "b".
std::vector<std::string_view> probePathParts(std::string_view path, char separator) {
  std::vector<std::string_view> parts;
  while (!path.empty()) {
    // Without a further separator find gives npos, and the minimum makes the rest of the text the
    // last part.
    const auto end = std::min(path.find(separator), path.size());
    if (end > 0) parts.push_back(path.substr(0, end));
    // Skips the part and its separator. The last part has no separator, so the step is held to
    // what is left; removing more than that is undefined.
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return parts;
}

// Collects with the same arguments as resolvedProbes, so a path offered from this list is looked
// up in the same set once it is a probe.
std::vector<ModuleIndex::DesignSignal> probeSignalsFromTop(const ModuleIndex& index, const std::string& top) {
  return ModuleIndex::collectSignals(top, "", 0, {}, ModuleIndex::signalDepthLimit, index.declarationsByModule());
}

}  // namespace

std::vector<ModuleIndex::DesignSignal> LogicAnalyzerSettings::signalsNamed(const std::string& name,
                                                                           const std::string& module,
                                                                           const ModuleIndex& index,
                                                                           const std::string& top) {
  auto signals = probeSignalsFromTop(index, top);
  std::erase_if(signals, [&](const ModuleIndex::DesignSignal& signal) {
    const auto parts = probePathParts(signal.path, '.');
    // Only the last part of the path is compared, so "u_a.count" and "u_b.count" both answer to
    // "count" if their module matches. The empty test must come before back().
    return signal.module != module || signal.isMemory || parts.empty() || parts.back() != name;
  });
  return signals;
}

std::optional<std::string> LogicAnalyzerSettings::enclosingModule(std::int64_t line,
                                                                  const std::vector<VerilogStructure::Module>& modules) {
  const VerilogStructure::Module* enclosing = nullptr;
  for (const auto& module : modules)
    if (module.line <= line && (!enclosing || module.line > enclosing->line)) enclosing = &module;
  return enclosing ? std::optional(enclosing->name) : std::nullopt;
}

std::string LogicAnalyzerSettings::instancePath(const DesignHierarchy::Node& node) {
  const auto parts = probePathParts(node.id, '/');
  std::string path;
  // Starts at 1 because the first part of the id stands for the top, which signal paths leave out.
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (i > 1) path += '.';
    // Cuts a part at its '#', or keeps it whole without one: "top/u_core#1/u_alu" becomes
    // "u_core.u_alu".
    path += parts[i].substr(0, parts[i].find('#'));
  }
  return path;
}

std::vector<ModuleIndex::DesignSignal> LogicAnalyzerSettings::nodeSignals(const DesignHierarchy::Node& node,
                                                                          const ModuleIndex& index,
                                                                          const std::string& top) {
  const auto prefix = instancePath(node);
  auto signals = probeSignalsFromTop(index, top);
  std::erase_if(signals, [&](const ModuleIndex::DesignSignal& signal) {
    // Child instances lie under the same path prefix, so the module check is what keeps signals of
    // other modules out.
    if (signal.module != node.type || signal.isMemory) return true;
    // The added dot stops "u_core" from also matching "u_core2.count".
    if (!prefix.empty()) return !signal.path.starts_with(prefix + ".");
    // From here on the node is the top, whose own signals have no dot in their path.
    if (signal.path.find('.') == std::string::npos) return false;
    // A dotted path under the top may lead into an instance or a named block. Only a block's
    // signal directly below the top stays, such as "blk.count" with two parts.
    return !(signal.block && probePathParts(signal.path, '.').size() == 2);
  });
  return signals;
}

}  // namespace quarnel
