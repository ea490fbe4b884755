/*
 * Turns plain hexadecimal text into values at addresses and words back into such text, and words
 * the problems that reading can end in. On the way in, tokens cuts the text into pieces with their
 * lines, hexValue converts a piece, and readHex keeps the running address and passes entries to a
 * sink in file order. The sink can end the reading by returning a problem, which the reader hands
 * on unchanged. The parse functions run the streaming readers of all text formats through collect,
 * which gathers the entries into a list or gives back the first problem. Nothing is kept between
 * calls, so order matters only within one reading.
 */
#include "generators/MemoryInitFile.hpp"

#include "support/Failure.hpp"
#include "support/Json.hpp"
#include "support/QuotedName.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quarnel {

namespace {

using MemoryInitFileProblem = MemoryInitFile::Problem;

std::string lineText(std::int64_t line) { return "line " + std::to_string(line); }

/// The scalar at `i` and its length in bytes; an invalid byte counts alone.
std::pair<char32_t, std::size_t> scalarAt(std::string_view text, std::size_t i) {
  // `i` must be below the size of the text. The returned length is at least 1, so a loop that
  // advances by it comes to an end.
  const auto length = Utf8::sequenceLength(text, i);
  if (length <= 1) return {char32_t(static_cast<unsigned char>(text[i])), 1};
  const auto decoded = Utf8::decode(text.substr(i, length));
  // A sequence that decodes to nothing still takes its full length and stands as U+FFFD, which is
  // neither white space nor a line break and so stays part of a token.
  return {decoded.empty() ? U'\uFFFD' : decoded.front(), length};
}

// The range covers line feed, vertical tab, form feed and carriage return; the others are next
// line, line separator and paragraph separator.
bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool isWhiteSpace(char32_t c) {
  return c == 0x09 || isLineBreak(c) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// The cast matters because isxdigit is undefined for negative values, which a plain char above
// 0x7F can have.
bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// Decides whether an entry's address counts bytes or words. At a width of 16, address 6 is word 3
// in a byte format but word 6 in hexWords, coe or mif.
bool MemoryInitFile::holdsBytes(Format format) {
  return format == Format::hexBytes || format == Format::binary || format == Format::intelHex;
}

std::string MemoryInitFileProblem::Unreadable::message() const { return "The init file " + path + " can't be read."; }
std::string MemoryInitFileProblem::BadValue::message() const { return quotedName(text) + " on " + lineText(line) + " isn't a number."; }
std::string MemoryInitFileProblem::ValueTooWide::message() const {
  return quotedName(text) + " on " + lineText(line) + " doesn't fit into " + std::to_string(width) + " bits.";
}
std::string MemoryInitFileProblem::AddressOutOfRange::message() const {
  auto text = "The address " + std::to_string(address) + " on " + lineText(line) + " is past the memory's " +
              std::to_string(depth) + " words.";
  if (suggestedBase) text += " A base address of " + std::to_string(*suggestedBase) + " would fit every value.";
  return text;
}
std::string MemoryInitFileProblem::BelowBase::message() const {
  return "The address " + std::to_string(address) + " on " + lineText(line) + " is below the base address " +
         std::to_string(base) + ".";
}
std::string MemoryInitFileProblem::Checksum::message() const { return "The record on " + lineText(line) + " has a wrong checksum."; }
std::string MemoryInitFileProblem::BadRecord::message() const { return "The record on " + lineText(line) + " isn't well formed."; }
std::string MemoryInitFileProblem::WidthMismatch::message() const {
  return "The file declares a width of " + std::to_string(file) + " bits, the memory has " + std::to_string(memory) +
         ".";
}
std::string MemoryInitFileProblem::OutsideProject::message() const {
  return "The init file " + path + " is outside the project folder; choose it yourself to use it.";
}
std::string MemoryInitFileProblem::message() const { return messageOf(value); }

std::optional<std::int64_t> MemoryInitFileProblem::line() const {
  // The lambda is instantiated for each alternative of the variant, so a new kind of problem with
  // a `line` member is covered without a change here.
  return std::visit(
      [](const auto& c) -> std::optional<std::int64_t> {
        if constexpr (requires { c.line; }) {
          if (c.line > 0) return c.line;
        }
        return std::nullopt;
      },
      value);
}

std::vector<MemoryInitFile::Token> MemoryInitFile::tokens(std::string_view text) {
  std::vector<Token> result;
  std::string token;
  std::int64_t line = 1;
  // The token gets the line the scan is on now, so this has to run before a line break raises
  // `line`. Empty tokens are dropped, which lets callers look at a token's first character without
  // a check.
  const auto append = [&] {
    if (!token.empty()) result.push_back({std::move(token), line});
    // A moved-from string has no specified content, so it is cleared before the next token builds
    // on it.
    token.clear();
  };
  bool inComment = false;
  for (std::size_t i = 0; i < text.size();) {
    auto [c, length] = scalarAt(text, i);
    // A carriage return with its line feed is one character and one break.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == '\n') length = 2;
    // The character after the whole current one, or NUL at the end of the text, which matches
    // neither comment mark.
    const char next = i + length < text.size() ? text[i + length] : '\0';
    if (inComment) {
      if (c == U'*' && next == '/') {
        inComment = false;
        i += 2;
        continue;
      }
      // Breaks inside a block comment still count, or the lines reported after it would be too
      // low.
      if (isLineBreak(c)) ++line;
      i += length;
      continue;
    }
    if (c == U'/' && next == '/') {
      append();
      // The skip stops in front of the line break, so the main loop sees it and counts the line.
      i += 2;
      while (i < text.size() && !isLineBreak(scalarAt(text, i).first)) i += scalarAt(text, i).second;
      continue;
    }
    if (c == U'/' && next == '*') {
      append();
      inComment = true;
      i += 2;
      continue;
    }
    if (isWhiteSpace(c)) {
      append();
      if (isLineBreak(c)) ++line;
    } else {
      token.append(text.substr(i, length));
    }
    i += length;
  }
  // Text that ends without white space still has its last token open here.
  append();
  return result;
}

// Underscores are only separators: "FF_FF" gives 65535. Nothing is returned for an empty text, a
// character that isn't a hexadecimal digit, or a negative number other than zero.
std::optional<std::uint64_t> MemoryInitFile::hexValue(std::string_view text) {
  std::string digits;
  std::ranges::copy_if(text, std::back_inserter(digits), [](char c) { return c != '_'; });
  // With at most 16 characters left the value fits into 64 bits, which is why the result of
  // from_chars below needs no check for overflow.
  if (digits.empty() || digits.size() > 16) return std::nullopt;
  std::string_view rest = digits;
  if (rest.front() == '-') {
    rest.remove_prefix(1);
    if (!rest.empty() && std::ranges::all_of(rest, [](char c) { return c == '0'; })) return 0;
    return std::nullopt;
  }
  if (rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty() || !std::ranges::all_of(rest, isHexDigit)) return std::nullopt;
  std::uint64_t value = 0;
  std::from_chars(rest.data(), rest.data() + rest.size(), value, 16);
  return value;
}

// An "@" token sets the address for the next value, and each value moves it on by one: "@10 AB CD"
// puts AB at 16 and CD at 17. Addresses may go backwards or repeat; what that means is up to the
// sink.
std::optional<MemoryInitFileProblem> MemoryInitFile::readHex(std::string_view text, bool bytes, const Sink& sink) {
  std::int64_t address = 0;
  for (const auto& token : tokens(text)) {
    if (token.text.front() == '@') {
      const auto value = hexValue(std::string_view(token.text).substr(1));
      // Addresses are signed 64-bit numbers, so 2^63 and above would turn negative in the
      // conversion below.
      if (!value || *value >= (std::uint64_t(1) << 63)) return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{token.line, token.text}};
      address = std::int64_t(*value);
      continue;
    }
    const auto value = hexValue(token.text);
    if (!value) {
      // Hexadecimal digits that still gave no value are too many, for example 17 of them, so the
      // width is reported instead of a malformed number.
      if (std::ranges::all_of(token.text, [](char c) { return isHexDigit(c) || c == '_'; }))
        return MemoryInitFileProblem{MemoryInitFileProblem::ValueTooWide{token.line, token.text, 64}};
      return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{token.line, token.text}};
    }
    if (bytes && *value >= 256) return MemoryInitFileProblem{MemoryInitFileProblem::ValueTooWide{token.line, token.text, 8}};
    // A value after one at the highest address has no address left.
    if (address < 0) return MemoryInitFileProblem{MemoryInitFileProblem::BadValue{token.line, token.text}};
    if (auto stop = sink(Entry{address, *value, token.line, token.text}, 1)) return stop;
    // Adding 1 to the largest address would be signed overflow, so -1 marks that no address is
    // left. Only a further value makes this a problem; an "@" token sets a usable address again.
    address = address == std::numeric_limits<std::int64_t>::max() ? -1 : address + 1;
  }
  return std::nullopt;
}

