#pragma once
// A host over a temporary folder, driven on a manual main thread.

#include "agenthost/AgentHost.hpp"
#include "common/TestSupport.hpp"
#include "support/Executor.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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
