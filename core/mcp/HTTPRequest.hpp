#pragma once
// One HTTP request of the MCP endpoint and the response to it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct HTTPRequest {
  std::string method;  ///< as sent, case-sensitive
  std::string path;    ///< the target up to its first "?", not percent-decoded
  std::map<std::string, std::string> headers;  ///< lower-case names; repeated values joined with ", "
  std::string body;

  /// The value of a header, whatever the case of `name`.
  std::optional<std::string> header(std::string_view name) const;
  friend bool operator==(const HTTPRequest&, const HTTPRequest&) = default;
};

struct HTTPResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  ///< before Content-Length and Connection
  std::string body;

  /// A plain-text refusal: the one header Content-Type and the message.
  static HTTPResponse plainText(int status, std::string message);
  static std::string_view reasonPhrase(int status);
  /// The bytes on the wire, always with Content-Length and Connection: close.
  std::string serialize() const;
  friend bool operator==(const HTTPResponse&, const HTTPResponse&) = default;
};

}  // namespace quarnel
