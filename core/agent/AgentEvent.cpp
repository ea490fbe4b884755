/*
 * Turns JSON lines from the CLI into AgentEvent values and builds the JSON lines that go back.
 * parseLine decodes the text and hands an object to parse, which picks the event by the line's
 * type string. The helpers in the unnamed namespace read members so that a missing one becomes a
 * default instead of an error. The readJson and writeJson pairs at the end are a separate stored
 * form, and a reader and its writer must use the same keys. Nothing is remembered between calls,
 * so joining stream deltas into messages is left to the caller.
 */
#include "agent/AgentEvent.hpp"

#include "support/Base64.hpp"

namespace quarnel {

namespace {

using Member = std::optional<JSONValue>;

// Takes an optional object so that lookups chain: once an outer member is missing, the lookups
// below it give none too. For an assistant line without a message, memberOf(message, "usage") is
// none and parseUsage then returns none.
Member memberOf(const Member& object, std::string_view key) {
  return object ? object->member(key) : std::nullopt;
}

std::optional<std::string> optionalText(const Member& object, std::string_view key) {
  const auto value = memberOf(object, key);
  return value ? value->stringValue() : std::nullopt;
}

// Absence shows up as an empty string here, so a field that must tell missing from empty has to
// use optionalText.
std::string text(const Member& object, std::string_view key) {
  return optionalText(object, key).value_or("");
}

std::optional<std::int64_t> optionalCount(const Member& object, std::string_view key) {
  const auto value = memberOf(object, key);
  return value ? value->intValue() : std::nullopt;
}

bool flag(const Member& object, std::string_view key) {
  const auto value = memberOf(object, key);
  return value && value->boolValue().value_or(false);
}

// Elements without a string value are dropped, so positions can shift: ["a", null, "b"] gives two
// texts, with "b" at index 1.
std::vector<std::string> textList(const Member& object, std::string_view key) {
  std::vector<std::string> texts;
  const auto value = memberOf(object, key);
  // value_or returns the vector by value, so the loop walks its own copy, and a missing or
  // non-array member gives zero rounds.
  for (const auto& element : value ? value->arrayValue().value_or(std::vector<JSONValue>{}) : std::vector<JSONValue>{})
    if (auto string = element.stringValue()) texts.push_back(std::move(*string));
  return texts;
}

// An entry needs a name to be listed, but not a status: [{"name": "a"}, {"status": "failed"}]
// gives one server, "a", with an empty status.
std::vector<AgentEvent::MCPServerStatus> serverList(const Member& servers) {
  std::vector<AgentEvent::MCPServerStatus> list;
  for (const auto& element : servers ? servers->arrayValue().value_or(std::vector<JSONValue>{}) : std::vector<JSONValue>{})
    if (auto name = optionalText(element, "name")) list.push_back({std::move(*name), text(element, "status")});
  return list;
}

AgentEvent::Value systemEvent(const JSONValue& object) {
  auto subtype = text(object, "subtype");
  if (subtype != "init") return AgentEvent::System{std::move(subtype)};
  // The braces fill SystemInit by position. Swapping model, permissionMode, cwd or version in the
  // struct would still compile, since all four have the same type, but would put the values in the
  // wrong fields.
  return AgentEvent::SystemInit{text(object, "session_id"), optionalText(object, "model"),
                                optionalText(object, "permissionMode"), optionalText(object, "cwd"),
                                optionalText(object, "claude_code_version"), textList(object, "tools"),
                                serverList(object.member("mcp_servers"))};
}

// Starts from the defaults of Result and fills it member by member. subtype, isError and errors
// are copied independently, so none of them can be inferred from another.
AgentEvent::Value resultEvent(const JSONValue& object) {
  AgentEvent::Result result;
  result.subtype = text(object, "subtype");
  result.isError = flag(object, "is_error");
  result.text = optionalText(object, "result");
  result.sessionID = optionalText(object, "session_id");
  // The kind is tested before doubleValue so that only a JSON number sets the cost. A whole 0
  // counts as well as 0.25; anything else leaves the cost unset, not zero.
  if (auto cost = object.member("total_cost_usd");
      cost && (cost->kind() == JSONValue::Kind::integer || cost->kind() == JSONValue::Kind::number))
    result.costUSD = cost->doubleValue();
  result.durationMS = optionalCount(object, "duration_ms");
  result.turns = optionalCount(object, "num_turns");
  result.usage = AgentEvent::parseUsage(object.member("usage"));
  // Only the number of denials is kept, not their contents: an array of two gives 2, and a missing
  // or non-array member leaves the default 0.
  if (auto denials = object.member("permission_denials"); denials && denials->isArray())
    result.permissionDenials = std::int64_t(denials->json().size());
  result.errors = textList(object, "errors");
  return result;
}

// The request id sits on the outer object while the subtype and details sit in the nested request.
// Control responses differ: there the id is inside the nested response.
AgentEvent::Value controlRequestEvent(const JSONValue& object) {
  const auto request = object.member("request");
  AgentEvent::ControlRequest control{text(object, "request_id"), AgentEvent::ControlRequest::Other{}};
  auto subtype = text(request, "subtype");
  if (subtype != "can_use_tool") {
    // The id is already stored at this point, so a caller can still answer a subtype that isn't
    // decoded, for example with errorResponse.
    control.kind = AgentEvent::ControlRequest::Other{std::move(subtype)};
    return control;
  }
  AgentEvent::CanUseTool ask;
  ask.toolName = text(request, "tool_name");
  // The input is passed on without a check of its kind; only a missing one is replaced, by an
  // empty object.
  ask.input = memberOf(request, "input").value_or(JSONValue::object());
  ask.toolUseID = optionalText(request, "tool_use_id");
  ask.suggestions = memberOf(request, "permission_suggestions");
  ask.blockedPath = optionalText(request, "blocked_path");
  ask.reason = optionalText(request, "decision_reason");
  ask.title = optionalText(request, "title");
  ask.description = optionalText(request, "description");
  control.kind = std::move(ask);
  return control;
}

// Only the exact subtype "success" counts as success. A line without a response object therefore
// becomes a failed response with an empty request id and no error text.
AgentEvent::Value controlResponseEvent(const JSONValue& object) {
  const auto response = object.member("response");
  return AgentEvent::ControlResponse{text(response, "request_id"), text(response, "subtype") == "success",
                                     memberOf(response, "response"), optionalText(response, "error")};
}

}  // namespace

// Malformed text and valid JSON that isn't an object, such as 5 or [], both give none. Whatever
// passes reaches parse, which has no failure result.
std::optional<AgentEvent> AgentEvent::parseLine(std::string_view line) {
  auto value = JSONValue::parse(line);
  if (!value || !value->isObject()) return std::nullopt;
  return parse(*value);
}

AgentEvent AgentEvent::parse(const JSONValue& object) {
  const auto type = text(object, "type");
  if (type == "system") return {systemEvent(object)};
  if (type == "assistant") {
    const auto message = object.member("message");
    // The parent id is read from the line itself, while the other fields come from the message
    // nested in it.
    return {AssistantMessage{optionalText(message, "id"), optionalText(message, "model"),
                             optionalText(object, "parent_tool_use_id"),
                             parseContentBlocks(memberOf(message, "content")), parseUsage(memberOf(message, "usage"))}};
  }
  if (type == "user")
    return {UserMessage{optionalText(object, "parent_tool_use_id"),
                        parseContentBlocks(memberOf(object.member("message"), "content"))}};
  if (type == "stream_event")
    return {StreamDelta{optionalText(object, "parent_tool_use_id"), parseStreamEvent(object.member("event"))}};
  if (type == "result") return {resultEvent(object)};
  if (type == "control_request") return {controlRequestEvent(object)};
  if (type == "control_response") return {controlResponseEvent(object)};
  if (type == "control_cancel_request") return {ControlCancel{text(object, "request_id")}};
  // When the limits can't be read, control falls through to the last return and the line becomes
  // Unknown with the type "rate_limit_event".
  if (type == "rate_limit_event") {
    if (auto limits = AgentUsageLimits::parse(object)) return {std::move(*limits)};
  }
  return {Unknown{type}};
}

// Content comes in two shapes. A bare string becomes a single TextBlock, even when it is empty; an
// array gives one block per element, in order; anything else gives no blocks.
std::vector<AgentEvent::ContentBlock> AgentEvent::parseContentBlocks(const std::optional<JSONValue>& content) {
  if (!content) return {};
  if (auto string = content->stringValue()) return {TextBlock{std::move(*string)}};
  std::vector<ContentBlock> blocks;
  for (const auto& element : content->arrayValue().value_or(std::vector<JSONValue>{}))
    blocks.push_back(parseContentBlock(element));
  return blocks;
}

AgentEvent::ContentBlock AgentEvent::parseContentBlock(const JSONValue& element) {
  auto type = text(element, "type");
  if (type == "text") return TextBlock{text(element, "text")};
  if (type == "thinking") return ThinkingBlock{text(element, "thinking")};
  if (type == "tool_use")
    return ToolUse{text(element, "id"), text(element, "name"), element.member("input").value_or(JSONValue::object())};
  if (type == "tool_result")
    return ToolResult{text(element, "tool_use_id"), toolResultText(element.member("content")), flag(element, "is_error")};
  return OtherBlock{std::move(type)};
}

// Flattens a tool's result to plain text. Text "a", an image and text "b" give "a" and "b" on two
// lines; the image leaves no trace.
std::string AgentEvent::toolResultText(const std::optional<JSONValue>& content) {
  if (!content) return "";
  if (auto string = content->stringValue()) return *string;
  std::string joined;
  // A flag rather than joined.empty() decides on the separator, so an empty first part still gets
  // its line break: "" and "b" give a line break followed by "b".
  bool first = true;
  for (const auto& element : content->arrayValue().value_or(std::vector<JSONValue>{})) {
    const auto part = optionalText(element, "text");
    if (optionalText(element, "type") != "text" || !part) continue;
    if (!first) joined += '\n';
    joined += *part;
    first = false;
  }
  return joined;
}

// None means there was no usage object at all. An object with gaps still counts: {"output_tokens":
// 7} gives 7 output tokens and zero for the other three.
std::optional<AgentEvent::Usage> AgentEvent::parseUsage(const std::optional<JSONValue>& usage) {
  if (!usage || !usage->isObject()) return std::nullopt;
  return Usage{optionalCount(usage, "input_tokens").value_or(0), optionalCount(usage, "output_tokens").value_or(0),
               optionalCount(usage, "cache_read_input_tokens").value_or(0),
               optionalCount(usage, "cache_creation_input_tokens").value_or(0)};
}

AgentEvent::StreamDelta::Kind AgentEvent::parseStreamEvent(const std::optional<JSONValue>& event) {
  if (!event) return StreamDelta::Other{};
  auto type = text(event, "type");
  if (type == "message_start") return StreamDelta::MessageStart{optionalText(event->member("message"), "id")};
  if (type != "content_block_delta") return StreamDelta::Other{std::move(type)};
  // A delta without an index is taken to belong to block 0.
  const auto index = optionalCount(event, "index").value_or(0);
  const auto delta = event->member("delta");
  const auto deltaType = text(delta, "type");
  if (deltaType == "text_delta") return StreamDelta::Text{index, text(delta, "text")};
  if (deltaType == "thinking_delta") return StreamDelta::Thinking{index, text(delta, "thinking")};
  // The prefix tells an unhandled delta from an unhandled event: input_json_delta is reported as
  // "content_block_delta/input_json_delta".
  return StreamDelta::Other{"content_block_delta/" + deltaType};
}

// --- lines to the CLI ---

std::string AgentEvent::userMessageLine(std::string_view prompt, const std::vector<Image>& images) {
  // Without images the content stays this bare string; with images it is replaced by an array of
  // blocks.
  JSONValue content{prompt};
  if (!images.empty()) {
    content = JSONValue::array();
    for (const auto& image : images)
      content.append(JSONValue::object(
          {{"source", JSONValue::object({{"data", base64Encode(image.data)},
                                         {"media_type", image.mediaType},
                                         {"type", "base64"}})},
           {"type", "image"}}));
    // The prompt goes in as the last block, after the images, and is added even when empty: two
    // images give three blocks.
    content.append(JSONValue::object({{"text", prompt}, {"type", "text"}}));
  }
  return jsonString(JSONValue::object({{"message", JSONValue::object({{"content", content}, {"role", "user"}})},
                                       {"parent_tool_use_id", nullptr},
                                       {"session_id", ""},
                                       {"type", "user"}}));
}

// Success means that the request was answered, not that it was granted: denyResponse ends here
// too, with its decision in the payload. The payload lies in a response member inside the outer
// response, the same nesting controlResponseEvent reads.
std::string AgentEvent::successResponse(std::string_view requestID, const JSONValue& payload) {
  return jsonString(JSONValue::object(
      {{"response", JSONValue::object({{"request_id", requestID}, {"response", payload}, {"subtype", "success"}})},
       {"type", "control_response"}}));
}

// updatedInput is written on every call, so a caller that wants the tool's arguments unchanged
// passes back the input it got in CanUseTool.
std::string AgentEvent::allowResponse(std::string_view requestID, const JSONValue& input,
                                      const std::optional<JSONValue>& updatedPermissions) {
  auto payload = JSONValue::object({{"behavior", "allow"}, {"updatedInput", input}});
  // Without updated permissions the key is left out, not written as null.
  if (updatedPermissions) payload.set("updatedPermissions", *updatedPermissions);
  return successResponse(requestID, payload);
}

std::string AgentEvent::denyResponse(std::string_view requestID, std::string_view message, bool interrupt) {
  auto payload = JSONValue::object({{"behavior", "deny"}, {"message", message}});
  if (interrupt) payload.set("interrupt", true);
  return successResponse(requestID, payload);
}

// The error text takes the place of a payload, beside the request id. This is for a request that
// couldn't be handled; refusing a tool goes through denyResponse.
std::string AgentEvent::errorResponse(std::string_view requestID, std::string_view error) {
  return jsonString(JSONValue::object(
      {{"response", JSONValue::object({{"error", error}, {"request_id", requestID}, {"subtype", "error"}})},
       {"type", "control_response"}}));
}

// The entries are copied into the nested request as they are. No subtype is added, so the caller
// has to put one in the map.
std::string AgentEvent::controlRequestLine(std::string_view requestID, const std::map<std::string, JSONValue>& request) {
  auto object = JSONValue::object();
  for (const auto& [key, value] : request) object.set(key, value);
  return jsonString(
      JSONValue::object({{"request", object}, {"request_id", requestID}, {"type", "control_request"}}));
}

void readJson(JsonIn& in, AgentEvent::MCPServerStatus& value) {
  in.required("name", value.name);
  in.required("status", value.status);
}

void writeJson(JsonOut& out, const AgentEvent::MCPServerStatus& value) {
  out.put("name", value.name);
  out.put("status", value.status);
}

// The keys differ from the CLI's: sessionID for session_id, version for claude_code_version. The
// stored form and a CLI line can't stand in for each other.
void readJson(JsonIn& in, AgentEvent::SystemInit& value) {
  in.required("sessionID", value.sessionID);
  in.optional("model", value.model);
  in.optional("permissionMode", value.permissionMode);
  in.optional("cwd", value.cwd);
  in.optional("version", value.version);
  in.required("tools", value.tools);
  in.required("mcpServers", value.mcpServers);
}

void writeJson(JsonOut& out, const AgentEvent::SystemInit& value) {
  out.put("sessionID", value.sessionID);
  out.put("model", value.model);
  out.put("permissionMode", value.permissionMode);
  out.put("cwd", value.cwd);
  out.put("version", value.version);
  out.put("tools", value.tools);
  out.put("mcpServers", value.mcpServers);
}

// The four counts are required here, whereas parseUsage fills gaps with zero. A count added later
// as required would be missing from forms stored before it.
void readJson(JsonIn& in, AgentEvent::Usage& value) {
  in.required("inputTokens", value.inputTokens);
  in.required("outputTokens", value.outputTokens);
  in.required("cacheReadTokens", value.cacheReadTokens);
  in.required("cacheCreationTokens", value.cacheCreationTokens);
}

void writeJson(JsonOut& out, const AgentEvent::Usage& value) {
  out.put("inputTokens", value.inputTokens);
  out.put("outputTokens", value.outputTokens);
  out.put("cacheReadTokens", value.cacheReadTokens);
  out.put("cacheCreationTokens", value.cacheCreationTokens);
}

// Plain fields are read as required and std::optional fields as optional; a new field should
// follow the same split.
void readJson(JsonIn& in, AgentEvent::Result& value) {
  in.required("subtype", value.subtype);
  in.required("isError", value.isError);
  in.optional("text", value.text);
  in.optional("sessionID", value.sessionID);
  in.optional("costUSD", value.costUSD);
  in.optional("durationMS", value.durationMS);
  in.optional("turns", value.turns);
  in.optional("usage", value.usage);
  in.required("permissionDenials", value.permissionDenials);
  in.required("errors", value.errors);
}

// The optionals are passed whole rather than through value_or, which keeps an unknown cost
// distinct from a cost of 0.
void writeJson(JsonOut& out, const AgentEvent::Result& value) {
  out.put("subtype", value.subtype);
  out.put("isError", value.isError);
  out.put("text", value.text);
  out.put("sessionID", value.sessionID);
  out.put("costUSD", value.costUSD);
  out.put("durationMS", value.durationMS);
  out.put("turns", value.turns);
  out.put("usage", value.usage);
  out.put("permissionDenials", value.permissionDenials);
  out.put("errors", value.errors);
}

}  // namespace quarnel
