#pragma once
// The short forms in which clocks and critical paths of a build reach an
// agent, in one rounding; problems are the shared record of
// build/AgentSummary.hpp.

#include "flow/AgentSummary.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "support/Json.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct ClockResult {
  std::string clock;
  double achievedMHz = 0;
  std::optional<double> targetMHz;
  bool passed = true;  ///< judged on the unrounded values, at the board's frequency too
  /// The frequency the board runs it at, where the placer timed it at another.
  std::optional<double> boardMHz;
  friend bool operator==(const ClockResult&, const ClockResult&) = default;
};

struct PathResult {
  std::string from;
  std::string to;
  double delayNs = 0;
  std::optional<std::vector<std::string>> sources;
  friend bool operator==(const PathResult&, const PathResult&) = default;
};

/// The clock named as the design names it: an instrumented build's nets
/// ("la_rclk") by the clock they stand for.
ClockResult clockResult(const BuildReport::ClockTiming& clock, const DesignClockNames& names = {});
/// Leaves out sources that are absolute paths or "<...>" and keeps at
/// most `sourceLimit` of the rest.
PathResult pathResult(const BuildReport::CriticalPath& path, std::size_t sourceLimit);
/// Errors, then warnings, then infos, each in gathered order.
std::vector<BuildDiagnostic> sortedBySeverity(std::vector<BuildDiagnostic> diagnostics);

void readJson(JsonIn& in, ClockResult& value);
void writeJson(JsonOut& out, const ClockResult& value);
void readJson(JsonIn& in, PathResult& value);
void writeJson(JsonOut& out, const PathResult& value);

}  // namespace quarnel::AgentSummary
