/*
 * Builds finished sentences by visiting a variant with one lambda for each alternative and no
 * catch-all, so a new alternative doesn't compile until every visit words it. The two member
 * functions word their own cases and hand a session failure to the shared static function, telling
 * it only who reads the sentence. Text written here for the user has the typographic apostrophe,
 * text for an agent the plain one. No state is kept, so the same value gives the same sentence.
 */
#include "workspace/SerialUnavailable.hpp"

#include "support/Failure.hpp"
#include "support/TextCompare.hpp"

namespace quarnel {

std::string SerialUnavailable::failureText(const SerialSession::Failure& failure, bool forAgent) {
  using F = SerialSession::Failure;
  return std::visit(
      Overloaded{
          [&](const F::Open& open) -> std::string {
            // Matched in lower case anywhere in the reason: "Resource busy" gives the sentence
            // about another app, and the reason itself is dropped. Other reasons are quoted below.
            if (asciiLower(open.reason).find("busy") != std::string::npos)
              return open.path + " is held by another app (a terminal, screen, a serial monitor). " +
                     (forAgent ? "Ask the user to close it." : "Close it and try again.");
            // The full stop is added here, so a reason "Permission denied" ends as "can't be
            // opened: Permission denied."
            return open.path + (forAgent ? " can't be opened: " : " can\u2019t be opened: ") + open.reason + ".";
          },
          [](const F::IO& io) -> std::string { return "The port failed: " + io.text + "."; },
          [](const F::Busy& busy) -> std::string { return busy.message(); },
          [](const F::Closed&) -> std::string { return std::string(SerialSession::goneText); },
      },
      failure.value);
}

std::string SerialUnavailable::text() const {
  return std::visit(
      Overloaded{
          [](const NoSerialPort& none) {
            return none.device +
                   " has no serial port of its own. Choose the USB serial adapter the board\u2019s UART is wired to.";
          },
          [](const PortGone& gone) { return gone.path + " isn\u2019t there any more. Is the adapter unplugged?"; },
          [](const NotSerialPort& other) { return other.path + " isn\u2019t a serial port."; },
          [](const Session& session) { return failureText(session.failure, false); },
          [](const NoBoard&) -> std::string {
            // The lambda's declared return type is needed: a bare literal would be returned as a
            // const char*, and std::visit demands the same type from all its lambdas.
            return "No board is connected over USB. Connect it, or choose another serial port.";
          },
          [](const Programming&) -> std::string { return "The board is being programmed. Try again when it\u2019s done."; },
          [](const AnalyzerBusy&) -> std::string {
            return "The logic analyzer is reading the board\u2019s UART. Try again when its capture is done.";
          },
      },
      value);
}

std::string SerialUnavailable::agentText() const {
  return std::visit(
      Overloaded{
          [](const NoSerialPort& none) {
            return none.device +
                   " has no serial port of its own. Ask the user which USB serial adapter the board's UART is wired "
                   "to (list shows the ports).";
          },
          [](const PortGone& gone) { return gone.path + " isn't there any more (unplugged?)."; },
          [](const NotSerialPort& other) { return other.path + " isn't a serial port; serial with list names the ports."; },
          [](const Session& session) { return failureText(session.failure, true); },
          [](const NoBoard&) -> std::string {
            return "No board is connected over USB. Ask the user to connect it, or pass port with a path from list.";
          },
          [](const Programming&) -> std::string { return "The board is being programmed. Try again when it's done."; },
          [](const AnalyzerBusy&) -> std::string {
            return "The logic analyzer is reading the board's UART. Try again when its capture is done.";
          },
      },
      value);
}

}  // namespace quarnel
