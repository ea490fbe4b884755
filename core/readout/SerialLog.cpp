/*
 * Keeps a bounded history of serial bytes and renders byte runs as escaped text, monitor text or
 * hex. Appending extends the last entry or adds one, then trims from the oldest end; the running
 * byte count must match the bytes held in the entries for the trimming to be right. The renderers
 * use no log state, and the two text forms share a helper that consumes one byte or one whole
 * UTF-8 character per call.
 */
#include "readout/SerialLog.hpp"

#include "support/Utf8.hpp"


namespace quarnel {

void SerialLog::append(const Bytes& bytes, Direction direction, std::optional<Source> source,
                       std::chrono::system_clock::time_point time) {
  if (bytes.empty()) return;
  // A joined run keeps the id, time and source of its first chunk.
  const bool joins = !entries_.empty() && entries_.back().direction == direction &&
                     (direction == Direction::received ||
                      (source == Source::keyboard && entries_.back().source == Source::keyboard));
  if (joins) entries_.back().bytes.insert(entries_.back().bytes.end(), bytes.begin(), bytes.end());
  else entries_.push_back(Entry{nextID_++, time, direction, source, bytes});
  byteCount_ += static_cast<std::int64_t>(bytes.size());
  trim();
}

void SerialLog::clear() {
  entries_.clear();
  byteCount_ = 0;
}

void SerialLog::trim() {
  while (byteCount_ > limit_ && !entries_.empty()) {
    auto& first = entries_.front().bytes;
    const auto excess = byteCount_ - limit_;
    // Cuts inside the oldest entry only when some of it survives. With a limit of 10 and entries
    // of 4 and 9 bytes the excess is 3, so one byte of the first stays; an excess of 4 would
    // remove it whole.
    if (excess < static_cast<std::int64_t>(first.size())) {
      first.erase(first.begin(), first.begin() + excess);
      byteCount_ = limit_;
      return;
    }
    byteCount_ -= static_cast<std::int64_t>(first.size());
    entries_.pop_front();
  }
}

namespace {

constexpr char hexDigits[] = "0123456789ABCDEF";

void appendEscape(std::string& out, std::uint8_t byte) {
  out += "\\x";
  out += hexDigits[byte >> 4];
  out += hexDigits[byte & 0x0F];
}

// A lead byte's sequence length: two for C2–DF, three for E0–EF, four
// above; the sequence counts only when it decodes.
std::size_t utf8Length(std::span<const std::uint8_t> bytes, std::size_t i) {
  const auto lead = bytes[i];
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  // A character cut off at the end of the input is not whole, so its bytes come out as escapes.
  if (i + length > bytes.size()) return 0;
  const std::string_view piece(reinterpret_cast<const char*>(bytes.data() + i), length);
  return Utf8::sequenceLength(piece, 0) == length ? length : 0;
}

// Printable ASCII as itself, a whole UTF-8 character as itself, anything
// else as \xNN; the number of bytes used.
std::size_t appendShown(std::string& out, std::span<const std::uint8_t> bytes, std::size_t i) {
  const auto byte = bytes[i];
  if (byte >= 0x20 && byte <= 0x7E) {
    out += char(byte);
    return 1;
  }
  // Bytes 0x80 to 0xC1 cannot start a UTF-8 character and are escaped one at a time.
  if (const auto length = byte >= 0xC2 ? utf8Length(bytes, i) : 0; length > 0) {
    out.append(reinterpret_cast<const char*>(bytes.data() + i), length);
    return length;
  }
  appendEscape(out, byte);
  return 1;
}

}  // namespace

std::string SerialLog::text(std::span<const std::uint8_t> bytes, bool lineBreaks) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case 0x09: out += "\\t"; break;
      case 0x0D: out += "\\r"; break;
      case 0x5C: out += "\\\\"; break;
      case 0x0A:
        out += "\\n";
        if (lineBreaks) out += '\n';
        break;
      // The loop adds one itself, so a three-byte character advances i by two here.
      default: i += appendShown(out, bytes, i) - 1;
    }
  }
  return out;
}

// The same walk with CR dropped and LF, tab and backslash kept as they
// are: no placeholder pass is needed.
std::string SerialLog::printableText(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = bytes[i];
    if (byte == 0x0D) continue;
    if (byte == 0x0A || byte == 0x09) out += char(byte);
    else i += appendShown(out, bytes, i) - 1;
  }
  return out;
}

std::string SerialLog::hexText(std::span<const std::uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const auto byte : bytes) {
    if (!out.empty()) out += ' ';
    out += hexDigits[byte >> 4];
    out += hexDigits[byte & 0x0F];
  }
  return out;
}

bool SerialLog::looksLikeText(std::span<const std::uint8_t> bytes) {
  std::size_t textual = 0;
  for (const auto byte : bytes)
    if ((byte >= 0x20 && byte <= 0x7E) || byte == 0x09 || byte == 0x0A || byte == 0x0D || byte >= 0x80) ++textual;
  // Nine tenths in integers: 9 of 10 passes as 90 against 90, 8 of 9 fails as 80 against 81.
  return textual * 10 >= bytes.size() * 9;
}

}  // namespace quarnel
