/*
 * Turns a project's logic analyzer settings into the files, yosys script, constraints and layout
 * of an instrumented build. make checks the settings first, then has attach pick the readout and
 * add its module to the shared map of files, generates the wrapper around the user's top, and
 * writes the script that brings inner signals out as ports. Refusals come back as Failure values.
 * constantProbes works later, on the synthesized netlist, and uses the layout to find each probe's
 * bits.
 */
#include "flow/instrumented/LogicAnalyzerBuild.hpp"

#include "boards/ConstraintReader.hpp"
#include "flow/instrumented/LogicAnalyzerChecks.hpp"
#include "instruments/CaptureCore.hpp"
#include "instruments/InstrumentNames.hpp"
#include "instruments/LAReadout.hpp"
#include "instruments/VirtualInputCore.hpp"
#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <cmath>
#include <set>

namespace quarnel {
namespace {

using LogicAnalyzerBuildFailure = LogicAnalyzerBuild::Failure;
using Issue = LogicAnalyzerSettings::Issue;
using JTAG = LogicAnalyzerLayout::JTAG;

/// What attaching the readout decided.
struct Attachment {
  // Handed to the wrapper generator. The flag of its JTAG kind is true where the soft TAP is used,
  // and false for a TAP of the chip.
  LAWrapper::Readout readout;
  // Set for the JTAG readouts and empty for the UART ones; uartClockHz is the other way round.
  std::optional<JTAG> jtag;
  // The pins as the settings name them, set just for a UART on chosen pins.
  std::optional<std::vector<std::string>> uartPins;
  std::optional<std::int64_t> uartClockHz;
  std::optional<std::string> constraints;  ///< file name below build/la/
};

// Wraps a single issue as a list of one, so that a refusal found on the way reads like those of
// the settings check.
LogicAnalyzerBuildFailure issue(Issue single) { return LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::Issues{{std::move(single)}}}; }

// Rounds instead of truncating, as the product of a value like 33.333 may fall just below the
// whole number.
std::int64_t hertz(double megahertz) { return std::llround(megahertz * 1'000'000.0); }

// The fastest TCK the JTAG adapters Quarnel drives give (an FTDI MPSSE's
// 30 MHz); Quarnel's own TAP meets 39 MHz on a UP5K.
constexpr double fastestTCKMHz = 30;

// Nothing both for a clock that isn't in the list and for one listed without a frequency.
std::optional<double> clockMHz(const std::vector<DesignClock>& clocks, const std::string& name) {
  const auto* clock = DesignClocks::named(clocks, name);
  return clock ? clock->mhz : std::nullopt;
}

// Pairs pins and ports by position, so the pins must come in the order of jtagPorts, which starts
// with the clock: TCK, TMS, TDI, TDO. Pins beyond the fourth are ignored.
std::vector<BoardSignal> jtagSignals(const std::vector<std::string>& pins) {
  std::vector<BoardSignal> signals;
  for (std::size_t i = 0; i < 4 && i < pins.size(); ++i)
    signals.push_back(BoardSignal{.name = std::string(LogicAnalyzerChecks::jtagPorts[i]), .pin = pins[i]});
  return signals;
}

// A pin that names a board signal takes that signal's place and settings.
BoardSignal resolveSignal(BoardSignal signal, const BoardDefinition& board) {
  for (const auto& known : board.signals)
    if (known.name == signal.pin) {
      // The copy takes back the port's name, because the constraint has to name the wrapper's
      // port. With a board signal "led0" on pin 39, la_uart_rx on "led0" becomes la_uart_rx on pin
      // 39 with led0's settings.
      auto resolved = known;
      resolved.name = signal.name;
      return resolved;
    }
  return signal;
}

std::vector<BoardSignal> uartSignals(const std::vector<std::string>& pins, const BoardDefinition& board) {
  std::vector<BoardSignal> signals;
  for (std::size_t i = 0; i < 2 && i < pins.size(); ++i) {
    auto signal = resolveSignal(BoardSignal{.name = std::string(LogicAnalyzerChecks::uartPorts[i]), .pin = pins[i]}, board);
    // Set after the lookup, which would replace it with the board signal's own pull. A UART line
    // idles high, so an open input must not float and look like a start bit.
    if (signal.name == "la_uart_rx") signal.pull = BoardSignal::Pull::up;
    signals.push_back(std::move(signal));
  }
  return signals;
}

BoardDefinition syntheticBoard(const Project& project, const BoardDefinition* board, std::vector<BoardSignal> signals) {
  BoardDefinition synthetic;
  synthetic.id = board ? board->id : "quarnel.la-jtag";
  synthetic.name = board ? board->name : "Quarnel JTAG";
  synthetic.vendor = board ? board->vendor : "Quarnel";
  synthetic.target = project.target;
  synthetic.signals = std::move(signals);
  return synthetic;
}

// The UART's clock in hertz; a baud it can't divide that clock to is
// refused before any divider is made from it.
std::expected<std::int64_t, LogicAnalyzerBuildFailure> attachUART(const std::vector<DesignClock>& clocks,
                                                                  const std::string& clock, const Project& project,
                                                                  std::int64_t baud,
                                                                  std::map<std::string, std::string>& files) {
  // The clock's own frequency comes first, and the target frequency for nextpnr stands in when it
  // has none.
  auto megahertz = clockMHz(clocks, clock);
  if (!megahertz) megahertz = project.flow.nextpnr.freqMHz;
  // Written as a negated comparison so that a NaN is refused along with zero and negative values.
  if (!megahertz || !(*megahertz > 0)) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::UnknownClockFrequency{clock}});
  if (auto wrong = LogicAnalyzerChecks::baudIssue(baud, hertz(*megahertz))) return std::unexpected(issue(std::move(*wrong)));
  files[std::string(LAReadout::uartFile)] = LAReadout::uartModule();
  return hertz(*megahertz);
}

