/*
 * Feeds the agent's JSON lines into a transcript and checks the state they leave: turns with their
 * items, streamed text, tool results and approvals, plus session, cost and context size. apply()
 * changes the transcript in place and returns the first turn it touched, and a result event closes
 * the turn. Other tests cover the text that hands earlier turns on as context, and the JSON form,
 * which must round-trip and must refuse damaged input as a whole.
 */
#include "agent/AgentTranscript.hpp"

#include "support/JsonText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using T = AgentTranscript;

// Each line must parse to an event, since the result is dereferenced unchecked. The turn index
// that apply() returns is dropped here.
void feed(AgentTranscript& transcript, std::initializer_list<std::string_view> lines) {
  for (auto line : lines) transcript.apply(*AgentEvent::parseLine(line));
}

TEST(AgentTranscriptTest, FoldsMessagesToolsAndApprovals) {
  AgentTranscript transcript;
  transcript.openTurn("make it blink");
  feed(transcript, {
      R"({"type":"system","subtype":"init","session_id":"s1","model":"opus","mcp_servers":[{"name":"quarnel","status":"connected"}]})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"Wo"}}})",
      R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"rking"}}})",
      R"({"type":"assistant","message":{"content":[{"type":"text","text":""},{"type":"text","text":"Working"},{"type":"tool_use","id":"t1","name":"Task","input":{}}],"usage":{"input_tokens":10,"cache_read_input_tokens":5,"output_tokens":99}}})",
      R"({"type":"assistant","parent_tool_use_id":"t1","message":{"content":[{"type":"tool_use","id":"x1","name":"Read"},{"type":"tool_use","id":"x2","name":"Read"}]}})",
      R"({"type":"user","parent_tool_use_id":"t1","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"sub"}]}})",
      R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Write","input":{"file_path":"a.v"}}})",
      R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool","tool_name":"Task","tool_use_id":"t1"}})",
  });
  ASSERT_EQ(transcript.turns.size(), 1u);
  EXPECT_EQ(transcript.vintropServerStatus, "connected");
  // Input and cache-read tokens make up the context, 10 + 5. The 99 output tokens aren't added.
  EXPECT_EQ(transcript.contextTokens, 15);
  const auto& turn = transcript.turns[0];
  // The two deltas had built up "Working" here. The complete message then took their place as an
  // item and emptied the stream, so the text isn't shown twice.
  EXPECT_EQ(turn.streamingText, "");
  // The empty text block adds no item. The three are the text, the Task call and an entry made for
  // r1, which named no tool call to attach to.
  ASSERT_EQ(turn.items.size(), 3u);
  EXPECT_EQ(turn.items[0], T::Item{T::Text{"Working"}});
  const auto& task = std::get<T::ToolCall>(turn.items[1]);
  // Calls made inside a subagent are only counted on their parent and don't become items.
  EXPECT_EQ(task.nestedCalls, 2);
  // The result "sub" names t1 but comes from inside the subagent, so it must not be taken as the
  // answer of the Task itself.
  EXPECT_EQ(task.result, std::nullopt);
  EXPECT_EQ(std::get<T::ToolCall>(turn.items[2]).id, "permission-r1");

  // Pending approvals come in item order, not in the order of the requests: r2 hangs on the Task
  // call, which stands before the entry made for r1.
  const auto pending = transcript.pendingApprovals();
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].first, "r2");
  EXPECT_EQ(pending[0].second.id, "t1");
  EXPECT_EQ(pending[1].first, "r1");

  transcript.setApproval("r1", T::ToolCall::Approval{T::ToolCall::Allowed{}});
  feed(transcript, {R"({"type":"control_cancel_request","request_id":"r2"})",
                    R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"done","is_error":true}]}})",
                    R"({"type":"result","subtype":"success","session_id":"s2","total_cost_usd":0.5})"});
  const auto& closed = transcript.turns[0];
  EXPECT_TRUE(closed.isFinished());
  // Cancelling r2 removes the approval altogether instead of recording a denial. The decision on
  // r1 survives the end of the turn.
  EXPECT_EQ(std::get<T::ToolCall>(closed.items[1]).approval, std::nullopt);
  EXPECT_EQ(std::get<T::ToolCall>(closed.items[1]).result, "done");
  EXPECT_EQ(std::get<T::ToolCall>(closed.items[2]).approval, T::ToolCall::Approval{T::ToolCall::Allowed{}});
  EXPECT_EQ(transcript.sessionID, "s2");
}

