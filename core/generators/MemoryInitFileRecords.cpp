// The record formats of init files: Intel HEX, COE and MIF.

#include "generators/MemoryInitFile.hpp"

#include "generators/MemoryRequest.hpp"

#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

namespace quarnel {

namespace {

using MemoryInitFileProblem = MemoryInitFile::Problem;
using Entry = MemoryInitFile::Entry;

std::string withoutUnderscores(std::string_view text) {
  std::string result;
  std::ranges::copy_if(text, std::back_inserter(result), [](char c) { return c != '_'; });
  return result;
}

/// An unsigned number in the radix, with an optional "+", digits and
/// letters in either case; a "-" with only zeros after it reads as 0.
std::optional<std::uint64_t> unsignedIn(std::string_view text, int radix) {
  if (!text.empty() && text.front() == '-') {
    text.remove_prefix(1);
    if (!text.empty() && std::ranges::all_of(text, [](char c) { return c == '0'; })) return 0;
    return std::nullopt;
  }
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // from_chars takes no "+" and, for unsigned types, no "-", which is why signs are handled above.
  // It also reports values that don't fit into 64 bits.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
  // All of the text has to be used: "12G" in radix 16 stops at the G and is refused instead of
  // read as 0x12.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The value of one hexadecimal digit, or -1 for another character, which hexByte tests for.
int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<int> hexByte(char high, char low) {
  const int h = nibble(high);
  const int l = nibble(low);
  if (h < 0 || l < 0) return std::nullopt;
  // The first digit counts sixteen times: "2F" is 2 * 16 + 15 = 47.
  return h * 16 + l;
}

}  // namespace

// Reads one record per line and checks its form, length and checksum before any of its bytes reach
// the sink. A record is the count, two address bytes, the type, the data and the checksum;
// ":0100000041BE" puts 0x41 at address 0.
std::optional<MemoryInitFileProblem> MemoryInitFile::readIntelHex(std::string_view text, const Sink& sink) {
  // Stays in force for the data records that follow, until another type 2 or 4 record replaces it.
  std::uint64_t upperAddress = 0;
  std::int64_t line = 0;
  std::vector<std::uint8_t> bytes;
  Entry entry;
  for (const auto raw : splitTextLines(text, true)) {
    // Counted before blank lines are skipped, so that problems name the line in the file.
    ++line;
    const auto record = trimmedBlanks(raw);
    if (record.empty()) continue;
    if (record.front() != ':') return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{line}};
    const auto hex = record.substr(1);
    // Ten digits are the five bytes of a record without data. This also guarantees that bytes[0]
    // and bytes[3] exist below.
    if (hex.size() < 10 || hex.size() % 2 != 0) return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{line}};
    bytes.clear();
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      const auto byte = hexByte(hex[i], hex[i + 1]);
      if (!byte) return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{line}};
      bytes.push_back(std::uint8_t(*byte));
    }
    // The count covers the data only; the five other bytes come on top. The later reads of data
    // bytes rely on this.
    if (bytes.size() != std::size_t(bytes[0]) + 5) return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{line}};
    unsigned sum = 0;
    for (const auto byte : bytes) sum += byte;
    // The checksum is chosen so that all bytes add up to a multiple of 256. In the example above,
    // 0x01 + 0x41 + 0xBE is 256.
    if (sum % 256 != 0) return MemoryInitFileProblem{MemoryInitFileProblem::Checksum{line}};
    const auto count = bytes[0];
    switch (bytes[3]) {
      case 0: {
        // The address is stored high byte first: 01 20 is 288.
        const std::uint64_t offset = bytes[1] * 256u + bytes[2];
        for (std::size_t k = 0; k < count; ++k) {
          static constexpr char digits[] = "0123456789ABCDEF";
          const auto byte = bytes[4 + k];
          entry.address = std::int64_t(upperAddress + offset + k);
          entry.value = byte;
          entry.line = line;
          // The text is rebuilt in capitals from the byte, so a message shows the one value it is
          // about and not the whole record.
          entry.text.assign({digits[byte >> 4], digits[byte & 15]});
          if (auto stop = sink(entry, 1)) return stop;
        }
        break;
      }
      // The end record finishes the reading; lines after it aren't looked at.
      case 1: return std::nullopt;
      case 2:
      case 4:
        // Without this check a shorter record would make the next line read past the end of
        // `bytes`.
        if (count != 2) return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{line}};
        // Type 2 gives a segment in units of 16 bytes, type 4 the upper 16 bits of the address.
        // 0x1000 in type 2 and 0x0001 in type 4 both give 65536.
        upperAddress = std::uint64_t(bytes[4] * 256u + bytes[5]) * (bytes[3] == 2 ? 16 : 65536);
        break;
      // Start addresses for a processor put nothing into the memory, so they are passed over.
      case 3:
      case 5: break;
      default: return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{line}};
    }
  }
  return std::nullopt;
}