// Chooses the readout for `transport`. On success `files` has gained one readout module and, where
// constraints are written, their file. Names in `files` carry no folder yet; make adds it at the
// end.
std::expected<Attachment, LogicAnalyzerBuildFailure> attach(const Project& project, const LogicAnalyzerSettings& settings,
                                          LogicAnalyzerSettings::Transport transport, const std::string& clock,
                                          const std::vector<DesignClock>& clocks,
                                          const BoardDefinition* board, const FamilyDescriptor* family,
                                          std::map<std::string, std::string>& files) {
  using T = LogicAnalyzerSettings::Transport;
  Attachment a{LAWrapper::Readout{LAWrapper::Readout::JTAG{false}}, std::nullopt, std::nullopt, std::nullopt,
               std::nullopt};
  const auto writeConstraints = [&](const std::string& stem, const BoardDefinition& pins,
                                    const std::optional<std::set<std::string>>& names) {
    // Without a known family there is no constraint format to write. The build goes on and names
    // no constraints file.
    if (!family) return;
    const auto name = stem + "." + std::string(fileExtension(family->constraintFormat));
    files[name] = ConstraintReader::boardConstraintsFile(pins, family->constraintFormat, names);
    // Quarnel's own TAP runs on the adapter's TCK, not at the design's
    // target frequency, which it needn't reach.
    const auto format = family->constraintFormat;
    if (stem == "la_jtag" && (format == ConstraintFormat::pcf || format == ConstraintFormat::lpf))
      files[name] += ConstraintReader::clockLine(
                         {.name = std::string(LogicAnalyzerChecks::jtagPorts[0]), .frequencyMHz = fastestTCKMHz},
                         format) +
                     "\n";
    a.constraints = name;
  };
  const auto jtagFile = std::string(LAReadout::jtagFile);
  switch (transport) {
    case T::automatic:
    case T::jtag: {
      // Three cases in this order: a chip with BSCANE2, a chip whose JTAG pins the soft TAP can
      // take, and otherwise the chip's own JTAG primitive, also when nothing is known of the
      // family's JTAG.
      const auto chip = LAReadout::chipJTAG(project.target.family);
      if (chip && std::holds_alternative<LAReadout::ChipJTAG::BSCANE2>(chip->value)) {
        files[jtagFile] = LAReadout::jtagModule(JTAG::TAP::bscane2);
        a.jtag = JTAG::chipBSCANE2();
        // BSCANE2 sits on the chip's dedicated JTAG pins, so there are no pins to place and the
        // file holds just the clock's period.
        if (family && family->constraintFormat == ConstraintFormat::xdc) {
          files["la_jtag.xdc"] = LogicAnalyzerBuild::bscanClockConstraint();
          a.constraints = "la_jtag.xdc";
        }
      } else if (const auto pins = chip ? chip->pins() : std::nullopt) {
        files[jtagFile] = LAReadout::jtagModule(JTAG::TAP::soft);
        a.readout = LAWrapper::Readout{LAWrapper::Readout::JTAG{true}};
        a.jtag = JTAG::ownTapOnChipPins();
        writeConstraints("la_jtag",
                         syntheticBoard(project, board, jtagSignals({pins->tck, pins->tms, pins->tdi, pins->tdo})),
                         std::nullopt);
      } else {
        files[jtagFile] = LAReadout::jtagModule(JTAG::TAP::primitive);
        a.jtag = JTAG::chipPrimitive();
      }
      return a;
    }
    case T::jtagPins: {
      if (!board) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::NoBoard{}});
      const auto pins = LogicAnalyzerChecks::readoutSignals(settings, transport, board);
      if (!pins || pins->size() != 4) return std::unexpected(issue({Issue::NoJTAGPins{}}));
      std::vector<BoardSignal> signals;
      // The constraints need the resolved pins, while the layout below keeps the names as they
      // were chosen.
      for (auto& signal : jtagSignals(*pins)) signals.push_back(resolveSignal(std::move(signal), *board));
      files[jtagFile] = LAReadout::jtagModule(JTAG::TAP::soft);
      a.readout = LAWrapper::Readout{LAWrapper::Readout::JTAG{true}};
      a.jtag = JTAG::ownTapOnBoardPins(*pins);
      writeConstraints("la_jtag", syntheticBoard(project, board, std::move(signals)), std::nullopt);
      return a;
    }
    case T::uart: {
      if (!board) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::NoBoard{}});
      const auto hz = attachUART(clocks, clock, project, settings.baud, files);
      if (!hz) return std::unexpected(hz.error());
      a.readout = LAWrapper::Readout{LAWrapper::Readout::BoardUART{*hz, settings.baud}};
      a.uartClockHz = *hz;
      const auto names = *LogicAnalyzerChecks::readoutSignals(settings, transport, board);
      // Passes the real board with the set of names to write, where the other readouts pass a
      // synthetic board and no set.
      writeConstraints("la_uart", *board, std::set<std::string>(names.begin(), names.end()));
      return a;
    }
    case T::uartPins: {
      if (!board) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::NoBoard{}});
      const auto pins = LogicAnalyzerChecks::readoutSignals(settings, transport, board);
      if (!pins || pins->size() != 2) return std::unexpected(issue({Issue::NoUARTPins{}}));
      const auto hz = attachUART(clocks, clock, project, settings.baud, files);
      if (!hz) return std::unexpected(hz.error());
      a.readout = LAWrapper::Readout{LAWrapper::Readout::PinUART{*hz, settings.baud}};
      a.uartClockHz = *hz;
      a.uartPins = *pins;
      // The generated constraints are for the readout's two ports, with board signal names
      // resolved to their pins by uartSignals.
      writeConstraints("la_uart", syntheticBoard(project, board, uartSignals(*pins, *board)), std::nullopt);
      return a;
    }
  }
  return a;
}

