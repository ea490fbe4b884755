#pragma once
// A host over a temporary folder, driven on a manual main thread.

#include "agenthost/AgentHost.hpp"
#include "common/TestSupport.hpp"
#include "support/Executor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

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

  /// Runs the main thread's work until `ready` holds (at most 10 s).
  bool pumpUntil(const std::function<bool()>& ready) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

  TempFolder temp;
  std::shared_ptr<ManualExecutor> main = std::make_shared<ManualExecutor>();
  std::vector<std::shared_ptr<WorkspaceModel>> open;
};

}  // namespace quarnel::test