// Commas and white space separate alike and empty pieces are dropped, so "1,,2" and "1 2" both
// give two values.
std::vector<std::string> MemoryInitFile::splitValues(std::string_view text) {
  std::vector<std::string> values;
  std::string piece;
  for (const char c : text) {
    if (c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!piece.empty()) values.push_back(std::move(piece));
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) values.push_back(std::move(piece));
  return values;
}

// Looks for the radix and the vector keyword line by line, then takes everything up to a semicolon
// as values at addresses from 0 on. A radix has to come before the vector, as lines are no longer
// searched for keywords once it has begun.
std::optional<MemoryInitFileProblem> MemoryInitFile::readCOE(std::string_view text, const Sink& sink) {
  // Holds when the file names no radix.
  int radixValue = 16;
  bool inVector = false;
  std::int64_t address = 0;
  std::int64_t line = 0;
  static constexpr std::string_view radixKey = "memory_initialization_radix=";
  for (const auto raw : splitTextLines(text, true)) {
    ++line;
    const auto trimmed = trimmedBlanks(raw);
    if (trimmed.empty() || trimmed.front() == ';') continue;
    std::string_view vectorText;
    if (inVector) {
      vectorText = trimmed;
    } else {
      auto compact = asciiLower(trimmed);
      // Lets "memory_initialization_radix = 16" match the key, which is written without spaces.
      std::erase(compact, ' ');
      if (compact.starts_with(radixKey)) {
        const auto rest = std::string_view(compact).substr(radixKey.size());
        // Only the leading digits count, so the semicolon of "16;" does no harm.
        const auto digits = rest.substr(0, std::size_t(std::ranges::find_if_not(rest, [](char c) {
                                                         return std::isdigit(static_cast<unsigned char>(c)) != 0;
                                                       }) - rest.begin()));
        int value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (digits.empty() || error != std::errc() || (value != 2 && value != 8 && value != 10 && value != 16))
          return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{line, std::string(trimmed)}};
        radixValue = value;
        continue;
      }
      const auto equals = trimmed.find('=');
      // Lines without a known keyword are passed over, not refused.
      if (equals == std::string_view::npos) continue;
      if (asciiLower(trimmedBlanks(trimmed.substr(0, equals))) != "memory_initialization_vector") continue;
      inVector = true;
      // Values may begin on the keyword's own line. They are taken from the line with its spaces,
      // since "1 2" would run together as 12 in `compact`.
      vectorText = trimmed.substr(equals + 1);
    }
    const auto semicolon = vectorText.find(';');
    const bool ends = semicolon != std::string_view::npos;
    // What follows the semicolon on the line isn't read as values.
    if (ends) vectorText = vectorText.substr(0, semicolon);
    for (const auto& piece : splitValues(vectorText)) {
      const auto value = unsignedIn(withoutUnderscores(piece), radixValue);
      if (!value) return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{line, piece}};
      // The address moves on by one per value, across line ends too.
      if (auto stop = sink(Entry{address++, *value, line, piece}, 1)) return stop;
    }
    if (ends) return std::nullopt;
  }
  return std::nullopt;
}

// Reads a MIF number. Positive values aren't cut to the width: 300 at a width of 8 comes back as
// 300 and is refused on placement.
MemoryInitFile::Result<std::uint64_t> MemoryInitFile::number(std::string_view text, std::int64_t line, int radixValue,
                                                             std::int64_t width) {
  const auto digits = withoutUnderscores(text);
  if (radixValue == 10 && digits.starts_with('-')) {
    std::int64_t signedValue = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), signedValue);
    if (error == std::errc() && end == digits.data() + digits.size()) {
      auto bits = std::uint64_t(signedValue);
      // Keeps the low `width` bits of the two's complement, so -1 at a width of 8 becomes 255.
      // From 64 bits on there is nothing to cut, and the shift would be undefined.
      if (width <= 63) bits &= (std::uint64_t(1) << std::max<std::int64_t>(width, 0)) - 1;
      return bits;
    }
  }
  // Also reached by a negative decimal that couldn't be read above, which unsignedIn then refuses.
  const auto value = unsignedIn(digits, radixValue);
  if (!value) return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::BadValue{line, std::string(text)}});
  return *value;
}

