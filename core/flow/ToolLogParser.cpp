/*
 * Turns the raw output of yosys, nextpnr and the packing tools into diagnostics with a severity, a
 * place and, where the wording is known, a code. Each of the three parsers repairs the output to
 * valid UTF-8, cuts it into lines, matches them against patterns and hands the finished
 * diagnostics to a DiagnosticList. The lines are views into the repaired text, so that text has to
 * outlive them and whatever is kept is copied into strings. The yosys and nextpnr parsers fold
 * indented follow-up lines into the message before them by advancing the loop's own index. The
 * nextpnr parser also gathers resource use and clock figures, and consults the resources once more
 * after the last line.
 */
#include "flow/ToolLogParser.hpp"

#include "flow/DiagnosticList.hpp"
#include "support/TextLines.hpp"
#include "support/Regex.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <ranges>

namespace quarnel {

namespace {

using Severity = BuildDiagnostic::Severity;
using Code = BuildDiagnostic::Code;

// The whole text must be the number: "12" reads, while "12x", an empty text, an overflow or
// "1.2.3" (which the clock pattern lets through) gives nothing. The end is passed along because a
// view has no terminator to stop at.
template <class T>
std::optional<T> number(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  T value{};
  const char* end = text->data() + text->size();
  auto [ptr, ec] = std::from_chars(text->data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// Copies the group, as the view dies with the text it was matched in. A group that took no part in
// the match stays absent and doesn't become an empty string.
std::optional<std::string> groupText(std::optional<std::string_view> group) {
  if (!group) return std::nullopt;
  return std::string(*group);
}

/// Length of the horizontal space separator at the start of `t`, or 0.
std::size_t spaceAt(std::string_view t) {
  if (t.empty()) return 0;
  if (t[0] == ' ' || t[0] == '\t') return 1;
  // The result is a length in bytes: the first of these takes two in UTF-8, the others three.
  static constexpr std::array<std::string_view, 16> separators{
      "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005",
      "\u2006", "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u3000"};
  for (auto s : separators)
    if (t.starts_with(s)) return s.size();
  return 0;
}

// Tries endings of one to three bytes and accepts one only when a separator fills it exactly, so
// no character is cut in half. For "a" followed by U+2003, the endings of one and two bytes match
// nothing and the one of three does.
std::size_t spaceBefore(std::string_view t) {
  if (t.empty()) return 0;
  for (std::size_t n = 1; n <= std::min<std::size_t>(3, t.size()); ++n)
    if (const auto len = spaceAt(t.substr(t.size() - n)); len == n) return n;
  return 0;
}

}  // namespace

// Returns a view into the caller's text, so that text must stay alive. Line feeds and carriage
// returns are not trimmed.
std::string_view ToolLogParser::trim(std::string_view t) {
  while (const auto n = spaceAt(t)) t.remove_prefix(n);
  while (const auto n = spaceBefore(t)) t.remove_suffix(n);
  return t;
}

std::vector<std::string_view> ToolLogParser::splitLines(std::string_view text, bool keepEmpty) {
  return splitTextLines(text, keepEmpty);
}

const std::vector<std::string>& ToolLogParser::yosysIgnoredMessages() {
  static const std::vector<std::string> messages{"Feature 'write_xaiger2' is experimental."};
  return messages;
}

// Expects the first line of a message without its follow-up lines, since several patterns are
// anchored at the end. Some texts are dropped wherever they come from, others depending on the
// file they name.
bool ToolLogParser::yosysIgnored(std::string_view message, const std::optional<std::string>& file) {
  static const Regex triStateWithPlace(
      R"(^Yosys has only limited support for tri-state logic at the moment\. \([^()]+:\d+\)$)");
  // Only the widths 20 and 40 are dropped; a resize to 18 bits is still reported.
  static const Regex resizing(R"(^Resizing cell port \S+\.[AB]_DO from \d+ bits to (20|40) bits\.$)");
  static const Regex bufNormalize(
      R"(^Wire \S+\.\$auto\$rtlil_bufnorm\.cc:\d+:bufNormalize\$\d+ \[\d+\] is used but has no driver\.$)");
  static const Regex clockParameter(
      R"(^Replacing floating point parameter \S+\.(CLKIN[12]_PERIOD|CLKFBOUT_MULT_F|CLKFBOUT_PHASE|CLKOUT\d_DIVIDE_F|CLKOUT\d_PHASE|CLKOUT\d_DUTY_CYCLE|REF_JITTER[12]) = )");

  // yosys 0.23 writes the tri-state warning with the place it refers to.
  if (message == "Yosys has only limited support for tri-state logic at the moment." ||
      triStateWithPlace.contains(message))
    return true;
  // The resizing and bufNormalize patterns are tried only when the message names no file; with a
  // file, the same wording is kept.
  if (file) {
    if (file->starts_with("src/clocks/") && message.starts_with("Replacing floating point parameter "))
      return true;
  } else if (resizing.contains(message) || bufNormalize.contains(message)) {
    return true;
  }
  if (clockParameter.contains(message)) return true;
  // Both conditions are needed: the same text about a file outside a /share/yosys/ folder is still
  // reported.
  return file && file->find("/share/yosys/") != std::string::npos &&
         message.find("out of bounds on signal `\\PORT_A_WR_DATA'") != std::string_view::npos;
}

// Takes what follows the last backtick, without closing periods and spaces: "undefined macro
// `WIDTH." gives "WIDTH". No backtick, or nothing left after it, gives nothing.
std::optional<std::string> ToolLogParser::undefinedMacro(std::string_view message) {
  const auto tick = message.rfind('`');
  if (tick == std::string_view::npos) return std::nullopt;
  std::string_view name = message.substr(tick + 1);
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.remove_suffix(1);
  if (name.empty()) return std::nullopt;
  return std::string(name);
}

// Warnings never get a code here. The errors are told apart by yosys's English wording, so a
// changed wording simply leaves the code absent.
std::optional<Code> ToolLogParser::yosysCode(std::string_view message, Severity severity) {
  if (severity != Severity::error) return std::nullopt;
  if (message.starts_with("syntax error")) return Code::syntaxError;
  if (message.find("does not have a port named") != std::string_view::npos) return Code::missingPort;
  // yosys reads `error, as any macro it doesn't know, this way.
  if (message.starts_with("Unimplemented compiler directive or undefined macro")) return Code::undefinedMacro;
  if (message.starts_with("Assert") && message.find("xilinx_dsp.cc") != std::string_view::npos)
    return Code::dspStartValue;
  return std::nullopt;
}

namespace {
// Shared by the function that writes the sentence and the one that recognises it, so the two can't
// drift apart. It stops before the place, which lets isMissingModuleText match whatever place is
// named.
std::string missingModulePrefix(std::string_view module, std::string_view instance) {
  return "No source declares the module " + std::string(module) + ", which the instance " + std::string(instance) +
         " in ";
}
}  // namespace

std::string ToolLogParser::missingModuleText(std::string_view module, std::string_view instance,
                                             std::string_view place) {
  return missingModulePrefix(module, instance) + std::string(place) + " needs.";
}

bool ToolLogParser::isMissingModuleText(std::string_view message, std::string_view module, std::string_view instance) {
  return message.starts_with(missingModulePrefix(module, instance));
}

namespace {
// yosys names the instance's module by its parameters' hash
// ("$paramod$8f1e…\picosoc") and each name with a backslash.
std::optional<std::string> readableMissingModule(std::string_view message) {
  static const Regex pattern(
      R"(^Module `\\?(?<module>[^']+)' referenced in module `(?<parent>[^']+)' in cell `\\?(?<cell>[^']+)' is not part of the design\.)");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  // Keeps what follows the last backslash: a parent "$paramod$8f1e\picosoc" is shown as "picosoc",
  // and a name without a backslash stays whole.
  auto parent = *match->group("parent");
  if (const auto slash = parent.rfind('\\'); slash != std::string_view::npos) parent.remove_prefix(slash + 1);
  return ToolLogParser::missingModuleText(*match->group("module"), *match->group("cell"), parent);
}
}  // namespace

std::vector<BuildDiagnostic> ToolLogParser::yosys(std::string_view output, std::string_view tool) {
  static const Regex messageLine(
      R"(^(?:(?<file>[^\s:][^:]*?):(?<line>\d+)(?:\.\d+(?:-\d+\.\d+)?)?: )?(?<kind>ERROR|Warning): (?<message>.*)$)");
  static const Regex seeReference(R"(See (?<file>\S+):(?<line>\d+)\.?$)");
  static constexpr int continuationLimit = 12;

  const std::string text = Utf8::repaired(output);
  // Empty lines are asked for because one ends a message's follow-up lines.
  const auto lines = splitLines(text, true);
  DiagnosticList diagnostics;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto match = messageLine.search(lines[i]);
    if (!match) continue;
    std::string message(trim(*match->group("message")));
    const auto file = groupText(match->group("file"));
    // Checked before the follow-up lines are added, as the ignored texts are compared with the
    // first line alone. The follow-up lines of a dropped message then pass through the loop
    // without matching, since they start with a space or tab.
    const auto& ignored = yosysIgnoredMessages();
    if (std::find(ignored.begin(), ignored.end(), message) != ignored.end() || yosysIgnored(message, file))
      continue;
    int taken = 0;
    // Advancing i consumes the line, so it isn't looked at again. Beyond the limit, further
    // indented lines are left out of the message and match nothing either.
    while (i + 1 < lines.size() && taken < continuationLimit && !lines[i + 1].empty() &&
           (lines[i + 1].front() == ' ' || lines[i + 1].front() == '\t')) {
      message += '\n';
      message += trim(lines[++i]);
      ++taken;
    }
    BuildDiagnostic d;
    d.severity = *match->group("kind") == "ERROR" ? Severity::error : Severity::warning;
    if (file) {
      d.file = file;
      d.line = number<std::int64_t>(match->group("line"));
    } else if (const auto see = seeReference.search(message)) {
      d.file = groupText(see->group("file"));
      d.line = number<std::int64_t>(see->group("line"));
    }
    // Judged on yosys's own wording, so it has to come before the message is replaced. The
    // missing-module case then overrides both text and code.
    d.code = yosysCode(message, d.severity);
    if (auto readable = readableMissingModule(message)) {
      message = std::move(*readable);
      d.code = Code::missingModule;
    }
    d.message = std::move(message);
    d.tool = std::string(tool);
    diagnostics.add(std::move(d));
  }
  return std::move(diagnostics).take();
}

// Judges a single message by its wording, and the first test that matches decides, so the order
// counts where one wording contains another. Like yosysCode, it gives warnings no code.
std::optional<Code> ToolLogParser::nextpnrCode(std::string_view message, Severity severity) {
  static const Regex pinNotFound(R"(^Pin \S+ not found)");
  // nextpnr-ice40 0.4 names the port first: "IO 'led[3]' is unconstrained in PCF ...".
  static const Regex unconstrainedPort(R"(^IO '[^']*' is unconstrained in )");
  auto contains = [&](std::string_view part) { return message.find(part) != std::string_view::npos; };

  if (severity != Severity::error) return std::nullopt;
  if (contains("package does not have a pin named") || contains("device does not have a pin named") ||
      pinNotFound.contains(message) || contains("which does not exist for package") ||
      message.starts_with("Unknown location '"))
    return Code::pinNotInPackage;
  // Must precede the general test below, which this text also meets and which would report a
  // design that doesn't fit.
  if (contains("no BELs remaining to implement cell type 'BUFR_BUFR'")) return Code::missingBUFR;
  if (contains("no BELs remaining")) return Code::doesNotFit;
  if (message.starts_with("Max frequency for clock") && contains("FAIL at")) return Code::timingFailed;
  if (message.starts_with("Unconstrained IO") || message.starts_with("FIXME: unconstrained IO not supported") ||
      unconstrainedPort.contains(message))
    return Code::unconstrainedIO;
  if (contains("incompatible IO voltages")) return Code::bankStandardConflict;
  if (contains("clock input '") && contains("' can only drive PLL")) return Code::padFeedsOnlyPLL;
  // nextpnr-ice40 0.4: "PLL 'u_pll.uut' couldn't be placed anywhere, no suitable BEL found."
  if (message.starts_with("PLL '") && contains("couldn't be placed anywhere")) return Code::pllsUsedUp;
  if (message.starts_with("Failed to route net") && contains("using dedicated routing"))
    return Code::clockNotOnClockPin;
  return std::nullopt;
}

namespace {
// Two wordings are dropped for every placer. The other two are dropped only for the one tool
// named, compared in full, so another nextpnr variant's message of that kind is kept.
bool placerMessageDropped(std::string_view message, std::string_view tool) {
  static const Regex constOutOfRange(R"(^C[IP] const out of range\. Set to default)");
  return message.starts_with("ignoring unsupported XDC option '-name'") || constOutOfRange.contains(message) ||
         (tool == "nextpnr-himbaechel" && message.starts_with("Found multiple clock constraints on net")) ||
         (tool == "nextpnr-xilinx" && message.starts_with("route_arc: net ") &&
          message.find(" iterations") != std::string_view::npos);
}
}  // namespace

// Reads the file and the task without its backslash: "Can not open file `rom.hex` for \$readmemh."
// gives "rom.hex" and "$readmemh".
std::optional<ToolLogParser::MissingMemory> ToolLogParser::missingMemory(std::string_view message) {
  static const Regex pattern(R"(^Can not open file `(?<name>[^`]+)` for \\?(?<task>\$readmem[hb])\.)");
  const auto match = pattern.search(message);
  if (!match) return std::nullopt;
  return MissingMemory{std::string(*match->group("name")), std::string(*match->group("task"))};
}

std::optional<std::string> ToolLogParser::missingInclude(std::string_view message) {
  constexpr std::string_view lead = "Can't open include file `";
  if (!message.starts_with(lead)) return std::nullopt;
  const auto name = message.substr(lead.size());
  // Searched from the back, so an apostrophe within the file name doesn't cut it short. An empty
  // name gives nothing.
  const auto end = name.rfind('\'');
  if (end == std::string_view::npos || end == 0) return std::nullopt;
  return std::string(name.substr(0, end));
}

namespace {

// nextpnr's closing "Loading PCF failed." names neither the file nor the
// line: both are the constraints file's and its error's just before. The
// line is said as nextpnr says its own, "(on line 9)", which a merged
// file's lines are told back to their inputs by.
void explainConstraintsFailure(BuildDiagnostic& failed, const std::vector<BuildDiagnostic>& before,
                               const std::optional<std::string>& constraintsFile) {
  // Walks backwards to the nearest earlier error, as warnings may lie in between.
  const auto cause = std::ranges::find_if(before | std::views::reverse, [](const BuildDiagnostic& d) {
    return d.severity == BuildDiagnostic::Severity::error;
  });
  // The reversed view is built a second time, but its iterators point into the same vector, so the
  // two ends compare correctly.
  const bool caused = cause != (before | std::views::reverse).end();
  failed.file = constraintsFile;
  // The line is borrowed only from an error in the same file; a line of another file would point
  // at the wrong place.
  if (caused && cause->file == constraintsFile) failed.line = cause->line;
  if (failed.line)
    failed.message = "nextpnr couldn't load the constraints: the error before stops it (on line " +
                     std::to_string(*failed.line) + ").";
  else if (caused) failed.message = "nextpnr couldn't load the constraints: the error before says why.";
  else failed.message = "nextpnr couldn't load the constraints file.";
}

}  // namespace

ToolLogParser::PlacerOutput ToolLogParser::nextpnr(std::string_view output, std::string_view tool,
                                                   const std::optional<std::string>& constraintsFile) {
  // "Info: ICESTORM_LC: 1234/ 5280 23%" gives the name, 1234 used and 5280 available; the
  // percentage is only required, not kept.
  static const Regex resourceRow(R"(^Info:\s+(?<name>[\w$.]+):\s+(?<used>\d+)\/\s*(?<available>\d+)\s+\d+%)");
  static const Regex clockLine(
      R"(Max frequency for clock '(?<clock>[^']+)': (?<achieved>[\d.]+) MHz \((?<verdict>PASS|FAIL) at (?<target>[\d.]+) MHz\))");
  static const Regex messageLine(R"(^(?<kind>ERROR|Warning|WARNING): (?<message>.*)$)");
  static const Regex onLine(R"(\(on line (?<line>\d+)\))");
  static const Regex ignoredClock(R"(^net '(?<net>[^']*)' does not exist in design, ignoring clock constraint)");
  static const Regex fileNamed(R"((?:CST|PCF|LPF|CCF|constraints?) file '(?<file>[^']+)')");

  PlacerOutput result;
  DiagnosticList diagnostics;
  bool inTable = false;
  // The map holds the latest figures for each clock and the vector the order of first mention. A
  // clock reported at 48.10 MHz and later at 51.37 MHz keeps its position and ends with 51.37.
  std::map<std::string, BuildReport::ClockTiming, std::less<>> clocks;
  std::vector<std::string> clockOrder;
  const std::string text = Utf8::repaired(output);
  const auto lines = splitLines(text, false);
  for (std::size_t index = 0; index < lines.size(); ++index) {
    const auto line = lines[index];
    if (line.starts_with("Info: Device utilisation:")) {
      // A later table replaces an earlier one, so the last one printed counts.
      result.resources.clear();
      inTable = true;
      continue;
    }
    if (inTable) {
      if (const auto row = resourceRow.search(line)) {
        result.resources.push_back({std::string(*row->group("name")),
                                    number<std::int64_t>(row->group("used")).value_or(0),
                                    number<std::int64_t>(row->group("available")).value_or(0)});
        continue;
      }
      // The first line that isn't a row closes the table but isn't skipped: it may itself be a
      // clock line or a message.
      inTable = false;
    }
    // Doesn't end the iteration, because the same line may also be an error: "ERROR: Max frequency
    // for clock 'clk': 40.00 MHz (FAIL at 48.00 MHz)" gives both a timing and a diagnostic.
    if (const auto clock = clockLine.search(line)) {
      std::string name(*clock->group("clock"));
      if (!clocks.contains(name)) clockOrder.push_back(name);
      clocks[name] = {name, number<double>(clock->group("achieved")).value_or(0),
                      number<double>(clock->group("target"))};
    }
    const auto match = messageLine.search(line);
    if (!match) continue;
    const std::string_view message = trim(*match->group("message"));
    if (placerMessageDropped(message, tool)) continue;
    BuildDiagnostic d;
    d.severity = *match->group("kind") == "ERROR" ? Severity::error : Severity::warning;
    d.message = std::string(message);
    // An error's reasons follow it indented: "    PLL bel '…' cannot be used as it conflicts with …".
    for (int taken = 0; d.severity == Severity::error && taken < 12 && index + 1 < lines.size() &&
                        lines[index + 1].starts_with("    ");
         ++taken)
      d.message += "\n" + std::string(trim(lines[++index]));
    // From here on the tests read `message`, the tool's own first line, so neither the rewritten
    // text nor the added reasons affect the place or the code.
    if (const auto net = ignoredClock.search(message))
      d.message = "The constraints give \u201c" + std::string(*net->group("net")) +
                  "\u201d a clock frequency, but the design has no net of that name, so nextpnr ignored it: name "
                  "the clock as the design does (letter case counts).";
    if (const auto on = onLine.search(message)) {
      d.line = number<std::int64_t>(on->group("line"));
      d.file = constraintsFile;
    } else if (const auto named = fileNamed.search(message)) {
      d.file = groupText(named->group("file"));
    }
    // Runs before this diagnostic is added, so kept() holds only earlier ones and the search can't
    // find the failure itself.
    if (message == "Loading PCF failed.") explainConstraintsFailure(d, diagnostics.kept(), constraintsFile);
    d.tool = std::string(tool);
    d.code = nextpnrCode(message, d.severity);
    // Set separately because nextpnrCode gives a warning no code.
    if (!d.code && ignoredClock.contains(message)) d.code = Code::clockNetMissing;
    diagnostics.add(std::move(d));
  }
  result.diagnostics = std::move(diagnostics).take();
  // A kind of resource the device has none of is left out: 5400 of 5280 is overfull, 3 of 0 isn't
  // counted.
  const bool overfull = std::any_of(result.resources.begin(), result.resources.end(), [](const auto& r) {
    return r.available > 0 && r.used > r.available;
  });
  // A cell without a legal place can have other causes, so it counts as a design that doesn't fit
  // only when the table shows a resource overfull. That is known for certain only after the last
  // line, hence this second pass.
  if (overfull)
    for (auto& d : result.diagnostics)
      if (!d.code && d.message.starts_with("Unable to find legal placement for cell")) d.code = Code::doesNotFit;
  for (const auto& name : clockOrder) result.clocks.push_back(clocks.at(name));
  return result;
}

// Reports errors only, without file or line. "fatal error: no input" in any letter case keeps just
// "no input", while "ValueError: bad size" is kept whole, as the exception's name is part of the
// news. Lines of neither shape are skipped.
std::vector<BuildDiagnostic> ToolLogParser::pack(std::string_view output, std::string_view tool) {
  static const Regex errorLine(R"(^(?i:error|fatal)(?: error)?:\s*(?<message>.+)$)");
  static const Regex exceptionLine(R"(^[A-Za-z]*(?:Error|Exception): )");

  DiagnosticList diagnostics;
  const std::string text = Utf8::repaired(output);
  for (const auto raw : splitLines(text, false)) {
    const auto line = trim(raw);
    if (line.empty() || line.find("UserWarning:") != std::string_view::npos || line.starts_with("warnings.warn("))
      continue;
    std::string message;
    if (const auto m = errorLine.search(line)) message = std::string(*m->group("message"));
    else if (exceptionLine.contains(line)) message = std::string(line);
    else continue;
    BuildDiagnostic d;
    d.severity = Severity::error;
    d.tool = std::string(tool);
    if (message.find("IO_TYPE conflict") != std::string::npos) d.code = Code::bankStandardConflict;
    d.message = std::move(message);
    diagnostics.add(std::move(d));
  }
  return std::move(diagnostics).take();
}

}  // namespace quarnel
