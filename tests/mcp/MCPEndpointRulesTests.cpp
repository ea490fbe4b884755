/*
 * Sends hand-built HTTP requests through the endpoint's rules and compares the whole answers. A
 * request has to pass the checks on path, method, host, origin, token and content type, which
 * refuse in plain text. After that the body counts, and its faults are answered as JSON-RPC errors
 * with the id that could be read. The helpers start from one request that passes every check and
 * change a single part, so each refusal has one cause. The later tests call the header, project
 * and token checks directly as well.
 */
#include "mcp/MCPEndpointRules.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const std::string endpointToken(64, 'a');

// Builds a new server for port 4711 with a single tool. That tool, named build, answers with the
// project folder it was given, or an empty text without one, so a test can see what reached it.
MCPEndpointRules rules() {
  MCPTool echo{"build", "Build", "", JSONValue::object(), false, false,
               [](MCPToolCall call, MCPTool::Completion done) {
                 const std::string root = call.context.projectRoot ? call.context.projectRoot->string() : "";
                 done(MCPToolOutput{root, {}, {}});
               }};
  return {std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "1", {}}, MCPToolRegistry({echo})), endpointToken, 4711};
}

// By default this is a ping that passes every check. Given headers replace or join the default
// ones. Their names must be in lower case, since no parser runs here to match them in any case.
HTTPRequest request(std::map<std::string, std::string> headers = {}, std::string body = R"({"jsonrpc":"2.0","id":1,"method":"ping"})") {
  HTTPRequest r{"POST", "/mcp", {{"host", "127.0.0.1:4711"}, {"authorization", "Bearer " + endpointToken}}, std::move(body)};
  for (auto& [name, value] : headers) r.headers[name] = value;
  return r;
}

// The answer is written to a local variable and read right after handle() returns, so this works
// only for requests that are answered before then. A later answer fails the EXPECT_TRUE, and would
// write to a variable that is gone.
HTTPResponse handled(const HTTPRequest& r) {
  std::optional<HTTPResponse> response;
  rules().handle(r, {}, [&](HTTPResponse answer) { response = std::move(answer); });
  EXPECT_TRUE(response);
  return response.value_or(HTTPResponse{});
}

struct EndpointRefusal {
  const char* name;
  HTTPRequest request;
  HTTPResponse expected;
};

class MCPEndpointRulesRefusal : public testing::TestWithParam<EndpointRefusal> {};

TEST_P(MCPEndpointRulesRefusal, AnswersPlainTextWithItsHeaders) { EXPECT_EQ(handled(GetParam().request), GetParam().expected); }

HTTPRequest with(std::string method, std::string path) {
  auto r = request();
  r.method = std::move(method);
  r.path = std::move(path);
  return r;
}

// Appends, so the new header comes after the Content-Type that plainText sets.
HTTPResponse withHeader(HTTPResponse response, std::string name, std::string value) {
  response.headers.emplace_back(std::move(name), std::move(value));
  return response;
}

const auto forbiddenHost = HTTPResponse::plainText(403, "Forbidden host.");
const auto forbiddenOrigin = HTTPResponse::plainText(403, "Forbidden origin.");
const auto unauthorized =
    withHeader(HTTPResponse::plainText(401, "Missing or wrong bearer token."), "WWW-Authenticate", "Bearer");

// Needs its own helper because request() can add or replace a header but not take one away.
HTTPRequest withoutHost() {
  auto r = request();
  r.headers.erase("host");
  return r;
}

HTTPRequest withoutToken() {
  auto r = request();
  r.headers.erase("authorization");
  return r;
}

