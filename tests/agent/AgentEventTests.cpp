/*
 * Checks how one line of JSON from the agent's CLI becomes an AgentEvent, and how the lines
 * written back to it are spelled. For reading, parseLine returns an optional whose event holds one
 * alternative of a variant, chosen by the line's type and, where there is one, its subtype. The
 * tests unwrap it through a shared helper and compare parsed structs field by field or as a whole.
 * In the cases here a field of the wrong JSON type falls back to a default and doesn't cost the
 * line. Written lines are compared byte for byte, key order included.
 */
#include "agent/AgentEvent.hpp"

#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using E = AgentEvent;

// A line that isn't read fails the test but still gives a default event, because the fatal ASSERT
// macros can't be used in a function that returns a value. A later std::get for another
// alternative then throws.
AgentEvent parsed(std::string_view line) {
  auto event = AgentEvent::parseLine(line);
  EXPECT_TRUE(event) << line;
  return event.value_or(AgentEvent{});
}

TEST(AgentEventTest, LinesThatAreNotObjectsYieldNothing) {
  // Valid JSON is not enough: an array, a string and a number are refused like plain text. The
  // last line breaks off inside its object.
  for (auto line : {"", "plain text", "[1,2]", "\"text\"", "42", "{\"type\":"})
    EXPECT_FALSE(AgentEvent::parseLine(line)) << line;
}

TEST(AgentEventTest, TypesAreComparedExactly) {
  struct Case {
    std::string_view line;
    AgentEvent::Value expected;
  };
  // A missing type and a type that isn't a string both read as Unknown with an empty name, and
  // "System" isn't folded to lower case. A control or stream line without its payload keeps its
  // alternative with default fields, while a bare rate_limit_event stays Unknown under its own
  // name.
  const std::vector<Case> cases{
      {R"({})", E::Unknown{""}},
      {R"({"type":3})", E::Unknown{""}},
      {R"({"type":"System"})", E::Unknown{"System"}},
      {R"({"type":"system"})", E::System{""}},
      {R"({"type":"system","subtype":"init"})", E::SystemInit{}},
      {R"({"type":"control_cancel_request","request_id":"r"})", E::ControlCancel{"r"}},
      {R"({"type":"rate_limit_event"})", E::Unknown{"rate_limit_event"}},
      {R"({"type":"control_request"})", E::ControlRequest{"", E::ControlRequest::Other{""}}},
      {R"({"type":"control_response"})", E::ControlResponse{}},
      {R"({"type":"stream_event"})", E::StreamDelta{}},
  };
  for (const auto& item : cases) EXPECT_EQ(parsed(item.line).value, item.expected) << item.line;
}

TEST(AgentEventTest, SystemInitKeepsOnlyWellFormedServersAndTools) {
  const auto event = parsed(
      R"({"type":"system","subtype":"init","session_id":"s","claude_code_version":"2.1.300","tools":["Bash",3,"Write"],)"
      R"("mcp_servers":[{"status":"x"},{"name":4},{},"quarnel",{"name":"quarnel","status":"connected"},{"name":"b"}]})");
  // The reference points into event, which is why the parsed value is kept in a named variable.
  const auto& init = std::get<E::SystemInit>(event.value);
  EXPECT_EQ(init.sessionID, "s");
  EXPECT_EQ(init.version, "2.1.300");
  // The number between the two names is skipped and the rest keeps its order.
  EXPECT_EQ(init.tools, (std::vector<std::string>{"Bash", "Write"}));
  // Of six entries two survive: a server needs to be an object with a string as its name, while a
  // missing status only becomes "".
  EXPECT_EQ(init.mcpServers, (std::vector<E::MCPServerStatus>{{"quarnel", "connected"}, {"b", ""}}));
}

