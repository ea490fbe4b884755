// The endpoint stand-in's operations, which the bridge tests run as the
// application: a waiting call keeps its completion only while it waits.
#include "mcp/server/StandInOperations.hpp"

#include "mcp/AgentToolCatalog.hpp"
#include "mcp/MCPServer.hpp"
#include "support/Executor.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(StandInOperations, ACancelledCallLeavesNothingHoldingTheServer) {
  auto server = std::make_shared<MCPServer>(
      MCPServer::Info{"quarnel", "1", {}},
      MCPToolRegistry(agentToolCatalog(std::make_shared<StandInOperations>(), std::make_shared<ManualExecutor>())));
  const auto simulate = JSONRPC::Request{1, "tools/call", JSONValue::object({{"name", "simulate"}})};
  std::vector<std::stop_source> calls(2);
  std::vector<MCPServer::Answer> answers;
  // As the endpoint's answer does, each completion holds the server.
  for (auto& call : calls)
    server->handle(simulate, {}, call.get_token(), [&answers, server](MCPServer::Answer a) { answers.push_back(a); });
  EXPECT_EQ(server.use_count(), 3);
  for (auto& call : calls) call.request_stop();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_NE(answers[0].body->find("cancelled"), std::string::npos) << *answers[0].body;
  EXPECT_EQ(server.use_count(), 1) << "a fired stop callback still holds its call's completion";
}

}  // namespace
}  // namespace quarnel
