#pragma once
// One Tcl command to a running openocd and its result: the one way the
// analyzer and the virtual inputs reach openocd, so they never depend on how
// the session was started and tests can stand in for openocd.

#include "jtag/TclChannel.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <stop_token>
#include <string>

namespace quarnel {

struct TclRun {
  using Deadline = std::chrono::steady_clock::time_point;

  struct Failure {
    enum class Kind { failed, timedOut, cancelled };
    Kind kind = Kind::failed;
    std::string text;  ///< what openocd or the link said
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Sends the command text and gives its result; gives up at the deadline
  /// or when a stop is requested.
  using Function = std::function<std::expected<std::string, Failure>(const std::string& command, Deadline,
                                                                     std::stop_token)>;

  /// Over an open channel: the command's Tcl error becomes `failed` with
  /// openocd's message.
  static Function overChannel(TclChannel& channel);
};

}  // namespace quarnel
