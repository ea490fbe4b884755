/*
 * Folds agent events into a list of turns and turns that list into JSON or plain text. apply()
 * sends each event to a handler that changes session fields or turns and returns the first turn it
 * touched, which copyFrom() can use to copy only from there on. Tool calls enter as items of the
 * last turn; later results, nested messages and permission requests find them again by id through
 * findCall(). Approvals are attached by applyPermission(), listed by pendingApprovals(), and
 * answered or cleared through setApproval(), with applyResult() dropping those still open when the
 * turn ends.
 */
#include "agent/AgentTranscript.hpp"

#include "support/Failure.hpp"
#include "support/Graphemes.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// The object form of an approval other than "allowed".
struct ApprovalObject {
  // When set, this decides the case and `denied` is not read.
  std::optional<std::string> pending;
  std::string denied;
};

void readJson(JsonIn& in, ApprovalObject& value) {
  in.optional("pending", value.pending);
  if (!value.pending) in.required("denied", value.denied);
}

// No "approval" key means the call never needed one or no longer has one. The plain string
// "allowed" is recognised first; every other value is read as an ApprovalObject.
std::optional<AgentTranscript::ToolCall::Approval> approvalOf(JsonIn& in) {
  if (!in.has("approval")) return std::nullopt;
  const Json& value = in.value().at("approval");
  if (value.is_string() && value.get_ref<const std::string&>() == "allowed") return AgentTranscript::ToolCall::Allowed{};
  ApprovalObject object;
  in.required("approval", object);
  if (object.pending) return AgentTranscript::ToolCall::Pending{*object.pending};
  return AgentTranscript::ToolCall::Denied{object.denied};
}

// Writes the forms approvalOf() reads; the two must change together.
Json approvalJson(const AgentTranscript::ToolCall::Approval& approval) {
  return std::visit(Overloaded{
                        [](const AgentTranscript::ToolCall::Pending& pending) { return Json{{"pending", pending.requestID}}; },
                        [](const AgentTranscript::ToolCall::Denied& denied) { return Json{{"denied", denied.message}}; },
                        [](const AgentTranscript::ToolCall::Allowed&) { return Json("allowed"); },
                    },
                    approval);
}

}  // namespace

void AgentTranscript::openTurn(std::string prompt) {
  // Ids count from 1 by position, so the third turn gets id 3.
  turns.push_back(Turn{std::int64_t(turns.size()) + 1, std::move(prompt), {}, {}, std::nullopt});
}

// An event that arrives before any prompt gets a turn with an empty prompt. The reference is good
// only until `turns` grows.
AgentTranscript::Turn& AgentTranscript::ensureTurn() {
  if (turns.empty()) openTurn("");
  return turns.back();
}

// Searches the newest turn first, so an id used again in a later turn resolves to that one. The
// pointer leads into the turn's items and must not be kept across an append. When nothing is found
// `call` is null and `turn` means nothing, so test `call` first.
AgentTranscript::FoundCall AgentTranscript::findCall(std::string_view id) {
  for (std::size_t turn = turns.size(); turn-- > 0;)
    for (auto& item : turns[turn].items)
      if (auto* call = std::get_if<ToolCall>(&item); call && call->id == id) return {call, turn};
  return {};
}

std::size_t AgentTranscript::apply(const AgentEvent& event) {
  const auto count = turns.size();  // a turn the event opens counts as changed
  // The handlers return the size after the event when they changed nothing, which would hide a
  // turn they opened. Capping at the size before it reports that turn: if the first event is a
  // nested message with an unknown parent, the handler returns 1, `count` is 0, and the result is
  // 0.
  return std::min(count, std::visit(Overloaded{
                        [&](const AgentEvent::SystemInit& init) {
                          // Values the event lacks leave the earlier ones in place.
                          if (!init.sessionID.empty()) sessionID = init.sessionID;
                          if (init.model) model = init.model;
                          if (init.permissionMode) permissionMode = init.permissionMode;
                          if (init.version) cliVersion = init.version;
                          for (const auto& server : init.mcpServers)
                            if (server.name == "quarnel") {
                              vintropServerStatus = server.status;
                              break;
                            }
                          // Only session fields changed, so no turn is reported.
                          return turns.size();
                        },
                        [&](const AgentEvent::AssistantMessage& message) { return applyAssistant(message); },
                        [&](const AgentEvent::UserMessage& message) { return applyUser(message); },
                        [&](const AgentEvent::StreamDelta& delta) {
                          const auto* text = std::get_if<AgentEvent::StreamDelta::Text>(&delta.kind);
                          // Only the main agent's text streams into the turn; deltas from a
                          // subagent are dropped.
                          if (!text || delta.parentToolUseID) return turns.size();
                          ensureTurn().streamingText += text->text;
                          return lastTurn();
                        },
                        [&](const AgentEvent::Result& result) { return applyResult(result); },
                        [&](const AgentEvent::ControlRequest& request) { return applyPermission(request); },
                        [&](const AgentEvent::ControlCancel& cancel) {
                          // No value removes the pending mark altogether, so the call is left with
                          // no approval rather than a denied one.
                          setApproval(cancel.requestID, std::nullopt);
                          // lastTurn() would wrap around on an empty list. Otherwise the last turn
                          // is reported even if no call was waiting on this id.
                          return turns.empty() ? 0 : lastTurn();
                        },
                        [&](const auto&) { return turns.size(); },
                    },
                    event.value));
}

