#pragma once
// What the agent's tools and the instrument views learn from the run
// history: the instruments built into the bitstream on the board.

#include "flow/BuildDiagnostic.hpp"
#include "flow/RunHistory.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "support/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace quarnel {

// A namespace rather than a type: the answer records of builds, simulations
// and programming runs live beside the areas whose runs they digest.
namespace AgentSummary {

/// One diagnostic as the build, simulation and programming answers give it.
struct Problem {
  BuildDiagnostic::Severity severity = BuildDiagnostic::Severity::error;
  std::string message;
  std::optional<std::string> at;  ///< the file, or the file, ":" and the line
  std::string tool;
  std::optional<BuildDiagnostic::Code> code;
  friend bool operator==(const Problem&, const Problem&) = default;
};

void readJson(JsonIn& in, Problem& problem);
void writeJson(JsonOut& out, const Problem& problem);

/// The longest message a problem carries, in characters as people count them.
inline constexpr std::size_t problemMessageLength = 120;

/// The diagnostic's problem record, its message cut to `problemMessageLength`;
/// the column is left out.
Problem problem(const BuildDiagnostic& diagnostic);

/// The file, or the file, ":" and the line; none without a file.
std::optional<std::string> location(const std::optional<std::string>& file, std::optional<std::int64_t> line);

/// The logic-analyzer layout of the newest run whose first pack report
/// succeeded, as stored (absent when that run has none); nothing when no
/// run got that far. Reads the history afresh on every call.
std::optional<Json> latestAnalyzerLayout(const RunHistory& history);
/// The trigger of that logic-analyzer layout; none without one.
std::optional<LogicAnalyzerSettings::Trigger> latestAnalyzerTrigger(const RunHistory& history);
/// The same for the virtual-input layout.
std::optional<Json> latestVirtualInputLayout(const RunHistory& history);

}  // namespace AgentSummary

}  // namespace quarnel
