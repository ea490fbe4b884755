/*
 * Derives the problems and the failure cause of a stored run and converts the run to and from
 * JSON. problems() joins the compile diagnostics with the outcome's messages and a closing word
 * chosen by the status, and failureCause() explains a failed run whose outcome lists no failure.
 */
#include "simulation/SimulationRun.hpp"

#include "flow/StoredRecords.hpp"

#include <algorithm>

namespace quarnel {

// The id is in lower case here but in upper case in the record, so the two differ as plain text.
std::string SimulationRun::logPathFor(const Uuid& id) { return "build/.reports/sim/" + id.lowerText() + ".log"; }

std::vector<BuildDiagnostic> SimulationRun::problems() const {
  using Severity = BuildDiagnostic::Severity;
  std::vector<BuildDiagnostic> list = diagnostics;
  // The tool name "vvp" sets these entries apart from the compile step's; the agent summary checks
  // it when it drops failures it has already listed.
  const auto add = [&](Severity severity, std::string message, std::optional<std::string> file,
                       std::optional<std::int64_t> line) {
    list.push_back({severity, std::move(message), std::move(file), line, std::nullopt, "vvp", std::nullopt});
  };
  if (outcome) {
    for (const auto& failure : outcome->failures) add(Severity::error, failure.shownText(), failure.file, failure.line);
    for (const auto& warning : outcome->warnings)
      add(Severity::warning, warning.shownText(), warning.file, warning.line);
  }
  // Neither of these two endings belongs to a statement, so they name the testbench without a
  // line.
  if (status == Status::timedOut)
    add(Severity::error, "The simulation didn't finish in time (no $finish?)", testbench, std::nullopt);
  if (status == Status::noVerdict)
    add(Severity::warning, "The testbench finished without printing PASS or FAIL", testbench, std::nullopt);
  return list;
}

std::optional<std::string> SimulationRun::failureCause() const {
  // A run with status compileFailed also gives none. Past this test the outcome adds no errors of
  // its own, so searching the diagnostics finds the same first error as searching problems()
  // would.
  if (status != Status::failed || (outcome && !outcome->failures.empty())) return std::nullopt;
  const auto cause = std::ranges::find(diagnostics, BuildDiagnostic::Severity::error, &BuildDiagnostic::severity);
  return cause == diagnostics.end() ? std::nullopt : std::optional(cause->message);
}

void readJson(JsonIn& in, SimulationRun& run) {
  // This call takes care of "id" and "started"; when it returns false, the other fields are left
  // untouched.
  if (!readRecordStart(in, run.id, run.started)) return;
  in.required("testbench", run.testbench);
  in.required("module", run.module);
  in.required("status", run.status);
  in.required("diagnostics", run.diagnostics);
  in.optional("outcome", run.outcome);
  in.optional("vcd", run.vcd);
  in.optional("toolchain", run.toolchain);
  in.required("commandLines", run.commandLines);
  in.required("logPath", run.logPath);
  in.required("duration", run.duration);
  in.optional("writeWall", run.writeWall);
}

void writeJson(JsonOut& out, const SimulationRun& run) {
  out.put("id", run.id.upperText());
  out.put("started", iso8601(run.started));
  out.put("testbench", run.testbench);
  out.put("module", run.module);
  out.put("status", run.status);
  out.put("diagnostics", run.diagnostics);
  out.put("outcome", run.outcome);
  out.put("vcd", run.vcd);
  out.put("toolchain", run.toolchain);
  out.put("commandLines", run.commandLines);
  out.put("logPath", run.logPath);
  out.put("duration", run.duration);
  out.put("writeWall", run.writeWall);
}

}  // namespace quarnel
