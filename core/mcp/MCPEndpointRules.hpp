#pragma once
// Who may talk to the MCP endpoint and how: every request is judged here
// before anything of the protocol happens. The endpoint answers only the
// user's own agent on this computer: the Host and Origin checks stop web
// pages that rebind a name to 127.0.0.1, the bearer token stops other local
// users and processes that cannot read the endpoint file.

#include "mcp/HTTPRequest.hpp"
#include "mcp/JSONRPC.hpp"
#include "mcp/MCPServer.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quarnel {

struct MCPEndpointRules {
  std::shared_ptr<const MCPServer> server;
  std::string token;
  int port = 0;

  /// Judges what the head alone decides (path, method, Host, Origin,
  /// bearer token, content type), so that a refused request is answered
  /// before its body is read. None when the head passes.
  std::optional<HTTPResponse> checkHead(const HTTPRequest& request) const;

  /// Answers one request; `done` is called exactly once, possibly later
  /// from another thread. A stop request reaches a running tool.
  void handle(const HTTPRequest& request, std::stop_token stop, std::function<void(HTTPResponse)> done) const;

  /// Compares in time that does not depend on where the texts differ.
  static bool tokenMatches(std::string_view given, std::string_view expected);
  /// The refusal when the protocol headers contradict a body that names a
  /// protocol version; none when they agree or are not to be checked.
  static std::optional<std::string> checkHeaders(const HTTPRequest& request, const JSONRPC::Message& message);
  /// The absolute folder named by the percent-encoded project header.
  static std::optional<std::filesystem::path> projectRoot(const HTTPRequest& request);
};

/// A JSON answer: Content-Type application/json and the canonical text.
HTTPResponse jsonResponse(int status, const JSONValue& body);

/// Decodes %XX escapes; none for a malformed escape or text that is not UTF-8.
std::optional<std::string> percentDecoded(std::string_view text);

}  // namespace quarnel
