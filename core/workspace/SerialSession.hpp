#pragma once
// A project window's serial session: at most one open serial port, read
// continuously into a bounded log while it is open, given up while the
// board is programmed and taken back afterwards.
//
// Lives on the main executor; the reads run on a thread of the session and
// come back through the executor, and nothing they post acts once the
// reader was stopped, so a close wins over a late chunk.

#include "instruments/capture/SerialLog.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/SerialPort.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace quarnel {

class SerialSession : public std::enable_shared_from_this<SerialSession> {
 public:
  struct State {
    struct Closed {
      friend bool operator==(const Closed&, const Closed&) = default;
    };
    struct Open {
      std::string path;
      friend bool operator==(const Open&, const Open&) = default;
    };
    /// Given up for programming; to be opened again on the same path.
    struct Suspended {
      std::string path;
      friend bool operator==(const Suspended&, const Suspended&) = default;
    };
    /// The last use of the port failed; the text is the user's message.
    struct Failed {
      std::string text;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    std::variant<Closed, Open, Suspended, Failed> value;
    bool isOpen() const { return std::holds_alternative<Open>(value); }
    friend bool operator==(const State&, const State&) = default;
  };

  /// What the session reports: its port's own failures, timeouts and
  /// cancellations worded as I/O failures.
  struct Failure {
    using Open = SerialPort::Failure::Open;
    using IO = SerialPort::Failure::IO;
    using Closed = SerialPort::Failure::Closed;
    std::variant<Open, IO, Closed> value;
    std::string message() const;
    static Failure of(const SerialPort::Failure& failure, const std::string& path);
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static std::shared_ptr<SerialSession> create(Executor& main);
  ~SerialSession();
  SerialSession(const SerialSession&) = delete;
  SerialSession& operator=(const SerialSession&) = delete;

  Observed<std::int64_t> baud{115200};
  Observed<State> state;
  Observed<SerialLog, NotifyRule::always> log;

  /// Closes any open port, then opens `path` at `baud` and starts reading.
  /// A device that can't be opened leaves the state failed with its reason.
  std::expected<void, Failure> open(const std::string& path);
  /// Stops reading and closes the port; an open or suspended session ends
  /// closed, a failed one keeps its message.
  void close();
  /// An open session gives its port up and remembers it as suspended; any
  /// other state is left as it is.
  void suspend();
  /// Opens a suspended session's port again, retrying every 300 ms up to
  /// ten attempts in all, then fails with notBackText. `done` runs after
  /// the last attempt (also at once when there is nothing to resume).
  void resumeAfterProgramming(std::function<void()> done = {});
  /// Logs the bytes as sent by `source`, then writes them within 2 s.
  std::expected<void, Failure> send(const SerialLog::Bytes& bytes, SerialLog::Source source);
  void clearLog();

  static constexpr int resumeAttempts = 10;
  static constexpr std::chrono::milliseconds resumeInterval{300};
  static constexpr std::string_view notBackText = "The port didn\u2019t come back after programming. Connect again.";
  static constexpr std::string_view goneText = "The port went away (unplugged?).";

 private:
  explicit SerialSession(Executor& main) : main_(main) {}
  void startReader();
  void stopReader();
  void readerFailed(const SerialPort::Failure& failure);
  void resumeAttempt(std::string path, int attempt, std::function<void()> done);

  Executor& main_;
  std::shared_ptr<SerialPort> port_;
  std::jthread reader_;
};

}  // namespace quarnel
