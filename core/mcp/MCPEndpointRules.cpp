/*
 * Decides whether an HTTP request may reach the MCP server and carries the answer back. checkHead
 * judges the request line and headers alone, so it can run before the body is there. handle runs
 * it again on the whole request, then checks the version header, parses and decodes the body,
 * compares headers with body, and only then calls the server. The first step that refuses calls
 * done with its response and ends the request. projectRoot serves twice: checkHead uses it to
 * refuse a bad header, handle to give the tools their folder.
 */
#include "mcp/MCPEndpointRules.hpp"

#include "support/Base64.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace quarnel {

namespace {
// Works byte by byte; the lambda takes unsigned char because std::tolower is undefined for
// negative values, which a plain char above 127 can be.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

std::string mismatch(std::string_view header, std::string_view given, std::string_view body) {
  return "Header mismatch: " + std::string(header) + " '" + std::string(given) + "' doesn't match the body's '" +
         std::string(body) + "'.";
}

// The protocol's transport refuses a version it doesn't serve before
// anything else of the body counts; a request without the header is taken
// as before (initialize, and clients that predate the header).
std::optional<HTTPResponse> unservedVersion(const HTTPRequest& request) {
  const auto version = request.header("mcp-protocol-version");
  if (!version || isSupportedProtocolVersion(*version)) return std::nullopt;
  std::string served;
  const JSONValue supported = supportedProtocolVersions();
  const Json& versions = supported.json();
  // Joins the versions as a sentence would: one gives "a", two give "a and b", three give "a, b
  // and c".
  for (std::size_t i = 0; i < versions.size(); ++i)
    served += (i == 0 ? "" : i + 1 == versions.size() ? " and " : ", ") + versions[i].get<std::string>();
  // The body isn't parsed yet at this point, so the id for the error is recovered from its raw
  // text.
  return jsonResponse(
      400, JSONRPC::errorResponse(JSONRPC::recoveredID(request.body),
                                  unsupportedProtocolVersion("Unsupported protocol version: MCP-Protocol-Version '" +
                                                                 *version + "' isn't served; Quarnel serves " + served + ".",
                                                             *version)));
}

// Answers 0 to 15, or -1 for any other character, which the caller detects by its sign.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

HTTPResponse jsonResponse(int status, const JSONValue& body) {
  return HTTPResponse{status, {{"Content-Type", "application/json"}}, body.encodedData()};
}


std::optional<std::string> percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must exist before they are read: "%4" has size 2 and is refused at i = 0, while
    // "%41" has size 3 and gives 'A'.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += char(high * 16 + low);
    i += 2;
  }
  // Checked on the whole result, since one character may span several escapes: "%C3%A9" is two
  // bytes but a single letter.
  if (!Utf8::isValid(out)) return std::nullopt;
  return out;
}

std::optional<HTTPResponse> MCPEndpointRules::checkHead(const HTTPRequest& request) const {
  if (request.path != "/mcp") return HTTPResponse::plainText(404, "Not found. The MCP endpoint is /mcp.");
  if (request.method != "POST") {
    auto response = HTTPResponse::plainText(405, "Only POST is supported.");
    response.headers.emplace_back("Allow", "POST");
    return response;
  }
  const std::string p = std::to_string(port);
  const auto host = request.header("host");
  // The port is part of the comparison, so a Host without it is refused, as is a missing Host.
  // Letter case doesn't matter.
  if (!host || (lowered(*host) != "127.0.0.1:" + p && lowered(*host) != "localhost:" + p))
    return HTTPResponse::plainText(403, "Forbidden host.");
  // A request without Origin passes; one that is present must match exactly, so "null" is refused
  // too.
  if (const auto origin = request.header("origin");
      origin && lowered(*origin) != "http://127.0.0.1:" + p && lowered(*origin) != "http://localhost:" + p)
    return HTTPResponse::plainText(403, "Forbidden origin.");
  const auto authorization = request.header("authorization");
  // The prefix test must come first: it ensures the seven characters that substr drops are there.
  if (!authorization || !authorization->starts_with("Bearer ") ||
      !tokenMatches(std::string_view(*authorization).substr(7), token)) {
    auto response = HTTPResponse::plainText(401, "Missing or wrong bearer token.");
    response.headers.emplace_back("WWW-Authenticate", "Bearer");
    return response;
  }
  // A missing type passes, and comparing only the start admits parameters such as ";
  // charset=utf-8".
  if (const auto type = request.header("content-type"); type && !lowered(*type).starts_with("application/json"))
    return HTTPResponse::plainText(415, "The body must be application/json.");
  // Because a malformed header is refused here, an empty projectRoot in handle can only mean that
  // the header was absent.
  if (request.header("x-quarnel-project") && !projectRoot(request))
    return HTTPResponse::plainText(
        400, "The X-Quarnel-Project header must name an absolute folder in percent-encoded UTF-8, without NUL.");
  return std::nullopt;
}