MemoryInitFile::Result<int> MemoryInitFile::radix(std::string_view text, std::int64_t line) {
  const auto name = asciiUpper(text);
  if (name == "HEX") return 16;
  if (name == "BIN") return 2;
  if (name == "OCT") return 8;
  // Signed and unsigned decimal share one radix, so number accepts a minus sign under either name.
  if (name == "DEC" || name == "UNS") return 10;
  return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::BadValue{line, std::string(text)}});
}

namespace {

// Splits MIF text so that punctuation needs no white space around it: "[0..F]:1;" gives "[", "0",
// "..", "F", "]", ":", "1" and ";". Comments run from "--" to the line's end or between two "%".
std::vector<MemoryInitFile::Token> mifTokens(std::string_view text) {
  std::vector<MemoryInitFile::Token> result;
  std::string token;
  std::int64_t line = 1;
  const auto close = [&] {
    if (!token.empty()) result.push_back({std::move(token), line});
    token.clear();
  };
  bool inComment = false;
  // Runs one step past the end, where a line break is assumed.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // A final line break closes the last token.
    const char c = i < text.size() ? text[i] : '\n';
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    // In a carriage return and line feed pair only the line feed counts, so the pair is one line.
    const bool lineBreak = c == '\n' || c == '\v' || c == '\f' || (c == '\r' && next != '\n');
    if (inComment) {
      if (c == '%') inComment = false;
      else if (lineBreak) ++line;
      continue;
    }
    if (c == '-' && next == '-') {
      // Stops on the last character before the break, so that the loop's own step lands on the
      // break and counts it.
      close();
      while (i + 1 < text.size() && text[i + 1] != '\n' && text[i + 1] != '\r') ++i;
    } else if (c == '%') {
      close();
      inComment = true;
    } else if (c == '.' && next == '.') {
      close();
      result.push_back({"..", line});
      // The loop passes the first dot, this the second.
      ++i;
    } else if (std::string_view(";:=[]").find(c) != std::string_view::npos) {
      close();
      result.push_back({std::string(1, c), line});
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      close();
      // Comes after close(), which stamps the token with the line it stands on.
      if (lineBreak) ++line;
    } else {
      token.push_back(c);
    }
  }
  return result;
}

/// A MIF address as a placeable number: 2^63 and above can't be one.
MemoryInitFile::Result<std::int64_t> mifAddress(const MemoryInitFile::Token& token, int radix, std::int64_t width) {
  const auto value = MemoryInitFile::number(token.text, token.line, radix, width);
  if (!value) return std::unexpected(value.error());
  if (*value >= (std::uint64_t(1) << 63)) return std::unexpected(MemoryInitFileProblem{MemoryInitFileProblem::BadValue{token.line, token.text}});
  return std::int64_t(*value);
}

}  // namespace