std::size_t AgentTranscript::applyAssistant(const AgentEvent::AssistantMessage& message) {
  auto& turn = ensureTurn();
  // A subagent's message adds nothing to the items. Its tool uses are only counted on the call
  // that started it, and that call's turn is the one reported.
  if (message.parentToolUseID) {
    const auto parent = findCall(*message.parentToolUseID);
    if (!parent.call) return turns.size();
    parent.call->nestedCalls += std::ranges::count_if(
        message.blocks, [](const auto& block) { return std::holds_alternative<AgentEvent::ToolUse>(block); });
    return parent.turn;
  }
  // Replaces the earlier figure instead of adding to it, because each message's usage covers its
  // whole context: 1000 input, 20000 cache-read and 500 cache-creation tokens make 21500. Nested
  // messages have returned by now and don't affect it.
  if (message.usage)
    contextTokens = message.usage->inputTokens + message.usage->cacheReadTokens + message.usage->cacheCreationTokens;
  if (message.model) model = message.model;
  // The complete message carries the text that was streamed so far; keeping both would show it
  // twice.
  turn.streamingText.clear();
  // Items keep the order of the blocks. Empty text and thinking blocks are skipped, while a tool
  // use is always added so that its result can find it.
  for (const auto& block : message.blocks) {
    if (const auto* text = std::get_if<AgentEvent::TextBlock>(&block); text && !text->text.empty())
      turn.items.push_back(Text{text->text});
    else if (const auto* thinking = std::get_if<AgentEvent::ThinkingBlock>(&block); thinking && !thinking->text.empty())
      turn.items.push_back(Thinking{thinking->text});
    else if (const auto* use = std::get_if<AgentEvent::ToolUse>(&block))
      turn.items.push_back(ToolCall{use->id, use->name, use->input, std::nullopt, false, std::nullopt, 0});
  }
  return lastTurn();
}

std::size_t AgentTranscript::applyUser(const AgentEvent::UserMessage& message) {
  // Starts as "nothing changed" and drops to the lowest turn touched: results for calls in turns 4
  // and 2 return 2.
  std::size_t first = turns.size();
  if (message.parentToolUseID) return first;
  for (const auto& block : message.blocks)
    if (const auto* result = std::get_if<AgentEvent::ToolResult>(&block))
      if (const auto found = findCall(result->toolUseID); found.call) {
        // A second result for the same id overwrites the first. Results whose call isn't found are
        // ignored.
        found.call->result = result->content;
        found.call->isError = result->isError;
        first = std::min(first, found.turn);
      }
  return first;
}

std::size_t AgentTranscript::applyResult(const AgentEvent::Result& result) {
  auto& turn = ensureTurn();
  turn.streamingText.clear();
  turn.result = result;
  // A finished turn can't wait for an answer any more, so open requests are cleared; allowed and
  // denied marks stay.
  for (auto& item : turn.items)
    if (auto* call = std::get_if<ToolCall>(&item); call && call->approval &&
                                                   std::holds_alternative<ToolCall::Pending>(*call->approval))
      call->approval.reset();
  if (result.sessionID) sessionID = result.sessionID;
  if (result.costUSD) {
    const double cost = *result.costUSD;
    // Reported costs are running totals, so only the increase is added. A lower figure than last
    // time means the count started over, and then all of it is new: reports of 0.10, 0.25 and 0.05
    // bring the sum to 0.10, 0.25 and 0.30.
    costUSD += lastReportedCost <= cost ? cost - lastReportedCost : cost;
    lastReportedCost = cost;
  }
  return lastTurn();
}

