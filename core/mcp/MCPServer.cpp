/*
 * Turns one decoded JSON-RPC message into a JSON text and an HTTP status. A request first gets its
 * era from negotiate, which decides the extra fields of a result and the status of an error;
 * tools/list is then answered from a cached text, and other methods go through dispatch, which
 * hands a tool call on to callTool. Outcomes travel back through the done callbacks, and
 * finishResult adds the modern fields just before encoding. The methods are const, and the one
 * state written after construction is the tool list, filled once under toolListMade_, so
 * concurrent requests can share a server.
 */
#include "mcp/MCPServer.hpp"

#include "mcp/ToolArguments.hpp"
#include "support/Base64.hpp"
#include "support/QuotedName.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

namespace quarnel {

namespace {
// These three are member names inside _meta: the first two are read from a request by negotiate,
// the third is written into a modern result by finishResult.
constexpr std::string_view versionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view capabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view serverInfoKey = "io.modelcontextprotocol/serverInfo";
// In milliseconds, as it is sent under ttlMs: one hour.
constexpr std::int64_t listTTL = 3600000;
// Stands for the tools array in a tools/list answer until the cached text
// replaces it; the writer escapes its NUL, so its text is "\u0000tools".
const std::string toolListMarker("\0tools", 6);
// The quotes belong to the marker, so that replacing it puts an array where the whole string
// stood. It must match what the writer makes of toolListMarker character for character.
constexpr std::string_view encodedToolListMarker = "\"\\u0000tools\"";

// What a text takes as a JSON string: control characters are written as
// \u escapes, quotes and backslashes with one.
std::size_t encodedTextBytes(std::string_view text) {
  // The 2 is for the enclosing quotes.
  std::size_t bytes = text.size() + 2;
  for (const unsigned char c : text) bytes += c < 0x20 ? 5 : (c == '"' || c == '\\') ? 1 : 0;
  return bytes;
}

std::size_t encodedBytes(const MCPToolOutput& output) {
  std::size_t bytes = encodedTextBytes(output.text);
  // Base64 writes four characters for every three bytes begun, so 5 bytes give (5 + 2) / 3 * 4 =
  // 8. Working it out here spares encoding pictures that would then be thrown away.
  for (const auto& image : output.images) bytes += (image.data.size() + 2) / 3 * 4;
  return bytes;
}

std::string tooLongAnswer(std::size_t bytes) {
  // The limit is shifted back to whole MiB, 4 << 20 being shown as 4; a limit that isn't a whole
  // number of MiB would be shown rounded down.
  return fmt::format("The answer came to {:.1f} MiB, more than the {} MiB an answer may carry, so it was left out; ask "
                     "for less of it (a narrower query, a smaller range or fewer items).",
                     double(bytes) / double(1 << 20), MCPServer::answerBytesLimit >> 20);
}

JSONRPC::ErrorObject invalidParams(std::string message) {
  return {JSONRPC::invalidParams, std::move(message), {}};
}

bool isModern(const MCPServer::Era& era) { return std::holds_alternative<MCPServer::Modern>(era); }
}  // namespace

JSONValue supportedProtocolVersions() {
  JSONValue versions = JSONValue::array();
  for (auto v : MCPServer::modernVersions) versions.append(v);
  for (auto v : MCPServer::legacyVersions) versions.append(v);
  return versions;
}

bool isSupportedProtocolVersion(std::string_view version) {
  return std::ranges::find(MCPServer::modernVersions, version) != MCPServer::modernVersions.end() ||
         std::ranges::find(MCPServer::legacyVersions, version) != MCPServer::legacyVersions.end();
}

// The data lets a client pick a version from the list and try again without parsing the sentence.
JSONRPC::ErrorObject unsupportedProtocolVersion(std::string message, std::string_view requested) {
  return {JSONRPC::unsupportedProtocolVersion, std::move(message),
          JSONValue::object({{"supported", supportedProtocolVersions()}, {"requested", requested}})};
}

MCPServer::MCPServer(Info info, MCPToolRegistry tools) : info_(std::move(info)), tools_(std::move(tools)) {}

// The registry has no way to change once the server is built, so the cached list can't go stale.
// Concurrent first callers wait until one of them has filled it; if filling throws, the flag stays
// unset and the next caller starts over.
const MCPServer::ToolList& MCPServer::toolList() const {
  std::call_once(toolListMade_, [this] {
    toolList_.value = JSONValue::array();
    for (const auto& tool : tools_.tools()) toolList_.value.append(tool.listEntry());
    toolList_.encoded = toolList_.value.encodedData();
  });
  return toolList_;
}

void MCPServer::handle(const JSONRPC::Message& message, const MCPToolContext& context, std::stop_token stop,
                       std::function<void(Answer)> done) const {
  // A message that isn't a request has no id to answer to, hence the status 202 without a body.
  const auto* request = std::get_if<JSONRPC::Request>(&message);
  if (!request) return done(Answer{std::nullopt, 202});  // notifications are never processed

  // This has to come first, since both the list answer and dispatch need the era. A refusal here
  // is a 400 in either case, as no era was settled that could say otherwise.
  auto era = negotiate(request->method, request->params);
  if (!era) return done(Answer{JSONRPC::errorResponse(request->id, era.error()).encodedData(), 400});
  if (request->method == "tools/list") return done(Answer{toolListAnswer(request->id, *era), 200});

  // The callback may run after handle has returned, so it owns copies of the id and the era
  // instead of referring to the message. It does hold this, so the server must outlive every call
  // still running.
  dispatch(request->method, request->params, *era, context, std::move(stop),
           [this, id = request->id, era = *era, done = std::move(done)](Outcome outcome) {
             if (outcome)
               return done(Answer{JSONRPC::resultResponse(id, finishResult(std::move(*outcome), era)).encodedData(), 200});
             // A legacy client finds the error in the body of a 200. For a modern one the status
             // tells it too: 404 for an unknown method, 400 for any other error.
             const int status = !isModern(era) ? 200 : outcome.error().code == JSONRPC::methodNotFound ? 404 : 400;
             done(Answer{JSONRPC::errorResponse(id, outcome.error()).encodedData(), status});
           });
}

// A request is legacy unless its _meta names a version, and from then on it must be a complete
// modern request: a bad version or missing capabilities is an error, never a fall back to legacy.
std::expected<MCPServer::Era, JSONRPC::ErrorObject> MCPServer::negotiate(std::string_view method,
                                                                         const std::optional<JSONValue>& params) {
  // The handshake belongs to the legacy era, so it stays legacy even when its _meta names a modern
  // version.
  if (method == "initialize") return Legacy{};
  const Json* meta = params ? params->find("_meta") : nullptr;
  if (!meta || !meta->is_object()) return Legacy{};
  auto version = meta->find(versionKey);
  if (version == meta->end()) return Legacy{};
  if (!version->is_string())
    return std::unexpected(invalidParams("Invalid params: io.modelcontextprotocol/protocolVersion must be a string."));
  const std::string& text = version->get_ref<const std::string&>();
  // Just the modern versions count here: a _meta naming 2025-06-18 is refused, although initialize
  // accepts that version.
  if (std::find(modernVersions.begin(), modernVersions.end(), text) == modernVersions.end())
    return std::unexpected(unsupportedProtocolVersion("Unsupported protocol version", text));
  auto capabilities = meta->find(capabilitiesKey);
  if (capabilities == meta->end() || !capabilities->is_object())
    return std::unexpected(invalidParams("Invalid params: io.modelcontextprotocol/clientCapabilities is missing."));
  return Modern{text};
}

void MCPServer::dispatch(const std::string& method, const std::optional<JSONValue>& params, const Era& era,
                         const MCPToolContext& context, std::stop_token stop,
                         std::function<void(Outcome)> done) const {
  if (method == "initialize") return done(initializeResult(params));
  if (method == "ping") return done(JSONValue::object());
  // For a legacy request this falls through to the method-not-found error at the end.
  if (method == "server/discover" && isModern(era)) {
    JSONValue result = discoverResult();
    result.set("ttlMs", listTTL);
    result.set("cacheScope", "public");
    return done(std::move(result));
  }
  if (method == "tools/list") return done(listResult(toolList().value, era));
  if (method == "tools/call") return callTool(params, context, std::move(stop), std::move(done));
  done(std::unexpected(
      JSONRPC::ErrorObject{JSONRPC::methodNotFound, "Method not found: " + shownName(method), {}}));
}

// The tools argument is either the real array or, from toolListAnswer, the marker string that
// stands for it.
JSONValue MCPServer::listResult(JSONValue tools, const Era& era) const {
  JSONValue result = JSONValue::object({{"tools", std::move(tools)}});
  if (isModern(era)) {
    result.set("ttlMs", listTTL);
    result.set("cacheScope", "public");
  }
  return result;
}

// Encodes a result that holds just the marker and then swaps in the cached text, so the schemas
// aren't encoded again for each listing. The id and the era's fields differ between requests and
// are written fresh.
std::string MCPServer::toolListAnswer(const JSONRPC::ID& id, const Era& era) const {
  std::string text =
      JSONRPC::resultResponse(id, finishResult(listResult(JSONValue(toolListMarker), era), era)).encodedData();
  // The id comes before the result in the sorted text and may hold the
  // marker's text too; inside the result nothing follows it but ttlMs.
  const auto at = text.rfind(encodedToolListMarker);
  // Were the marker not found, the position would be npos and replace would throw, so its two
  // spellings at the top must change together.
  return text.replace(at, encodedToolListMarker.size(), toolList().encoded);
}

// The tests run from the outside in: the name, the tool, the shape of the arguments, then their
// types and names against the schema. The returned tool points into the registry of this server.
std::expected<MCPServer::CheckedCall, JSONRPC::ErrorObject> MCPServer::checkedCall(
    const std::optional<JSONValue>& params, const MCPToolContext& context, std::stop_token stop) const {
  const Json* name = params ? params->find("name") : nullptr;
  if (!name || !name->is_string()) return std::unexpected(invalidParams("Invalid params: \"name\" is missing."));
  const MCPTool* tool = tools_.tool(name->get_ref<const std::string&>());
  if (!tool) return std::unexpected(invalidParams("Unknown tool: " + shownName(name->get_ref<const std::string&>())));

  MCPToolCall call{JSONValue::object(), context, std::move(stop)};
  // Missing and null arguments both leave the empty object set above, so a handler can count on an
  // object. Reading params is fine here, since a name was found in it.
  if (const Json* arguments = params->find("arguments"); arguments && !arguments->is_null()) {
    if (!arguments->is_object()) return std::unexpected(invalidParams("Invalid params: \"arguments\" must be an object."));
    call.arguments = JSONValue(*arguments);
  }
  // A value of another type than the schema names, or a misspelt name,
  // would read as absent, and the call would quietly do something else.
  if (auto wrong = ToolArguments::typeMismatch(call.arguments, tool->inputSchema))
    return std::unexpected(invalidParams("Invalid params: " + *wrong));
  if (auto unknown = ToolArguments::unknownArgument(call.arguments, tool->inputSchema, tool->name))
    return std::unexpected(invalidParams("Invalid params: " + *unknown));
  return CheckedCall{tool, std::move(call)};
}

void MCPServer::callTool(const std::optional<JSONValue>& params, const MCPToolContext& context,
                         std::stop_token stop, std::function<void(Outcome)> done) const {
  auto checked = checkedCall(params, context, std::move(stop));
  if (!checked) return done(std::unexpected(std::move(checked.error())));
  const MCPTool* tool = checked->tool;
  auto call = std::move(checked->call);
  // A handler that never ends would hold its request forever; one that ends
  // twice must not answer twice.
  auto once = std::make_shared<std::once_flag>();
  auto finish = [once, done = std::move(done)](MCPTool::Result result) {
    std::call_once(*once, [&] { done(toolResult(result)); });
  };
  try {
    // The handler gets a copy of finish, as the catch below still needs it. If the handler answers
    // and then throws, the flag drops the second answer.
    tool->handler(std::move(call), finish);
  } catch (const std::exception& e) {
    finish(std::unexpected(MCPTool::Failure{MCPTool::Failure::Unexpected{e.what()}}));
  }
}

// A failed tool still gives a successful JSON-RPC result, marked by isError, so the agent gets to
// read the sentence; protocol errors are kept for calls that never reached a handler.
JSONValue MCPServer::toolResult(const MCPTool::Result& outcome) {
  if (!outcome) {
    JSONValue item = JSONValue::object({{"type", "text"}, {"text", outcome.error().message()}});
    return JSONValue::object({{"content", JSONValue::array({std::move(item)})}, {"isError", true}});
  }
  // The refusal goes back in as a failure, which returns above before any size is measured, so
  // this recurses once at most. An answer of exactly the limit still passes.
  if (const auto bytes = encodedBytes(*outcome); bytes > answerBytesLimit)
    return toolResult(std::unexpected(MCPTool::Failure{MCPToolError{tooLongAnswer(bytes)}}));
  JSONValue content = JSONValue::array({JSONValue::object({{"type", "text"}, {"text", outcome->text}})});
  for (const auto& image : outcome->images)
    content.append(JSONValue::object(
        {{"type", "image"}, {"data", base64Encode(image.data)}, {"mimeType", image.mimeType}}));
  JSONValue result = JSONValue::object({{"content", std::move(content)}, {"isError", false}});
  // Clients refuse a whole result whose structured content is not an
  // object, so only objects are sent.
  if (outcome->structured && outcome->structured->isObject() && outcome->text.size() <= structuredTextLimit)
    result.set("structuredContent", *outcome->structured);
  return result;
}

// Echoes the version asked for when it is a legacy one and otherwise offers the newest legacy
// version: 2025-03-26 is answered with itself, an unknown or modern version with 2025-11-25.
JSONValue MCPServer::initializeResult(const std::optional<JSONValue>& params) const {
  std::string version{legacyVersions.front()};
  if (const Json* asked = params ? params->find("protocolVersion") : nullptr; asked && asked->is_string()) {
    const auto& text = asked->get_ref<const std::string&>();
    if (std::find(legacyVersions.begin(), legacyVersions.end(), text) != legacyVersions.end()) version = text;
  }
  JSONValue result = JSONValue::object(
      {{"protocolVersion", version}, {"capabilities", capabilities()}, {"serverInfo", serverInfoValue()}});
  if (info_.instructions) result.set("instructions", *info_.instructions);
  return result;
}

// Carries no server info of its own, because finishResult puts that under _meta for modern
// requests, and dispatch lets no others in here.
JSONValue MCPServer::discoverResult() const {
  JSONValue result = JSONValue::object({{"supportedVersions", supportedProtocolVersions()}, {"capabilities", capabilities()}});
  if (info_.instructions) result.set("instructions", *info_.instructions);
  return result;
}

JSONValue MCPServer::capabilities() {
  // The list is fixed for the life of the server, so no change is ever announced.
  return JSONValue::object({{"tools", JSONValue::object({{"listChanged", false}})}});
}

JSONValue MCPServer::serverInfoValue() const {
  return JSONValue::object({{"name", info_.name}, {"version", info_.version}});
}

JSONValue MCPServer::finishResult(JSONValue result, const Era& era) const {
  if (!isModern(era) || !result.isObject()) return result;
  result.set("resultType", "complete");
  JSONValue meta = JSONValue::object();
  // A _meta the result already has is kept and extended; one that isn't an object is replaced.
  if (auto existing = result.member("_meta"); existing && existing->isObject()) meta = *existing;
  meta.set(std::string(serverInfoKey), serverInfoValue());
  result.set("_meta", std::move(meta));
  return result;
}

}  // namespace quarnel
