/*
 * Turns the raw bytes of a finished serial exchange into the answer an agent reads, and words the
 * note that goes with a list of ports. serialResult has the bytes rendered as text, cuts long
 * text, and adds a hex excerpt and advice when the exchange brought nothing readable. The JSON
 * functions then carry these structs in and out, so a key must be spelled alike in a type's reader
 * and writer.
 */
#include "answers/SerialAnswers.hpp"

#include "readout/SerialLog.hpp"
#include "support/DecimalText.hpp"
#include "support/Utf8.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

namespace {

// The first `limit` characters (scalars) and "…" after them.
std::string cutToCharacters(std::string text, std::size_t limit) {
  // `at` is a byte offset while `count` counts characters, so the cut falls between UTF-8
  // sequences and not inside one.
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < limit; ++count) {
    const auto length = Utf8::sequenceLength(text, at);
    // A length of 0 still moves on by one byte and uses up one character; without this the loop
    // could stand still on such a byte until the count ran out.
    at += std::max<std::size_t>(length, 1);
  }
  // Text of exactly `limit` characters comes back unchanged, without the ellipsis.
  if (at >= text.size()) return text;
  text.resize(at);
  return text + "\u2026";
}

}  // namespace

SerialResult serialResult(const SerialExchange::Result& result, const std::string& port, std::int64_t baud) {
  SerialResult answer;
  answer.port = port;
  answer.baud = baud;
  // Counts the raw bytes before rendering and cutting, so it shows the true amount even when
  // `received` is shortened.
  answer.receivedBytes = std::int64_t(result.received.size());
  // The limit applies after rendering, so a byte written out as several characters uses up several
  // of the 8000.
  answer.received = cutToCharacters(SerialLog::text(result.received, true), serialTextLimit);
  answer.stoppedBy = result.stop;
  answer.seconds = roundedToDigits(std::chrono::duration<double>(result.elapsed).count(), 2);
  if (!result.sent.empty()) answer.sent = SerialLog::text(result.sent, false);
  if (!result.received.empty()) {
    if (!SerialLog::looksLikeText(result.received)) {
      answer.note = "The bytes don't read as text: a wrong baud rate looks like this too.";
      // first() must not be asked for more bytes than the span has: 2000 received bytes give 512
      // in hex, 20 give all 20.
      const auto shown = std::min(result.received.size(), serialHexLimit);
      answer.receivedHex = SerialLog::hexText(std::span(result.received).first(shown));
    }
  } else if (result.sent.empty()) {
    answer.note = "Nothing arrived. Is the design sending, at this baud rate, on this port?";
  } else {
    // Reached only when something was sent and nothing came back, hence advice about echoing and
    // pins.
    answer.note =
        "Nothing came back. Check the baud rate (the design's), that the design echoes or answers, and that its UART "
        "pins are the board's.";
  }
  return answer;
}

std::string serialPortsNote(const std::vector<SerialPortEntry>& ports) {
  if (ports.empty()) return "No USB serial port is connected.";
  // One board entry anywhere in the list is enough for this note; the last one is left for lists
  // that have only other adapters.
  if (std::ranges::any_of(ports, &SerialPortEntry::board)) return "port \"board\" opens the first one (the board's UART).";
  return "The board's USB device has no serial port of its own; pass port with the adapter's path.";
}

void readJson(JsonIn& in, SerialPortEntry& value) {
  in.required("path", value.path);
  in.optional("device", value.device);
  in.required("board", value.board);
  in.optional("interface", value.interface);
}

void writeJson(JsonOut& out, const SerialPortEntry& value) {
  out.put("path", value.path);
  out.put("device", value.device);
  out.put("board", value.board);
  out.put("interface", value.interface);
}

void readJson(JsonIn& in, SerialPorts& value) {
  in.required("ports", value.ports);
  in.required("note", value.note);
}

void writeJson(JsonOut& out, const SerialPorts& value) {
  out.put("ports", value.ports);
  out.put("note", value.note);
}

void readJson(JsonIn& in, SerialResult& value) {
  in.required("port", value.port);
  in.required("baud", value.baud);
  in.optional("sent", value.sent);
  in.required("receivedBytes", value.receivedBytes);
  in.required("received", value.received);
  in.optional("receivedHex", value.receivedHex);
  in.required("stoppedBy", value.stoppedBy);
  in.required("seconds", value.seconds);
  in.optional("note", value.note);
}

void writeJson(JsonOut& out, const SerialResult& value) {
  out.put("port", value.port);
  out.put("baud", value.baud);
  out.put("sent", value.sent);
  out.put("receivedBytes", value.receivedBytes);
  out.put("received", value.received);
  out.put("receivedHex", value.receivedHex);
  out.put("stoppedBy", value.stoppedBy);
  out.put("seconds", value.seconds);
  out.put("note", value.note);
}

}  // namespace quarnel::AgentSummary