TEST(AgentTranscriptTest, EachEventSaysTheFirstTurnItChanged) {
  struct Step {
    std::string_view line;  // empty: open a turn instead
    std::size_t first;      // two turns at most: 2 means none changed
  };
  // The first event opens turn 0 by itself, as there is none. After the second turn opens, events
  // about t1 still report 0, because the call lives in the earlier turn. The init event and the
  // result for an unknown call touch no turn and report 2. Request r2 names no call, so it and its
  // cancellation land in the open turn.
  const std::vector<Step> steps = {
      {R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"a"}}})", 0},
      {R"({"type":"assistant","message":{"content":[{"type":"tool_use","id":"t1","name":"Bash","input":{}}]}})", 0},
      {"", 1},
      {R"({"type":"system","subtype":"init","session_id":"s1"})", 2},
      {R"({"type":"assistant","message":{"content":[{"type":"text","text":"hi"}]}})", 1},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"done"}]}})", 0},
      {R"({"type":"assistant","parent_tool_use_id":"t1","message":{"content":[{"type":"tool_use","id":"x","name":"Read"}]}})", 0},
      {R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"nowhere","content":"?"}]}})", 2},
      {R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"t1"}})", 0},
      {R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool","tool_name":"Write","input":{}}})", 1},
      {R"({"type":"control_cancel_request","request_id":"r2"})", 1},
      {R"({"type":"result","subtype":"success"})", 1},
  };
  AgentTranscript transcript;
  for (const auto& step : steps) {
    const auto before = transcript;
    std::size_t first = 0;
    if (step.line.empty()) {
      transcript.openTurn("next");
      // openTurn() appends, so the first changed turn is the new last one.
      first = transcript.turns.size() - 1;
    } else {
      first = transcript.apply(*AgentEvent::parseLine(step.line));
    }
    EXPECT_EQ(first, step.first) << step.line;
    // The index makes two promises. All turns before it are equal to what they were, so a caller
    // may skip them.
    for (std::size_t turn = 0; turn < std::min(first, before.turns.size()); ++turn)
      EXPECT_EQ(transcript.turns[turn], before.turns[turn]) << step.line;
    // The turn at the index is new or really differs, so the index isn't merely a cautious lower
    // bound.
    if (first < transcript.turns.size()) {
      EXPECT_TRUE(first >= before.turns.size() || transcript.turns[first] != before.turns[first]) << step.line;
    }
  }
}

TEST(AgentTranscriptTest, CostsAddUpOverRestartedProcesses) {
  AgentTranscript transcript;
  // A process reports its running total, so only the increase is added. A figure below the last
  // one means that a new process began counting at zero: 0.50, then 0.25 more, then 0.10 after the
  // restart, then nothing, which makes 0.85.
  for (double cost : {0.50, 0.75, 0.10, 0.10})
    transcript.apply(AgentEvent{AgentEvent::Result{.costUSD = cost}});
  EXPECT_DOUBLE_EQ(transcript.costUSD, 0.85);
  EXPECT_DOUBLE_EQ(transcript.lastReportedCost, 0.10);
  EXPECT_EQ(transcript.turns.size(), 1u) << "a result opens a turn when there is none";
}

TEST(AgentTranscriptTest, ContextTextKeepsTheNewestBlocksThatFit) {
  AgentTranscript transcript;
  for (std::size_t length : {30u, 50u, 40u}) {
    transcript.openTurn(std::string(length - 6, 'x'));  // "User: " makes up the rest
  }
  transcript.openTurn("current");
  // The current turn is left out. Going back from the newest, the blocks of 40 and 50 characters
  // fit in 100, and the one of 30 doesn't. The notice isn't charged to the limit: with it the
  // whole text has 120 characters. The kept blocks read oldest first.
  EXPECT_EQ(transcript.contextText(100),
            "(1 earlier turns left out)\n\nUser: " + std::string(44, 'x') + "\n\nUser: " + std::string(34, 'x'));
  // Not even the newest block fits, so only the notice remains, counting all three.
  EXPECT_EQ(transcript.contextText(10), "(3 earlier turns left out)");
  AgentTranscript single;
  single.openTurn("only");
  // With no earlier turn there is nothing to leave out, so there is no notice either.
  EXPECT_EQ(single.contextText(100), "");
}

