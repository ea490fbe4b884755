#pragma once
// The protocol core of the MCP endpoint: it answers one decoded JSON-RPC
// message in the legacy era (initialize settles the version on the client's
// side) or the modern one (each request names its version in _meta). It
// keeps no session and is shared, immutable, by all concurrent requests.

#include "mcp/JSONRPC.hpp"
#include "mcp/MCPToolRegistry.hpp"

#include <array>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

class MCPServer {
 public:
  struct Info {
    std::string name;
    std::string version;
    std::optional<std::string> instructions;
    friend bool operator==(const Info&, const Info&) = default;
  };

  struct Legacy {
    friend bool operator==(const Legacy&, const Legacy&) = default;
  };
  struct Modern {
    std::string version;
    friend bool operator==(const Modern&, const Modern&) = default;
  };
  using Era = std::variant<Legacy, Modern>;

  /// The canonical JSON text of the body (none for a notification) and
  /// the HTTP status.
  struct Answer {
    std::optional<std::string> body;
    int status = 200;
    friend bool operator==(const Answer&, const Answer&) = default;
  };

  using Outcome = std::expected<JSONValue, JSONRPC::ErrorObject>;

  static constexpr std::array<std::string_view, 1> modernVersions{"2026-07-28"};
  static constexpr std::array<std::string_view, 3> legacyVersions{"2025-11-25", "2025-06-18", "2025-03-26"};

  MCPServer(Info info, MCPToolRegistry tools);

  const Info& info() const { return info_; }
  const MCPToolRegistry& tools() const { return tools_; }

  /// Answers one message; `done` is called exactly once, possibly later and
  /// from another thread when a tool runs. A stop request reaches the tool.
  void handle(const JSONRPC::Message& message, const MCPToolContext& context, std::stop_token stop,
              std::function<void(Answer)> done) const;

  static std::expected<Era, JSONRPC::ErrorObject> negotiate(std::string_view method,
                                                            const std::optional<JSONValue>& params);
  void dispatch(const std::string& method, const std::optional<JSONValue>& params, const Era& era,
                const MCPToolContext& context, std::stop_token stop,
                std::function<void(Outcome)> done) const;
  void callTool(const std::optional<JSONValue>& params, const MCPToolContext& context, std::stop_token stop,
                std::function<void(Outcome)> done) const;
  /// The tool a tools/call names with its call, once the arguments fit the
  /// tool's schema; the error that refuses the call otherwise.
  struct CheckedCall {
    const MCPTool* tool = nullptr;
    MCPToolCall call;
  };
  std::expected<CheckedCall, JSONRPC::ErrorObject> checkedCall(const std::optional<JSONValue>& params,
                                                               const MCPToolContext& context,
                                                               std::stop_token stop) const;
  static JSONValue toolResult(const MCPTool::Result& outcome);
  /// The official SDK's stdio reader closes the session at a line over
  /// 10 MiB: an answer whose encoded text and images come to more than this
  /// is refused with a sentence instead.
  static constexpr std::size_t answerBytesLimit = std::size_t(4) << 20;
  /// A text this long is sent once, without the same value again as
  /// structured content.
  static constexpr std::size_t structuredTextLimit = std::size_t(256) << 10;

  JSONValue initializeResult(const std::optional<JSONValue>& params) const;
  JSONValue discoverResult() const;
  static JSONValue capabilities();
  JSONValue serverInfoValue() const;
  JSONValue finishResult(JSONValue result, const Era& era) const;

 private:
  JSONValue listResult(JSONValue tools, const Era& era) const;
  std::string toolListAnswer(const JSONRPC::ID& id, const Era& era) const;

  // The tools array, built and encoded at the first listing and kept:
  // clients list the tools at the start of every session, and the 42
  // schemas are most of every answer; a window no agent asks holds none.
  struct ToolList {
    JSONValue value;
    std::string encoded;
  };
  const ToolList& toolList() const;

  Info info_;
  MCPToolRegistry tools_;
  mutable std::once_flag toolListMade_;
  mutable ToolList toolList_;
};

/// All supported versions, modern first.
JSONValue supportedProtocolVersions();
/// Whether `version` is one of them.
bool isSupportedProtocolVersion(std::string_view version);
/// The refusal of a protocol version that isn't served: code -32022, data
/// naming the supported versions and the one requested.
JSONRPC::ErrorObject unsupportedProtocolVersion(std::string message, std::string_view requested);

}  // namespace quarnel
