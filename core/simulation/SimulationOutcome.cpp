/*
 * Turns the raw text of a simulation run and of an iverilog compile into structured results. For a
 * run, the text is repaired to valid UTF-8, split into lines and fed in order to one RunReader,
 * which sorts them into failures, warnings, end time, dump file and plain output; its finish step
 * then weighs these with the exit status and stop reason to give the verdict. Order matters there,
 * because a time line belongs to the message before it. Compile text takes a separate path that
 * keeps no reader and yields diagnostics. The JSON functions at the end store and restore a run's
 * outcome.
 */
#include "simulation/SimulationOutcome.hpp"

#include "flow/ToolLogParser.hpp"
#include "support/Regex.hpp"
#include "support/Utf8.hpp"

#include <charconv>

namespace quarnel {

namespace {

std::string_view trimmed(std::string_view text) { return ToolLogParser::trim(text); }

// Accepts the digits only if the whole text parses and fits in Number: "12" gives 12, while "12a",
// an overflowing value or a missing group gives nothing.
template <class Number>
std::optional<Number> number(std::optional<std::string_view> digits) {
  if (!digits) return std::nullopt;
  Number value{};
  const auto parsed = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (parsed.ec != std::errc{} || parsed.ptr != digits->data() + digits->size()) return std::nullopt;
  return value;
}

struct RunPatterns {
  Regex dumpFile{R"(^VCD info: dumpfile (?<file>.+) opened for output\.$)"};
  // Searched for rather than matched whole, so text may precede it; the unit keeps its count, as
  // in "1000 (1ns)".
  Regex finish{R"(\$finish called at (?<value>\d+) \((?<unit>[0-9]+[a-z]+)\)$)"};
  Regex time{R"(^Time: (?<time>\d+)\s+Scope: .*$)"};
  Regex message{R"(^(?<kind>ERROR|FATAL|WARNING): (?<file>[^:]+):(?<line>\d+): ?(?<text>.*)$)"};
};

// The function-local static compiles the patterns once, on first use, and shares them between
// readers.
const RunPatterns& runPatterns() {
  static const RunPatterns patterns;
  return patterns;
}

// Single use: feed lines in output order, then call finish once, which moves the outcome out.
class RunReader {
 public:
  void read(std::string_view raw) {
    const auto& patterns = runPatterns();
    const std::string_view line = trimmed(raw);
    if (const auto match = patterns.dumpFile.matchWhole(raw)) {
      outcome_.dumpFile = std::string(*match->group("file"));
      return;
    }
    // Other dump chatter is dropped here, so this has to follow the dump file match, whose line
    // has the same prefix.
    if (raw.starts_with("VCD info:") || raw.starts_with("VCD warning:")) return;
    // A value too large for 64 bits does not return here; the line goes on and can end up in the
    // output.
    if (const auto match = patterns.finish.search(raw))
      if (const auto value = number<std::uint64_t>(match->group("value"))) {
        outcome_.endTime = SimulationOutcome::EndTime{*value, std::string(*match->group("unit"))};
        return;
      }
    // Tested on the trimmed line because the time line may be indented, whereas messages must
    // start at the first column.
    if (const auto match = patterns.time.matchWhole(line)) {
      setTime(number<std::uint64_t>(match->group("time")));
      return;
    }
    if (const auto match = patterns.message.matchWhole(raw)) {
      addMessage(*match);
      return;
    }
    // A testbench reports its own result by a line's first word. Unlike a matched ERROR or FATAL
    // message, such a line also stays in the output. Clearing the warning flag makes a following
    // time line attach to this failure and not to an older warning.
    if (line.starts_with("FAIL")) {
      SimulationOutcome::Message failure;
      failure.text = std::string(line);
      outcome_.failures.push_back(std::move(failure));
      lastWasWarning_ = false;
    } else if (line.starts_with("PASS")) {
      sawPass_ = true;
    }
    outcome_.output.emplace_back(raw);
  }

