// A running endpoint for real MCP clients: the agent tool catalog over fake
// agent operations. It prints "<port> <token>" on one line and serves until
// its standard input closes. With "--endpoint-file PATH" it stands in for the
// application instead: it publishes the endpoint file there as the agent
// host does and serves until SIGTERM or SIGINT, then removes the file.

#include "mcp/AgentToolCatalog.hpp"
#include "mcp/server/StandInOperations.hpp"
#include "mcp/MCPEndpointFile.hpp"
#include "mcp/MCPHTTPServer.hpp"
#include "support/Executor.hpp"
#include "support/SerialQueue.hpp"

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>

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
  auto tools = agentToolCatalog(std::make_shared<StandInOperations>(), mainThread);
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
