#pragma once
// The client end of openocd's Tcl port on 127.0.0.1. One command at a time:
// callers take turns in arrival order, each request and reply ends with the
// byte 0x1A, and every round trip has a deadline so a silent openocd is a
// failure, not a hang.

#include "jtag/OpenOCD.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

class TclChannel {
 public:
  struct Failure {
    struct Network {
      std::string text;
      friend bool operator==(const Network&, const Network&) = default;
    };
    struct NotConnected { friend bool operator==(NotConnected, NotConnected) = default; };
    struct Closed { friend bool operator==(Closed, Closed) = default; };
    struct TimedOut {
      std::int64_t milliseconds = 0;
      friend bool operator==(const TimedOut&, const TimedOut&) = default;
    };
    struct Cancelled { friend bool operator==(Cancelled, Cancelled) = default; };
    std::variant<Network, NotConnected, Closed, TimedOut, Cancelled> value;
    /// The words the session passes on: "not connected", "openocd closed
    /// the connection", ...
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  explicit TclChannel(std::int64_t port,
                      std::chrono::milliseconds deadline = std::chrono::milliseconds(10000));
  ~TclChannel();
  TclChannel(const TclChannel&) = delete;
  TclChannel& operator=(const TclChannel&) = delete;

  std::expected<void, Failure> connect();
  /// Sends `request` (already ending in 0x1A) and gives the next reply.
  std::expected<std::string, Failure> commandRoundTrip(std::string_view request);
  /// The same with the caller's own deadline; a stop request ends the wait
  /// with `cancelled`, and the reply that may still come is dropped.
  std::expected<std::string, Failure> commandRoundTrip(std::string_view request,
                                                       std::chrono::steady_clock::time_point until,
                                                       std::stop_token stop);
  /// Sends `bytes` without awaiting a reply, then drops the connection;
  /// later round trips fail with notConnected.
  void closeWith(std::string_view bytes);

  std::int64_t port() const { return port_; }

 private:
  struct Connection;
  class Turn;

  std::expected<std::string, Failure> exchange(std::string_view request,
                                               std::chrono::steady_clock::time_point until,
                                               std::chrono::milliseconds limit, const std::stop_token& stop);

  std::int64_t port_;
  std::chrono::milliseconds deadline_;
  std::unique_ptr<Connection> connection_;
  OpenOCD::ReplyBuffer buffer_;
  std::deque<std::string> replies_;
  // Replies still owed to requests whose deadline passed: they are dropped
  // when they arrive, so a late answer is never taken for a later request.
  std::int64_t lostReplies_ = 0;

  std::mutex turnMutex_;
  std::condition_variable turnChanged_;
  std::uint64_t nextTicket_ = 0;
  std::uint64_t serving_ = 0;
  std::atomic<bool> closing_ = false;
};

}  // namespace quarnel
