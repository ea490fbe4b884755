#include "bridge/Bridge.hpp"

#include "bridge/BridgeText.hpp"
#include "bridge/LineReader.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quarnel::bridge {
namespace {

const std::string tooLongText = "The request is longer than 9 MiB, the most Quarnel reads in one message.";

const nlohmann::json* cancelledRequest(const std::optional<nlohmann::json>& object) {
  auto method = object->find("method");
  if (method == object->end() || *method != "notifications/cancelled") return nullptr;
  auto params = object->find("params");
  if (params == object->end() || !params->is_object()) return nullptr;
  auto id = params->find("requestId");
  return id == params->end() ? nullptr : &*id;
}

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace

Bridge::Bridge(Connection& connection, Output& output, std::size_t limit)
    : connection_(connection), output_(output), multi_(curl_multi_init()), inFlight_(limit) {
  events_ = std::thread([this] { run(); });
}

Bridge::~Bridge() {
  post(InputEnded{});
  if (events_.joinable()) events_.join();
  if (launcher_.joinable()) launcher_.join();
  for (auto& [handle, ticket] : transfers_) curl_multi_remove_handle(multi_, handle);
  requests_.clear();
  curl_multi_cleanup(multi_);
}

std::optional<Bridge::Command> Bridge::commandFor(std::string_view line) const {
  auto text = validUtf8(line);
  auto trimmed = trimSpaces(text);
  if (trimmed.empty()) return std::nullopt;
  Message message{std::string(trimmed), parseJson(trimmed), std::nullopt};
  if (message.object && !message.object->is_object()) message.object.reset();
  bool quick = true;
  if (message.object) {
    if (auto id = cancelledRequest(message.object)) return Cancel{idKey(*id)};
    if (auto id = message.object->find("id"); id != message.object->end()) message.id = *id;
    auto method = message.object->find("method");
    quick = method == message.object->end() || *method != "tools/call";
  } else {
    // A request the application can't parse is still answered with its id,
    // and awaited, cancelled and refused like any other.
    message.id = scannedId(JsonIdScanner::scan(trimmed));
  }
  auto key = message.id ? std::optional(idKey(*message.id)) : std::nullopt;
  return Forward{std::move(message), std::move(key), quick};
}

void Bridge::handleLine(std::string_view line) {
  if (auto command = commandFor(line)) post(std::move(*command));
}

void Bridge::readAll(int fd) {
  // The lines of one read reach the event thread together, so that a ping
  // written right behind a burst of tool calls is started ahead of them.
  std::vector<Command> lines;
  LineReader reader([&](std::string_view line) {
                      if (auto command = commandFor(line)) lines.push_back(std::move(*command));
                    },
                    [&](std::size_t bytes, const JsonIdScanner& scanner) {
                      log("skipped a line of " + std::to_string(bytes) + " bytes (longer than 9 MiB)");
                      if (auto reply = errorReply(scannedId(scanner), tooLongText)) lines.push_back(Reply{std::move(*reply)});
                    });
  std::array<char, 65536> buffer;
  for (;;) {
    auto count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) log("reading stdin failed: " + std::string(std::strerror(errno)));
    if (count <= 0) break;
    reader.feed({buffer.data(), static_cast<std::size_t>(count)});
    post(std::exchange(lines, {}));
  }
  reader.finish();
  lines.push_back(InputEnded{});
  post(std::move(lines));
  if (events_.joinable()) events_.join();
}

void Bridge::post(Command command) {
  std::vector<Command> one;
  one.push_back(std::move(command));
  post(std::move(one));
}

void Bridge::post(std::vector<Command> commands) {
  if (commands.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& command : commands) commands_.push_back(std::move(command));
  }
  // A wake-up sent while the loop is not polling makes its next poll return.
  curl_multi_wakeup(multi_);
}

void Bridge::run() {
  for (;;) {
    std::deque<Command> commands;
    {
      std::lock_guard lock(mutex_);
      commands.swap(commands_);
    }
    for (auto& command : commands) handle(command);
    startWaiting();
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left))
      if (message->msg == CURLMSG_DONE) completed(message->easy_handle, message->data.result);
    // Messages without an id are not waited for once the input has ended.
    if (inputEnded_ && !inFlight_.hasStored()) return;
    // An agent that died leaves no one to read the answers: the bridge ends,
    // and with its connections the application stops the calls' runs.
    if (inputEnded_ && output_.readerGone()) return;
    // The output is watched for its reader going away (the error and hang-up
    // that poll reports whatever is asked).
    curl_waitfd output{output_.fd(), 0, 0};
    curl_multi_poll(multi_, inputEnded_ ? &output : nullptr, inputEnded_ ? 1 : 0, inFlight_.canStart() ? 0 : 1000,
                    nullptr);
  }
}

