#include "bridge/Connection.hpp"

#include "bridge/BridgeText.hpp"

#include <curl/curl.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace quarnel::bridge {
namespace {

const std::string notRunning = "Quarnel isn't running and couldn't be started. Open Quarnel and try again.";

bool launchAllowed() {
  const char* value = std::getenv("VINTROP_MCP_NO_LAUNCH");
  return !(value && std::string_view(value) == "1");
}

const nlohmann::json* member(const nlohmann::json* value, const char* name) {
  if (!value || !value->is_object()) return nullptr;
  auto found = value->find(name);
  return found == value->end() ? nullptr : &*found;
}

std::optional<std::string> stringAt(const nlohmann::json* value) {
  if (value && value->is_string()) return value->get<std::string>();
  return std::nullopt;
}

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
  if (!method || !version || !fitsHeader(*method) || !fitsHeader(*version)) return headers;
  add("MCP-Protocol-Version: " + *version);
  add("Mcp-Method: " + *method);
  std::optional<std::string> name;
  if (*method == "tools/call" || *method == "prompts/get") name = stringAt(member(params, "name"));
  else if (*method == "resources/read") name = stringAt(member(params, "uri"));
  if (name) add("Mcp-Name: " + headerSafe(*name));
  return headers;
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* body) {
  static_cast<std::string*>(body)->append(data, size * count);
  return size * count;
}

// Failures where no byte of the request can have reached the application,
// so sending it again cannot run a tool twice.
bool nothingSent(CURLcode code) {
  return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_URL_MALFORMAT ||
         code == CURLE_UNSUPPORTED_PROTOCOL;
}

}  // namespace

double waitSeconds(const char* text) {
  if (!text || !*text || std::isspace(static_cast<unsigned char>(*text))) return 20;
  char* end = nullptr;
  double seconds = std::strtod(text, &end);
  return *end == '\0' ? seconds : 20;
}

Connection::Connection(Options options) : options_(std::move(options)) {}

std::optional<std::string> Connection::send(const Message& message, std::stop_token stop) {
  for (bool retried = false;; retried = true) {
    auto endpoint = resolveEndpoint();
    if (!endpoint) return errorReply(message.object, notRunning);
    auto outcome = makeRequest(message, *endpoint, stop);
    if (outcome.exchange) return deliverResponse(*outcome.exchange, message);
    if (outcome.failure == TransportFailure::cancelled) return errorReply(message.object, "The request was cancelled.");
    clearEndpoint();
    if (retried || outcome.failure != TransportFailure::nothingSent) {
      log("request failed (" + outcome.description + ")");
      return errorReply(message.object, "Quarnel didn't answer.");
    }
    log("request failed (" + outcome.description + "); retrying");
  }
}

std::optional<Endpoint> Connection::resolveEndpoint() {
  std::shared_future<std::optional<Endpoint>> launch;
  std::promise<std::optional<Endpoint>> ours;
  {
    std::lock_guard lock(mutex_);
    if (endpoint_ && processIsOurs(endpoint_->pid)) return endpoint_;
    if (auto found = Endpoint::readLive(endpointFileFromEnvironment())) return endpoint_ = found;
    if (!launchAllowed()) return std::nullopt;
    using namespace std::chrono_literals;
    if (launching_.valid() && launching_.wait_for(0s) != std::future_status::ready) {
      launch = launching_;
    } else {
      launching_ = ours.get_future().share();
    }
  }
  if (launch.valid()) return launch.get();
  auto result = launchAndWait();
  ours.set_value(result);
  return result;
}

std::optional<Endpoint> Connection::launchAndWait() {
  if (!options_.launch || !options_.launch()) return std::nullopt;
  return waitForEndpoint();
}

std::optional<Endpoint> Connection::waitForEndpoint() {
  double seconds = waitSeconds(std::getenv("VINTROP_MCP_WAIT"));
  if (std::isnan(seconds) || seconds <= 0) return std::nullopt;
  auto start = std::chrono::system_clock::now();
  auto until = [&] {
    if (std::isinf(seconds)) return true;
    return std::chrono::system_clock::now() - start < std::chrono::duration<double>(seconds);
  };
  while (until()) {
    if (auto found = Endpoint::readLive(endpointFileFromEnvironment())) {
      std::lock_guard lock(mutex_);
      return endpoint_ = found;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return std::nullopt;
}

void Connection::clearEndpoint() {
  std::lock_guard lock(mutex_);
  endpoint_.reset();
}

namespace {

CURL* postHandle(const Message& message, const Endpoint& endpoint, curl_slist* headers, std::string& body,
                 std::chrono::seconds silence) {
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, endpoint.url.c_str());
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, message.data.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(message.data.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // Small buffers: many calls may wait at once, each with its own handle.
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, 16384L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 16384L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>(silence.count()));
  return easy;
}

}  // namespace

Connection::Outcome Connection::makeRequest(const Message& message, const Endpoint& endpoint,
                                            std::stop_token stop) const {
  if (stop.stop_requested()) return {std::nullopt, TransportFailure::cancelled, "cancelled"};
  Exchange exchange;
  curl_slist* headers = headersFor(message, endpoint, percentEncodePath(options_.workingDirectory));
  CURL* easy = postHandle(message, endpoint, headers, exchange.body, options_.silence);
  CURLM* multi = curl_multi_init();
  curl_multi_add_handle(multi, easy);

  // A cancellation wakes the poll at once; the handle is then removed.
  std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
  // Without a finished transfer there is no answer.
  CURLcode result = CURLE_GOT_NOTHING;
  int running = 1;
  while (running && !stop.stop_requested()) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) break;
    if (running) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  // An answer that came in full before the cancellation is still delivered.
  bool cancelled = running && stop.stop_requested();
  int left = 0;
  while (CURLMsg* done = curl_multi_info_read(multi, &left))
    if (done->msg == CURLMSG_DONE) result = done->data.result;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &exchange.status);
  curl_multi_remove_handle(multi, easy);
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);

  if (cancelled) return {std::nullopt, TransportFailure::cancelled, "cancelled"};
  if (result != CURLE_OK) {
    auto kind = nothingSent(result) ? TransportFailure::nothingSent : TransportFailure::noAnswer;
    return {std::nullopt, kind, curl_easy_strerror(result)};
  }
  return {std::move(exchange), TransportFailure::noAnswer, {}};
}

std::optional<std::string> Connection::deliverResponse(const Exchange& exchange, const Message& message) {
  if (exchange.status == 202) return std::nullopt;
  if (auto line = compactJson(exchange.body)) return line;
  return errorReply(message.object,
                    "Quarnel answered HTTP " + std::to_string(exchange.status) + ": " + startOfBody(exchange.body));
}

}  // namespace quarnel::bridge
