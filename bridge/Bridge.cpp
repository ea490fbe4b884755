#include "bridge/Bridge.hpp"

#include "bridge/BridgeText.hpp"
#include "bridge/LineReader.hpp"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace quarnel::bridge {
namespace {

const nlohmann::json* cancelledRequest(const std::optional<nlohmann::json>& object) {
  auto method = object->find("method");
  if (method == object->end() || *method != "notifications/cancelled") return nullptr;
  auto params = object->find("params");
  if (params == object->end() || !params->is_object()) return nullptr;
  auto id = params->find("requestId");
  return id == params->end() ? nullptr : &*id;
}

}  // namespace

Bridge::Bridge(Connection& connection, Output& output) : connection_(connection), output_(output) {}

void Bridge::handleLine(std::string_view line) {
  auto text = validUtf8(line);
  auto trimmed = trimSpaces(text);
  if (trimmed.empty()) return;
  Message message{std::string(trimmed), parseJson(trimmed)};
  if (message.object && !message.object->is_object()) message.object.reset();
  std::optional<std::string> key;
  if (message.object) {
    if (auto id = cancelledRequest(message.object)) return inFlight_.cancel(idKey(*id));
    if (auto id = message.object->find("id"); id != message.object->end()) key = idKey(*id);
  }
  inFlight_.start(
      [this, message = std::move(message)](std::stop_token stop) {
        if (auto answer = connection_.send(message, stop)) output_.writeLine(*answer);
      },
      std::move(key));
}

void Bridge::readAll(int fd) {
  LineReader reader([this](std::string_view line) { handleLine(line); },
                    [](std::size_t bytes) {
                      log("skipped a line of " + std::to_string(bytes) + " bytes (longer than 9 MiB)");
                    });
  std::array<char, 65536> buffer;
  for (;;) {
    auto count = ::read(fd, buffer.data(), buffer.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) log("reading stdin failed: " + std::string(std::strerror(errno)));
    if (count <= 0) break;
    reader.feed({buffer.data(), static_cast<std::size_t>(count)});
  }
  reader.finish();
  inFlight_.waitAll();
}

}  // namespace quarnel::bridge