// Tells the signals the wrapper can reach at the top's ports from those make has to expose first.
bool isPortOf(const VerilogStructure::Module& top, const std::string& name) {
  for (const auto& port : top.ports)
    if (port.name == name) return true;
  return false;
}

}  // namespace

std::string LogicAnalyzerBuild::Failure::UnknownClockFrequency::message() const {
  return "The analyzer's UART needs the frequency of " + quotedName(clock) +
         ": set the target frequency in Project Settings ▸ Build.";
}
std::string LogicAnalyzerBuild::Failure::NoBoard::message() const {
  return "The analyzer's UART needs the project's board (its UART pins).";
}
std::string LogicAnalyzerBuild::Failure::message() const { return messageOf(value); }

// 33.333 ns is the period of 30 MHz, the same limit as fastestTCKMHz, so the two must change
// together. The net's name has to match the readout clock's in the wrapper.
const std::string& LogicAnalyzerBuild::bscanClockConstraint() {
  static const std::string text =
      "# Generated by Quarnel for the logic analyzer: its readout runs on the JTAG clock (BSCANE2 TCK).\n"
      "create_clock -period 33.333 [get_nets la_rclk]\n";
  return text;
}

// Without a value at least one of the bits was neither 0 nor 1, and the sentence speaks of an
// undriven probe instead of giving a number.
BuildDiagnostic LogicAnalyzerBuild::ConstantProbe::warning() const {
  const auto said = value ? " is a constant after synthesis: the analyzer will always read " + std::to_string(*value) +
                                " on it."
                          : " is undriven after synthesis: nothing drives it, so the analyzer will always read the "
                            "same value on it.";
  return {.severity = BuildDiagnostic::Severity::warning,
          .message = "The probe " + path + said,
          .tool = "yosys",
          .code = BuildDiagnostic::Code::constantProbe};
}

