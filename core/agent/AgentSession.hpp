#pragma once
// One running Claude Code CLI in stream-json mode: every output line becomes
// an event in line order, unsupported control requests are answered at
// once, and every line to the CLI goes through one writer in call order.
// Dropping the session ends the CLI's whole process group.

#include "agent/AgentEvent.hpp"
#include "tools/Runner.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class AgentSession {
 public:
  struct Exit {
    Runner::Result result;
    std::vector<std::string> errorOutput;  ///< the last 20 standard-error lines, oldest first
    friend bool operator==(const Exit&, const Exit&) = default;
  };

  /// Called on the reader thread with each event and the line it came from.
  using LogHook = std::function<void(const AgentEvent&, const std::string&)>;

  static constexpr std::size_t errorTailLines = 20;
  /// Longer output lines become one `line_too_long` system event.
  static constexpr std::size_t maximumLineBytes = 8 * 1024 * 1024;

  /// Starts the CLI with its standard input kept open.
  static std::expected<std::unique_ptr<AgentSession>, Runner::Failure> start(const Runner::Request& request,
                                                                             LogHook log = {});
  ~AgentSession();
  AgentSession(const AgentSession&) = delete;
  AgentSession& operator=(const AgentSession&) = delete;

  /// The next event in line order; none once the CLI has ended and every
  /// event was taken, or when `timeout` passes first.
  std::optional<AgentEvent> nextEvent(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
  /// The same, giving up (with none) once `stop` is requested.
  std::optional<AgentEvent> nextEvent(std::stop_token stop);
  /// Waits for the end of the CLI; every event has been queued by then.
  Exit exit();

  /// Writes one line after every line asked for before; waits until written.
  std::expected<void, Runner::Failure> sendLine(std::string line);
  /// Writes a control request with the next "vintrop-<n>" id and returns the id.
  std::expected<std::string, Runner::Failure> sendControlRequest(const std::map<std::string, JSONValue>& request);
  std::expected<std::string, Runner::Failure> interrupt();
  /// Closes the CLI's input after the lines already asked for.
  void closeInput();
  /// SIGTERM to the CLI's group, SIGKILL 2 s later.
  void stop();
  int pid() const;

  class Core;

 private:
  explicit AgentSession(std::shared_ptr<Core> core);
  std::shared_ptr<Core> core_;
};

}  // namespace quarnel