TEST(AgentEventTest, MessagesReadBlocksAndParentOnlyFromTheLine) {
  const auto assistant = parsed(
      R"({"type":"assistant","parent_tool_use_id":null,"message":{"id":"m","parent_tool_use_id":"inner","content":[)"
      R"({"type":"text","text":"hi"},{"type":"thinking","thinking":"hm"},{"type":"tool_use","id":"t","name":"Bash"},)"
      R"({"type":"tool_use","id":"u","name":"X","input":null},{"type":"image"},7],"usage":{"input_tokens":5}}})");
  const auto& message = std::get<E::AssistantMessage>(assistant.value);
  EXPECT_EQ(message.messageID, "m");
  // The message's own "inner" is ignored, and null on the line itself counts as no parent.
  EXPECT_EQ(message.parentToolUseID, std::nullopt);
  EXPECT_EQ(message.usage, (E::Usage{5, 0, 0, 0}));
  // A tool call without input gets an empty object, but an explicit null stays null, so the two
  // remain distinguishable. Blocks of another kind keep their place as OtherBlock, the bare 7 with
  // an empty type.
  EXPECT_EQ(message.blocks, (std::vector<E::ContentBlock>{E::TextBlock{"hi"}, E::ThinkingBlock{"hm"},
                                                          E::ToolUse{"t", "Bash", JSONValue::object()},
                                                          E::ToolUse{"u", "X", JSONValue()}, E::OtherBlock{"image"},
                                                          E::OtherBlock{""}}));

  const auto user = parsed(
      R"({"type":"user","parent_tool_use_id":"p","message":{"content":[{"type":"tool_result","tool_use_id":"t","is_error":"yes",)"
      R"("content":[{"type":"text","text":"a"},{"type":"image"},{"type":"text","text":"b"}]},)"
      R"({"type":"tool_result","tool_use_id":"u","content":5,"is_error":true}]}})");
  // Text parts are joined with a newline and the image between them is left out, giving "a\nb".
  // The string "yes" is no boolean and reads as false, and content that is a number gives empty
  // text.
  EXPECT_EQ(std::get<E::UserMessage>(user.value),
            (E::UserMessage{"p", {E::ToolResult{"t", "a\nb", false}, E::ToolResult{"u", "", true}}}));

  // Content may also be a bare string, which becomes a single text block.
  EXPECT_EQ(std::get<E::AssistantMessage>(parsed(R"({"type":"assistant","message":{"content":"plain"}})").value).blocks,
            (std::vector<E::ContentBlock>{E::TextBlock{"plain"}}));
  EXPECT_EQ(std::get<E::AssistantMessage>(parsed(R"({"type":"assistant"})").value), E::AssistantMessage{});
}

TEST(AgentEventTest, ResultNumbersFollowTheCountRules) {
  const auto full = std::get<E::Result>(
      parsed(R"({"type":"result","subtype":"success","total_cost_usd":2,"duration_ms":15.0,"num_turns":15.5,)"
             R"("usage":"x","permission_denials":[1,"a",{}],"errors":["e",1],"result":"done"})")
          .value);
  EXPECT_EQ(full.costUSD, 2.0);
  // 15.0 is a whole number and counts as 15, while the 15.5 turns below are dropped, not rounded.
  EXPECT_EQ(full.durationMS, 15);
  EXPECT_EQ(full.turns, std::nullopt);
  EXPECT_EQ(full.usage, std::nullopt);
  // Entries are counted whatever they are, so a number, a string and an object make 3.
  EXPECT_EQ(full.permissionDenials, 3);
  EXPECT_EQ(full.errors, std::vector<std::string>{"e"});
  EXPECT_EQ(full.text, "done");
  const auto other = std::get<E::Result>(
      parsed(R"({"type":"result","total_cost_usd":"2","permission_denials":{"a":1}})").value);
  // A number written as a string isn't converted, and an object in place of the denials array
  // counts as 0, not as its one member.
  EXPECT_EQ(other.costUSD, std::nullopt);
  EXPECT_EQ(other.permissionDenials, 0);
}

TEST(AgentEventTest, ControlLinesCarryRawValues) {
  const auto ask = std::get<E::ControlRequest>(
      parsed(R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Write",)"
             R"("permission_suggestions":null,"tool_use_id":"t"}})")
          .value);
  EXPECT_EQ(ask.requestID, "r1");
  const auto& can = std::get<E::CanUseTool>(ask.kind);
  // The request has no input, which reads as an empty object; the suggestions sent as null stay
  // null.
  EXPECT_EQ(can.input, JSONValue::object());
  EXPECT_EQ(can.suggestions, JSONValue());
  EXPECT_EQ(can.toolUseID, "t");

  const auto error = std::get<E::ControlResponse>(
      parsed(R"({"type":"control_response","response":{"subtype":"error","request_id":"vintrop-1","error":"no"}})").value);
  // The error subtype gives false and the message, with no response payload.
  EXPECT_EQ(error, (E::ControlResponse{"vintrop-1", false, std::nullopt, "no"}));
}

