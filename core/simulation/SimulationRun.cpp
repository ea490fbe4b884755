#include "simulation/SimulationRun.hpp"

namespace quarnel {

std::string SimulationRun::logPathFor(const Uuid& id) { return "build/.reports/sim/" + id.lowerText() + ".log"; }

std::vector<BuildDiagnostic> SimulationRun::problems() const {
  using Severity = BuildDiagnostic::Severity;
  std::vector<BuildDiagnostic> list = diagnostics;
  const auto add = [&](Severity severity, std::string message, std::optional<std::string> file,
                       std::optional<std::int64_t> line) {
    list.push_back({severity, std::move(message), std::move(file), line, std::nullopt, "vvp", std::nullopt});
  };
  if (outcome) {
    for (const auto& failure : outcome->failures) add(Severity::error, failure.text, failure.file, failure.line);
    for (const auto& warning : outcome->warnings) add(Severity::warning, warning.text, warning.file, warning.line);
  }
  if (status == Status::timedOut)
    add(Severity::error, "The simulation didn't finish in time (no $finish?)", testbench, std::nullopt);
  if (status == Status::noVerdict)
    add(Severity::warning, "The testbench finished without printing PASS or FAIL", testbench, std::nullopt);
  return list;
}

namespace {
// A date with a fraction does not read, so that a record always compares
// equal to what it was written from.
bool wholeSecondDate(const std::string& text) { return text.size() >= 20 && text.find('.') == std::string::npos; }
}  // namespace

void readJson(JsonIn& in, SimulationRun& run) {
  std::string id, started;
  in.required("id", id);
  in.required("started", started);
  if (in.failed()) return;
  const auto uuid = Uuid::parse(id);
  if (!uuid) return in.fail(JsonError::Kind::dataCorrupted, "The run id is not a UUID.");
  const auto date = wholeSecondDate(started) ? parseISO8601(started) : std::nullopt;
  if (!date) return in.fail(JsonError::Kind::dataCorrupted, "The start is not a date in whole seconds.");
  run.id = *uuid;
  run.started = *date;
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
}

}  // namespace quarnel
