#pragma once
// What the agent's tools and the instrument views learn from the run
// history: the instruments built into the bitstream on the board.

#include "build/RunHistory.hpp"
#include "support/Json.hpp"

#include <optional>

namespace quarnel {

namespace AgentSummary {

/// The logic-analyzer layout of the newest run whose first pack report
/// succeeded, as stored (absent when that run has none); nothing when no
/// run got that far. Reads the history afresh on every call.
std::optional<Json> latestAnalyzerLayout(const RunHistory& history);
/// The same for the virtual-input layout.
std::optional<Json> latestVirtualInputLayout(const RunHistory& history);

}  // namespace AgentSummary

}  // namespace quarnel
