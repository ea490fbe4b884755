#pragma once
// A project window's serial session: the serial monitor's settings (port,
// baud rate, line ending, remembered per project folder), at most one open
// port read continuously into a bounded log, sends for the monitor and the
// keyboard and mouse forwarding, the port given up while the board is
// programmed and taken back afterwards, and the agent's send-and-collect
// exchanges, on the monitor's port or on one opened for the exchange.
//
// Lives on the main executor; reads, writes and exchanges on a port of
// their own run on threads of the session and come back through the
// executor, and nothing they post acts once the session moved on, so a
// close wins over a late chunk.

#include "readout/SerialExchange.hpp"
#include "readout/SerialLog.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/SerialPort.hpp"
#include "support/SerialQueue.hpp"
#include "support/SettingsStore.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <stop_token>
#include <string_view>
#include <thread>
#include <variant>

namespace quarnel {

class SerialSession : public std::enable_shared_from_this<SerialSession> {
 public:
  /// Which device the monitor uses.
  struct Choice {
    /// The serial port of the connected board, resolved at every open.
    struct Board {
      friend bool operator==(const Board&, const Board&) = default;
    };
    /// A device path the user picked.
    struct Path {
      std::string path;
      friend bool operator==(const Path&, const Path&) = default;
    };
    std::variant<Board, Path> value;
    static Choice board() { return {Board{}}; }
    static Choice device(std::string path) { return {Path{std::move(path)}}; }
    /// The picked path; none for the board.
    const std::string* path() const;
    friend bool operator==(const Choice&, const Choice&) = default;
  };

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
    /// The path of an open or suspended port.
    std::optional<std::string> path() const;
    friend bool operator==(const State&, const State&) = default;
  };

  /// What the session reports: its port's own failures, timeouts and
  /// cancellations worded as I/O failures.
  struct Failure {
    using Open = SerialPort::Failure::Open;
    using IO = SerialPort::Failure::IO;
    using Closed = SerialPort::Failure::Closed;
    /// An exchange is already collecting from the monitor's port.
    struct Busy {
      std::string message() const { return "Another exchange on this port is still waiting for its answer."; }
      friend bool operator==(const Busy&, const Busy&) = default;
    };
    std::variant<Open, IO, Closed, Busy> value;
    std::string message() const;
    static Failure of(const SerialPort::Failure& failure, const std::string& path);
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  using Bytes = SerialLog::Bytes;
  using Done = std::function<void(std::expected<void, Failure>)>;
  using ExchangeDone = std::function<void(std::expected<SerialExchange::Result, Failure>)>;

  /// A session of the project in `folder`, remembering its settings in
  /// `settings` (none: in memory only, as under tests).
  static std::shared_ptr<SerialSession> create(Executor& main, const std::filesystem::path& folder = {},
                                               SettingsStore* settings = nullptr);
  ~SerialSession();
  SerialSession(const SerialSession&) = delete;
  SerialSession& operator=(const SerialSession&) = delete;

  // Observed for the views; written through the setters, which remember
  // a real change at once.
  Observed<Choice> choice{Choice::board()};
  Observed<std::int64_t> baud{115200};
  Observed<SerialExchange::LineEnding> lineEnding{SerialExchange::LineEnding::lf};
  Observed<State> state;
  Observed<SerialLog, NotifyRule::always> log;

  void setChoice(Choice value);
  void setBaud(std::int64_t value);
  void setLineEnding(SerialExchange::LineEnding value);
  /// The settings key of the project: "serialSession." and its folder.
  const std::string& settingsKey() const { return key_; }

  /// Closes any open port, then opens `path` at `baud` and starts reading.
  /// A device that can't be opened leaves the state failed with its reason.
  std::expected<void, Failure> open(const std::string& path);
  /// Stops reading and closes the port; an open or suspended session ends
  /// closed, a failed one keeps its message.
  void close();
  /// The application's end: stops the writes and the exchanges on ports
  /// of their own, starts none more, and waits up to `limit` for them;
  /// whether all ended.
  bool stopWork(std::chrono::milliseconds limit);
  /// An open session gives its port up and remembers it as suspended; any
  /// other state is left as it is.
  void suspend();
  /// Opens a suspended session's port again, retrying every 300 ms up to
  /// ten attempts in all, then fails with notBackText. `done` runs after
  /// the last attempt (also at once when there is nothing to resume).
  void resumeAfterProgramming(std::function<void()> done = {});
  /// Logs the bytes as sent by `source`, then writes them within 2 s off
  /// the main thread; `done` hears how it went. Sends are written in the
  /// order they were made. Without an open port: `closed` at once.
  void send(Bytes bytes, SerialLog::Source source, Done done = {});
  /// Writes what is given before the window goes (the keyboard's last
  /// release), waiting at most `limit`; a failure is dropped.
  void sendNow(const Bytes& bytes, SerialLog::Source source, std::chrono::milliseconds limit);
  /// Sends the request's bytes to the device at `path` and collects the
  /// answer until the request's limits: on the monitor's port when it is
  /// open there at that rate (its reader feeds the answer), else on a port
  /// of its own, with the monitor given up for the exchange and taken back
  /// afterwards.
  void exchange(SerialExchange::Request request, const std::string& path, std::int64_t baudRate,
                SerialLog::Source source, ExchangeDone done);
  void clearLog();

  static constexpr int resumeAttempts = 10;
  static constexpr std::chrono::milliseconds resumeInterval{300};
  static constexpr std::chrono::milliseconds writeLimit{2000};
  static constexpr std::string_view notBackText = "The port didn\u2019t come back after programming. Connect again.";
  static constexpr std::string_view goneText = "The port went away (unplugged?).";

 private:
  SerialSession(Executor& main, const std::filesystem::path& folder, SettingsStore* settings);
  void load();
  void save() const;
  struct Inbox;
  void startReader();
  void stopReader();
  void received(Bytes bytes);
  void readerFailed(const SerialPort::Failure& failure);
  void resumeAttempt(std::string path, int attempt, std::function<void()> done);
  void setState(State value);
  struct MonitorExchange;
  void startCollecting();
  void scheduleCheck();
  void finishMonitorExchange();
  void exchangeOnOwnPort(SerialExchange::Request request, const std::string& path, std::int64_t baudRate,
                         SerialLog::Source source, ExchangeDone done);

  Executor& main_;
  SettingsStore* settings_;
  std::string key_;
  std::shared_ptr<SerialPort> port_;
  std::jthread reader_;
  /// Carries the writes in order; the reader reads beside it.
  std::unique_ptr<SerialQueue> writer_;
  std::stop_source writing_;  ///< ends the write under way at the application's end
  std::unique_ptr<MonitorExchange> monitorExchange_;
  std::uint64_t exchangeGeneration_ = 0;
  StoppableTasks ownPortExchanges_;
};

void readJson(JsonIn& in, SerialSession::Choice& choice);
void writeJson(JsonOut& out, const SerialSession::Choice& choice);

}  // namespace quarnel
