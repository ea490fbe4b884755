/*
 * Adapts a TclChannel to the TclRun function type: it wraps the command, makes the round trip, and
 * folds link failures and Tcl errors into one failure type.
 */
#include "jtag/TclRun.hpp"

namespace quarnel {

// The function keeps a reference, so the channel must outlive it and its copies.
TclRun::Function TclRun::overChannel(TclChannel& channel) {
  return [&channel](const std::string& command, Deadline until,
                    std::stop_token stop) -> std::expected<std::string, Failure> {
    auto reply = channel.commandRoundTrip(OpenOCD::tclCommand(command), until, std::move(stop));
    if (!reply) {
      const auto& value = reply.error().value;
      // Timeout and cancellation stay distinct for callers; a network error, a missing connection
      // and a closed one all become `failed`.
      const auto kind = std::holds_alternative<TclChannel::Failure::TimedOut>(value)    ? Failure::Kind::timedOut
                        : std::holds_alternative<TclChannel::Failure::Cancelled>(value) ? Failure::Kind::cancelled
                                                                                         : Failure::Kind::failed;
      return std::unexpected(Failure{kind, reply.error().message()});
    }
    // A completed round trip can still carry a Tcl error, so the reply is checked separately.
    auto result = OpenOCD::checkReply(*reply);
    if (!result) return std::unexpected(Failure{Failure::Kind::failed, result.error().message});
    return *result;
  };
}

}  // namespace quarnel
