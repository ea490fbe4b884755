// A running endpoint for real MCP clients: the agent tool catalog over fake
// agent operations. It prints "<port> <token>" on one line and serves until
// its standard input closes. With "--endpoint-file PATH" it stands in for the
// application instead: it publishes the endpoint file there as the agent
// host does and serves until SIGTERM or SIGINT, then removes the file.
//
// The fake answers every operation with a record naming it; open_in_editor
// without "file" fails as the application does; simulate waits until its
// call is cancelled, and project_info reports how many calls were and how
// many still wait.

#include "mcp/AgentToolCatalog.hpp"
#include "mcp/MCPEndpointFile.hpp"
#include "mcp/MCPHTTPServer.hpp"
#include "support/Executor.hpp"
#include "support/SerialQueue.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <iostream>
#include <mutex>
#include <string>

namespace quarnel {
namespace {

class FakeOperations : public AgentOperations {
 public:
  void perform(Request request, MCPTool::Completion done) override {
    if (request.operation == Operation::simulate) return waitForCancel(std::move(request), std::move(done));
    done(answer(request));
  }
  MCPTool::Result performNow(const Request& request) override {
    if (request.operation == Operation::openInEditor && !request.arguments.member("file"))
      return std::unexpected(MCPTool::Failure{MCPToolError{"\"file\" is missing."}});
    return answer(request);
  }
  std::vector<BoardListEntry> boardList() override {
    return {{"lattice.icebreaker", "iCEBreaker", "1BitSquared", "ice40-up5k-sg48"}};
  }

 private:
  MCPTool::Result answer(const Request& request) {
    auto record = JSONValue::object({{"operation", int(request.operation)}, {"arguments", request.arguments}});
    if (request.context.projectRoot) record.set("project", request.context.projectRoot->string());
    if (request.operation == Operation::projectInfo) {
      std::lock_guard lock(mutex_);
      record.set("cancelledCalls", std::int64_t(cancelled_.load()));
      record.set("waitingCalls", std::int64_t(waiting_.size()) - cancelled_.load());
    }
    return MCPToolOutput{record.encodedData(), record, {}};
  }

  void waitForCancel(Request request, MCPTool::Completion done) {
    std::lock_guard lock(mutex_);
    auto callback = std::make_shared<std::optional<std::stop_callback<std::function<void()>>>>();
    callback->emplace(request.stop, std::function<void()>([this, done] {
                        ++cancelled_;
                        done(std::unexpected(MCPTool::Failure{Cancelled{}}));
                      }));
    waiting_.push_back(std::move(callback));
  }

  std::atomic<int> cancelled_{0};
  std::mutex mutex_;
  std::vector<std::shared_ptr<std::optional<std::stop_callback<std::function<void()>>>>> waiting_;
};

}  // namespace
}  // namespace quarnel

int main(int argc, char** argv) {
  using namespace quarnel;
  std::optional<std::filesystem::path> endpointFile;
  if (argc == 3 && std::string_view(argv[1]) == "--endpoint-file") endpointFile = argv[2];
  // Blocked before any thread starts, so that only sigwait receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  if (endpointFile) pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  auto mainThread = std::make_shared<SerialQueue>("main");
  auto tools = agentToolCatalog(std::make_shared<FakeOperations>(), mainThread);
  auto core = std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "0.0-test", "Call project_info first."},
                                          MCPToolRegistry(std::move(tools)));
  MCPHTTPServer server(core, MCPHTTPServer::makeToken());
  auto port = server.start();
  if (!port) {
    std::cerr << port.error().message() << "\n";
    return 1;
  }
  std::cout << *port << " " << server.token() << std::endl;
  if (endpointFile) {
    if (auto written = MCPEndpointFile(*port, server.token(), ::getpid()).write(*endpointFile); !written) {
      std::cerr << written.error().message() << "\n";
      return 1;
    }
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
    std::filesystem::remove(*endpointFile);
    return 0;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  server.stop();
  return 0;
}
