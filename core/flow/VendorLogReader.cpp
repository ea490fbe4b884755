/*
 * Turns the text logs of Vivado and Quartus into lists of `BuildDiagnostic`. `vivado` and
 * `quartus` each go through the log line by line, match the tool's message format and drop ignored
 * messages. They then cut the source location off the text, choose severity and code from what
 * remains, and gather the results in a `DiagnosticList`. `forPlan` picks which of the two reads a
 * plan's log.
 */
#include "flow/VendorLogReader.hpp"

#include "flow/DiagnosticList.hpp"
#include "flow/ToolLogParser.hpp"
#include "support/Regex.hpp"
#include "tools/RemoteHost.hpp"

#include <algorithm>
#include <charconv>

namespace quarnel {

namespace {

using Code = BuildDiagnostic::Code;
using Severity = BuildDiagnostic::Severity;

// The whole text must parse: "42" gives 42, while "42a", an empty text or a number beyond 64 bits
// gives nothing, as does an absent group.
std::optional<std::int64_t> lineNumber(std::optional<std::string_view> digits) {
  if (!digits) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (error != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
  return value;
}

/// A host path inside the project's host folder as a project path.
std::string projectPath(std::string path, const std::optional<std::string>& remoteFolder) {
  if (!remoteFolder) return path;
  // With the folder `work/demo`, `/srv/work/demo/src/top.v` becomes `src/top.v`. The slashes on
  // both sides keep `work/demo2` from matching, and a path without the marker is returned
  // unchanged.
  const auto marker = "/" + *remoteFolder + "/";
  if (auto at = path.find(marker); at != std::string::npos) return path.substr(at + marker.size());
  return path;
}

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

bool timingFailure(std::string_view message) {
  return message.starts_with("Max frequency for clock") && contains(message, "FAIL at");
}

}  // namespace

bool VendorLogReader::vivadoIgnored(std::string_view id, std::string_view message) {
  for (auto always : {"Common 17-39", "Vivado_Tcl 4-23", "Vivado 12-1345", "Synth 8-12188"})
    if (id == always) return true;
  // This id is dropped only with one of these two texts; its other messages are kept.
  return id == "Common 17-69" &&
         (contains(message, "please see the console") || contains(message, "failed due to earlier errors"));
}

// The first rule that matches wins, so an id or text that fits several rules gets the code of the
// uppermost.
std::optional<Code> VendorLogReader::vivadoCode(std::string_view id, std::string_view message) {
  if (id.starts_with("Synth 8-") && contains(message, "syntax error")) return Code::syntaxError;
  if (contains(message, "is not a valid site or package pin name")) return Code::pinNotInPackage;
  if (id == "DRC BIVC-1") return Code::bankStandardConflict;
  if (id == "DRC UCIO-1" || id == "DRC NSTD-1") return Code::unconstrainedIO;
  if (id == "DRC UTLZ-1" || contains(message, "over-utilized")) return Code::doesNotFit;
  if (timingFailure(message)) return Code::timingFailed;
  return std::nullopt;
}

std::vector<BuildDiagnostic> VendorLogReader::vivado(std::string_view log,
                                                     const std::optional<std::string>& remoteFolder) {
  static const Regex messageLine(R"(^(?<severity>ERROR|CRITICAL WARNING|WARNING): \[(?<id>[^\]]+)\] (?<message>.*)$)");
  // The path may itself hold colons: only the digits after the last one are the line, so
  // `[/w/top.v:12]` gives `/w/top.v` and 12.
  static const Regex locationWithLine(R"(\s*\[(?<path>[^\[\]]+):(?<line>\d+)\]$)");
  // Without a line number the bracket must begin with a slash, so an ending such as `[get_ports
  // clk]` stays part of the message.
  static const Regex locationWithoutLine(R"(\s*\[(?<path>\/[^\[\]]+)\]$)");
  static const Regex newMessage(R"(^[A-Z ]+: )");
  // Empty lines are kept because an empty next line ends a message; without them, a message ending
  // in a colon would be joined to unrelated text further down.
  const auto lines = ToolLogParser::splitLines(log, true);
  DiagnosticList diagnostics;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    auto match = messageLine.matchWhole(lines[i]);
    if (!match) continue;
    const std::string id(*match->group("id"));
    std::string message(ToolLogParser::trim(*match->group("message")));
    // A message ending in a colon goes on in the next line, unless that is empty or starts a
    // message of its own, such as "INFO: ". The joined line is consumed by `++i` and not read
    // again.
    if (message.ends_with(':') && i + 1 < lines.size() && !lines[i + 1].empty() && !newMessage.search(lines[i + 1]))
      message += " " + std::string(ToolLogParser::trim(lines[++i]));
    if (vivadoIgnored(id, message)) continue;
    BuildDiagnostic d;
    auto location = locationWithLine.search(message);
    if (!location) location = locationWithoutLine.search(message);
    if (location) {
      d.file = projectPath(std::string(*location->group("path")), remoteFolder);
      d.line = lineNumber(location->group("line"));
      // The match includes the white space before the bracket, so the cut leaves no trailing
      // blanks.
      message.resize(location->begin());
    }
    d.severity = *match->group("severity") == "ERROR" ? Severity::error : Severity::warning;
    d.code = vivadoCode(id, message);
    d.message = "[" + id + "] " + message;
    d.tool = "vivado";
    diagnostics.add(std::move(d));
  }
  return std::move(diagnostics).take();
}

const std::set<std::string, std::less<>>& VendorLogReader::quartusInfoMessageIDs() {
  static const std::set<std::string, std::less<>> ids{"13034", "13039", "13009", "169064"};
  return ids;
}

bool VendorLogReader::quartusIgnored(const std::optional<std::string>& id, std::string_view message) {
  // A net such as `mem.waddr_a[3]` matches, `mem.q` doesn't; only the former makes message 10030
  // ignorable.
  static const Regex ramPortNet(R"re(^Net "[^"]+\.(data_a|waddr_a|we_a)")re");
  if (!id) return false;
  for (auto ignored : {"16562", "292013", "15714", "169177", "10850", "127007"})
    if (*id == ignored) return true;
  return *id == "10030" && ramPortNet.search(message);
}

std::optional<Code> VendorLogReader::quartusCode(const std::optional<std::string>& id, std::string_view message) {
  if (id) {
    if (*id == "10170") return Code::syntaxError;
    if (*id == "171016") return Code::pinNotInPackage;
    if (*id == "169026" || *id == "169029") return Code::bankStandardConflict;
    if (*id == "170048" || *id == "171000") return Code::doesNotFit;
    if (*id == "176310") return Code::pinTaken;
  }
  // Reached with or without an id, so lines that carry none can still get a code from their text.
  if (timingFailure(message)) return Code::timingFailed;
  if (message.starts_with("Ports without a pin location:")) return Code::unconstrainedIO;
  return std::nullopt;
}

std::vector<BuildDiagnostic> VendorLogReader::quartus(std::string_view log,
                                                      const std::optional<std::string>& remoteFolder) {
  static const Regex messageLine(
      R"(^(?<severity>Error|Critical Warning|Warning)(?: \((?<id>[^)]+)\))?: (?<message>.*)$)");
  static const Regex location(R"(\s*File: (?<path>.+?) Line: (?<line>\d+)$)");
  static const Regex syntaxAdvice(
      R"(\s*Check for and fix any syntax errors that appear immediately before or at the specified keyword\.)");
  static const Regex knowledgeBase(R"(\s*The Intel FPGA Knowledge Database contains many articles.*$)");
  DiagnosticList gathered;
  for (auto raw : ToolLogParser::splitLines(log, true)) {
    // Terminal codes at the start of a line would keep the anchored pattern from matching.
    const auto line = stripTerminalCodes(raw);
    auto match = messageLine.matchWhole(line);
    if (!match) continue;
    std::optional<std::string> id;
    if (auto group = match->group("id")) id = std::string(*group);
    std::string message(ToolLogParser::trim(*match->group("message")));
    // An absent id compares unequal to both numbers, so a message without one is dropped only for
    // its text.
    if (id == "10112" || id == "169085" || (!id && contains(message, " was unsuccessful")) ||
        quartusIgnored(id, message))
      continue;
    BuildDiagnostic d;
    if (auto found = location.search(message)) {
      d.file = projectPath(std::string(*found->group("path")), remoteFolder);
      d.line = lineNumber(found->group("line"));
      message.resize(found->begin());
    }
    // The location must have been read by now: the second pattern removes everything to the end of
    // the text and would take a "File: ... Line: ..." there with it.
    message = knowledgeBase.replaceAll(syntaxAdvice.replaceAll(message, ""), "");
    const auto severity = *match->group("severity");
    // Id 125092 counts as an error whatever word the tool printed. Errors are decided first, so
    // the list of information ids can only lower warnings.
    if (severity == "Error" || id == "125092") d.severity = Severity::error;
    else if (id && quartusInfoMessageIDs().contains(*id)) d.severity = Severity::info;
    else d.severity = Severity::warning;
    d.code = quartusCode(id, message);
    d.message = id ? "[" + *id + "] " + message : message;
    d.tool = "quartus";
    gathered.add(std::move(d));
  }
  auto diagnostics = std::move(gathered).take();
  // 171000 is kept only when no other error stands beside it. This waits until the whole log is
  // read, since the other error may come later, and it relies on the "[id] " prefix put before the
  // message above.
  const bool otherError = std::any_of(diagnostics.begin(), diagnostics.end(), [](const BuildDiagnostic& d) {
    return d.severity == Severity::error && !d.message.starts_with("[171000]");
  });
  if (otherError)
    std::erase_if(diagnostics, [](const BuildDiagnostic& d) { return d.message.starts_with("[171000]"); });
  return diagnostics;
}

FinishedBuildStep::VendorLogReader VendorLogReader::forPlan(const BuildPlan& plan) {
  if (plan.quartus) return &VendorLogReader::quartus;
  return &VendorLogReader::vivado;
}

}  // namespace quarnel
