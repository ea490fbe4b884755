// pin_states: the window's live pin monitor samples the board's pins by
// JTAG boundary scan for the asked window (starting the monitor when it
// doesn't run, and stopping it again), answered per design signal.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/PinStatesAnswer.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>

namespace quarnel {

namespace {

/// A whole number of milliseconds from 50 to 10,000; 1,000 when absent or
/// not whole.
std::int64_t readingMilliseconds(const JSONValue& arguments) {
  const auto member = arguments.member("duration_ms");
  const auto value = member ? member->intValue() : std::nullopt;
  return std::clamp<std::int64_t>(value.value_or(1000), 50, 10000);
}

std::vector<std::string> askedSignals(const JSONValue& arguments) {
  std::vector<std::string> names;
  const auto member = arguments.member("signals");
  for (const auto& element : member ? member->arrayValue().value_or(std::vector<JSONValue>{}) : std::vector<JSONValue>{})
    if (auto name = element.stringValue()) names.push_back(std::move(*name));
  return names;
}

}  // namespace

void AgentHost::pinStates(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  if (!workspace || contextOf(*workspace).isClosed())
    return done(std::unexpected(toolFailure("Open the project in Quarnel first: the pins are read through its window.")));
  const auto seconds = double(readingMilliseconds(request.arguments)) / 1000;
  capabilityOf<LivePinsModel>(*workspace)
      .pinsForAgent(seconds, [weak = std::weak_ptr(workspace), asked = askedSignals(request.arguments),
                              done = std::move(done)](auto reading) {
        if (!reading) return done(std::unexpected(toolFailure(reading.error())));
        const auto model = weak.lock();
        const auto entry = model ? capabilityOf<ProjectBoardModel>(*model).projectBoardEntry() : std::nullopt;
        const auto idcode = model ? capabilityOf<LivePinsModel>(*model).pinMonitor->foundIDCODE.get() : std::nullopt;
        done(checkedResult(AgentSummary::answerJson(
            AgentSummary::pinStates(reading->capture, reading->signals,
                                    entry ? std::optional(entry->board.name) : std::nullopt, idcode, asked))));
      });
}

}  // namespace quarnel
