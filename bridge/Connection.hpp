#pragma once
// The HTTP side of the bridge: finds a live endpoint (cached, from the
// endpoint file, or by starting the application) and makes the one
// authenticated POST that forwards a message.

#include "bridge/Endpoint.hpp"
#include "bridge/Launcher.hpp"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace quarnel::bridge {

/// One input line ready to forward: the trimmed text as sent, and the line
/// as a JSON object when it is one.
struct Message {
  std::string data;
  std::optional<nlohmann::json> object;
  /// The id answers carry: the object's, or the one scanned from a line
  /// that isn't JSON; none for a notification.
  std::optional<nlohmann::json> id;
};

class Connection {
 public:
  struct Options {
    /// An exchange without a byte moving for this long has failed.
    std::chrono::seconds silence{3600};
    /// The folder sent as the project (percent-encoded).
    std::string workingDirectory;
    /// Starts the application; null when it couldn't be started.
    std::function<std::shared_ptr<LaunchedApplication>()> launch;
  };

  explicit Connection(Options options);

  /// The cached endpoint while its process lives, else the endpoint file's
  /// when it is trusted; never launches, so it does not wait.
  std::optional<Endpoint> liveEndpoint();
  /// Whether the environment allows starting the application.
  static bool canLaunch();
  /// Starts the application and waits for its endpoint (up to
  /// QUARNEL_MCP_WAIT seconds, less when the application ends first);
  /// blocks, so callers run it off the event thread, one at a time. The
  /// failure is the sentence the agent gets.
  std::expected<Endpoint, std::string> launchAndWait();
  /// Forgets the cached endpoint after a failed exchange.
  void clearEndpoint();

  struct Exchange {
    long status = 0;
    std::string body;
  };

  /// One POST of one message on its way: an easy handle for the multi
  /// interface, its header list and the answer collected so far.
  class Transfer {
   public:
    Transfer(const Connection& connection, const Message& message, const Endpoint& endpoint);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;
    CURL* handle() const { return easy_; }
    /// The status and body once the handle is done.
    Exchange finished();

   private:
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string body_;
  };

  /// Failures where no byte of the request can have reached the
  /// application, so sending it again cannot run a tool twice.
  static bool nothingSent(CURLcode code);

  /// The line to write for a finished exchange (the answer or an error
  /// answer), or nothing for 202.
  static std::optional<std::string> deliverResponse(const Exchange& exchange, const Message& message);

 private:
  std::expected<Endpoint, std::string> waitForEndpoint(const LaunchedApplication& application);

  Options options_;
  std::mutex mutex_;
  std::optional<Endpoint> endpoint_;
};

/// The sentence when no endpoint can be found or started.
extern const std::string notRunningText;
/// The error answer when no endpoint can be found or started.
std::optional<std::string> notRunningReply(const Message& message);
/// `notRunningText`, unless a process other than Quarnel holds the
/// endpoint's lock: then the sentence naming it, as Quarnel may well run
/// but can't serve while it does.
std::string notServingText();

/// Seconds to wait after a launch: QUARNEL_MCP_WAIT as a C-locale number
/// with no white space, else 20.
double waitSeconds(const char* text);

}  // namespace quarnel::bridge