std::size_t AgentTranscript::applyPermission(const AgentEvent::ControlRequest& request) {
  const auto* ask = std::get_if<AgentEvent::CanUseTool>(&request.kind);
  if (!ask) return turns.size();
  // Must come before findCall(), since opening a turn can move the items its pointer leads to.
  auto& turn = ensureTurn();
  const ToolCall::Pending pending{request.requestID};
  // A call already in the transcript gets the pending mark in place, in whichever turn it sits.
  if (ask->toolUseID)
    if (const auto found = findCall(*ask->toolUseID); found.call) {
      found.call->approval = pending;
      return found.turn;
    }
  // The request may come before its call or name none. A new item then stands in for it, with an
  // id built from the request when there is no tool use id.
  turn.items.push_back(ToolCall{ask->toolUseID.value_or("permission-" + request.requestID), ask->toolName, ask->input,
                                std::nullopt, false, pending, 0});
  return lastTurn();
}

// Looks at the last turn only and returns copies in item order, which stay usable after the
// transcript changes.
std::vector<std::pair<std::string, AgentTranscript::ToolCall>> AgentTranscript::pendingApprovals() const {
  std::vector<std::pair<std::string, ToolCall>> pending;
  if (turns.empty()) return pending;
  for (const auto& item : turns.back().items)
    if (const auto* call = std::get_if<ToolCall>(&item); call && call->approval)
      if (const auto* open = std::get_if<ToolCall::Pending>(&*call->approval)) pending.emplace_back(open->requestID, *call);
  return pending;
}

// Touches only calls still pending on this id, so an answer already given is not replaced.
// `requestID` must not point into this transcript: the assignment destroys the stored id while the
// loop goes on comparing.
void AgentTranscript::setApproval(std::string_view requestID, const std::optional<ToolCall::Approval>& approval) {
  if (turns.empty()) return;
  for (auto& item : turns.back().items)
    if (auto* call = std::get_if<ToolCall>(&item); call && call->approval)
      if (const auto* open = std::get_if<ToolCall::Pending>(&*call->approval); open && open->requestID == requestID)
        call->approval = approval;
}

void AgentTranscript::copyFrom(const AgentTranscript& other, std::size_t firstTurn) {
  // Only ever shortens the list. With 5 turns here, 6 in `other` and `firstTurn` 4, turns 0 to 3
  // stay and 4 and 5 are copied; the limit by other's size drops turns that `other` doesn't have.
  turns.resize(std::min({firstTurn, turns.size(), other.turns.size()}));
  turns.insert(turns.end(), other.turns.begin() + std::ptrdiff_t(turns.size()), other.turns.end());
  // Session fields are copied whatever `firstTurn` is, since events can change them without
  // changing a turn. A new field has to be added here and in both JSON functions.
  sessionID = other.sessionID;
  model = other.model;
  permissionMode = other.permissionMode;
  cliVersion = other.cliVersion;
  vintropServerStatus = other.vintropServerStatus;
  costUSD = other.costUSD;
  lastReportedCost = other.lastReportedCost;
  contextTokens = other.contextTokens;
}

// Builds one block per earlier turn, then keeps as many of the newest as fit in `limit`
// user-visible characters.
std::string AgentTranscript::contextText(std::size_t limit) const {
  std::vector<std::string> blocks;
  // Adding to `i` rather than subtracting from the size avoids wrapping around when there are no
  // turns.
  for (std::size_t i = 0; i + 1 < turns.size(); ++i) {
    std::vector<std::string> lines;
    std::string tools, texts;
    // Thinking is left out, and tool names are gathered ahead of the text whatever their order in
    // the turn.
    for (const auto& item : turns[i].items) {
      if (const auto* call = std::get_if<ToolCall>(&item)) tools += (tools.empty() ? "" : ", ") + call->name;
      else if (const auto* text = std::get_if<Text>(&item)) texts += (texts.empty() ? "" : "\n") + text->text;
    }
    if (!turns[i].prompt.empty()) lines.push_back("User: " + turns[i].prompt);
    if (!tools.empty()) lines.push_back("(Claude used: " + tools + ")");
    if (!texts.empty()) lines.push_back("Claude: " + texts);
    // A turn with no prompt, tools or text gives no block and isn't counted among those left out.
    if (lines.empty()) continue;
    std::string block = lines[0];
    for (std::size_t j = 1; j < lines.size(); ++j) block += "\n" + lines[j];
    blocks.push_back(std::move(block));
  }
  std::size_t total = 0, kept = 0;
  // Walks from the newest back. With a limit of 100 and blocks of 30, 60 and 20, oldest first, the
  // 20 and 60 fit (total 84 with separators), the 30 would make 114, and two are kept.
  for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) {
    const auto length = graphemeCount(*block);
    // Stops at the first block that doesn't fit, even if an older one would, so the kept turns
    // have no gap between them.
    if (total + length > limit) break;
    // The 2 stands for the blank line that joins blocks.
    total += length + 2;
    ++kept;
  }
  std::vector<std::string> parts;
  // This note is not counted against `limit`. If even the newest block is too long, the note is
  // all that is returned.
  if (kept < blocks.size()) parts.push_back("(" + std::to_string(blocks.size() - kept) + " earlier turns left out)");
  parts.insert(parts.end(), blocks.end() - std::ptrdiff_t(kept), blocks.end());
  std::string joined;
  for (const auto& part : parts) joined += (joined.empty() ? "" : "\n\n") + part;
  return joined;
}

