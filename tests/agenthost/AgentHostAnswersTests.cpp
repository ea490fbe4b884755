/*
 * Checks how an answer becomes what an agent receives, in two stages: AgentHost builds an output
 * of JSON text and a structured value, and MCPServer::toolResult wraps that into the reply. The
 * tests compare the text after the first stage and isError, content and structuredContent after
 * the second. Structured content goes out as an object, so a list from the generic form and a
 * failed call are sent without it.
 */
#include "agenthost/AgentHost.hpp"

#include "mcp/MCPServer.hpp"
#include "support/Date.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

struct Answer {
  std::string path;
  std::optional<std::string> note;
  double figure = 0;
  Date finished;
  friend bool operator==(const Answer&, const Answer&) = default;
};
// The keys go in unsorted, so the alphabetical order the first test expects has to come from the
// encoding.
void writeJson(JsonOut& out, const Answer& a) {
  out.put("path", a.path);
  out.put("note", a.note);
  out.put("figure", a.figure);
  out.put("finished", a.finished);
}

TEST(AgentHostAnswers, TextIsCompactSortedWithPlainSlashesAndStructuredIsTheSameValue) {
  // The empty note must vanish from the text, not appear as null. 1767225600 seconds are 20454
  // days of 86400 seconds after 1970, which gives midnight UTC on 2026-01-01.
  Answer answer{"src/top.v", std::nullopt, 1.5, Date(std::chrono::seconds(1767225600))};
  const auto output = AgentHost::makeToolResultGeneric(answer);
  EXPECT_EQ(output.text, R"({"figure":1.5,"finished":"2026-01-01T00:00:00Z","path":"src/top.v"})");
  ASSERT_TRUE(output.structured);
  EXPECT_EQ(output.structured->encodedData(), output.text);
  EXPECT_TRUE(output.images.empty());
  const auto result = MCPServer::toolResult(output);
  EXPECT_EQ(result.find("isError")->get<bool>(), false);
  ASSERT_TRUE(result.find("structuredContent"));
  EXPECT_EQ(*result.find("structuredContent"), output.structured->json());
}

// One number with no JSON form used to turn the whole answer into "null".
TEST(AgentHostAnswers, ANonFiniteNumberBecomesNullWhereItStands) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // One bad number sits in a nested object and one in an array; their neighbours 12.5, 1 and 3
  // must come through unchanged.
  const Json answer{{"fmax", {{"clk", nan}, {"slow", 12.5}}}, {"list", Json::array({1, inf, 3})}, {"name", "x"}};
  const auto output = AgentHost::makeToolResult(answer);
  EXPECT_EQ(output.text, R"({"fmax":{"clk":null,"slow":12.5},"list":[1,null,3],"name":"x"})");
  ASSERT_TRUE(output.structured);
  EXPECT_TRUE(MCPServer::toolResult(output).find("structuredContent"));
  EXPECT_EQ(MCPServer::toolResult(output).find("isError")->get<bool>(), false);
  // Here the number is the whole answer, so null for all of it is right.
  EXPECT_EQ(AgentHost::encodeResult(Json(nan)), "null");
}

// Clients refuse a result whose structured content is not an object, so a
// list answer keeps its text and sends its list inside an object.
TEST(AgentHostAnswers, ListAnswersSendAnObjectAsStructuredContent) {
  const auto output = boardListResult({{"icebreaker", "iCEBreaker", "1BitSquared", "ice40 up5k"}});
  EXPECT_EQ(output.text, R"([{"id":"icebreaker","name":"iCEBreaker","part":"ice40 up5k","vendor":"1BitSquared"}])");
  const auto result = MCPServer::toolResult(output);
  const Json* structured = result.find("structuredContent");
  ASSERT_TRUE(structured);
  EXPECT_EQ(structured->at("boards").at(0).at("id"), "icebreaker");

  // A list from the generic form is sent as text only.
  const auto generic = AgentHost::makeToolResult(Json::array({1, 2}));
  EXPECT_EQ(generic.text, "[1,2]");
  EXPECT_FALSE(MCPServer::toolResult(generic).find("structuredContent"));
}

TEST(AgentHostAnswers, AToolErrorReachesTheAgentAsItsSentence) {
  // A failure takes the same path through toolResult as a good output, but sets isError and
  // carries its sentence as the first content item.
  const MCPTool::Result failed = std::unexpected(MCPTool::Failure{MCPToolError{"No Quarnel project in /x."}});
  const auto result = MCPServer::toolResult(failed);
  EXPECT_EQ(result.find("isError")->get<bool>(), true);
  EXPECT_FALSE(result.find("structuredContent"));
  EXPECT_EQ(result.find("content")->at(0).at("text"), "No Quarnel project in /x.");
}

}  // namespace
}  // namespace quarnel