  // A timeout or cancel outranks whatever was printed, and any failure or nonzero exit outranks a
  // PASS. So one PASS and one FAIL line with exit status 0 give failed, and a clean exit with
  // neither gives noVerdict.
  SimulationOutcome finish(std::int32_t exitStatus, SimulationOutcome::Stop stop) {
    using Verdict = SimulationOutcome::Verdict;
    while (!outcome_.output.empty() && outcome_.output.back().empty()) outcome_.output.pop_back();
    if (stop == SimulationOutcome::Stop::timedOut) outcome_.verdict = Verdict::timedOut;
    else if (stop == SimulationOutcome::Stop::cancelled) outcome_.verdict = Verdict::cancelled;
    else if (!outcome_.failures.empty() || exitStatus != 0) outcome_.verdict = Verdict::failed;
    else if (sawPass_) outcome_.verdict = Verdict::passed;
    else outcome_.verdict = Verdict::noVerdict;
    return std::move(outcome_);
  }

 private:
  // Gives the time to the latest message: after a WARNING, "Time: 50  Scope: tb" sets 50 on the
  // last warning, otherwise on the last failure. With no message yet, it is dropped.
  void setTime(std::optional<std::uint64_t> time) {
    if (lastWasWarning_ && !outcome_.warnings.empty()) outcome_.warnings.back().time = time;
    else if (!outcome_.failures.empty()) outcome_.failures.back().time = time;
  }

  void addMessage(const Regex::Match& match) {
    using Kind = SimulationOutcome::Message::Kind;
    const std::string_view kind = *match.group("kind");
    SimulationOutcome::Message message{
        .kind = kind == "ERROR" ? Kind::error : kind == "FATAL" ? Kind::fatal : Kind::warning,
        .text = std::string(*match.group("text")),
        .file = std::string(*match.group("file")),
        .line = number<std::int64_t>(match.group("line")),
        .time = std::nullopt,
    };
    // Must be read before the move below, and it also picks the list: errors and fatals both count
    // as failures and so decide the verdict.
    lastWasWarning_ = message.kind == Kind::warning;
    (lastWasWarning_ ? outcome_.warnings : outcome_.failures).push_back(std::move(message));
  }

