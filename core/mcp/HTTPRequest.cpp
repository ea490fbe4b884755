/*
 * Looks up request headers and turns a response into the bytes to send, adding the length and
 * closing headers itself.
 */
#include "mcp/HTTPRequest.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace quarnel {

std::optional<std::string> HTTPRequest::header(std::string_view name) const {
  // Only the asked name is lowered; the lookup relies on the map's keys being lower-case already,
  // as the parser stores them.
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  auto it = headers.find(key);
  if (it == headers.end()) return std::nullopt;
  return it->second;
}

HTTPResponse HTTPResponse::plainText(int status, std::string message) {
  return HTTPResponse{status, {{"Content-Type", "text/plain; charset=utf-8"}}, std::move(message)};
}

std::string_view HTTPResponse::reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 202: return "Accepted";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    // Keeps the status line complete for codes not listed here.
    default: return "Status";
  }
}

std::string HTTPResponse::serialize() const {
  std::string out = fmt::format("HTTP/1.1 {} {}\r\n", status, reasonPhrase(status));
  for (const auto& [name, value] : headers) out += fmt::format("{}: {}\r\n", name, value);
  // The length is counted in bytes from the body itself. Callers should leave these two headers
  // out of the list, or they would be sent twice.
  out += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", body.size());
  out += body;
  return out;
}

}  // namespace quarnel