namespace {

/// Runs a streaming reader into a list, expanding repeated entries.
template <class Read>
MemoryInitFile::Result<std::vector<MemoryInitFile::Entry>> collect(Read read) {
  std::vector<MemoryInitFile::Entry> entries;
  // The sink never stops the reader, so a problem can come only from the reader itself. A repeated
  // entry becomes `count` entries, so [4..7] in a MIF file gives four with addresses 4 to 7.
  const auto problem = read([&](const MemoryInitFile::Entry& first, std::uint64_t count) -> std::optional<MemoryInitFileProblem> {
    for (std::uint64_t k = 0; k < count; ++k) {
      entries.push_back(first);
      entries.back().address = first.address + std::int64_t(k);
    }
    return std::nullopt;
  });
  // Entries gathered before the problem are dropped; the caller gets either the full list or the
  // problem.
  if (problem) return std::unexpected(*problem);
  return entries;
}

}  // namespace

MemoryInitFile::Result<std::vector<MemoryInitFile::Entry>> MemoryInitFile::parseHex(std::string_view text,
                                                                                     bool bytes) {
  return collect([&](const Sink& sink) { return readHex(text, bytes, sink); });
}

MemoryInitFile::Result<std::vector<MemoryInitFile::Entry>> MemoryInitFile::parseIntelHex(std::string_view text) {
  return collect([&](const Sink& sink) { return readIntelHex(text, sink); });
}