// The matches are exact where it counts. The path may not end in a slash, the method is
// case-sensitive, and Host must include the port. An Origin needs the http scheme and the
// endpoint's own port. The Authorization value must be "Bearer", one space and the token, with
// nothing after it and every letter in its case. An origin of "null" is refused like a foreign
// one, although a request without any Origin passes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MCPEndpointRulesRefusal,
    testing::Values(
        EndpointRefusal{"trailingSlash", with("POST", "/mcp/"), HTTPResponse::plainText(404, "Not found. The MCP endpoint is /mcp.")},
        EndpointRefusal{"root", with("POST", "/"), HTTPResponse::plainText(404, "Not found. The MCP endpoint is /mcp.")},
        EndpointRefusal{"get", with("GET", "/mcp"), withHeader(HTTPResponse::plainText(405, "Only POST is supported."), "Allow", "POST")},
        EndpointRefusal{"lowerCasePost", with("post", "/mcp"),
                withHeader(HTTPResponse::plainText(405, "Only POST is supported."), "Allow", "POST")},
        EndpointRefusal{"hostWithoutPort", request({{"host", "127.0.0.1"}}), forbiddenHost},
        EndpointRefusal{"ipv6Host", request({{"host", "[::1]:4711"}}), forbiddenHost},
        EndpointRefusal{"rebindingHost", request({{"host", "attacker.example:4711"}}), forbiddenHost},
        EndpointRefusal{"noHost", withoutHost(), forbiddenHost},
        EndpointRefusal{"httpsOrigin", request({{"origin", "https://127.0.0.1:4711"}}), forbiddenOrigin},
        EndpointRefusal{"nullOrigin", request({{"origin", "null"}}), forbiddenOrigin},
        EndpointRefusal{"otherPortOrigin", request({{"origin", "http://localhost:4712"}}), forbiddenOrigin},
        EndpointRefusal{"foreignOrigin", request({{"origin", "http://attacker.example"}}), forbiddenOrigin},
        EndpointRefusal{"noToken", withoutToken(), unauthorized},
        EndpointRefusal{"lowerCaseBearer", request({{"authorization", "bearer " + endpointToken}}), unauthorized},
        EndpointRefusal{"twoSpaces", request({{"authorization", "Bearer  " + endpointToken}}), unauthorized},
        EndpointRefusal{"upperCaseToken", request({{"authorization", "Bearer " + std::string(64, 'A')}}), unauthorized},
        EndpointRefusal{"shortToken", request({{"authorization", "Bearer " + endpointToken.substr(1)}}), unauthorized},
        EndpointRefusal{"trailingSpace", request({{"authorization", "Bearer " + endpointToken + " "}}), unauthorized},
        EndpointRefusal{"textPlain", request({{"content-type", "text/plain"}}),
                HTTPResponse::plainText(415, "The body must be application/json.")}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnparsableBody {
  const char* name;
  std::string body;
  // Written as JSON text, so "null" stands for an answer without a usable id and a string id has
  // its quotes.
  const char* id;  ///< the id member the answer must carry
};

class MCPEndpointRulesUnparsable : public testing::TestWithParam<UnparsableBody> {};

// The body can't be parsed as a whole, yet the answer should still name its request. The id
// therefore has to be found in the broken text, wherever it stands.
TEST_P(MCPEndpointRulesUnparsable, ParseErrorsCarryTheIdTheyCanRead) {
  const auto response = handled(request({}, GetParam().body));
  EXPECT_EQ(response.status, 400);
  const auto answer = JSONValue::parse(response.body).value();
  EXPECT_EQ(answer.member("error")->member("code"), JSONValue(JSONRPC::parseError));
  EXPECT_EQ(answer.member("id"), JSONValue::parse(GetParam().id).value());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MCPEndpointRulesUnparsable,
    testing::Values(
        UnparsableBody{"cutEmoji", R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"tang nano \ud83d"}})", "4"},
        UnparsableBody{"tooDeep",
                       R"({"jsonrpc":"2.0","method":"tools/call","params":{"arguments":)" + std::string(300, '[') +
                           std::string(300, ']') + R"(},"id":"deep"})",
                       R"("deep")"},
        UnparsableBody{"hugeNumber", R"({"jsonrpc":"2.0","id":-6,"method":"tools/call","params":{"a":1e400}})", "-6"},
        UnparsableBody{"rawNul", std::string(R"({"id":"n","jsonrpc":"2.0","method":"ping","params":{"a":"x)") + '\0' + R"("}})",
                       R"("n")"},
        UnparsableBody{"hugeId", R"({"jsonrpc":"2.0","id":1e400,"method":"ping"})", "null"},
        UnparsableBody{"cutText", R"({"jsonrpc":"2.0","id":9,"method":"ping","params":{"a":)", "9"},
        UnparsableBody{"notJson", "not json", "null"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MCPEndpointRules, AcceptedHeadsReachTheServer) {
  for (const auto& headers : std::vector<std::map<std::string, std::string>>{
           {{"host", "LOCALHOST:4711"}},
           {{"origin", "http://localhost:4711"}},
           {{"content-type", "application/json; charset=utf-8"}},
           {{"content-type", "APPLICATION/JSON"}}}) {
    const auto response = handled(request(headers));
    EXPECT_EQ(response, HTTPResponse(200, {{"Content-Type", "application/json"}}, R"({"id":1,"jsonrpc":"2.0","result":{}})"))
        << headers.begin()->second;
  }
}

// Separates text that isn't JSON (-32700) from JSON that isn't a valid message (-32600). The empty
// array is the second kind: it parses, but isn't an object. A message with a readable id gets it
// back, here 7. A notification expects no answer, so it gets 202 and an empty body.
TEST(MCPEndpointRules, BodyRefusalsAreJSONRPCErrors) {
  EXPECT_EQ(handled(request({}, "")).body, R"({"error":{"code":-32700,"message":"Parse error: the body isn't valid JSON."},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(handled(request({}, std::string(100000, '[') + std::string(100000, ']'))).status, 400);
  const auto batch = handled(request({}, "[]"));
  EXPECT_EQ(batch.status, 400);
  EXPECT_EQ(batch.body, R"({"error":{"code":-32600,"message":"Invalid request: expected one JSON-RPC object (batches aren't supported)."},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(handled(request({}, R"({"jsonrpc":"1","id":7,"method":"ping"})")).body,
            R"({"error":{"code":-32600,"message":"Invalid request: \"jsonrpc\" must be \"2.0\"."},"id":7,"jsonrpc":"2.0"})");
  const auto notification = handled(request({}, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"));
  EXPECT_EQ(notification, HTTPResponse(202, {}, ""));
}

// Names its protocol version inside _meta. That is what makes the repeated headers compulsory for
// this request.
const std::string modernCall =
    R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"build","_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}}}})";

// Calls the check directly, past the host and token rules. No value means that it has no
// objection. The body must be a valid message, as both value() calls rely on it.
std::optional<std::string> headerCheck(std::map<std::string, std::string> headers, const std::string& body = modernCall) {
  auto r = request(std::move(headers), body);
  return MCPEndpointRules::checkHeaders(r, JSONRPC::decode(JSONValue::parse(r.body).value()).value());
}

TEST(MCPEndpointRules, ProtocolHeadersMustRepeatTheBody) {
  const std::map<std::string, std::string> matching{
      {"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "tools/call"}, {"mcp-name", "build"}};
  EXPECT_EQ(headerCheck(matching), std::nullopt);
  auto encoded = matching;
  // A name may come wrapped as =?base64?...?= and is decoded before it is compared with the
  // body's.
  encoded["mcp-name"] = "=?base64?YnVpbGQ=?=";
  EXPECT_EQ(headerCheck(encoded), std::nullopt);
  // The asterisk isn't a base64 character, so the name is reported as invalid and not as a
  // mismatch.
  encoded["mcp-name"] = "=?base64?YnVp*GQ=?=";
  EXPECT_EQ(headerCheck(encoded), "Header mismatch: Mcp-Name isn't valid.");
  // Too short to be a wrapped name: the opening =?base64? and the closing ?= would have to share a
  // question mark. It is taken literally and so doesn't match.
  encoded["mcp-name"] = "=?base64?=";
  EXPECT_EQ(headerCheck(encoded), "Header mismatch: Mcp-Name '=?base64?=' doesn't match the body's 'build'.");
  auto otherMethod = matching;
  otherMethod["mcp-method"] = "tools/list";
  EXPECT_EQ(headerCheck(otherMethod), "Header mismatch: Mcp-Method 'tools/list' doesn't match the body's 'tools/call'.");
  auto otherVersion = matching;
  otherVersion["mcp-protocol-version"] = "2025-06-18";
  EXPECT_EQ(headerCheck(otherVersion),
            "Header mismatch: MCP-Protocol-Version '2025-06-18' doesn't match the body's '2026-07-28'.");
  EXPECT_EQ(headerCheck({{"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "tools/call"}}),
            "Header mismatch: Mcp-Name is missing.");
  // With all three headers absent, the version is the one that is named.
  EXPECT_EQ(headerCheck({}), "Header mismatch: MCP-Protocol-Version is missing.");
  // Three cases that need less: a request without a version in its body needs no headers, a
  // notification is exempt even with one, and a tools/call without a name needs no Mcp-Name. The
  // version "v" passes because this check only compares and doesn't ask whether it is served.
  EXPECT_EQ(headerCheck({}, R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}})"), std::nullopt);
  EXPECT_EQ(headerCheck({}, R"({"jsonrpc":"2.0","method":"x","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"v"}}})"),
            std::nullopt);
  EXPECT_EQ(headerCheck({{"mcp-protocol-version", "v"}, {"mcp-method", "tools/call"}},
                        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"v"}}})"),
            std::nullopt);

  // The same check through handle(): the fault becomes a 400 with code -32020 and the request's
  // id. Mcp-Name is missing as well, but the method is compared first.
  auto refused = handled(request({{"mcp-protocol-version", "2026-07-28"}, {"mcp-method", "ping"}}, modernCall));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.body,
            R"({"error":{"code":-32020,"message":"Header mismatch: Mcp-Method 'ping' doesn't match the body's 'tools/call'."},"id":5,"jsonrpc":"2.0"})");
}

TEST(MCPEndpointRules, AnUnservedProtocolVersionHeaderIsABadRequestNamingTheServedOnes) {
  // The expected answer with ID where the id belongs. The list of versions appears twice, as data
  // for programs and in the message for people, so both change when a version is added.
  const std::string unserved =
      R"({"error":{"code":-32022,"data":{"requested":"1999-01-01","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"]},)"
      R"("message":"Unsupported protocol version: MCP-Protocol-Version '1999-01-01' isn't served; Quarnel serves 2026-07-28, )"
      R"(2025-11-25, 2025-06-18 and 2025-03-26."},"id":ID,"jsonrpc":"2.0"})";
  // Replaces the first "ID" in the template. The search is case-sensitive, so it passes over the
  // "id" key just before it.
  const auto withID = [&](std::string id) { return unserved.substr(0, unserved.find("ID")) + id + unserved.substr(unserved.find("ID") + 2); };
  // Before the body counts: a ping, a modern call that names the same
  // version, a notification and a body that doesn't parse.
  const std::vector<std::pair<std::string, std::string>> bodies{
      {R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "1"},
      {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"build","_meta":{"io.modelcontextprotocol/protocolVersion":"1999-01-01"}}})", "5"},
      {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "null"},
      {"not json", "null"}};
  // The four answers differ only in the id, which is null when the body has none or can't be
  // parsed.
  for (const auto& [body, id] : bodies) {
    const auto response = handled(request({{"mcp-protocol-version", "1999-01-01"}}, body));
    EXPECT_EQ(response, HTTPResponse(400, {{"Content-Type", "application/json"}}, withID(id))) << body;
  }
  // An empty header counts as sent, so it is refused like an unknown version and not treated as
  // absent.
  EXPECT_EQ(handled(request({{"mcp-protocol-version", ""}})).status, 400);
  // Every served version passes, legacy ones too (clients send the one
  // initialize settled); no header at all is answered as before.
  for (const auto* version : {"2026-07-28", "2025-11-25", "2025-06-18", "2025-03-26"})
    EXPECT_EQ(handled(request({{"mcp-protocol-version", version}})).status, 200) << version;
  EXPECT_EQ(handled(request()).status, 200);
}

