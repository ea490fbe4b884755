/*
 * Holds one decoded CLI line as a variant whose alternative tells what kind of line it was. The
 * static parse functions work from the outside in, from line to message to content block, and the
 * static writers return strings, so neither needs an existing AgentEvent. Request ids tie the two
 * directions together: the id of a ControlRequest goes into a response writer, and the id given to
 * controlRequestLine is what a ControlResponse is matched by.
 */
#pragma once
// One line of the CLI's stream-json output as the rest of the agent code
// sees it, and the writers of every line sent to the CLI.
//
// The reader is total: any JSON object yields an event, missing fields and
// fields of the wrong kind take fixed defaults, and values whose shape
// belongs to the tools or the CLI stay unread JSON.

#include "agent/AgentUsageLimits.hpp"
#include "mcp/JSONValue.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

// An aggregate whose only data member is value, which lets parse return a braced event directly. A
// constructor, or a member placed before value, would break those returns.
struct AgentEvent {
  struct MCPServerStatus {
    std::string name;
    std::string status;
    friend bool operator==(const MCPServerStatus&, const MCPServerStatus&) = default;
  };
  struct SystemInit {
    // Empty when the line had no session id; Result keeps the same information as an optional
    // instead.
    std::string sessionID;
    std::optional<std::string> model;
    std::optional<std::string> permissionMode;
    std::optional<std::string> cwd;
    std::optional<std::string> version;
    std::vector<std::string> tools;
    std::vector<MCPServerStatus> mcpServers;
    friend bool operator==(const SystemInit&, const SystemInit&) = default;
  };
  // A system line with any subtype other than init; the subtype is empty when the line had none.
  struct System {
    std::string subtype;
    friend bool operator==(const System&, const System&) = default;
  };
  // A zero may mean that the count was missing. Only the optional around the whole struct shows
  // that no usage was reported.
  struct Usage {
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t cacheCreationTokens = 0;
    friend bool operator==(const Usage&, const Usage&) = default;
  };

  struct TextBlock {
    std::string text;
    friend bool operator==(const TextBlock&, const TextBlock&) = default;
  };
  struct ThinkingBlock {
    std::string text;
    friend bool operator==(const ThinkingBlock&, const ThinkingBlock&) = default;
  };
  struct ToolUse {
    // The ToolResult that answers this call carries the same id in toolUseID.
    std::string id;
    std::string name;
    JSONValue input = JSONValue::object();
    friend bool operator==(const ToolUse&, const ToolUse&) = default;
  };
  struct ToolResult {
    std::string toolUseID;
    // Empty both when the result had no content and when its content held no text.
    std::string content;
    bool isError = false;
    friend bool operator==(const ToolResult&, const ToolResult&) = default;
  };
  // Keeps the place of a block that isn't decoded, so indexes into blocks still match the content
  // array.
  struct OtherBlock {
    std::string type;
    friend bool operator==(const OtherBlock&, const OtherBlock&) = default;
  };
  using ContentBlock = std::variant<TextBlock, ThinkingBlock, ToolUse, ToolResult, OtherBlock>;

  struct AssistantMessage {
    // Taken from the nested message's id, as MessageStart::messageID is, so the two can be
    // compared.
    std::optional<std::string> messageID;
    std::optional<std::string> model;
    std::optional<std::string> parentToolUseID;
    std::vector<ContentBlock> blocks;
    std::optional<Usage> usage;
    friend bool operator==(const AssistantMessage&, const AssistantMessage&) = default;
  };
  // Tool results arrive as blocks of user messages, so such a message isn't necessarily text that
  // a person typed.
  struct UserMessage {
    std::optional<std::string> parentToolUseID;
    std::vector<ContentBlock> blocks;
    friend bool operator==(const UserMessage&, const UserMessage&) = default;
  };

  // Text and Thinking hold fragments, to be appended to earlier ones with the same index. Only
  // MessageStart has a message id, so a reader has to remember it for the deltas that follow.
  struct StreamDelta {
    struct MessageStart {
      std::optional<std::string> messageID;
      friend bool operator==(const MessageStart&, const MessageStart&) = default;
    };
    struct Text {
      std::int64_t index = 0;
      std::string text;
      friend bool operator==(const Text&, const Text&) = default;
    };
    struct Thinking {
      std::int64_t index = 0;
      std::string text;
      friend bool operator==(const Thinking&, const Thinking&) = default;
    };
    struct Other {
      std::string type;
      friend bool operator==(const Other&, const Other&) = default;
    };
    using Kind = std::variant<MessageStart, Text, Thinking, Other>;

    std::optional<std::string> parentToolUseID;
    Kind kind = Other{};
    friend bool operator==(const StreamDelta&, const StreamDelta&) = default;
  };