MemoryInitFile::Result<std::vector<MemoryInitFile::Entry>> MemoryInitFile::parseCOE(std::string_view text) {
  return collect([&](const Sink& sink) { return readCOE(text, sink); });
}

MemoryInitFile::Result<std::vector<MemoryInitFile::Entry>> MemoryInitFile::parseMIF(std::string_view text,
                                                                                    std::int64_t width) {
  return collect([&](const Sink& sink) { return readMIF(text, width, sink); });
}

std::string MemoryInitFile::hexWords(const std::vector<std::uint64_t>& words, std::int64_t width) {
  // Rounds up to whole digits: a width of 12 gives 3, 13 gives 4. At least one digit is written
  // even for a width of 0.
  const auto digits = std::size_t(std::max<std::int64_t>(1, (width + 3) / 4));
  if (words.empty()) return "\n";
  std::string text;
  text.reserve(words.size() * (digits + 1));
  // A 64-bit word has at most 16 hexadecimal digits, so to_chars can't run out of room.
  char buffer[17];
  for (const auto word : words) {
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, word, 16).ptr;
    const auto length = std::size_t(end - buffer);
    // to_chars writes no leading zeros, so they are added here: 0xA at a width of 12 becomes
    // "00a". A word with more digits than the width asks for is written in full, not cut.
    if (length < digits) text.append(digits - length, '0');
    text.append(buffer, length);
    text.push_back('\n');
  }
  return text;
}

}  // namespace quarnel