void readJson(JsonIn& in, AgentTranscript::ToolCall& value) {
  in.required("id", value.id);
  in.required("name", value.name);
  // Any value, null included, is a tool's input.
  if (in.value().is_object() && in.value().contains("input")) value.input = JSONValue(in.value().at("input"));
  else in.fail(JsonError::Kind::keyNotFound, "No value for the key \"input\".");
  in.optional("result", value.result);
  in.required("isError", value.isError);
  value.approval = approvalOf(in);
  in.required("nestedCalls", value.nestedCalls);
}

void writeJson(JsonOut& out, const AgentTranscript::ToolCall& value) {
  out.put("id", value.id);
  out.put("name", value.name);
  out.put("input", value.input.json());
  out.put("result", value.result);
  out.put("isError", value.isError);
  // The key is left out when there is no approval, which approvalOf() reads back as none.
  if (value.approval) out.put("approval", approvalJson(*value.approval));
  out.put("nestedCalls", value.nestedCalls);
}

// The key present picks the case. An object with neither "text" nor "thinking" is read as a tool
// call, and "tool" is then required.
void readJson(JsonIn& in, AgentTranscript::Item& value) {
  if (in.has("text")) {
    AgentTranscript::Text text;
    in.required("text", text.text);
    value = std::move(text);
  } else if (in.has("thinking")) {
    AgentTranscript::Thinking thinking;
    in.required("thinking", thinking.text);
    value = std::move(thinking);
  } else {
    AgentTranscript::ToolCall call;
    in.required("tool", call);
    value = std::move(call);
  }
}

void writeJson(JsonOut& out, const AgentTranscript::Item& value) {
  std::visit(Overloaded{
                 [&](const AgentTranscript::Text& text) { out.put("text", text.text); },
                 [&](const AgentTranscript::Thinking& thinking) { out.put("thinking", thinking.text); },
                 [&](const AgentTranscript::ToolCall& call) { out.put("tool", call); },
             },
             value);
}

void readJson(JsonIn& in, AgentTranscript::Turn& value) {
  in.required("id", value.id);
  in.required("prompt", value.prompt);
  in.required("items", value.items);
  // Stored as well, so a turn saved in the middle of streaming keeps its partial text; a missing
  // result marks it as unfinished.
  in.required("streamingText", value.streamingText);
  in.optional("result", value.result);
}

void writeJson(JsonOut& out, const AgentTranscript::Turn& value) {
  out.put("id", value.id);
  out.put("prompt", value.prompt);
  out.put("items", value.items);
  out.put("streamingText", value.streamingText);
  out.put("result", value.result);
}

// The fields that may be unset are optional here; the turns and both cost figures must be there.
// lastReportedCost is kept so that the next report after loading adds only its increase.
void readJson(JsonIn& in, AgentTranscript& value) {
  in.optional("sessionID", value.sessionID);
  in.optional("model", value.model);
  in.optional("permissionMode", value.permissionMode);
  in.optional("cliVersion", value.cliVersion);
  in.optional("vintropServerStatus", value.vintropServerStatus);
  in.required("turns", value.turns);
  in.required("costUSD", value.costUSD);
  in.required("lastReportedCost", value.lastReportedCost);
  in.optional("contextTokens", value.contextTokens);
}

void writeJson(JsonOut& out, const AgentTranscript& value) {
  out.put("sessionID", value.sessionID);
  out.put("model", value.model);
  out.put("permissionMode", value.permissionMode);
  out.put("cliVersion", value.cliVersion);
  out.put("vintropServerStatus", value.vintropServerStatus);
  out.put("turns", value.turns);
  out.put("costUSD", value.costUSD);
  out.put("lastReportedCost", value.lastReportedCost);
  out.put("contextTokens", value.contextTokens);
}

}  // namespace quarnel