TEST(AgentEventTest, StreamEventsReadDeltas) {
  // Wraps the event in the envelope line the CLI writes, so each case below spells out only the
  // inner object.
  auto kind = [](std::string_view event) {
    return std::get<E::StreamDelta>(parsed(std::string(R"({"type":"stream_event","event":)") + std::string(event) + "}").value).kind;
  };
  EXPECT_EQ(kind(R"({"type":"message_start","message":{"id":"m"}})"), E::StreamDelta::Kind{E::StreamDelta::MessageStart{"m"}});
  EXPECT_EQ(kind(R"({"type":"message_start"})"), E::StreamDelta::Kind{E::StreamDelta::MessageStart{}});
  // A delta without an index belongs to block 0. The extra parentheses keep the comma inside the
  // braces from splitting the macro's arguments.
  EXPECT_EQ(kind(R"({"type":"content_block_delta","delta":{"type":"text_delta","text":"a"}})"),
            (E::StreamDelta::Kind{E::StreamDelta::Text{0, "a"}}));
  EXPECT_EQ(kind(R"({"type":"content_block_delta","index":2,"delta":{"type":"thinking_delta","thinking":"b"}})"),
            (E::StreamDelta::Kind{E::StreamDelta::Thinking{2, "b"}}));
  // An unhandled delta is named by event and delta type joined with a slash; with no delta at all
  // the slash stays at the end.
  EXPECT_EQ(kind(R"({"type":"content_block_delta","delta":{"type":"input_json_delta"}})"),
            E::StreamDelta::Kind{E::StreamDelta::Other{"content_block_delta/input_json_delta"}});
  EXPECT_EQ(kind(R"({"type":"content_block_delta"})"), E::StreamDelta::Kind{E::StreamDelta::Other{"content_block_delta/"}});
}

TEST(AgentEventTest, WrittenLinesAreCompactWithSortedKeys) {
  // Without images the content is a plain string, and the slash in a/b isn't escaped.
  EXPECT_EQ(AgentEvent::userMessageLine("a/b \"q\"\n", {}),
            R"({"message":{"content":"a/b \"q\"\n","role":"user"},"parent_tool_use_id":null,"session_id":"","type":"user"})");
  // With images the content becomes an array, images first and the text last even when empty. The
  // bytes ff ef ff split into the six-bit groups 63, 62, 63, 63, hence "/+//" in the standard
  // base64 alphabet; the single byte of "x" shows the padding.
  EXPECT_EQ(AgentEvent::userMessageLine("", {{"image/png", std::string("\xff\xef\xff", 3)}, {"image/jpeg", "x"}}),
            R"({"message":{"content":[{"source":{"data":"/+//","media_type":"image/png","type":"base64"},"type":"image"},)"
            R"({"source":{"data":"eA==","media_type":"image/jpeg","type":"base64"},"type":"image"},{"text":"","type":"text"}],)"
            R"("role":"user"},"parent_tool_use_id":null,"session_id":"","type":"user"})");
  // Sorting reaches into the nested input too: z was given first and is written after a.
  EXPECT_EQ(AgentEvent::allowResponse("r", JSONValue::object({{"z", 1}, {"a", 2}})),
            R"({"response":{"request_id":"r","response":{"behavior":"allow","updatedInput":{"a":2,"z":1}},"subtype":"success"},"type":"control_response"})");
  // A denial is still a "success" response, since the request itself was answered; only
  // errorResponse writes the subtype "error". The interrupt key appears just when it is true.
  EXPECT_EQ(AgentEvent::denyResponse("r", "no", false),
            R"({"response":{"request_id":"r","response":{"behavior":"deny","message":"no"},"subtype":"success"},"type":"control_response"})");
  EXPECT_EQ(AgentEvent::denyResponse("r", "no", true),
            R"({"response":{"request_id":"r","response":{"behavior":"deny","interrupt":true,"message":"no"},"subtype":"success"},"type":"control_response"})");
  EXPECT_EQ(AgentEvent::errorResponse("r", "bad"),
            R"({"response":{"error":"bad","request_id":"r","subtype":"error"},"type":"control_response"})");
  // A null parameter is written out, not dropped.
  EXPECT_EQ(AgentEvent::controlRequestLine("vintrop-1", {{"subtype", "initialize"}, {"hooks", nullptr}}),
            R"({"request":{"hooks":null,"subtype":"initialize"},"request_id":"vintrop-1","type":"control_request"})");
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// Lines the real CLI wrote in one turn with tool calls and a permission
// request: every one is read as the event of its type.
TEST(AgentEventTest, RecordedCLILinesParseWithoutUnknowns) {
  const auto text = readFile(std::string(QUARNEL_TESTS_DIR) + "/agent/fixtures/real-cli-turn.jsonl");
  ASSERT_TRUE(text);
  std::size_t count = 0;
  // Only text that ends in a newline counts as a line, so an unfinished last line is passed over.
  for (std::size_t start = 0, end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
    const auto event = AgentEvent::parseLine(std::string_view(*text).substr(start, end - start));
    ASSERT_TRUE(event);
    EXPECT_FALSE(std::holds_alternative<AgentEvent::Unknown>(event->value)) << text->substr(start, 120);
    ++count;
  }
  // Guards against a fixture that is empty or cut short, with which the loop would pass having
  // checked little or nothing.
  EXPECT_GT(count, 30u);
}

}  // namespace
}  // namespace quarnel
