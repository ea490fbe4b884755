#pragma once
// What Verilator found in the design, most severe first, as an agent reads
// it.

#include "flow/BuildDiagnostic.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct LintProblem {
  BuildDiagnostic::Severity severity = BuildDiagnostic::Severity::error;
  std::optional<std::string> at;  ///< file, then :line and :column when known
  std::optional<BuildDiagnostic::Code> code;
  std::string message;
  friend bool operator==(const LintProblem&, const LintProblem&) = default;
};

struct LintSummary {
  std::int64_t errors = 0;
  std::int64_t warnings = 0;
  std::int64_t notes = 0;
  std::vector<LintProblem> problems;
  std::optional<std::int64_t> omitted;
  std::optional<bool> strict;  ///< only ever true
  std::optional<std::string> testbench;
  friend bool operator==(const LintSummary&, const LintSummary&) = default;
};

inline constexpr std::size_t lintProblemLimit = 30;

LintSummary lintSummary(const std::vector<BuildDiagnostic>& findings, bool strict,
                        const std::optional<std::string>& testbench, std::size_t limit = lintProblemLimit);

void readJson(JsonIn& in, LintProblem& value);
void writeJson(JsonOut& out, const LintProblem& value);
void readJson(JsonIn& in, LintSummary& value);
void writeJson(JsonOut& out, const LintSummary& value);

}  // namespace quarnel::AgentSummary
