/*
 * Turns failures of the analyzer's settings, build, capture, transport and serial port into
 * finished sentences. Settings and build problems bring their own message; the others hold a
 * variant, which is visited with one lambda per kind. captureFailure passes a transport failure on
 * to transportFailure, and that passes a protocol failure on to protocolText, so a cause reads the
 * same however deeply it was wrapped. Nothing here keeps state, and the texts for silence and
 * cancelling are shared constants, so the serial port and the transport word them alike.
 */
#include "workspace/LogicAnalyzerText.hpp"

#include "support/Failure.hpp"

namespace quarnel {

namespace {

using TextPair = LogicAnalyzerText::Pair;

constexpr std::string_view noAnswerText =
    "The analyzer didn't answer. Is the board programmed with the last build, and is this the board's UART?";
constexpr std::string_view noAnswerAgentText =
    "The analyzer didn't answer: the board may not run the last build (program it), or the serial port isn't the "
    "design's UART.";
constexpr std::string_view cancelledText = "The capture was cancelled.";

// For causes where an agent needs no other hint than the user; both halves are copies of one text.
TextPair same(std::string text) { return {text, text}; }

// The innermost step of the chain: reached through transportFailure, and so also for a capture
// that failed in its transport.
TextPair protocolText(const LAProtocol::Failure& failure) {
  using P = LAProtocol::Failure;
  return std::visit(
      Overloaded{
          [](const P::UnsupportedVersion& version) -> TextPair {
            // The number is put into both sentences, so it is made into text once.
            const auto v = std::to_string(version.version);
            return {"The analyzer on the board speaks version " + v +
                        " of the protocol, which this Quarnel doesn't know. Build and program again.",
                    "The analyzer on the board speaks protocol version " + v + "; build and program again."};
          },
          [](const P::LayoutMismatch& mismatch) -> TextPair {
            // The sample count is two to the power of the address bits: 10 bits give 1 << 10 =
            // 1024 samples. Shifting a 64-bit value by a negative count or by 64 and more is
            // undefined in C++, so such a width is shown as 0 samples instead of being shifted.
            const auto samples = mismatch.addressBits >= 64 || mismatch.addressBits < 0
                                     ? std::uint64_t{0}
                                     : std::uint64_t{1} << mismatch.addressBits;
            // Ends without a full stop, because the two sentences below continue it differently.
            const auto board = "The analyzer on the board (" + std::to_string(mismatch.width) + " bits, " +
                               std::to_string(samples) + " samples) isn't the one of the last build";
            return {board + ". Program the board with the last build.",
                    board + ": program the board with the last build."};
          },
          [](const P::NoMagic&) -> TextPair {
            return {"The design on the board has no logic analyzer. Program the board with the last build.",
                    "The design on the board has no logic analyzer: program the board with the last build (built "
                    "with the analyzer)."};
          },
          [](const P::OutOfRange& range) -> TextPair {
            return same("The analyzer's answer couldn't be read: " + range.message());
          },
          [](const auto&) -> TextPair {
            // The generic lambda takes the kinds that have none of their own above. A kind added
            // to the protocol's failures therefore still compiles and reads as an incomplete
            // answer until it gets its own lambda.
            return {"The analyzer's answer was incomplete. Try again.", "The analyzer's answer was incomplete; try again."};
          }},
      failure.value);
}

}  // namespace

std::string LogicAnalyzerText::settingsProblem(const LogicAnalyzerSettings::Issue& issue) { return issue.message(); }

std::string LogicAnalyzerText::buildProblem(const LogicAnalyzerBuild::Failure& failure) { return failure.message(); }

LogicAnalyzerText::Pair LogicAnalyzerText::transportFailure(const LATransportFailure& failure) {
  using T = LATransportFailure;
  // There is no generic lambda here, nor in the capture and serial visits below: a new kind of
  // failure without words stops the build instead of getting a vague sentence.
  return std::visit(Overloaded{[](const T::IO& io) { return same("The connection to the analyzer failed: " + io.text); },
                               [](const T::BadReply& bad) {
                                 return same("The analyzer's answer couldn't be read: " + bad.text);
                               },
                               [](const T::NoAnswer&) {
                                 return TextPair{std::string(noAnswerText), std::string(noAnswerAgentText)};
                               },
                               [](const T::ProtocolError& error) { return protocolText(error.failure); },
                               [](const T::Cancelled&) { return same(std::string(cancelledText)); }},
                    failure.value);
}

LogicAnalyzerText::Pair LogicAnalyzerText::captureFailure(const LACapturing::Failure& failure) {
  using C = LACapturing::Failure;
  return std::visit(
      Overloaded{[](const C::Transport& transport) { return transportFailure(transport.failure); },
                 [](const C::NoTrigger& none) -> TextPair {
                   // An armed analyzer can still fire later, so the user is told how to fetch that
                   // capture without arming again, which would start anew. When it isn't armed,
                   // nothing is left to wait for and the text says just that time ran out.
                   if (none.armed)
                     return {"The trigger didn't come in time. The analyzer stays armed: Read Last Capture gets the "
                             "samples once it fires.",
                             "The trigger didn't come within the time; the analyzer stays armed (read the capture "
                             "later without arming)."};
                   return {"The capture didn't finish in time.", "The capture didn't finish within the time."};
                 },
                 [](const C::Cancelled&) { return same(std::string(cancelledText)); }},
      failure.value);
}

LogicAnalyzerText::Pair LogicAnalyzerText::serialFailure(const SerialPort::Failure& failure) {
  using S = SerialPort::Failure;
  return std::visit(
      Overloaded{[](const S::Open& open) -> TextPair {
                   const auto text = "The serial port " + open.path + " couldn't be opened: " + open.reason;
                   // The user's sentence stays open at its end, since the system's reason closes
                   // it; the agent's adds a likely cause in brackets.
                   return {text, text + " (another program may be using it)."};
                 },
                 [](const S::Configure& configure) -> TextPair {
                   return {"The serial port refused the settings: " + configure.text,
                           "The serial port refused the settings (baud rate?): " + configure.text};
                 },
                 [](const S::IO& io) { return same("The serial port failed: " + io.text); },
                 [](const S::Timeout&) { return TextPair{std::string(noAnswerText), std::string(noAnswerAgentText)}; },
                 [](const S::Closed&) -> TextPair {
                   return {"The serial port went away. Is the board still connected?",
                           "The serial port went away; the board may be disconnected."};
                 },
                 [](const S::Cancelled&) { return same(std::string(cancelledText)); }},
      failure.value);
}

}  // namespace quarnel
