/*
 * Digests stored runs for display: diagnostics become short Problem records, and the instrument
 * layouts are taken from the newest run that was packed. Each layout query loads the history again
 * through newestPackedRun, so two queries can answer from different runs if a build finishes
 * between them.
 */
#include "flow/AgentSummary.hpp"

#include "support/Graphemes.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// The newest run that got through to a bitstream; older runs are never
// consulted once one is found, even when it lacks the layout asked for.
std::optional<BuildRun> newestPackedRun(const RunHistory& history) {
  // Relies on loadRuns giving the newest run first.
  for (auto& run : history.loadRuns()) {
    // Only the first pack report decides: a run whose first one failed is passed over even if a
    // later one succeeded.
    const auto pack = std::ranges::find(run.reports, BuildReport::Phase::pack, &BuildReport::phase);
    if (pack != run.reports.end() && pack->status == BuildReport::Status::succeeded) return std::move(run);
  }
  return std::nullopt;
}

}  // namespace

// The keys must stay the same as in writeJson; only "at" and "code" may be missing.
void AgentSummary::readJson(JsonIn& in, Problem& problem) {
  in.required("severity", problem.severity);
  in.required("message", problem.message);
  in.optional("at", problem.at);
  in.required("tool", problem.tool);
  in.optional("code", problem.code);
}

void AgentSummary::writeJson(JsonOut& out, const Problem& problem) {
  out.put("severity", problem.severity);
  out.put("message", problem.message);
  out.put("at", problem.at);
  out.put("tool", problem.tool);
  out.put("code", problem.code);
}

std::optional<std::string> AgentSummary::location(const std::optional<std::string>& file,
                                                  std::optional<std::int64_t> line) {
  if (!file) return std::nullopt;
  return line ? *file + ":" + std::to_string(*line) : *file;
}

// Values are given in the order of Problem's fields, so reordering those means reordering these.
// The cut counts graphemes, so it does not split an accented letter or an emoji.
AgentSummary::Problem AgentSummary::problem(const BuildDiagnostic& diagnostic) {
  return {diagnostic.severity, graphemeCut(diagnostic.message, problemMessageLength),
          location(diagnostic.file, diagnostic.line), diagnostic.tool, diagnostic.code};
}

std::optional<Json> AgentSummary::latestAnalyzerLayout(const RunHistory& history) {
  auto run = newestPackedRun(history);
  return run ? run->logicAnalyzer : std::nullopt;
}

std::optional<LogicAnalyzerSettings::Trigger> AgentSummary::latestAnalyzerTrigger(const RunHistory& history) {
  const auto layout = latestAnalyzerLayout(history);
  // Checks the shape first, so that the key is looked up only in an object that has it.
  if (!layout || !layout->is_object() || !layout->contains("trigger")) return std::nullopt;
  auto trigger = decodeJson<LogicAnalyzerSettings::Trigger>((*layout)["trigger"]);
  // A trigger that does not decode is reported as none, and no older run is tried.
  return trigger ? std::optional(std::move(*trigger)) : std::nullopt;
}

std::optional<Json> AgentSummary::latestVirtualInputLayout(const RunHistory& history) {
  auto run = newestPackedRun(history);
  return run ? run->virtualInputs : std::nullopt;
}

}  // namespace quarnel
