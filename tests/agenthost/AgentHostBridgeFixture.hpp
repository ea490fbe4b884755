#pragma once
// Tool calls as an agent makes them: JSON-RPC lines through the real bridge
// quarnel-mcp to the host's endpoint, from the project folder.

#include "AgentHostToolsFixture.hpp"

#include <chrono>
#include <string>
#include <utility>

namespace quarnel::test {

class AgentHostBridgeFixture : public AgentHostToolsFixture {
 protected:
  /// Initializes and makes one JSON-RPC call through the real bridge
  /// quarnel-mcp in the project folder; whether it ran, and its output.
  std::pair<bool, std::string> bridge(const std::string& call, std::chrono::seconds limit) {
    const std::string lines =
        R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})"
        "\n" + call + "\n";
    return runServing({.executable = QUARNEL_BRIDGE_EXECUTABLE,
                       .workingDirectory = folder,
                       .environment = {{"QUARNEL_MCP_ENDPOINT", endpointLocation().string()},
                                       {"QUARNEL_MCP_NO_LAUNCH", "1"}},
                       .timeout = limit,
                       .standardInput = lines},
                      limit);
  }
};

}  // namespace quarnel::test