// Looks in the wrapper module for the net at the capture core's probes input, where all lanes lie
// side by side, and reads each lane's slice of it. A netlist without that module or net gives no
// warnings.
std::vector<LogicAnalyzerBuild::ConstantProbe> LogicAnalyzerBuild::constantProbes(const YosysNetlist& netlist,
                                                                                   const LogicAnalyzerLayout& layout) {
  const auto wrapper = netlist.modules.find(std::string(LAWrapper::moduleName));
  if (wrapper == netlist.modules.end()) return {};
  const std::string probes = std::string(LAWrapper::coreInstance) + ".probes";
  const auto net = std::ranges::find_if(wrapper->second.netnames,
                                        [&](const auto& entry) { return YosysNetlist::plainName(entry.first) == probes; });
  if (net == wrapper->second.netnames.end()) return {};
  const auto& bits = net->second.bits;
  std::vector<ConstantProbe> found;
  for (const auto& lane : layout.lanes) {
    // Skips a lane that doesn't lie wholly within the net, which keeps the index below in range.
    if (lane.lsb < 0 || lane.width < 1 || lane.lsb + lane.width > std::int64_t(bits.size())) continue;
    ConstantProbe probe{lane.path, std::uint64_t{0}};
    bool constant = true;
    // Runs from the lane's top bit down and stops at the first bit that isn't a constant, which
    // clears the lane. For lsb 4 and width 3, constants 1, 0, 1 in bits 6, 5 and 4 give 4 + 1 = 5.
    for (auto bit = lane.width; bit-- > 0 && constant;) {
      const auto* fixed = std::get_if<YosysBit::Constant>(&bits[std::size_t(lane.lsb + bit)].value);
      constant = fixed != nullptr;
      if (!constant) break;
      // Once reset, the value stays empty for the remaining bits, though they are still checked
      // for being constant. Bits from 64 up set nothing, as such a shift of a 64-bit number is
      // undefined.
      if (fixed->text != "0" && fixed->text != "1") probe.value.reset();
      else if (probe.value && bit < 64) *probe.value |= std::uint64_t(fixed->text == "1") << bit;
    }
    if (constant) found.push_back(std::move(probe));
  }
  return found;
}

