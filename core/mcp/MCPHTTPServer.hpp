#pragma once
// The network side of the local MCP endpoint: a listener on 127.0.0.1 at a
// port the system picks, one request per connection, one answer, close.
//
// A few threads run every connection as a coroutine on a strand of its own,
// with its own timers, so hundreds of slow tool calls cost no thread each,
// and a quick request arriving behind a burst of them is read while the
// burst is still being taken in. The head must arrive within the head
// deadline, the body without a pause as long and the whole request within
// the request deadline, else the answer is 408; a refused head is answered
// before its body is read. The number of connections and the body bytes
// held at once are capped so that no local process can make the
// application hold much, and connections that have not yet shown a valid
// head have a small cap of their own: a new one pushes out the oldest, so
// that slow clients without the token never keep out one that has it.
// A client that ends its sending side while its call runs cancels the call
// (the bridge never does so); the answer is still written.

#include "mcp/MCPServer.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quarnel {

class MCPHTTPServer {
 public:
  struct Failure {
    /// The listener could not be made ready, and why.
    struct Listener {
      std::string reason;
      std::string message() const { return "The MCP endpoint couldn't listen: " + reason + "."; }
      friend bool operator==(const Listener&, const Listener&) = default;
    };
    struct AlreadyRunning {
      std::string message() const { return "The MCP endpoint is already running."; }
      friend bool operator==(const AlreadyRunning&, const AlreadyRunning&) = default;
    };
    std::variant<Listener, AlreadyRunning> reason;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  struct Options {
    /// How long a connection may take to deliver its whole request.
    std::chrono::milliseconds requestDeadline{30000};
    /// How long it may take to deliver the head, and the longest pause
    /// while the body arrives.
    std::chrono::milliseconds headDeadline{2000};
    /// Connections served at once; more are answered 503 at once.
    std::size_t maxConnections = 256;
    /// Connections at once that have not shown a valid head yet; a new one
    /// beyond them closes the oldest.
    std::size_t maxUnauthenticated = 32;
    /// Body bytes all connections may hold together; more are refused 503.
    std::size_t maxBufferedBytes = std::size_t(64) << 20;
    /// Threads that serve the connections.
    std::size_t threads = 2;
  };

  /// 32 random bytes from the system's secure source as 64 hex digits.
  static std::string makeToken();

  /// The server's description, made when a connection first needs it.
  using Describe = std::function<std::shared_ptr<const MCPServer>()>;

  MCPHTTPServer(std::shared_ptr<const MCPServer> server, std::string token);
  MCPHTTPServer(std::shared_ptr<const MCPServer> server, std::string token, Options options);
  /// Made on a thread of the server's own, once: a window no agent talks
  /// to never holds its tools and their schemas.
  MCPHTTPServer(Describe describe, std::string token);
  MCPHTTPServer(Describe describe, std::string token, Options options);
  /// Stops listening; answers still pending are dropped with the thread. A
  /// tool may still hold and drop its completion afterwards.
  ~MCPHTTPServer();
  MCPHTTPServer(const MCPHTTPServer&) = delete;
  MCPHTTPServer& operator=(const MCPHTTPServer&) = delete;

  /// Starts listening and answers the port.
  std::expected<int, Failure> start();
  /// Stops accepting; requests already read still get their answers.
  void stop();
  const std::string& token() const;

  /// The state the server's thread shares with it; defined privately.
  struct Shared;

 private:
  std::shared_ptr<Shared> shared_;
};

}  // namespace quarnel
