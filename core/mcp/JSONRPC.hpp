#pragma once
// JSON-RPC 2.0 as the MCP endpoint speaks it: one message per request, no
// batches, and clients never send responses.

#include "mcp/JSONValue.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel::JSONRPC {

/// The error codes the endpoint answers with.
enum Code : std::int64_t {
  parseError = -32700,
  invalidRequest = -32600,
  methodNotFound = -32601,
  invalidParams = -32602,
  internalError = -32603,
  headerMismatch = -32020,
  unsupportedProtocolVersion = -32022,
};

/// The id of a request: an integer or a text.
using ID = std::variant<std::int64_t, std::string>;

struct Request {
  ID id;
  std::string method;  ///< never empty
  std::optional<JSONValue> params;  ///< an object or an array when present
  friend bool operator==(const Request&, const Request&) = default;
};

struct Notification {
  std::string method;  ///< never empty
  std::optional<JSONValue> params;  ///< an object or an array when present
  friend bool operator==(const Notification&, const Notification&) = default;
};

using Message = std::variant<Request, Notification>;

/// The error member of an error answer; also what method handlers raise.
struct ErrorObject {
  std::int64_t code = internalError;
  std::string message;  ///< one sentence for the client
  std::optional<JSONValue> data;
  /// The object with code, message and, when present, data.
  JSONValue json() const;
  friend bool operator==(const ErrorObject&, const ErrorObject&) = default;
};

/// Why a value is not a JSON-RPC message, with the id when it could be read.
struct Failure {
  std::optional<ID> id;
  ErrorObject error;
  std::string message() const { return error.message; }
  friend bool operator==(const Failure&, const Failure&) = default;
};

/// Decodes one message; the checks run in a fixed order so that a message
/// with several faults always gets the same refusal.
std::expected<Message, Failure> decode(const JSONValue& value);

JSONValue idValue(const ID& id);
JSONValue resultResponse(const ID& id, JSONValue result);
/// An error answer; without an id its id is null, as JSON-RPC asks when the
/// id can't be read, so that the client still matches it to its request.
JSONValue errorResponse(const std::optional<ID>& id, const ErrorObject& error);

/// The id of a message text that isn't valid JSON, read with a tolerant scan.
std::optional<ID> recoveredID(std::string_view text);

}  // namespace quarnel::JSONRPC
