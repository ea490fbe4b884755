/*
 * Sums up the programming phase of a build run for an agent, joining what the run's report
 * recorded with what the user confirmed, and converts that summary to and from JSON. Status, time
 * and problems come from the report; board, device, target, bitstream and flash data come from the
 * confirmation.
 */
#include "answers/ProgramSummary.hpp"

#include "answers/BuildSummary.hpp"
#include "project/FlashData.hpp"

#include <fmt/format.h>

#include <ranges>

namespace quarnel::AgentSummary {

// The offset is padded to at least six hex digits: 0x1000 reads 0x001000, while a larger one such
// as 0x1000000 keeps all seven.
std::string flashDataLine(const FlashDataImage& image) {
  return fmt::format("{} at 0x{:06X}", FlashData::imageName(image), image.offset);
}

std::optional<ProgramSummary> programSummary(const BuildRun& run, const ProgramConfirmed& confirmed) {
  const auto report = run.reportForPhase(BuildReport::Phase::program);
  if (!report) return std::nullopt;
  ProgramSummary summary;
  summary.id = run.id.lowerText();
  summary.status = report->status;
  summary.board = confirmed.board;
  summary.device = confirmed.device;
  summary.target = confirmed.target;
  summary.bitstream = confirmed.bitstream;
  summary.seconds = durationSeconds(report->duration);
  // Info messages are filtered out before the limit applies, so they can't use up the places of
  // warnings and errors. The view is lazy and reads from report, which must outlive the loop
  // below.
  auto shown = report->diagnostics | std::views::filter([](const BuildDiagnostic& diagnostic) {
                 return diagnostic.severity != BuildDiagnostic::Severity::info;
               }) |
               std::views::take(programProblemLimit);
  for (const auto& diagnostic : shown) summary.problems.push_back(problem(diagnostic));
  // Without images the list stays absent instead of empty.
  if (!confirmed.flashData.empty()) {
    summary.flashData.emplace();
    for (const auto& image : confirmed.flashData) summary.flashData->push_back(flashDataLine(image));
  }
  if (confirmed.dataOnly) summary.dataOnly = true;
  return summary;
}

void readJson(JsonIn& in, ProgramSummary& value) {
  in.required("id", value.id);
  in.required("status", value.status);
  in.required("board", value.board);
  in.required("device", value.device);
  in.required("target", value.target);
  in.required("bitstream", value.bitstream);
  in.required("seconds", value.seconds);
  in.required("problems", value.problems);
  in.optional("flashData", value.flashData);
  in.optional("dataOnly", value.dataOnly);
}

void writeJson(JsonOut& out, const ProgramSummary& value) {
  out.put("id", value.id);
  out.put("status", value.status);
  out.put("board", value.board);
  out.put("device", value.device);
  out.put("target", value.target);
  out.put("bitstream", value.bitstream);
  out.put("seconds", value.seconds);
  out.put("problems", value.problems);
  out.put("flashData", value.flashData);
  // A false value is left out just like an absent one, so a reader sees this key only as true.
  if (value.dataOnly == true) out.put("dataOnly", true);
}

}  // namespace quarnel::AgentSummary
