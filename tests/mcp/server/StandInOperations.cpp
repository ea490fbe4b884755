/*
 * Answers requests by echoing them as a JSON record, except that a simulate call given to perform
 * is parked until its stop token fires. Its completion then waits in a map, and the stop callback
 * leads to cancel, which takes it out and ends the call as cancelled. One mutex guards the map and
 * the counters, and completions run outside it.
 */
#include "mcp/server/StandInOperations.hpp"

#include <algorithm>

namespace quarnel {

void StandInOperations::perform(Request request, MCPTool::Completion done) {
  if (request.operation == Operation::simulate) return waitForCancel(request, std::move(done));
  done(answer(request));
}

MCPTool::Result StandInOperations::performNow(const Request& request) {
  if (request.operation == Operation::openInEditor && !request.arguments.member("file"))
    return std::unexpected(MCPTool::Failure{MCPToolError{"\"file\" is missing."}});
  return answer(request);
}

std::vector<AgentOperations::BoardListEntry> StandInOperations::boardList() {
  return {{"lattice.icebreaker", "iCEBreaker", "1BitSquared", "ice40-up5k-sg48"}};
}

MCPTool::Result StandInOperations::answer(const Request& request) {
  auto record = JSONValue::object({{"operation", int(request.operation)}, {"arguments", request.arguments}});
  if (request.context.projectRoot) record.set("project", request.context.projectRoot->string());
  if (request.operation == Operation::projectInfo) {
    std::lock_guard lock(mutex_);
    record.set("cancelledCalls", cancelled_);
    // A cancelled call can stay in the map with an empty completion, so entries are tested, not
    // just counted: two calls with one cancelled give 1.
    record.set("waitingCalls", std::int64_t(std::ranges::count_if(waiting_, [](const auto& entry) {
                 return bool(entry.second.done);
               })));
  }
  return MCPToolOutput{record.encodedData(), record, {}};
}

void StandInOperations::waitForCancel(const Request& request, MCPTool::Completion done) {
  std::unique_lock lock(mutex_);
  // The callbacks that have fired go here, never inside their own call.
  std::erase_if(waiting_, [](const auto& entry) { return !entry.second.done; });
  const auto call = nextCall_++;
  // Stored before the stop callback exists, because a token already stopped runs cancel inside the
  // callback's constructor, and cancel needs to find the completion.
  waiting_[call].done = std::move(done);
  lock.unlock();
  // Runs at once when the call was cancelled already, so made unlocked.
  auto onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
      request.stop, std::function<void()>([this, call] { cancel(call); }));
  lock.lock();
  // Looked up again because the entry may be gone: once cancelled, it can be swept out by another
  // simulate call while the lock is free.
  if (auto found = waiting_.find(call); found != waiting_.end()) found->second.onStop = std::move(onStop);
}

void StandInOperations::cancel(std::uint64_t call) {
  MCPTool::Completion done;
  {
    std::lock_guard lock(mutex_);
    // The emptied entry stays behind, marked as finished for a later sweep.
    done = std::exchange(waiting_[call].done, nullptr);
    ++cancelled_;
  }
  // Called unlocked, so a completion that comes back into this object can take the mutex.
  done(std::unexpected(MCPTool::Failure{Cancelled{}}));
}

}  // namespace quarnel