// Reads in two parts: settings of the form key = value up to CONTENT BEGIN, then statements of an
// address or range, a colon and values up to END.
std::optional<MemoryInitFileProblem> MemoryInitFile::readMIF(std::string_view text, std::int64_t width, const Sink& sink) {
  const auto tokens = mifTokens(text);
  // Gives an empty text past the end, so keywords can be compared without checking the index
  // first.
  const auto at = [&](std::size_t i) -> std::string { return i < tokens.size() ? asciiUpper(tokens[i].text) : ""; };
  int addressRadix = 16;
  int dataRadix = 16;
  // A range longer than the memory is refused before anything is made of
  // it: the file's own DEPTH, else the largest memory there is.
  std::int64_t depth = MemoryRequest::maxDepth;
  std::size_t i = 0;
  for (;;) {
    // A text that ends before CONTENT delivers no entries, which load then reports as an empty
    // file.
    if (i >= tokens.size()) return std::nullopt;
    const auto key = at(i);
    if (key == "CONTENT") {
      if (at(i + 1) != "BEGIN") return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{tokens[i].line}};
      i += 2;
      break;
    }
    // Both following tokens must exist before they are used below.
    if (i + 2 >= tokens.size() || tokens[i + 1].text != "=") return MemoryInitFileProblem{MemoryInitFileProblem::BadRecord{tokens[i].line}};
    const auto& value = tokens[i + 2];
    if (key == "WIDTH") {
      std::int64_t declared = 0;
      const auto [end, error] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), declared);
      if (error != std::errc() || end != value.text.data() + value.text.size())
        return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{value.line, value.text}};
      if (declared != width) return MemoryInitFileProblem{MemoryInitFileProblem::WidthMismatch{declared, width}};
    } else if (key == "DEPTH") {
      std::int64_t declared = 0;
      const auto [end, error] = std::from_chars(value.text.data(), value.text.data() + value.text.size(), declared);
      if (error != std::errc() || end != value.text.data() + value.text.size() || declared <= 0)
        return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{value.line, value.text}};
      // Limits only how long a range may be. Whether an address fits the actual memory is decided
      // where the entries are placed.
      depth = std::min(declared, MemoryRequest::maxDepth);
    } else if (key == "ADDRESS_RADIX" || key == "DATA_RADIX") {
      const auto read = radix(value.text, value.line);
      if (!read) return read.error();
      (key == "ADDRESS_RADIX" ? addressRadix : dataRadix) = *read;
    }
    // Unknown keys are passed over together with their value, and the semicolon after a setting
    // may be left out.
    i += 3;
    if (i < tokens.size() && tokens[i].text == ";") ++i;
  }
  while (i < tokens.size() && at(i) != "END") {
    const auto statementLine = tokens[i].line;
    // Takes the statement's first line, as `i` may already be past the last token when it is
    // returned.
    const MemoryInitFileProblem bad{MemoryInitFileProblem::BadRecord{statementLine}};
    std::int64_t start = 0;
    std::optional<std::int64_t> end;
    if (tokens[i].text == "[") {
      // The bounds check comes first, as a range takes five tokens: bracket, start, dots, end,
      // bracket.
      if (i + 4 >= tokens.size() || tokens[i + 2].text != ".." || tokens[i + 4].text != "]") return bad;
      const auto first = mifAddress(tokens[i + 1], addressRadix, width);
      if (!first) return first.error();
      const auto last = mifAddress(tokens[i + 3], addressRadix, width);
      if (!last) return last.error();
      start = *first;
      end = *last;
      i += 5;
    } else {
      const auto first = mifAddress(tokens[i], addressRadix, width);
      if (!first) return first.error();
      start = *first;
      i += 1;
    }
    if (i >= tokens.size() || tokens[i].text != ":") return bad;
    ++i;
    // The pointers stay valid because `tokens` is constant and never grows.
    std::vector<const Token*> values;
    while (i < tokens.size() && tokens[i].text != ";") values.push_back(&tokens[i++]);
    // A statement needs at least one value and its closing semicolon.
    if (i >= tokens.size() || values.empty()) return bad;
    ++i;
    // A range takes exactly one value, which fills all of it, and can't run backwards.
    if (end && (*end < start || values.size() != 1)) return bad;
    // With a depth of 256, [0..FF] passes, as 255 is below 256; [0..100] is refused. Both ends are
    // at least 0, so the difference can't overflow.
    if (end && *end - start >= depth) return MemoryInitFileProblem{MemoryInitFileProblem::AddressOutOfRange{statementLine, *end, depth, std::nullopt}};
    // Makes sure that start + k below stays within 64 bits for the last value.
    if (std::int64_t(values.size()) - 1 > std::numeric_limits<std::int64_t>::max() - start) return bad;
    // Several values after a single address go to consecutive addresses: "10 : 1 2 3;" with
    // hexadecimal addresses fills 16, 17 and 18.
    for (std::size_t k = 0; k < values.size(); ++k) {
      const auto value = number(values[k]->text, values[k]->line, dataRadix, width);
      if (!value) return value.error();
      // Both ends belong to the range, so [4..7] counts 4 and reaches the sink in a single call.
      const auto count = end ? std::uint64_t(*end - start) + 1 : 1;
      if (auto stop = sink(Entry{start + std::int64_t(k), *value, values[k]->line, values[k]->text}, count))
        return stop;
    }
  }
  return std::nullopt;
}

}  // namespace quarnel
