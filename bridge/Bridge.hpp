#pragma once
// The bridge's main loop. The reader (the caller of readAll) cuts standard
// input into lines and hands each to the one event thread, which owns the
// libcurl multi handle: it starts a transfer per message, applies
// cancellations by removing the transfer, and writes answers to standard
// output in the order the transfers complete. Only a launch of the
// application, which may wait for seconds, runs on a thread of its own.

#include "bridge/Connection.hpp"
#include "bridge/InFlight.hpp"
#include "bridge/Output.hpp"

#include <condition_variable>
#include <deque>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace quarnel::bridge {

class Bridge {
 public:
  Bridge(Connection& connection, Output& output, std::size_t limit = 256);
  ~Bridge();
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  /// Routes one line (without its terminator): a cancellation or a message
  /// to forward.
  void handleLine(std::string_view line);
  /// Reads the descriptor to its end or failure, then waits until every
  /// request with an id has been answered.
  void readAll(int fd);

 private:
  struct Forward {
    Message message;
    std::optional<std::string> key;
    bool quick = false;  ///< runs no tool: started ahead of waiting tool calls
  };
  struct Cancel {
    std::string key;
  };
  struct Launched {
    std::expected<Endpoint, std::string> endpoint;  ///< or the sentence for the waiting requests
  };
  /// An answer the bridge gives itself, written in turn with the others.
  struct Reply {
    std::string line;
  };
  struct InputEnded {};
  using Command = std::variant<Forward, Cancel, Launched, Reply, InputEnded>;

  struct Request {
    Message message;
    bool retried = false;
    std::unique_ptr<Connection::Transfer> transfer;
  };

  std::optional<Command> commandFor(std::string_view line) const;
  void post(Command command);
  void post(std::vector<Command> commands);
  void run();
  void handle(Command& command);
  void startWaiting();
  void start(InFlight::Ticket ticket);
  void launch();
  void completed(CURL* handle, CURLcode result);
  void cancel(InFlight::Ticket ticket);
  void answer(InFlight::Ticket ticket, const std::optional<std::string>& line);

  Connection& connection_;
  Output& output_;
  CURLM* multi_;

  // Filled by the reader and the launch thread, emptied by the event thread.
  std::mutex mutex_;
  std::deque<Command> commands_;

  // The event thread's own state.
  InFlight inFlight_;
  std::map<InFlight::Ticket, Request> requests_;
  std::map<CURL*, InFlight::Ticket> transfers_;
  std::vector<InFlight::Ticket> awaitingLaunch_;
  bool launching_ = false;
  bool inputEnded_ = false;
  std::thread launcher_;
  std::thread events_;
};

}  // namespace quarnel::bridge