  SimulationOutcome outcome_;
  bool sawPass_ = false;
  bool lastWasWarning_ = false;
};

}  // namespace

// Replaces a blank text, which a task called without arguments can leave, by a sentence naming the
// call. A fail message keeps its text.
std::string SimulationOutcome::Message::shownText() const {
  if (text.find_first_not_of(" \t") != std::string::npos) return text;
  switch (kind) {
    case Kind::fatal: return "$fatal stopped the simulation here";
    case Kind::error: return "$error was called here";
    case Kind::warning: return "$warning was called here";
    case Kind::fail: break;
  }
  return text;
}

SimulationOutcome SimulationOutcome::parseRun(std::string_view text, std::int32_t exitStatus, Stop stop) {
  RunReader reader;
  // The lines are views, so this string has to outlive the loop; the reader copies what it keeps.
  const std::string repaired = Utf8::repaired(text);
  for (const std::string_view line : ToolLogParser::splitLines(repaired, true)) reader.read(line);
  return reader.finish(exitStatus, stop);
}

std::vector<BuildDiagnostic> SimulationOutcome::parseCompile(std::string_view text) {
  static const Regex pattern(R"(^(?<file>[^\s:][^:]*):(?<line>\d+):(?<rest>.*)$)");
  std::vector<BuildDiagnostic> diagnostics;
  const std::string repaired = Utf8::repaired(text);
  for (const std::string_view line : ToolLogParser::splitLines(repaired, false)) {
    const auto match = pattern.matchWhole(line);
    if (!match) continue;
    const std::string_view rest = trimmed(*match->group("rest"));
    // A second colon after the line number, as in "a.v:3:      : more", continues the previous
    // diagnostic, so its text is joined on with a space instead of starting a new entry.
    if (rest.starts_with(':') && !diagnostics.empty()) {
      if (const auto more = trimmed(rest.substr(1)); !more.empty()) {
        diagnostics.back().message += ' ';
        diagnostics.back().message += more;
      }
      continue;
    }
    BuildDiagnostic diagnostic{.severity = BuildDiagnostic::Severity::error,
                               .message = {},
                               .file = std::string(*match->group("file")),
                               .line = number<std::int64_t>(match->group("line")),
                               .column = std::nullopt,
                               .tool = "iverilog",
                               .code = std::nullopt};
    // Falls back to the whole rest when nothing follows the head, so the message is not left
    // empty.
    const auto after = [&](std::string_view head) {
      const auto message = trimmed(rest.substr(head.size()));
      return std::string(message.empty() ? rest : message);
    };
    if (rest.starts_with("error:")) {
      diagnostic.message = after("error:");
    } else if (rest.starts_with("warning:")) {
      diagnostic.severity = BuildDiagnostic::Severity::warning;
      diagnostic.message = after("warning:");
    } else if (rest.starts_with("syntax error")) {
      diagnostic.code = BuildDiagnostic::Code::syntaxError;
      diagnostic.message = std::string(rest);
    } else if ((rest.starts_with("Include file") && rest.ends_with("not found")) || rest.starts_with("sorry:")) {
      // These have no severity word to strip; the full sentence is kept and the severity stays at
      // error.
      diagnostic.message = std::string(rest);
    } else {
      continue;
    }
    diagnostics.push_back(std::move(diagnostic));
  }
  return diagnostics;
}

// Converts a tick count to seconds: 1000 ticks of "1ns" give 1000 * 1 * 1e-9 = 1e-6. Other
// spellings, such as "1 ns" or "5ns", give nothing. Counts above 2^53 may be rounded by the
// conversion to double.
std::optional<double> SimulationOutcome::parseTimescale(std::uint64_t count, std::string_view timescale) {
  static const Regex pattern(R"(^(?<count>1|10|100)(?<suffix>s|ms|us|ns|ps|fs)$)");
  const auto match = pattern.matchWhole(timescale);
  if (!match) return std::nullopt;
  const std::string_view suffix = *match->group("suffix");
  double scale = 1;
  if (suffix == "ms") scale = 1e-3;
  else if (suffix == "us") scale = 1e-6;
  else if (suffix == "ns") scale = 1e-9;
  else if (suffix == "ps") scale = 1e-12;
  else if (suffix == "fs") scale = 1e-15;
  // The dereference relies on the pattern, which admits only 1, 10 or 100 as the count.
  return double(count) * double(*number<int>(match->group("count"))) * scale;
}

// File, line and time are optional because a FAIL line names no source position and may have no
// time line after it. The keys must stay the same as in the writer.
void readJson(JsonIn& in, SimulationOutcome::Message& message) {
  in.required("kind", message.kind);
  in.required("text", message.text);
  in.optional("file", message.file);
  in.optional("line", message.line);
  in.optional("time", message.time);
}

void writeJson(JsonOut& out, const SimulationOutcome::Message& message) {
  out.put("kind", message.kind);
  out.put("text", message.text);
  out.put("file", message.file);
  out.put("line", message.line);
  out.put("time", message.time);
}

void readJson(JsonIn& in, SimulationOutcome::EndTime& endTime) {
  in.required("value", endTime.value);
  in.required("unit", endTime.unit);
}

void writeJson(JsonOut& out, const SimulationOutcome::EndTime& endTime) {
  out.put("value", endTime.value);
  out.put("unit", endTime.unit);
}

// The dump file and end time are optional since a run may open no dump or stop before $finish.
void readJson(JsonIn& in, SimulationOutcome& outcome) {
  in.required("verdict", outcome.verdict);
  in.required("failures", outcome.failures);
  in.required("warnings", outcome.warnings);
  in.required("output", outcome.output);
  in.optional("dumpFile", outcome.dumpFile);
  in.optional("endTime", outcome.endTime);
}

void writeJson(JsonOut& out, const SimulationOutcome& outcome) {
  out.put("verdict", outcome.verdict);
  out.put("failures", outcome.failures);
  out.put("warnings", outcome.warnings);
  out.put("output", outcome.output);
  out.put("dumpFile", outcome.dumpFile);
  out.put("endTime", outcome.endTime);
}

}  // namespace quarnel
