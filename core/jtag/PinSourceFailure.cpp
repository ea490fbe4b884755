/*
 * Turns the failure of a pin source into text, in one wording for the user and one for an agent.
 * message() and agentMessage() visit the same variant and send each kind of failure to the
 * openocd, native or MPSSE texts. The openocd texts share one set of functions steered by a flag,
 * while the native ones have a function per audience and meet again in clientDescription(). The
 * std::visit calls name their alternatives without a catch-all, so an alternative added to one of
 * those variants stops the build until it has a text.
 */
#include "jtag/PinSourceFailure.hpp"

#include "support/Failure.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

using Problem = OpenOCD::StartProblem;
using NativeCase = NativePinSource::Failure;

// Prefers the text carried by an Other problem and falls back on the end of openocd's log when
// that text is empty or the problem is of another kind. An empty log then gives an empty detail.
std::string startDetail(const JTAGSession::Failure::Start& start) {
  if (const auto* other = std::get_if<Problem::Other>(&start.problem.value); other && !other->text.empty())
    return other->text;
  const auto& log = start.log;
  std::string detail;
  // Keeps the last three lines, joined by spaces: a log of 5 lines starts at index 2. The size is
  // compared first because it is unsigned, and 2 - 3 would wrap to a huge index.
  for (auto i = log.size() > 3 ? log.size() - 3 : 0; i < log.size(); ++i) detail += (detail.empty() ? "" : " ") + log[i];
  return detail;
}

/// The user text, or for `forAgent` the agent's, of a start problem.
std::string startText(const JTAGSession::Failure::Start& start, bool forAgent) {
  // The lambdas that choose between two literals spell out std::string as their return type, since
  // std::visit needs the same type from every alternative and the literals alone would give a
  // const char*.
  return std::visit(
      Overloaded{
          [&](const Problem::Other&) { return "openocd stopped: " + startDetail(start); },
          [&](const Problem::NoProbe&) -> std::string {
            return forAgent ? "openocd found no JTAG probe at the board's USB port; the board may be disconnected."
                            : "openocd found no JTAG probe at the board's USB port. Is the board still connected?";
          },
          [&](const Problem::ProbeBusy&) -> std::string {
            return forAgent ? "Another program is using the board's JTAG probe (programming, or another monitor)."
                            : "Another program is using the board's JTAG probe (programming, or another monitor). "
                              "Try again when it's done.";
          },
          [&](const Problem::NoChain&) -> std::string {
            return forAgent ? "The JTAG probe answers but no chip does: no power, or the board's JTAG switch/jumper "
                              "isn't set to JTAG."
                            : "The JTAG probe answers, but no chip does. Check the board's power and, on boards with "
                              "a JTAG switch or jumper, that JTAG is selected.";
          },
          [&](const Problem::AdapterUnreachable&) -> std::string {
            return forAgent ? "The Wi-Fi JTAG adapter didn't answer: switched off, on another network, or in use by "
                              "another program."
                            : "The Wi-Fi JTAG adapter didn't answer. Check that it's switched on and in the same "
                              "network as this computer, and that no other program is using it.";
          },
          [&](const Problem::PortInUse&) -> std::string {
            return forAgent ? "openocd couldn't open a local port." : "openocd couldn't open a local port. Try again.";
          },
      },
      start.problem.value);
}

// Only a failed start and a closed session are worded differently for the two audiences; the other
// cases ignore forAgent, so a change to their text reaches both.
std::string sessionText(const JTAGSession::Failure& failure, bool forAgent) {
  using F = JTAGSession::Failure;
  return std::visit(
      Overloaded{
          [](const F::Launch& c) { return "openocd couldn't be started: " + c.text; },
          [&](const F::Start& c) { return startText(c, forAgent); },
          [](const F::Timeout&) -> std::string { return "openocd didn't get ready within 10 seconds."; },
          [](const F::Connection& c) { return "The connection to openocd failed: " + c.text; },
          [](const F::Command& c) { return "A scan failed: " + c.text; },
          [](const F::BadReply& c) { return "A scan failed: " + c.text; },
          [&](const F::Closed&) -> std::string {
            return forAgent ? "openocd stopped; the board may be disconnected."
                            : "openocd stopped. Is the board still connected?";
          },
          [](const Cancelled& c) { return c.message(); },
      },
      failure.value);
}

// A terse description in the form of a case name with its detail, such as the command that timed
// out. It isn't a full sentence: clientText() and nativeAgentText() put "The vxJTAG failed: " in
// front of it.
std::string clientDescription(const VXJTAGClient::Failure& failure) {
  using C = VXJTAGClient::Failure;
  return std::visit(Overloaded{
                        [](const C::Timeout& c) { return caseText("timeout", VXJTAG::name(c.command)); },
                        [](const VXJTAG::ProtocolError& c) { return caseText("protocolError", c.message()); },
                        [](const C::Link& c) { return caseText("link", c.text); },
                        [](const C::Closed&) { return caseText("closed"); },
                        [](const C::Cancelled&) { return caseText("cancelled"); },
                    },
                    failure.value);
}