// Every case of every part goes through the JSON form and back unchanged;
// the forms of items and approvals are the documented ones.
TEST(AgentTranscriptTest, JsonFormRoundTripsEveryCase) {
  AgentTranscript transcript;
  transcript.openTurn("first");
  // The three calls differ in their input, which is an object, null and absent, and each gets a
  // request so that the approvals can end differently. Request r3 is left undecided on purpose,
  // until the result event closes the turn.
  feed(transcript, {
      R"({"type":"system","subtype":"init","session_id":"s1","model":"opus","permissionMode":"default","claude_code_version":"2.1.349","mcp_servers":[{"name":"quarnel","status":"connected"}]})",
      R"({"type":"assistant","message":{"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"a/b"},{"type":"tool_use","id":"t1","name":"Write","input":{"n":1.5,"list":[null,true]}},{"type":"tool_use","id":"t2","name":"Bash","input":null},{"type":"tool_use","id":"t3","name":"Edit"}],"usage":{"input_tokens":3}}})",
      R"({"type":"control_request","request_id":"r1","request":{"subtype":"can_use_tool","tool_name":"Write","tool_use_id":"t1"}})",
      R"({"type":"control_request","request_id":"r2","request":{"subtype":"can_use_tool","tool_name":"Bash","tool_use_id":"t2"}})",
      R"({"type":"control_request","request_id":"r3","request":{"subtype":"can_use_tool","tool_name":"Edit","tool_use_id":"t3"}})",
      R"({"type":"user","message":{"content":[{"type":"tool_result","tool_use_id":"t1","content":"ok","is_error":true}]}})",
  });
  transcript.setApproval("r1", T::ToolCall::Approval{T::ToolCall::Allowed{}});
  transcript.setApproval("r2", T::ToolCall::Approval{T::ToolCall::Denied{"no"}});
  feed(transcript, {R"({"type":"result","subtype":"success","is_error":false,"result":"done","session_id":"s1","total_cost_usd":0.25,"duration_ms":7,"num_turns":2,"usage":{"input_tokens":1,"output_tokens":2},"permission_denials":[{}],"errors":["e"]})"});
  transcript.openTurn("second");
  // Leaves the second turn open, with a pending approval and streamed text, as both are gone from
  // a finished turn.
  feed(transcript, {R"({"type":"control_request","request_id":"r4","request":{"subtype":"can_use_tool","tool_name":"Read"}})",
                    R"({"type":"stream_event","event":{"type":"content_block_delta","delta":{"type":"text_delta","text":"par"}}})"});

  const Json json = encodeJson(transcript);
  EXPECT_EQ(decodeJson<AgentTranscript>(json), transcript);
  // The second trip goes through actual text, so that writing and parsing must keep the values
  // too, such as 1.5 and the slash in "a/b".
  EXPECT_EQ(decodeJson<AgentTranscript>(*parseJson(*writeJsonText(json, JsonLayout::compact))), transcript);

  const auto& items = json["turns"][0]["items"];
  EXPECT_EQ(items[0], Json::parse(R"({"thinking":"hm"})"));
  EXPECT_EQ(items[1], Json::parse(R"({"text":"a/b"})"));
  EXPECT_EQ(items[2]["tool"]["approval"], "allowed");
  EXPECT_EQ(items[3]["tool"]["approval"], Json::parse(R"({"denied":"no"})"));
  EXPECT_FALSE(items[4]["tool"].contains("approval")) << "the result withdrew the open request";
  EXPECT_EQ(json["turns"][1]["items"][0]["tool"]["approval"], Json::parse(R"({"pending":"r4"})"));
  EXPECT_EQ(json["turns"][0]["result"]["errors"], Json::parse(R"(["e"])"));
  // A missing optional value is left out of the object, not written as null.
  EXPECT_FALSE(json["turns"][1].contains("result"));
  EXPECT_EQ(encodeJson(AgentTranscript{}), Json::parse(R"({"turns":[],"costUSD":0,"lastReportedCost":0})"));
}

TEST(AgentTranscriptTest, JsonFormFailsAsAWholeOnAMissingOrWrongKey) {
  // Builds a transcript with one tool call and splices the given text in after its last key, so
  // the text must start with a comma.
  const auto call = [](const char* approval) {
    return std::string(R"({"turns":[{"id":1,"prompt":"","streamingText":"","items":[{"tool":{"id":"t","name":"n","input":{},"isError":false,"nestedCalls":0)") +
           approval + "}}]}],\"costUSD\":0,\"lastReportedCost\":0}";
  };
  // The unspliced form has to decode, or the two spliced cases below would fail for some other
  // reason than their approval.
  ASSERT_TRUE(decodeJsonText<AgentTranscript>(call("")));
  // In order: a missing total, a number written as text, a turn without streamingText, an item of
  // unknown kind, a result with only its subtype, a denial without a reason, an approval with an
  // unknown key, and a tool call without input. One such spot deep inside is enough to refuse the
  // whole transcript.
  const std::vector<std::string> broken{
      R"({"turns":[],"costUSD":0})",
      R"({"turns":[],"costUSD":"0","lastReportedCost":0})",
      R"({"turns":[{"id":1,"prompt":"","items":[]}],"costUSD":0,"lastReportedCost":0})",
      R"({"turns":[{"id":1,"prompt":"","streamingText":"","items":[{"other":"x"}]}],"costUSD":0,"lastReportedCost":0})",
      R"({"turns":[{"id":1,"prompt":"","streamingText":"","items":[],"result":{"subtype":"success"}}],"costUSD":0,"lastReportedCost":0})",
      call(R"(,"approval":"denied")"),
      call(R"(,"approval":{"reason":"x"})"),
      R"({"turns":[{"id":1,"prompt":"","streamingText":"","items":[{"tool":{"id":"t","name":"n","isError":false,"nestedCalls":0}}]}],"costUSD":0,"lastReportedCost":0})",
  };
  for (const auto& text : broken) EXPECT_FALSE(decodeJsonText<AgentTranscript>(text)) << text;
}

}  // namespace
}  // namespace quarnel