void Bridge::handle(Command& command) {
  std::visit(Overloaded{
                 [&](Forward& forward) {
                   const auto ticket = inFlight_.add(std::move(forward.key), forward.quick);
                   requests_.emplace(ticket, Request{std::move(forward.message), false, nullptr});
                 },
                 [&](Cancel& cancelled) {
                   if (auto ticket = inFlight_.find(cancelled.key)) cancel(*ticket);
                 },
                 [&](Launched& launched) {
                   launching_ = false;
                   if (launcher_.joinable()) launcher_.join();
                   for (auto ticket : std::exchange(awaitingLaunch_, {})) {
                     if (launched.endpoint) start(ticket);
                     else answer(ticket, errorReply(requests_.at(ticket).message.id, launched.endpoint.error()));
                   }
                 },
                 [&](Reply& reply) { output_.writeLine(reply.line); },
                 [&](InputEnded&) { inputEnded_ = true; },
             },
             command);
}

// Connecting costs the kernel a good deal per connection, and one pass of
// libcurl connects every new transfer before it sends any request: a burst
// is started a few transfers a pass, so that a quick message behind it is
// connected, sent and answered in the passes between.
void Bridge::startWaiting() {
  constexpr int startsPerPass = 8;
  for (int started = 0; started < startsPerPass; ++started) {
    auto ticket = inFlight_.next();
    if (!ticket) return;
    start(*ticket);
  }
}

// Sends the request to the live endpoint; without one it waits for the
// launch in flight (starting one when none is), or is answered at once when
// launching is not allowed.
void Bridge::start(InFlight::Ticket ticket) {
  auto& request = requests_.at(ticket);
  if (auto endpoint = connection_.liveEndpoint()) {
    request.transfer = std::make_unique<Connection::Transfer>(connection_, request.message, *endpoint);
    transfers_[request.transfer->handle()] = ticket;
    curl_multi_add_handle(multi_, request.transfer->handle());
    return;
  }
  if (!Connection::canLaunch()) return answer(ticket, notRunningReply(request.message));
  awaitingLaunch_.push_back(ticket);
  if (!launching_) launch();
}

void Bridge::launch() {
  launching_ = true;
  if (launcher_.joinable()) launcher_.join();
  launcher_ = std::thread([this] { post(Launched{connection_.launchAndWait()}); });
}

void Bridge::completed(CURL* handle, CURLcode result) {
  const auto ticket = transfers_.at(handle);
  transfers_.erase(handle);
  curl_multi_remove_handle(multi_, handle);
  auto& request = requests_.at(ticket);
  auto exchange = request.transfer->finished();
  request.transfer.reset();
  if (result == CURLE_OK) return answer(ticket, Connection::deliverResponse(exchange, request.message));
  connection_.clearEndpoint();
  if (!request.retried && Connection::nothingSent(result)) {
    log("request failed (" + std::string(curl_easy_strerror(result)) + "); retrying");
    request.retried = true;
    return start(ticket);
  }
  log("request failed (" + std::string(curl_easy_strerror(result)) + ")");
  answer(ticket, errorReply(request.message.id, "Quarnel didn't answer."));
}

void Bridge::cancel(InFlight::Ticket ticket) {
  auto& request = requests_.at(ticket);
  if (request.transfer) {
    // Removing the handle closes its connection: the application sees the
    // call cancelled.
    transfers_.erase(request.transfer->handle());
    curl_multi_remove_handle(multi_, request.transfer->handle());
    request.transfer.reset();
  }
  std::erase(awaitingLaunch_, ticket);
  answer(ticket, errorReply(request.message.id, "The request was cancelled."));
}

void Bridge::answer(InFlight::Ticket ticket, const std::optional<std::string>& line) {
  if (line) output_.writeLine(*line);
  inFlight_.finish(ticket);
  requests_.erase(ticket);
}

}  // namespace quarnel::bridge
