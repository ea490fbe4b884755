/*
 * Condenses a stored run into a short summary for an agent: failed checks, other problems, the
 * last output lines and times in readable units. simulationSummary() copies the plain fields and
 * lets three helpers fill the lists, each cut to a limit with the number left out stored beside
 * it. Failure texts are matched against problems and output so that a failed check isn't repeated
 * there.
 */
#include "simulation/SimulationSummary.hpp"

#include "support/Graphemes.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace quarnel {

std::string formatTime(double femtoseconds) {
  // Written as a negation so that NaN, for which each comparison is false, ends here along with
  // zero and negative values.
  if (!(femtoseconds > 0)) return "0 s";
  static constexpr std::array<std::pair<double, const char*>, 6> units{
      {{1e15, "s"}, {1e12, "ms"}, {1e9, "\u00b5s"}, {1e6, "ns"}, {1e3, "ps"}, {1, "fs"}}};
  // The units run from large to small, so the first that fits is the largest: 1.5e6 fs skips s, ms
  // and µs and gives "1.5 ns". The unit is chosen before rounding, so 999999 fs gives "1000 ps".
  const auto unit = std::ranges::find_if(units, [&](const auto& u) { return u.first <= femtoseconds; });
  // A value below 1 fs matches no unit and is shown in the last one, so 0.5 gives "0.5 fs".
  const auto& [scale, name] = unit == units.end() ? units.back() : *unit;
  // printf's %g: at most four significant digits, trailing zeros dropped.
  return fmt::format("{:.4g} {}", femtoseconds / scale, name);
}

