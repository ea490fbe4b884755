/*
 * Condenses lint findings into counts and a short list. The counts cover all findings, while the
 * list holds the first ones after sorting by severity, so a cut drops the least severe. The JSON
 * pairs below must keep the same keys on both sides.
 */
#include "answers/LintSummary.hpp"

#include "answers/BuildResults.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

namespace {

std::optional<std::string> place(const BuildDiagnostic& finding) {
  if (!finding.file) return std::nullopt;
  std::string at = *finding.file;
  if (finding.line) at += ":" + std::to_string(*finding.line);
  if (finding.column) at += ":" + std::to_string(*finding.column);
  return at;
}

}  // namespace

LintSummary lintSummary(const std::vector<BuildDiagnostic>& findings, bool strict,
                        const std::optional<std::string>& testbench, std::size_t limit) {
  using Severity = BuildDiagnostic::Severity;
  LintSummary summary;
  summary.errors = problemCount(findings, Severity::error);
  summary.warnings = problemCount(findings, Severity::warning);
  summary.notes = problemCount(findings, Severity::info);
  const auto ordered = sortedBySeverity(findings);
  // The smaller of the two sizes bounds the loop, so a limit beyond the number of findings is fine
  // and a limit of 0 lists none.
  for (std::size_t i = 0; i < std::min(limit, ordered.size()); ++i) {
    const auto& finding = ordered[i];
    summary.problems.push_back({finding.severity, place(finding), finding.code, finding.message});
  }
  // 45 findings with a limit of 30 leave 15 omitted; when all fit, the field stays unset.
  if (ordered.size() > limit) summary.omitted = std::int64_t(ordered.size() - limit);
  if (strict) summary.strict = true;
  summary.testbench = testbench;
  return summary;
}

void readJson(JsonIn& in, LintProblem& value) {
  in.required("severity", value.severity);
  in.optional("at", value.at);
  in.optional("code", value.code);
  in.required("message", value.message);
}

void writeJson(JsonOut& out, const LintProblem& value) {
  out.put("severity", value.severity);
  out.put("at", value.at);
  out.put("code", value.code);
  out.put("message", value.message);
}

void readJson(JsonIn& in, LintSummary& value) {
  in.required("errors", value.errors);
  in.required("warnings", value.warnings);
  in.required("notes", value.notes);
  in.required("problems", value.problems);
  in.optional("omitted", value.omitted);
  in.optional("strict", value.strict);
  in.optional("testbench", value.testbench);
}

void writeJson(JsonOut& out, const LintSummary& value) {
  out.put("errors", value.errors);
  out.put("warnings", value.warnings);
  out.put("notes", value.notes);
  out.put("problems", value.problems);
  out.put("omitted", value.omitted);
  out.put("strict", value.strict);
  out.put("testbench", value.testbench);
}

}  // namespace quarnel::AgentSummary