// Picks out the failures for which the user can be given something to check, and leaves the rest
// to the general description at the end.
std::string clientText(const VXJTAGClient::Failure& failure) {
  using C = VXJTAGClient::Failure;
  if (std::holds_alternative<C::Timeout>(failure.value)) return "The vxJTAG didn't answer in time.";
  if (std::holds_alternative<C::Closed>(failure.value)) return "The vxJTAG stopped answering. Is it still connected?";
  // A refusal is nested two variants deep: the client failure must hold a protocol error, and that
  // error must be a refusal. Other protocol errors, and refusals with a status not handled here,
  // fall through to the last line.
  if (const auto* protocol = std::get_if<VXJTAG::ProtocolError>(&failure.value))
    if (const auto* refused = std::get_if<VXJTAG::ProtocolError::Refused>(&protocol->value)) {
      if (refused->status == VXJTAG::stuckTDOStatus)
        return "The vxJTAG reads TDO stuck: no chip answers. Check the board's power and the JTAG wiring.";
      if (refused->status == 4) return "The vxJTAG sees no target voltage. Is the board switched on?";
    }
  return "The vxJTAG failed: " + clientDescription(failure);
}

std::string chainText(const JTAGChain::Failure& failure) {
  using C = JTAGChain::Failure;
  // A missing target is reported with both sides, the IDCODEs found and the one expected, so that
  // a wrong board can be recognised. Found values of 0x1 and 0x2 read "0x00000001, 0x00000002".
  return std::visit(Overloaded{
                        [](const C::TargetMissing& c) {
                          return "The JTAG chain has " + idcodeListText(c.found) + ", but not the project's chip " +
                                 idcodeText(c.expected) + ". Is the right board connected?";
                        },
                        [](const C::UnknownIRLengths&) -> std::string {
                          return "The JTAG chain has devices Quarnel doesn't know the instruction length of.";
                        },
                        [](const C::IRMismatch&) -> std::string {
                          return "The JTAG chain has devices Quarnel doesn't know the instruction length of.";
                        },
                        [](const C::Empty&) -> std::string {
                          return "The vxJTAG finds no chip in the JTAG chain. Check the board's power and the JTAG "
                                 "wiring.";
                        },
                    },
                    failure.value);
}

// Rewords the two link failures that have a likely cause to name; any other keeps the link's own
// message. nativeText() doesn't come through here and uses that message for all link failures.
std::string linkAgentText(const ByteLink::Failure& failure) {
  using L = ByteLink::Failure;
  if (std::holds_alternative<L::NotFound>(failure.value)) return "The vxJTAG's native interface wasn't found (older firmware?).";
  if (std::holds_alternative<L::InUse>(failure.value)) return "Another program is using the vxJTAG.";
  return failure.message();
}

}  // namespace

// These two differ only in the flag, which sessionText() passes on to startText().
std::string PinSourceFailure::openocdText(const JTAGSession::Failure& failure) { return sessionText(failure, false); }
std::string PinSourceFailure::agentText(const JTAGSession::Failure& failure) { return sessionText(failure, true); }

std::string PinSourceFailure::nativeText(const NativePinSource::Failure& failure) {
  // Client and chain failures go to the helpers with advice for the user. The register length case
  // states both numbers because the limit belongs to the adapter's streaming, not to the chip.
  return std::visit(Overloaded{
                        [](const NativeCase::Link& c) { return c.failure.message(); },
                        [](const NativeCase::Client& c) { return clientText(c.failure); },
                        [](const NativeCase::Chain& c) { return chainText(c.failure); },
                        [](const NativeCase::RegisterTooLong& c) {
                          return fmt::format("The chip's boundary register has {} cells; the vxJTAG streams at most {}.",
                                             c.bits, c.limit);
                        },
                        [](const NativeCase::NoSampleInstruction&) -> std::string {
                          return "The BSDL file has no SAMPLE instruction.";
                        },
                    },
                    failure.value);
}

std::string PinSourceFailure::nativeAgentText(const NativePinSource::Failure& failure) {
  // The agent gets the underlying description rather than advice: client failures skip
  // clientText() and its hints about power and wiring, and chain failures use the chain's own
  // text. The last two cases need no helper, and their sentences are kept in step with
  // nativeText() by hand.
  return std::visit(Overloaded{
                        [](const NativeCase::Link& c) { return linkAgentText(c.failure); },
                        [](const NativeCase::Client& c) { return "The vxJTAG failed: " + clientDescription(c.failure); },
                        [](const NativeCase::Chain& c) { return "The JTAG chain couldn't be set up: " + c.failure.text(); },
                        [](const NativeCase::RegisterTooLong& c) {
                          return fmt::format("The boundary register has {} cells; the vxJTAG streams at most {}.",
                                             c.bits, c.limit);
                        },
                        [](const NativeCase::NoSampleInstruction&) -> std::string {
                          return "The BSDL file has no SAMPLE instruction.";
                        },
                    },
                    failure.value);
}

// MPSSE failures bring their own wording for each audience, so they are only forwarded; the other
// two kinds are worded in this class.
std::string PinSourceFailure::message() const {
  return std::visit(Overloaded{
                        [](const JTAGSession::Failure& f) { return openocdText(f); },
                        [](const NativePinSource::Failure& f) { return nativeText(f); },
                        [](const MPSSEPinSource::Failure& f) { return f.message(); },
                    },
                    value);
}

// Must handle the same alternatives as message(), each through its agent counterpart.
std::string PinSourceFailure::agentMessage() const {
  return std::visit(Overloaded{
                        [](const JTAGSession::Failure& f) { return agentText(f); },
                        [](const NativePinSource::Failure& f) { return nativeAgentText(f); },
                        [](const MPSSEPinSource::Failure& f) { return f.agentMessage(); },
                    },
                    value);
}

}  // namespace quarnel