void MCPEndpointRules::handle(const HTTPRequest& request, std::stop_token stop,
                              std::function<void(HTTPResponse)> done) const {
  if (auto refusal = checkHead(request)) return done(std::move(*refusal));
  if (auto refusal = unservedVersion(request)) return done(std::move(*refusal));
  const auto value = JSONValue::parse(request.body);
  if (!value)
    return done(jsonResponse(400, JSONRPC::errorResponse(JSONRPC::recoveredID(request.body), {JSONRPC::parseError,
                                                                        "Parse error: the body isn't valid JSON.", {}})));
  auto message = JSONRPC::decode(*value);
  if (!message) return done(jsonResponse(400, JSONRPC::errorResponse(message.error().id, message.error().error)));
  if (auto headerRefusal = checkHeaders(request, *message)) {
    const auto& id = std::get<JSONRPC::Request>(*message).id;  // only requests are checked
    return done(jsonResponse(400, JSONRPC::errorResponse(id, {JSONRPC::headerMismatch, *headerRefusal, {}})));
  }
  // The callback owns what it needs and refers to neither the request nor this object, as it may
  // run after both are gone.
  server->handle(*message, MCPToolContext{projectRoot(request)}, std::move(stop),
                 // The answer may come after the HTTP server is gone; the
                 // protocol core it finishes with must outlive the call.
                 [server = server, done = std::move(done)](MCPServer::Answer answer) {
                   if (answer.body)
                     return done(HTTPResponse{answer.status, {{"Content-Type", "application/json"}}, std::move(*answer.body)});
                   // An answer without a body goes out as its status alone, with no Content-Type.
                   done(HTTPResponse{answer.status, {}, {}});
                 });
}

bool MCPEndpointRules::tokenMatches(std::string_view given, std::string_view expected) {
  // Also keeps expected[i] within bounds below. Only a difference in length ends the comparison
  // early.
  if (given.size() != expected.size()) return false;
  unsigned char difference = 0;
  // Differing bits pile up and are never cleared: 'a' against 'b' leaves 3, whatever follows, so
  // the loop has no early exit.
  for (std::size_t i = 0; i < given.size(); ++i)
    difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
  return difference == 0;
}

std::optional<std::string> MCPEndpointRules::checkHeaders(const HTTPRequest& request,
                                                          const JSONRPC::Message& message) {
  const auto* call = std::get_if<JSONRPC::Request>(&message);
  if (!call || !call->params) return std::nullopt;
  const Json* meta = call->params->find("_meta");
  if (!meta || !meta->is_object()) return std::nullopt;
  auto versionIt = meta->find("io.modelcontextprotocol/protocolVersion");
  // Without a version string in the body's _meta, none of the headers is compared.
  if (versionIt == meta->end() || !versionIt->is_string()) return std::nullopt;
  const std::string& version = versionIt->get_ref<const std::string&>();

  const auto versionHeader = request.header("mcp-protocol-version");
  if (!versionHeader) return "Header mismatch: MCP-Protocol-Version is missing.";
  if (*versionHeader != version) return mismatch("MCP-Protocol-Version", *versionHeader, version);
  const auto methodHeader = request.header("mcp-method");
  if (!methodHeader) return "Header mismatch: Mcp-Method is missing.";
  if (*methodHeader != call->method) return mismatch("Mcp-Method", *methodHeader, call->method);

  // Picks the parameter that Mcp-Name must repeat; for other methods the check ends after version
  // and method.
  const char* nameKey = call->method == "tools/call" || call->method == "prompts/get" ? "name"
                        : call->method == "resources/read"                          ? "uri"
                                                                                    : nullptr;
  const Json* name = nameKey ? call->params->find(nameKey) : nullptr;
  if (!name || !name->is_string()) return std::nullopt;
  auto nameHeader = request.header("mcp-name");
  if (!nameHeader) return "Header mismatch: Mcp-Name is missing.";
  std::string given = *nameHeader;
  // The markers take 9 and 2 characters. "=?base64?=" passes both tests with 10 by sharing a '?',
  // and size() - 11 would wrap around; the size test excludes it. "=?base64?YWJj?=" has 15, so
  // substr(9, 4) yields "YWJj", which decodes to "abc".
  if (given.starts_with("=?base64?") && given.ends_with("?=") && given.size() > 10) {
    auto decoded = base64Decode(std::string_view(given).substr(9, given.size() - 11));
    if (!decoded || !Utf8::isValid(*decoded)) return "Header mismatch: Mcp-Name isn't valid.";
    given = std::move(*decoded);
  }
  const std::string& expected = name->get_ref<const std::string&>();
  if (given != expected) return mismatch("Mcp-Name", given, expected);
  return std::nullopt;
}

std::optional<std::filesystem::path> MCPEndpointRules::projectRoot(const HTTPRequest& request) {
  const auto header = request.header("x-quarnel-project");
  if (!header) return std::nullopt;
  // The tests below see the decoded text, so "%2Fsrv%2Fa%20b" counts as the absolute "/srv/a b",
  // and an escaped "%00" is caught. Whether the folder exists isn't checked.
  auto decoded = percentDecoded(*header);
  // A NUL would cut the folder short wherever the path reaches the system.
  if (!decoded || !decoded->starts_with("/") || decoded->find('\0') != std::string::npos) return std::nullopt;
  return std::filesystem::path(*decoded);
}

}  // namespace quarnel