// Three outcomes: an empty optional when the analyzer is absent or switched off, a Failure when it
// can't be built, and else the build. The checks come first, so later steps can rely on settings
// without issues.
std::expected<std::optional<LogicAnalyzerBuild>, LogicAnalyzerBuild::Failure> LogicAnalyzerBuild::make(
    const Project& project, const ModuleIndex& index, const BoardDefinition* board, const DeviceDatabase& database,
    const VirtualInputBuild* virtualInputs) {
  const auto& settings = project.logicAnalyzer;
  if (!settings || !settings->enabled) return std::nullopt;
  auto issues = LogicAnalyzerChecks::projectIssues(*settings, project, index, board, &database);
  if (!issues.empty()) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::Issues{std::move(issues)}});
  // The name goes unquoted into the script's lines, where a space or semicolon would split the
  // command.
  if (!InstrumentNames::isModuleName(project.top)) return std::unexpected(issue({Issue::UnsafeName{project.top}}));
  const auto declarations = index.declarationsByModule();
  const auto found = declarations.find(project.top);
  if (found == declarations.end() || found->second.empty()) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::NoTop{project.top}});
  // Takes the first declaration when the module is declared more than once. It is a reference into
  // `declarations`, which has to live as long as `top` is used.
  const auto& top = found->second.front().module;

  std::map<std::string, std::int64_t> widths;
  // Probes whose width isn't known are left out of the map, not entered with a guess.
  for (const auto& probe : settings->resolvedProbes(index, project.top))
    if (probe.signal && probe.signal->width) widths[probe.path] = *probe.signal->width;
  const auto capture = CaptureCore::parameters(*settings, widths);
  if (!capture) return std::unexpected(issue({Issue::NoClock{}}));
  // This list serves to look up frequencies; the call after it settles which signal is sampled.
  const auto clocks = DesignClocks::choices(project.clocks.value_or(std::vector<ClockRequest>{}), project.target,
                                            board, &top);
  const auto clock = LogicAnalyzerChecks::clockSignal(*settings, DesignClocks::of(project, board, &top), &top);
  if (!clock) return std::unexpected(issue({Issue::NoClock{}}));
  const auto* family = database.familyWithID(project.target.family);
  const auto transport = settings->effectiveTransport(project.target.family);

  std::map<std::string, std::string> files{{std::string(CaptureCore::fileName), CaptureCore::moduleText()}};
  const auto attached = attach(project, *settings, transport, *clock, clocks, board, family, files);
  if (!attached) return std::unexpected(attached.error());
  const std::optional<VirtualInputLayout> vinLayout =
      virtualInputs ? std::optional(virtualInputs->layout) : std::nullopt;
  auto wrapper = LAWrapper::generate(top, capture, *clock, attached->readout, vinLayout);
  if (!wrapper) return std::unexpected(LogicAnalyzerBuildFailure{LogicAnalyzerBuildFailure::Wrapper{wrapper.error()}});
  files[std::string(LAWrapper::fileName)] = std::move(*wrapper);

  LogicAnalyzerBuild build;
  build.script = {"hierarchy -top " + project.top};
  // The virtual inputs' lines have to run on either side of proc, on the flattened design, so with
  // them proc waits until after flatten.
  if (!virtualInputs) build.script.push_back("proc");
  // Flattening makes inner signals wires of the top itself, named by their path, such as
  // u_pll.clk. The expose and rename lines below depend on that.
  build.script.push_back("flatten");
  const auto append = [&](const std::vector<std::string>& lines) {
    build.script.insert(build.script.end(), lines.begin(), lines.end());
  };
  if (virtualInputs) {
    append(virtualInputs->beforeProc);
    build.script.push_back("proc -noopt");
    append(virtualInputs->afterProc);
    files[std::string(VirtualInputCore::fileName)] = virtualInputs->core;
  }
  // Lanes that are neither a port of the top nor a virtual input, and so must be brought out.
  // Their indexes in the full list of lanes are kept, because the new port names are made from
  // them.
  std::vector<std::size_t> internal;
  for (std::size_t i = 0; i < capture->lanes.size(); ++i) {
    const auto& path = capture->lanes[i].path;
    if (!isPortOf(top, path) && !(vinLayout && VirtualInputLayout::input(vinLayout->inputs, path)))
      internal.push_back(i);
  }
  // A clock inside the top (a PLL's output) leaves it as a port, as probes do.
  const bool internalClock = !isPortOf(top, *clock);
  // Skipped when nothing is inside, since expose without a selection would act on the whole
  // design.
  if (!internal.empty() || internalClock) {
    std::string expose = "expose";
    if (internalClock) expose += " w:" + *clock;
    for (const auto i : internal) expose += " w:" + capture->lanes[i].path;
    build.script.push_back(expose);
    // rename with two names works on the current module, so the script enters the top for it.
    build.script.push_back("cd " + project.top);
    if (internalClock) build.script.push_back("rename " + *clock + " " + std::string(LAWrapper::internalClock));
    // The number is the lane's, not its place among the internal ones: with lanes btn (a port),
    // u_cpu.pc and u_cpu.ir the new ports are quarnel_probe_1 and quarnel_probe_2.
    for (const auto i : internal)
      build.script.push_back("rename " + capture->lanes[i].path + " quarnel_probe_" + std::to_string(i));
    // Leaves the top again, so that the lines after it apply to the whole design.
    build.script.push_back("cd ..");
  }
  const bool uart = transport == LogicAnalyzerSettings::Transport::uart ||
                    transport == LogicAnalyzerSettings::Transport::uartPins;
  std::vector<std::string_view> names{CaptureCore::fileName, uart ? LAReadout::uartFile : LAReadout::jtagFile};
  if (virtualInputs) names.push_back(VirtualInputCore::fileName);
  names.push_back(LAWrapper::fileName);
  std::string read = "read_verilog";
  for (const auto name : names) {
    // The same path goes into the sources, the script's read line and, further down, the keys of
    // build.files; the three must agree.
    build.sources.push_back(std::string(folder) + std::string(name));
    read += " " + build.sources.back();
  }
  build.script.push_back(read);
  // Makes the wrapper the top. It comes after the renaming because the wrapper's instance of the
  // user's top connects to the ports added there.
  build.script.push_back("hierarchy -top " + std::string(LAWrapper::moduleName));

  // A UART's rate is the one its divider was made for, which may be the target frequency. A JTAG
  // readout works without one, so an unknown clock frequency just stays empty in the layout.
  std::optional<std::int64_t> clockHz = attached->uartClockHz;
  if (!uart)
    if (const auto mhz = clockMHz(clocks, *clock)) clockHz = hertz(*mhz);
  // Baud and UART pins go with a UART readout and the TAP with a JTAG one; the layout gets the
  // other side as empty.
  build.layout = LogicAnalyzerLayout::fromBuild(
      capture->lanes, capture->addressBits, capture->preTrigger,
      uart ? LogicAnalyzerLayout::Transport::uart : LogicAnalyzerLayout::Transport::jtag,
      uart ? std::optional(settings->baud) : std::nullopt, *clock, clockHz, settings->trigger,
      uart ? std::nullopt : attached->jtag, attached->uartPins, settings->sampleEvery, settings->storeWhen);
  build.top = LAWrapper::moduleName;
  // The texts are moved out, so `files` must not be read after this.
  for (auto& [name, text] : files) build.files.emplace(std::string(folder) + name, std::move(text));
  if (attached->constraints) build.constraints = std::string(folder) + *attached->constraints;
  build.virtualInputs = vinLayout;
  return build;
}

}  // namespace quarnel
