/*
 * Turns user text into bytes to send and decides, chunk by chunk, when collecting a reply is over.
 * The two text conversions share one hex digit decoder and hold no state. A collector gathers
 * bytes across calls: its caller waits no longer than the deadline, hands over what arrived, and
 * takes the result once a call returns true. The first stop reason found is final, since later
 * calls return before touching the bytes.
 */
#include "readout/SerialExchange.hpp"

#include <algorithm>

namespace quarnel {

namespace {

std::optional<std::uint8_t> hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return std::uint8_t(c - '0');
  if (c >= 'a' && c <= 'f') return std::uint8_t(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return std::uint8_t(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

SerialExchange::Bytes SerialExchange::lineEndingBytes(LineEnding ending) {
  switch (ending) {
    case LineEnding::none: return {};
    case LineEnding::lf: return {0x0A};
    case LineEnding::cr: return {0x0D};
    case LineEnding::crlf: return {0x0D, 0x0A};
  }
  return {};
}

// The escapes are ASCII, so the text is walked byte by byte: a byte of a
// multi-byte character is never a backslash, and the character's bytes
// are copied as they are.
SerialExchange::Bytes SerialExchange::bytesToSend(std::string_view text, LineEnding ending) {
  Bytes out;
  out.reserve(text.size() + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out.push_back(std::uint8_t(text[i]));
      continue;
    }
    const char next = text[i + 1];
    // -1 marks a character with no one-letter escape, which leaves \xNN or a lone backslash.
    const auto simple = next == '\\' ? 0x5C : next == 'n' ? 0x0A : next == 'r' ? 0x0D : next == 't' ? 0x09 : -1;
    if (simple >= 0) {
      out.push_back(std::uint8_t(simple));
      ++i;
      continue;
    }
    // Both digits must lie inside the text: \x41 sends the byte 0x41, while a text ending in \x4
    // is sent as those three characters.
    if (next == 'x' && i + 3 < text.size()) {
      const auto high = hexDigit(char32_t(text[i + 2]));
      const auto low = hexDigit(char32_t(text[i + 3]));
      if (high && low) {
        out.push_back(std::uint8_t(*high << 4 | *low));
        i += 3;
        continue;
      }
    }
    out.push_back(0x5C);  // the backslash alone; what follows is read as text
  }
  const auto tail = lineEndingBytes(ending);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

std::optional<SerialExchange::Bytes> SerialExchange::bytesFromHex(std::string_view text) {
  std::string digits(text);
  for (const std::string_view prefix : {"0x", "0X"})
    for (auto at = digits.find(prefix); at != std::string::npos; at = digits.find(prefix, at)) digits.erase(at, 2);
  // Separators go before digits are paired, so "4 8" gives 0x48. Empty text gives an empty list,
  // not a failure.
  std::erase_if(digits, [](char c) { return c == ',' || c == ':' || c == ' ' || (c >= '\t' && c <= '\r'); });
  if (digits.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const auto high = hexDigit(char32_t(static_cast<unsigned char>(digits[i])));
    const auto low = hexDigit(char32_t(static_cast<unsigned char>(digits[i + 1])));
    if (!high || !low) return std::nullopt;
    bytes.push_back(std::uint8_t(*high << 4 | *low));
  }
  return bytes;
}

bool containsByteSequence(std::span<const std::uint8_t> bytes, std::span<const std::uint8_t> sequence) {
  if (sequence.empty()) return true;
  if (sequence.size() > bytes.size()) return false;
  return !std::ranges::search(bytes, sequence).empty();
}

SerialExchange::Clock::time_point SerialExchange::Collector::deadline() const {
  auto until = started + request.timeLimit();
  // Silence counts only from the first byte on; a port that never answers runs to the time limit.
  if (request.quiet && lastByte) until = std::min(until, *lastByte + *request.quiet);
  return until;
}

bool SerialExchange::Collector::receive(std::span<const std::uint8_t> chunk, Clock::time_point now) {
  if (stop) return true;
  if (!chunk.empty()) {
    // Bytes past maxBytes are dropped: with 6 held, a limit of 8 and a chunk of 5, two are kept.
    const auto room = static_cast<std::size_t>(std::max<std::int64_t>(request.maxBytes - std::int64_t(received.size()), 0));
    const auto kept = chunk.first(std::min(room, chunk.size()));
    // Only the bytes that could complete the awaited sequence need a new look.
    const auto lookFrom = request.until ? received.size() - std::min(received.size(), request.until->size()) : 0;
    received.insert(received.end(), kept.begin(), kept.end());
    lastByte = now;
    // Tested before the size limit, so a sequence completed by the last allowed byte is reported
    // as `until`.
    if (request.until && !request.until->empty() &&
        containsByteSequence(std::span(received).subspan(lookFrom), *request.until)) {
      stop = Stop::until;
      return true;
    }
    if (std::int64_t(received.size()) >= request.maxBytes) {
      stop = Stop::maxBytes;
      return true;
    }
  }
  return checkTime(now);
}

bool SerialExchange::Collector::checkTime(Clock::time_point now) {
  if (stop) return true;
  // Quiet is tested first and wins when both limits have passed.
  if (request.quiet && lastByte && now - *lastByte >= *request.quiet) stop = Stop::quiet;
  else if (now - started >= request.timeLimit()) stop = Stop::time;
  return stop.has_value();
}

SerialExchange::Result SerialExchange::Collector::result(Clock::time_point now) const {
  // Copies the bytes, so the collector keeps its state.
  return Result{request.send, received, stop.value_or(Stop::time),
                std::chrono::duration_cast<std::chrono::microseconds>(now - started)};
}

}  // namespace quarnel
