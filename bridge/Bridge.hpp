#pragma once
// The bridge's main loop: lines from standard input become forwarding tasks
// or cancellations; answers go to standard output in completion order.

#include "bridge/Connection.hpp"
#include "bridge/InFlight.hpp"
#include "bridge/Output.hpp"

#include <string_view>

namespace quarnel::bridge {

class Bridge {
 public:
  Bridge(Connection& connection, Output& output);
  /// Routes one line (without its terminator).
  void handleLine(std::string_view line);
  /// Reads the descriptor to its end or failure, then waits for the stored
  /// requests.
  void readAll(int fd);

 private:
  Connection& connection_;
  Output& output_;
  InFlight inFlight_;
};

}  // namespace quarnel::bridge
