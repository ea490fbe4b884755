#pragma once
// The agent operations of the endpoint stand-in: every operation answers
// with a record naming it; open_in_editor without "file" fails as the
// application does; simulate waits until its call is cancelled, and
// project_info reports how many calls were cancelled and how many still wait.

#include "mcp/AgentOperations.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>

namespace quarnel {

class StandInOperations : public AgentOperations {
 public:
  void perform(Request request, MCPTool::Completion done) override;
  MCPTool::Result performNow(const Request& request) override;
  std::vector<BoardListEntry> boardList() override;

 private:
  // A completion holds the endpoint's answer and so the server: kept only
  // until the call ends, it makes no cycle with the server's tools.
  struct Waiting {
    MCPTool::Completion done;
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
  };
  MCPTool::Result answer(const Request& request);
  void waitForCancel(const Request& request, MCPTool::Completion done);
  void cancel(std::uint64_t call);

  std::mutex mutex_;
  std::uint64_t nextCall_ = 0;
  std::int64_t cancelled_ = 0;
  std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace quarnel
