/*
 * Finds the endpoint to talk to and prepares the POST that carries one message there. An endpoint
 * comes from the cache, from the endpoint file, or from launching the application and polling that
 * file; the cache is shared between threads under a mutex. A Transfer then sets up a curl handle
 * that its user runs, and the finished exchange becomes one output line. Where no endpoint turns
 * up, the failure text depends on who holds the endpoint's lock.
 */
#include "bridge/Connection.hpp"

#include "bridge/BridgeText.hpp"
#include "bridge/EndpointLocation.hpp"
#include "bridge/Setting.hpp"
#include "support/LockHolder.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace quarnel::bridge {

const std::string notRunningText = "Quarnel isn't running and couldn't be started. Open Quarnel and try again.";

namespace {


// Only the exact value "1" forbids a launch; "0", "true" or an empty value still allow it.
bool launchAllowed() {
  const char* value = setting("NO_LAUNCH");
  return !(value && std::string_view(value) == "1");
}

// Accepts null so that lookups can be chained without checks in between. The result points into
// the given JSON and lives no longer than it.
const nlohmann::json* member(const nlohmann::json* value, const char* name) {
  if (!value || !value->is_object()) return nullptr;
  auto found = value->find(name);
  return found == value->end() ? nullptr : &*found;
}

std::optional<std::string> stringAt(const nlohmann::json* value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

// The caller owns the list and must free it. curl_slist_append copies each line, so temporaries
// may be passed.
curl_slist* headersFor(const Message& message, const Endpoint& endpoint, const std::string& project) {
  curl_slist* headers = nullptr;
  auto add = [&](const std::string& line) { headers = curl_slist_append(headers, line.c_str()); };
  add("Content-Type: application/json");
  add("Accept: application/json, text/event-stream");
  add("Authorization: Bearer " + endpoint.token);
  add("X-Quarnel-Project: " + project);
  add("Expect:");  // no 100-continue round trip for large bodies
  const nlohmann::json* object = message.object ? &*message.object : nullptr;
  auto method = stringAt(member(object, "method"));
  auto params = member(object, "params");
  auto version = stringAt(member(member(params, "_meta"), "io.modelcontextprotocol/protocolVersion"));
  // The agent's own texts go out unchanged, but never with a line break
  // that would start a header of their own.
  auto fitsHeader = [](const std::string& text) { return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; };
  // A message without a usable method and version is still sent, only without the MCP headers
  // below.
  if (!method || !version || !fitsHeader(*method) || !fitsHeader(*version)) return headers;
  add("MCP-Protocol-Version: " + *version);
  add("Mcp-Method: " + *method);
  std::optional<std::string> name;
  if (*method == "tools/call" || *method == "prompts/get") name = stringAt(member(params, "name"));
  else if (*method == "resources/read") name = stringAt(member(params, "uri"));
  // For "tools/call" this is the tool's name, for "resources/read" the URI. Unlike the two values
  // above, it is encoded when unfit rather than dropped.
  if (name) add("Mcp-Name: " + headerSafe(*name));
  return headers;
}

// libcurl may call this many times for one answer. Returning less than it handed over would abort
// the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

}  // namespace

// "5" gives 5, while "5s" gives 20 because text is left over. "-1", "nan" and "inf" pass through
// as numbers; waitForEndpoint deals with them.
double waitSeconds(const char* text) {
  if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return 20;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  return *end == '\0' ? seconds : 20;
}

Connection::Connection(Options options) : options_(std::move(options)) {}

// The lock is sought beside the endpoint file, so a changed endpoint path moves both.
std::string notServingText() {
  const auto lock = endpointFileFromEnvironment().parent_path() / endpointLockName;
  const auto holder = LockHolder::of(lock);
  // Quarnel's own hold while it starts or stops is no news to the agent.
  if (!holder || holder->command == "Quarnel") return notRunningText;
  return holder->description() + " holds " + lock.string() +
         ", which Quarnel's agent server needs: Quarnel can't serve agents until that process lets go, and then "
         "starts serving by itself. Try again then.";
}

std::optional<std::string> notRunningReply(const Message& message) { return errorReply(message.id, notServingText()); }

bool Connection::canLaunch() { return launchAllowed(); }

// A cached endpoint is checked by its process alone; the port is looked at again only when the
// file is read. A failed reading also empties the cache.
std::optional<Endpoint> Connection::liveEndpoint() {
  std::lock_guard lock(mutex_);
  if (endpoint_ && processIsOurs(endpoint_->pid)) return endpoint_;
  return endpoint_ = Endpoint::readLive(endpointFileFromEnvironment());
}

std::expected<Endpoint, std::string> Connection::launchAndWait() {
  const auto application = options_.launch ? options_.launch() : nullptr;
  if (!application) return std::unexpected(notServingText());
  return waitForEndpoint(*application);
}

std::expected<Endpoint, std::string> Connection::waitForEndpoint(const LaunchedApplication& application) {
  double seconds = waitSeconds(setting("WAIT"));
  // NaN needs its own test, since every comparison with it is false. With zero or less the
  // application has been started but isn't waited for.
  if (std::isnan(seconds) || seconds <= 0) return std::unexpected(notServingText());
  auto start = std::chrono::system_clock::now();
  auto until = [&] {
    if (std::isinf(seconds)) return true;
    return std::chrono::system_clock::now() - start < std::chrono::duration<double>(seconds);
  };
  while (until()) {
    // The endpoint is looked for before the ending, so a started process that has ended does no
    // harm when a live endpoint is there.
    if (auto found = Endpoint::readLive(endpointFileFromEnvironment())) {
      std::lock_guard lock(mutex_);
      // The mutex is held only for this store, not while sleeping, so liveEndpoint isn't blocked
      // during the wait.
      return *(endpoint_ = found);
    }
    // An application that ended without an endpoint will not publish one.
    if (auto ending = application.ending()) {
      // A foreign lock holder explains the failure better than the way the process ended, so its
      // text goes first.
      if (const auto held = notServingText(); held != notRunningText) return std::unexpected(held);
      return std::unexpected("Quarnel was started but couldn't run (" + *ending + "). Open Quarnel and try again.");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::unexpected(notServingText());
}

void Connection::clearEndpoint() {
  std::lock_guard lock(mutex_);
  endpoint_.reset();
}

// These failures come before a connection exists. Timeouts and broken connections don't count, as
// the application may already have acted on the request.
bool Connection::nothingSent(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_URL_MALFORMAT ||
         code == CURLE_UNSUPPORTED_PROTOCOL;
}

Connection::Transfer::Transfer(const Connection& connection, const Message& message, const Endpoint& endpoint)
    : easy_(curl_easy_init()),
      headers_(headersFor(message, endpoint, percentEncodePath(connection.options_.workingDirectory))) {
  curl_easy_setopt(easy_, CURLOPT_URL, endpoint.url.c_str());
  curl_easy_setopt(easy_, CURLOPT_POST, 1L);
  // libcurl keeps this pointer without copying, so the message must outlive the transfer
  // unchanged. The explicit size spares it from looking for a terminating NUL.
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, message.data.data());
  curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(message.data.size()));
  curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
  curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
  // Proxy settings in the environment are ignored, so the request and its token go straight to the
  // endpoint.
  curl_easy_setopt(easy_, CURLOPT_NOPROXY, "*");
  // A redirect would take the message to an address that was never checked.
  curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http");
  // Keeps libcurl from using signals, which a program with several threads can't have.
  curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
  // A kept-alive connection that turns out dead makes libcurl send the
  // request again on a new one, though the application may have run it:
  // every message gets a connection of its own.
  curl_easy_setopt(easy_, CURLOPT_FORBID_REUSE, 1L);
  // Small buffers: many calls may wait at once, each with its own handle.
  curl_easy_setopt(easy_, CURLOPT_UPLOAD_BUFFERSIZE, 16384L);
  curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE, 16384L);
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // There is no limit on the total time: a slow tool call fails only after this many seconds below
  // one byte per second.
  curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(connection.options_.silence.count()));
}

Connection::Transfer::~Transfer() {
  // The handle refers to the header list, so it goes first. It must already be out of any multi
  // handle.
  curl_easy_cleanup(easy_);
  curl_slist_free_all(headers_);
}

// Moves the body out, so a second call would find it empty.
Connection::Exchange Connection::Transfer::finished() {
  Exchange exchange;
  curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &exchange.status);
  exchange.body = std::move(body_);
  return exchange;
}

std::optional<std::string> Connection::deliverResponse(const Exchange& exchange, const Message& message) {
  if (exchange.status == 202) return std::nullopt;
  // A JSON body is passed on whatever the status, so an error answer sent with HTTP 400 reaches
  // the agent as it is. An HTML page with 502 becomes an error reply quoting its start.
  if (auto line = compactJson(exchange.body)) return line;
  return errorReply(message.id,
                    "Quarnel answered HTTP " + std::to_string(exchange.status) + ": " + startOfBody(exchange.body));
}

}  // namespace quarnel::bridge