  struct Result {
    std::string subtype;
    bool isError = false;
    std::optional<std::string> text;
    std::optional<std::string> sessionID;
    std::optional<double> costUSD;
    std::optional<std::int64_t> durationMS;
    std::optional<std::int64_t> turns;
    std::optional<Usage> usage;
    std::int64_t permissionDenials = 0;
    std::vector<std::string> errors;
    friend bool operator==(const Result&, const Result&) = default;
  };

  // The one control request that is decoded in full. It is answered with allowResponse or
  // denyResponse, using the requestID of the ControlRequest around it, not toolUseID.
  struct CanUseTool {
    std::string toolName;
    JSONValue input = JSONValue::object();
    std::optional<std::string> toolUseID;
    // Left undecoded; the type matches the updatedPermissions parameter of allowResponse, so a
    // suggestion can be handed back as JSON.
    std::optional<JSONValue> suggestions;
    std::optional<std::string> blockedPath;
    std::optional<std::string> reason;
    std::optional<std::string> title;
    std::optional<std::string> description;
    friend bool operator==(const CanUseTool&, const CanUseTool&) = default;
  };
  struct ControlRequest {
    struct Other {
      std::string subtype;
      friend bool operator==(const Other&, const Other&) = default;
    };
    using Kind = std::variant<CanUseTool, Other>;
    // Has to go into the answer unchanged, since it is what links the answer to this request.
    std::string requestID;
    Kind kind = Other{};
    friend bool operator==(const ControlRequest&, const ControlRequest&) = default;
  };
  // response and error are read whatever the outcome, so succeeded is the field to test first. A
  // failed response may still have no error text.
  struct ControlResponse {
    std::string requestID;
    bool succeeded = false;
    std::optional<JSONValue> response;
    std::optional<std::string> error;
    friend bool operator==(const ControlResponse&, const ControlResponse&) = default;
  };
  struct ControlCancel {
    std::string requestID;
    friend bool operator==(const ControlCancel&, const ControlCancel&) = default;
  };
  struct Unknown {
    std::string type;
    friend bool operator==(const Unknown&, const Unknown&) = default;
  };

  using Value = std::variant<SystemInit, System, AssistantMessage, UserMessage, StreamDelta, Result,
                             ControlRequest, ControlResponse, ControlCancel, AgentUsageLimits, Unknown>;
  // A default event equals what parse gives for an object without a type: Unknown with an empty
  // type.
  Value value = Unknown{};

  /// One output line without its line end; none when it is not a JSON object.
  static std::optional<AgentEvent> parseLine(std::string_view line);
  /// One decoded line object, live or read back from a log.
  static AgentEvent parse(const JSONValue& object);
  // This and the parsers below that take an optional accept a looked-up member directly, without a
  // test for its presence first.
  static std::vector<ContentBlock> parseContentBlocks(const std::optional<JSONValue>& content);
  static ContentBlock parseContentBlock(const JSONValue& element);
  static std::string toolResultText(const std::optional<JSONValue>& content);
  static std::optional<Usage> parseUsage(const std::optional<JSONValue>& usage);
  static StreamDelta::Kind parseStreamEvent(const std::optional<JSONValue>& event);

  // Lines written to the CLI: compact JSON with sorted keys, no line end.
  struct Image {
    // Sent as given, with no check against the data.
    std::string mediaType;
    std::string data;  ///< the image's bytes
  };
  static std::string userMessageLine(std::string_view prompt, const std::vector<Image>& images);
  static std::string successResponse(std::string_view requestID, const JSONValue& payload);
  static std::string allowResponse(std::string_view requestID, const JSONValue& input,
                                   const std::optional<JSONValue>& updatedPermissions = std::nullopt);
  // The interrupt key is written only when the flag is true; false leaves it out.
  static std::string denyResponse(std::string_view requestID, std::string_view message, bool interrupt);
  static std::string errorResponse(std::string_view requestID, std::string_view error);
  static std::string controlRequestLine(std::string_view requestID,
                                        const std::map<std::string, JSONValue>& request);

  // Events are equal when they hold the same alternative with equal fields. A new alternative
  // needs its own operator==, or this defaulted one becomes deleted.
  friend bool operator==(const AgentEvent&, const AgentEvent&) = default;
};

// Stored JSON forms: keys named like the fields, absent optionals left out.
void readJson(JsonIn& in, AgentEvent::MCPServerStatus& value);
void writeJson(JsonOut& out, const AgentEvent::MCPServerStatus& value);
void readJson(JsonIn& in, AgentEvent::SystemInit& value);
void writeJson(JsonOut& out, const AgentEvent::SystemInit& value);
void readJson(JsonIn& in, AgentEvent::Usage& value);
void writeJson(JsonOut& out, const AgentEvent::Usage& value);
void readJson(JsonIn& in, AgentEvent::Result& value);
void writeJson(JsonOut& out, const AgentEvent::Result& value);

}  // namespace quarnel