TEST(MCPEndpointRules, ProjectHeaderNamesAnAbsoluteFolder) {
  // Without a value the header is left out altogether, which isn't the same as sending it empty.
  const auto root = [](std::optional<std::string> value) {
    auto r = request();
    if (value) r.headers["x-quarnel-project"] = *value;
    return MCPEndpointRules::projectRoot(r);
  };
  EXPECT_EQ(root("/home/me/My%20Designs/blinky"), std::filesystem::path("/home/me/My Designs/blinky"));
  // The escapes are decoded to bytes first and read as UTF-8 after that: %C3%A9 is one letter of
  // two bytes.
  EXPECT_EQ(root("/home/%C3%A9t%C3%A9"), std::filesystem::path("/home/\xC3\xA9t\xC3\xA9"));
  // Refused in turn: a relative path, an escape cut short, one that isn't hexadecimal, and a byte
  // that can't occur in UTF-8. The last is an encoded NUL, which would end the path early in
  // system calls and turn it into /work/blinky.
  EXPECT_EQ(root("relative/path"), std::nullopt);
  EXPECT_EQ(root("/bad%2"), std::nullopt);
  EXPECT_EQ(root("/bad%zz"), std::nullopt);
  EXPECT_EQ(root("/not%FFutf8"), std::nullopt);
  EXPECT_EQ(root("/work/blinky%00/etc"), std::nullopt);
  EXPECT_EQ(root(std::nullopt), std::nullopt);
  // projectRoot() gives no value both for a missing header and for a malformed one, but handle()
  // must tell them apart. A malformed header is refused, because running the tool without the
  // folder the client named would hide the mistake.
  const auto malformed = handled(request({{"x-quarnel-project", "/work/blinky%00/etc"}},
                                         R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"build"}})"));
  EXPECT_EQ(malformed.status, 400);
  EXPECT_EQ(malformed.body,
            "The X-Quarnel-Project header must name an absolute folder in percent-encoded UTF-8, without NUL.");

  auto call = request({{"x-quarnel-project", "/work/blinky"}},
                      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"build"}})");
  // The tool's answer repeats the folder, which shows that the header reached the call's context.
  EXPECT_NE(handled(call).body.find(R"("text":"/work/blinky")"), std::string::npos);
}

// A difference in the last byte counts as much as one in the first, and a shorter token doesn't
// match as a prefix. Two empty texts are equal, so the comparison has no special case for them.
TEST(MCPEndpointRules, TokenComparisonNeedsEveryByte) {
  EXPECT_TRUE(MCPEndpointRules::tokenMatches(endpointToken, endpointToken));
  EXPECT_FALSE(MCPEndpointRules::tokenMatches(endpointToken.substr(0, 63) + "b", endpointToken));
  EXPECT_FALSE(MCPEndpointRules::tokenMatches("b" + endpointToken.substr(1), endpointToken));
  EXPECT_FALSE(MCPEndpointRules::tokenMatches("", endpointToken));
  EXPECT_TRUE(MCPEndpointRules::tokenMatches("", ""));
}

}  // namespace
}  // namespace quarnel
