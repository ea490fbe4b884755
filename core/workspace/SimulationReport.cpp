/*
 * Turns a SimulationRun into strings and rows that a view can show as they are. The functions keep
 * no state, so they can be called in any order. Both row lists come from messageRows and differ
 * only in their source, symbol and tone. A run without an outcome yields no rows and no simulated
 * time, while its title, status and duration still work.
 */
#include "workspace/SimulationReport.hpp"

#include "support/ByteCountText.hpp"
#include "support/Date.hpp"
#include "support/DurationText.hpp"

#include <filesystem>

namespace quarnel {

namespace {

using SimulationReportTone = SimulationReport::Tone;
using Message = SimulationOutcome::Message;

// Dereferences run.outcome unchecked, so callers return early when it is empty.
std::vector<SimulationReport::MessageRow> messageRows(const SimulationRun& run, const std::vector<Message>& messages,
                                                      const char* symbol, SimulationReportTone tone) {
  std::vector<SimulationReport::MessageRow> rows;
  const auto& endTime = run.outcome->endTime;
  for (const auto& message : messages) {
    SimulationReport::MessageRow row;
    row.symbol = symbol;
    row.tone = tone;
    row.text = message.shownText();
    // A message's time is a bare count that needs the end time's unit, so without an end time the
    // row shows none.
    if (message.time && endTime) row.time = SimulationReport::timeText(*message.time, endTime->unit);
    if (message.file) {
      // The row shows only the file name, with 0 for a missing line; the problem below keeps the
      // full path and the empty line.
      row.location = std::filesystem::path(*message.file).filename().string() + ":" +
                     std::to_string(message.line.value_or(0));
      row.problem = BuildDiagnostic{BuildDiagnostic::Severity::error, row.text, message.file, message.line,
                                    std::nullopt, "vvp", std::nullopt};
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::string SimulationReport::title(const SimulationRun& run) {
  return "Simulation of " + run.testbench + ", " + localDateTimeText(run.started);
}

std::string SimulationReport::statusSymbol(SimulationRun::Status status) {
  using S = SimulationRun::Status;
  if (status == S::passed) return "checkmark.circle.fill";
  if (status == S::noVerdict || status == S::cancelled) return "questionmark.circle";
  // Any status not named above shows as a failure, and so would a newly added one.
  return "xmark.octagon.fill";
}

SimulationReportTone SimulationReport::statusTone(SimulationRun::Status status) {
  using S = SimulationRun::Status;
  if (status == S::passed) return SimulationReportTone::green;
  if (status == S::noVerdict || status == S::cancelled) return SimulationReportTone::orange;
  return SimulationReportTone::red;
}

std::optional<std::string> SimulationReport::simulatedText(const SimulationRun& run) {
  if (!run.outcome || !run.outcome->endTime) return std::nullopt;
  const auto& end = *run.outcome->endTime;
  const auto seconds = SimulationOutcome::parseTimescale(end.value, end.unit);
  if (!seconds) return std::nullopt;
  // Seconds are scaled to femtoseconds for formatSignificant: 2.5 µs is 2.5e-6 s, passed as 2.5e9.
  return "\u00B7 simulated " + formatSignificant(*seconds * 1e15);
}

std::string SimulationReport::durationText(const SimulationRun& run) {
  return "\u00B7 " + localDecimal(run.duration, 1) + " s";
}

std::string SimulationReport::timeText(std::uint64_t time, const std::string& unit) {
  return formatSignificant(SimulationOutcome::parseTimescale(time, unit).value_or(0) * 1e15);
}

std::vector<SimulationReport::MessageRow> SimulationReport::failureRows(const SimulationRun& run) {
  if (!run.outcome) return {};
  return messageRows(run, run.outcome->failures, "xmark.octagon.fill", SimulationReportTone::red);
}

std::vector<SimulationReport::MessageRow> SimulationReport::warningRows(const SimulationRun& run) {
  if (!run.outcome) return {};
  return messageRows(run, run.outcome->warnings, "exclamationmark.triangle.fill", SimulationReportTone::orange);
}

std::string SimulationReport::outputText(const std::vector<std::string>& lines) {
  const std::size_t first = lines.size() > outputLines ? lines.size() - outputLines : 0;
  std::string text = first ? "\u2026\n" : "";
  for (std::size_t i = first; i < lines.size(); ++i) text += (i > first ? "\n" : "") + lines[i];
  return text;
}

}  // namespace quarnel
