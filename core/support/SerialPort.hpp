#pragma once
// An open serial device in raw 8N1 mode. The open is exclusive (TIOCEXCL
// and flock, so neither another open nor a cooperating program shares the
// line) and any bit rate is set through termios2, not only the standard ones.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class SerialPort {
 public:
  struct Failure {
    struct Open {
      std::string path;
      std::string reason;
      std::string message() const { return "The serial port " + path + " couldn't be opened: " + reason; }
      friend bool operator==(const Open&, const Open&) = default;
    };
    struct Configure {
      std::string text;
      std::string message() const { return "The serial port couldn't be set up: " + text; }
      friend bool operator==(const Configure&, const Configure&) = default;
    };
    struct IO {
      std::string text;
      std::string message() const { return "The serial port failed: " + text; }
      friend bool operator==(const IO&, const IO&) = default;
    };
    struct Timeout {
      std::int64_t received = 0;  ///< bytes that did arrive
      std::string message() const;
      friend bool operator==(const Timeout&, const Timeout&) = default;
    };
    struct Closed {
      std::string message() const { return "The serial port was closed or unplugged."; }
      friend bool operator==(const Closed&, const Closed&) = default;
    };
    struct Cancelled {
      std::string message() const { return "The serial transfer was cancelled."; }
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Open, Configure, IO, Timeout, Closed, Cancelled> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  using Bytes = std::vector<std::uint8_t>;

  static std::expected<std::unique_ptr<SerialPort>, Failure> open(const std::string& path, std::int64_t baud);
  /// Whether `path` is a terminal: a character device that `sysfs`/class/tty
  /// lists under its name and number and that answers a terminal request.
  /// Nothing else is opened, so a path from outside never reaches a disk
  /// or a watchdog node.
  static bool isTerminalDevice(const std::string& path, const std::filesystem::path& sysfs = "/sys");
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  /// Writes every byte, waiting while the port is busy, until `timeout` passes.
  std::expected<void, Failure> write(const Bytes& bytes, std::chrono::milliseconds timeout, std::stop_token stop);
  /// Exactly `count` bytes, read in pieces of at most 4096, or `timeout` with the count that arrived.
  std::expected<Bytes, Failure> readUntil(std::int64_t count, std::chrono::milliseconds timeout, std::stop_token stop);
  /// What has arrived, at most `maximum` bytes, once some has; empty when
  /// `timeout` passes first.
  std::expected<Bytes, Failure> read(std::int64_t maximum, std::chrono::milliseconds timeout, std::stop_token stop);
  /// Drops input that arrived and wasn't read; nothing once closed.
  void discardInput();
  /// Marks the port closed, waits for the transfers under way to notice
  /// (a step of at most 20 ms), then closes the descriptor once: a
  /// transfer never touches a descriptor number that was given away.
  void close();

  std::int64_t baud() const { return baud_; }
  bool isClosed() const;

 private:
  SerialPort(int descriptor, std::int64_t baud) : descriptor_(descriptor), baud_(baud) {}
  /// Waits for `events` until the deadline; false with the failure set.
  std::expected<void, Failure> wait(short events, std::chrono::steady_clock::time_point until,
                                    const std::stop_token& stop, std::int64_t received);

  /// Held by a transfer for its whole run; none starts once closed.
  class InUse;

  int descriptor_;
  std::int64_t baud_;
  mutable std::mutex lock_;  // guards closed_ and busy_
  std::condition_variable idle_;
  bool closed_ = false;
  int busy_ = 0;
};

}  // namespace quarnel
