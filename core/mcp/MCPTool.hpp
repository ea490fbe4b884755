#pragma once
// A tool of the MCP endpoint: its record, what its handler is given and
// what it answers.

#include "mcp/JSONValue.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

/// The project folder a request names; tools find their project from it.
struct MCPToolContext {
  std::optional<std::filesystem::path> projectRoot;  ///< absolute, not checked to exist
  friend bool operator==(const MCPToolContext&, const MCPToolContext&) = default;
};

/// A picture sent with a tool's answer.
struct MCPImage {
  std::string mimeType;
  std::string data;  ///< the encoded picture's bytes
  friend bool operator==(const MCPImage&, const MCPImage&) = default;
};

/// A tool's answer.
struct MCPToolOutput {
  std::string text;
  std::optional<JSONValue> structured;  ///< sent as structuredContent when an object
  std::vector<MCPImage> images;
  friend bool operator==(const MCPToolOutput&, const MCPToolOutput&) = default;
};

/// A failure meant for the agent: its sentence becomes the error result.
struct MCPToolError {
  std::string message;
  friend bool operator==(const MCPToolError&, const MCPToolError&) = default;
};

/// One call as a handler receives it.
struct MCPToolCall {
  JSONValue arguments = JSONValue::object();  ///< always an object
  MCPToolContext context;
  std::stop_token stop;  ///< requested when the client went away
};

struct MCPTool {
  /// How a handler can end besides with an output.
  struct Failure {
    /// An error the tool did not mean for the agent, by its description.
    struct Unexpected {
      std::string description;
      std::string message() const { return description; }
      friend bool operator==(const Unexpected&, const Unexpected&) = default;
    };
    std::variant<MCPToolError, Cancelled, Unexpected> reason;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  using Result = std::expected<MCPToolOutput, Failure>;
  using Completion = std::function<void(Result)>;
  /// Starts a call; `done` is called exactly once, from any thread.
  using Handler = std::function<void(MCPToolCall call, Completion done)>;

  std::string name;  ///< unique in a registry, compared exactly
  std::string title;
  std::string description;
  JSONValue inputSchema;
  bool readOnly = false;
  bool destructive = false;
  Handler handler;

  /// The tool's entry in the tools/list answer.
  JSONValue listEntry() const;
};

/// A failure the tool means for the agent, in one sentence.
inline MCPTool::Failure toolFailure(std::string message) { return {MCPToolError{std::move(message)}}; }

}  // namespace quarnel
