#pragma once
// The HTTP side of the bridge: finds a live endpoint (cached, from the
// endpoint file, or by starting the application once for everybody waiting)
// and forwards one message as one authenticated POST.

#include "bridge/Endpoint.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace quarnel::bridge {

/// One input line ready to forward: the trimmed text as sent, and the line
/// as a JSON object when it is one.
struct Message {
  std::string data;
  std::optional<nlohmann::json> object;
};

class Connection {
 public:
  struct Options {
    /// An exchange without a byte moving for this long has failed.
    std::chrono::seconds silence{3600};
    /// The folder sent as the project (percent-encoded).
    std::string workingDirectory;
    /// Starts the application; true when it was started.
    std::function<bool()> launch;
  };

  explicit Connection(Options options);

  /// The line to write for the message (an answer or an error answer), or
  /// nothing. Never fails.
  std::optional<std::string> send(const Message& message, std::stop_token stop);

  /// A live endpoint or nothing: the cache, the file, or a launch and wait.
  std::optional<Endpoint> resolveEndpoint();

  struct Exchange {
    long status = 0;
    std::string body;
  };
  enum class TransportFailure { nothingSent, noAnswer, cancelled };
  struct Outcome {
    std::optional<Exchange> exchange;
    TransportFailure failure = TransportFailure::noAnswer;
    std::string description;
  };
  Outcome makeRequest(const Message& message, const Endpoint& endpoint, std::stop_token stop) const;

  static std::optional<std::string> deliverResponse(const Exchange& exchange, const Message& message);

 private:
  std::optional<Endpoint> launchAndWait();
  std::optional<Endpoint> waitForEndpoint();
  void clearEndpoint();

  Options options_;
  std::mutex mutex_;
  std::optional<Endpoint> endpoint_;
  // The launch in flight, shared by every message that needs it.
  std::shared_future<std::optional<Endpoint>> launching_;
};

/// Seconds to wait after a launch: VINTROP_MCP_WAIT as a C-locale number
/// with no white space, else 20.
double waitSeconds(const char* text);

}  // namespace quarnel::bridge