namespace AgentSummary {

namespace {

// Keeps the first `listed` items; the count of the rest, or none.
template <class T>
std::pair<std::optional<std::vector<T>>, std::optional<std::int64_t>> firstOf(std::vector<T> items,
                                                                               std::size_t listed) {
  // An empty list gives neither value, and the count is set only when something was cut: 12 items
  // with a limit of 10 give 10 items and a count of 2.
  if (items.empty()) return {};
  std::optional<std::int64_t> more;
  if (items.size() > listed) {
    more = std::int64_t(items.size() - listed);
    items.resize(listed);
  }
  return {std::move(items), more};
}

// `tick` is the length of one time unit in seconds, and 1e15 turns seconds into femtoseconds. Time
// 250 with a tick of 1e-9 becomes 2.5e8 fs, shown as "250 ns"; without a tick it is "250 ticks".
std::optional<std::string> checkTime(const SimulationOutcome::Message& message, std::optional<double> tick) {
  if (!message.time) return std::nullopt;
  if (!tick) return std::to_string(*message.time) + " ticks";
  return formatTime(double(*message.time) * *tick * 1e15);
}

bool isFailureText(const SimulationOutcome& outcome, const std::string& text) {
  return std::ranges::any_of(outcome.failures, [&](const auto& failure) { return failure.text == text; });
}

void addFailures(SimulationSummary& summary, const SimulationOutcome& outcome) {
  // The messages carry bare numbers, so their unit is taken from the end time. A run without one,
  // or with a unit that doesn't parse, has its check times shown in ticks.
  const auto tick =
      outcome.endTime ? SimulationOutcome::parseTimescale(1, outcome.endTime->unit) : std::optional<double>();
  std::vector<Check> checks;
  for (const auto& failure : outcome.failures)
    checks.push_back({graphemeCut(failure.text, checkTextLength), location(failure.file, failure.line),
                      checkTime(failure, tick)});
  std::tie(summary.failures, summary.moreFailures) = firstOf(std::move(checks), listedChecks);
  if (outcome.endTime)
    if (auto seconds = SimulationOutcome::parseTimescale(outcome.endTime->value, outcome.endTime->unit))
      summary.simulatedTime = formatTime(*seconds * 1e15);
}

void addProblems(SimulationSummary& summary, const SimulationRun& run) {
  std::vector<Problem> problems;
  for (const auto& diagnostic : run.problems()) {
    // A failed check is already listed among the failures.
    if (run.outcome && diagnostic.tool == "vvp" && diagnostic.severity == BuildDiagnostic::Severity::error &&
        isFailureText(*run.outcome, diagnostic.message))
      continue;
    problems.push_back(problem(diagnostic));
  }
  std::tie(summary.problems, summary.moreProblems) = firstOf(std::move(problems), listedProblems);
}

void addOutput(SimulationSummary& summary, const SimulationOutcome& outcome) {
  std::vector<std::string> lines;
  // The comparison needs whole lines, so it comes before the shortening below.
  for (const auto& line : outcome.output)
    if (!isFailureText(outcome, line)) lines.push_back(line);
  if (lines.empty()) return;
  // Unlike firstOf(), this keeps the end of the list: with a limit of 20, 25 lines leave the last
  // 20 and a count of 5 earlier ones.
  if (lines.size() > listedOutputLines) {
    summary.moreOutput = std::int64_t(lines.size() - listedOutputLines);
    lines.erase(lines.begin(), lines.end() - std::ptrdiff_t(listedOutputLines));
  }
  for (auto& line : lines) line = graphemeCut(line, checkTextLength);
  summary.output = std::move(lines);
}

}  // namespace

SimulationSummary simulationSummary(const SimulationRun& run, const std::optional<SimulationRun>& previous) {
  SimulationSummary summary;
  summary.id = run.id.lowerText();
  summary.testbench = run.testbench;
  summary.status = run.status;
  summary.vcd = run.vcd;
  // std::round takes halves away from zero.
  summary.seconds = std::round(run.duration * 10) / 10;
  if (run.outcome) addFailures(summary, *run.outcome);
  addProblems(summary, run);
  if (run.outcome) addOutput(summary, *run.outcome);
  // Set only when the status changed, so its absence can mean either no previous run or one that
  // ended the same way.
  if (previous && previous->status != run.status) summary.previousStatus = previous->status;
  summary.writeWall = run.writeWall;
  return summary;
}

void readJson(JsonIn& in, Check& check) {
  in.required("text", check.text);
  in.optional("at", check.at);
  in.optional("time", check.time);
}

void writeJson(JsonOut& out, const Check& check) {
  out.put("text", check.text);
  out.put("at", check.at);
  out.put("time", check.time);
}

void readJson(JsonIn& in, SimulationSummary& summary) {
  in.required("id", summary.id);
  in.required("testbench", summary.testbench);
  in.required("status", summary.status);
  in.required("seconds", summary.seconds);
  in.optional("simulatedTime", summary.simulatedTime);
  in.optional("failures", summary.failures);
  in.optional("moreFailures", summary.moreFailures);
  in.optional("problems", summary.problems);
  in.optional("moreProblems", summary.moreProblems);
  in.optional("output", summary.output);
  in.optional("moreOutput", summary.moreOutput);
  in.optional("vcd", summary.vcd);
  in.optional("vcdUnread", summary.vcdUnread);
  in.optional("previousStatus", summary.previousStatus);
  in.optional("writeWall", summary.writeWall);
}

// The keys must stay the same as those readJson() asks for, or a summary written here won't read
// back.
void writeJson(JsonOut& out, const SimulationSummary& summary) {
  out.put("id", summary.id);
  out.put("testbench", summary.testbench);
  out.put("status", summary.status);
  out.put("seconds", summary.seconds);
  out.put("simulatedTime", summary.simulatedTime);
  out.put("failures", summary.failures);
  out.put("moreFailures", summary.moreFailures);
  out.put("problems", summary.problems);
  out.put("moreProblems", summary.moreProblems);
  out.put("output", summary.output);
  out.put("moreOutput", summary.moreOutput);
  out.put("vcd", summary.vcd);
  out.put("vcdUnread", summary.vcdUnread);
  out.put("previousStatus", summary.previousStatus);
  out.put("writeWall", summary.writeWall);
}

}  // namespace AgentSummary

}  // namespace quarnel
