#pragma once
// A host over a temporary folder, driven on a manual main thread.

#include "agenthost/AgentHost.hpp"
#include "common/TestSupport.hpp"
#include "mcp/AgentToolCatalog.hpp"
#include "mcp/MCPServer.hpp"
#include "support/Executor.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quarnel::test {

class AgentHostFixture : public testing::Test {
 protected:
  AgentHost::Services services() {
    AgentHost::Services s;
    s.mainThread = main;
    s.endpointLocation = endpointLocation();
    s.workspaces = [this] { return open; };
    s.home = temp.path();
    s.version = "9.8.7";
    s.instructions = "Call project_info first.";
    return s;
  }
  std::filesystem::path endpointLocation() const { return temp.path() / "run" / "quarnel" / "mcp-endpoint.json"; }

  /// The catalogue's tool whose handler hands the host this request's
  /// operation, build stop and arming, learnt from the handlers themselves.
  static std::optional<std::string> catalogTool(const AgentOperations::Request& request) {
    struct Shape {
      AgentOperations::Operation operation;
      std::optional<AgentOperations::BuildStop> stopAfter;
      bool arm;
      std::string tool;
    };
    static const std::vector<Shape> shapes = [] {
      struct Recorder : AgentOperations {
        std::optional<Request> seen;
        void perform(Request request, MCPTool::Completion) override { seen = std::move(request); }
        MCPTool::Result performNow(const Request& request) override {
          seen = request;
          return std::unexpected(MCPTool::Failure{Cancelled{}});
        }
        std::vector<BoardListEntry> boardList() override { return {}; }
      };
      auto recorder = std::make_shared<Recorder>();
      auto executor = std::make_shared<ManualExecutor>();
      std::vector<Shape> found;
      for (const auto& tool : agentToolCatalog(recorder, executor)) {
        recorder->seen.reset();
        tool.handler(MCPToolCall{JSONValue::object(), {}, {}}, [](MCPTool::Result) {});
        executor->runPending();
        if (const auto& seen = recorder->seen) found.push_back({seen->operation, seen->stopAfter, seen->arm, tool.name});
      }
      return found;
    }();
    for (const auto& shape : shapes)
      if (shape.operation == request.operation && shape.stopAfter == request.stopAfter && shape.arm == request.arm)
        return shape.tool;
    return std::nullopt;
  }

  /// Calls the operation as an agent's tools/call reaches it: through the
  /// server's checks of the arguments against the catalogue's schema, then
  /// the tool's handler; a refused call ends with the server's sentence.
  static void dispatch(AgentHost& host, AgentOperations::Request request, MCPTool::Completion done) {
    const auto name = catalogTool(request);
    if (!name) {
      ADD_FAILURE() << "no tool of the catalogue hands over operation " << int(request.operation);
      return done(std::unexpected(MCPTool::Failure{Cancelled{}}));
    }
    const auto params = JSONValue::object({{"name", *name}, {"arguments", request.arguments}});
    auto checked = host.serverDescription()->checkedCall(params, request.context, request.stop);
    if (!checked) return done(std::unexpected(MCPTool::Failure{MCPToolError{checked.error().message}}));
    checked->tool->handler(std::move(checked->call), std::move(done));
  }

  /// `dispatch` waited for on the main thread.
  MCPTool::Result dispatched(AgentHost& host, AgentOperations::Request request) {
    auto slot = std::make_shared<std::optional<MCPTool::Result>>();
    dispatch(host, std::move(request), [slot](MCPTool::Result result) { *slot = std::move(result); });
    EXPECT_TRUE(pumpUntil([&] { return slot->has_value(); }));
    return slot->value_or(std::unexpected(MCPTool::Failure{Cancelled{}}));
  }

  /// Runs the main thread's work until `ready` holds (at most `limit`).
  bool pumpUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (main->runPending() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  /// Starts the server and waits until the start has settled.
  bool start(AgentHost& host) {
    bool done = false;
    host.startServer([&] { done = true; });
    return pumpUntil([&] { return done; });
  }

  /// The main thread's work while a program runs; a fixture whose windows
  /// wait on the main thread's clock moves it on as well.
  virtual bool serveUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
    return pumpUntil(ready, limit);
  }

  /// Runs a program to its end while the main thread keeps serving.
  std::pair<bool, std::string> runServing(Runner::Request request,
                                          std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::string output;
    std::mutex mutex;
    std::atomic<bool> finished = false;
    bool succeeded = false;
    std::thread child([&] {
      auto result = Runner::run(request, [&](const Runner::Line& line) {
        std::lock_guard guard(mutex);
        output += line.text + "\n";
      });
      succeeded = result && result->succeeded();
      finished = true;
    });
    serveUntil([&] { return finished.load(); }, limit);
    child.join();
    return {succeeded, output};
  }

  TempFolder temp;
  std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
  std::vector<std::shared_ptr<WorkspaceModel>> open;
};

}  // namespace quarnel::test
