/*
 * Builds the command line and Tcl requests of an openocd session and decodes what comes back.
 * Start output is read by tclPort, parseScanOutput and startProblem. A request wrapped by
 * tclCommand is answered with bytes that ReplyBuffer cuts into replies, checkReply turns into a
 * result or an error, and parseHexReply or replyBits turns into bits. Bits run lowest first in
 * vectors and bytes, while the hex text has the highest digit first. Only ReplyBuffer keeps state
 * between calls.
 */
#include "jtag/OpenOCD.hpp"

#include "support/Failure.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>

namespace quarnel {
namespace {

// The cast matters: isspace is undefined for a negative char, which a byte above 0x7F can be.
bool isSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trimmedSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}


// The group of patterns whose presence in an error line decides the problem.
struct ProblemPatterns {
  std::vector<std::string_view> patterns;
  OpenOCD::StartProblem problem;
};

}  // namespace

std::string OpenOCD::StartProblem::text() const {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Other>) return caseText("other", c.text);
        else if constexpr (std::is_same_v<C, NoProbe>) return "noProbe";
        else if constexpr (std::is_same_v<C, ProbeBusy>) return "probeBusy";
        else if constexpr (std::is_same_v<C, NoChain>) return "noChain";
        else if constexpr (std::is_same_v<C, AdapterUnreachable>) return "adapterUnreachable";
        else return "portInUse";
      },
      value);
}

std::string OpenOCD::ScanFailure::message() const {
  switch (kind) {
    case Kind::noOpcode: return "The BSDL file has no " + text + " instruction.";
    case Kind::badOpcode: return "The BSDL file's opcode " + text + " can't be shifted.";
    case Kind::badReply: break;
  }
  return "openocd's scan reply can't be read: " + text;
}

// Input may be cut anywhere. With "ab" pending, adding "c", 0x1A and "d" returns "abc" and leaves
// "d" for the next call.
std::vector<std::string> OpenOCD::ReplyBuffer::append(std::string_view bytes) {
  pending.append(bytes);
  std::vector<std::string> replies;
  std::size_t start = 0;
  for (auto end = pending.find('\x1a'); end != std::string::npos; end = pending.find('\x1a', start)) {
    // The repair runs on a whole reply, so a UTF-8 character split between two reads is joined
    // again before it is judged.
    replies.push_back(Utf8::repaired(std::string_view(pending).substr(start, end - start)));
    start = end + 1;
  }
  pending.erase(0, start);
  return replies;
}

std::string OpenOCD::quoted(std::string_view text) {
  // An empty text needs braces, or the word would vanish and shift the arguments after it.
  if (text.empty()) return "{}";
  std::string out;
  for (char c : text) {
    switch (c) {
      // Control characters are written as letter escapes because Tcl takes a backslash before a
      // real newline as a line continuation and turns it into a space.
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\v': out += "\\v"; continue;
      case '\f': out += "\\f"; continue;
      case '\\': case '{': case '}': case '[': case ']': case '$': case '"': case ';':
      case ' ': case '#':
        out += '\\';
        break;
      default: break;
    }
    out += c;
  }
  return out;
}

OpenOCD::SessionArguments OpenOCD::sessionCommands(const std::vector<std::string>& adapterCommands,
                                                   std::int64_t irLength, std::int64_t tclPort) {
  std::vector<std::string> commands = adapterCommands;
  // The adapter commands come first and "init" last, since the tap has to be declared before
  // openocd initialises. The newtap names join to "quarnel.tap", the value of tapName, so the two
  // must change together. "bindto" keeps the Tcl port on the loopback interface.
  commands.insert(commands.end(), {"transport select jtag", "reset_config none", "gdb_port disabled",
                                   "telnet_port disabled", "tcl_port " + std::to_string(tclPort),
                                   "bindto 127.0.0.1",
                                   "jtag newtap quarnel tap -irlen " + std::to_string(irLength), "init"});
  SessionArguments result;
  result.tclPort = tclPort;
  for (auto& command : commands) {
    result.arguments.emplace_back("-c");
    result.arguments.push_back(std::move(command));
  }
  return result;
}

OpenOCD::StartProblem OpenOCD::startProblem(const std::vector<std::string>& lines) {
  std::vector<std::string> errors;
  for (const auto& line : lines)
    if (line.starts_with("Error:") || line.starts_with("Error :")) errors.push_back(asciiLower(line));
  // The patterns must be lower case, as the error lines were lowered above. Group order is the
  // priority, whatever the order of the lines: with both "libusb_error_busy" and "unable to open
  // ftdi device" present, the answer is ProbeBusy, not NoProbe.
  const std::array<ProblemPatterns, 5> groups{
      ProblemPatterns{{"couldn't bind", "address already in use"}, {StartProblem::PortInUse{}}},
      ProblemPatterns{{"libusb_error_access", "libusb_error_busy", "unable to claim"}, {StartProblem::ProbeBusy{}}},
      ProblemPatterns{{"unable to open ftdi device", "no device found", "matching cmsis-dap device"}, {StartProblem::NoProbe{}}},
      ProblemPatterns{{"jtag_vpi: can't connect"}, {StartProblem::AdapterUnreachable{}}},
      ProblemPatterns{{"all ones", "all zeroes", "all zeros"}, {StartProblem::NoChain{}}}};
  for (const auto& group : groups)
    for (auto pattern : group.patterns)
      if (std::ranges::any_of(errors, [&](const auto& e) { return e.find(pattern) != std::string::npos; }))
        return group.problem;
  // With no known pattern, the last error line is reported without its prefix: "Error: bad tap"
  // gives "bad tap". Cutting after the first colon handles both spellings of the prefix.
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    if (!line->starts_with("Error:") && !line->starts_with("Error :")) continue;
    auto rest = std::string_view(*line).substr(line->find(':') + 1);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
    return {StartProblem::Other{std::string(rest)}};
  }
  // With no error line at all, the last line of output stands in, unchanged.
  return {StartProblem::Other{lines.empty() ? std::string() : lines.back()}};
}

// Gives none unless the session's tap is named in the output. After that, the first marker
// followed by a hex digit wins: "device found: 0x0362d093" gives 0x0362d093. The limit of eight
// digits keeps the value within 32 bits.
std::optional<std::uint32_t> OpenOCD::parseScanOutput(std::string_view text) {
  if (text.find("JTAG tap: quarnel.tap") == std::string_view::npos) return std::nullopt;
  static constexpr std::string_view marker = "device found: 0x";
  for (auto at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
    auto digits = text.substr(at + marker.size());
    std::size_t count = 0;
    while (count < digits.size() && count < 8 && std::isxdigit(static_cast<unsigned char>(digits[count]))) ++count;
    if (count == 0) continue;
    std::uint32_t value = 0;
    std::from_chars(digits.data(), digits.data() + count, value, 16);
    return value;
  }
  return std::nullopt;
}

// The first test passes over the lines for other services: "Listening on port 6666 for tcl
// connections" gives 6666.
std::optional<std::int64_t> OpenOCD::tclPort(std::string_view line) {
  if (line.find("for tcl connections") == std::string_view::npos) return std::nullopt;
  static constexpr std::string_view marker = "Listening on port ";
  for (auto at = line.find(marker); at != std::string_view::npos; at = line.find(marker, at + 1)) {
    auto digits = line.substr(at + marker.size());
    std::size_t count = 0;
    while (count < digits.size() && std::isdigit(static_cast<unsigned char>(digits[count]))) ++count;
    if (count > 0) return strictDecimal(digits.substr(0, count));
  }
  return std::nullopt;
}

// catch returns 0 on success and another code on failure, and stores the result or error text in
// the variable. list takes its words left to right, so the variable is set before it is read. The
// command sits inside braces, so its own unescaped braces must balance.
std::string OpenOCD::tclCommand(std::string_view command) {
  return "list [catch {" + std::string(command) + "} quarnel_result] $quarnel_result\x1a";
}

std::vector<std::string> OpenOCD::tclWords(std::string_view text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  // Reads the character after the backslash without a bounds check; callers must first make sure
  // there is one.
  auto unescaped = [&](std::string& word) {
    char next = text[i + 1];
    word += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    i += 2;
  };
  while (true) {
    while (i < text.size() && isSpace(text[i])) ++i;
    if (i >= text.size()) return words;
    std::string word;
    if (text[i] == '{') {
      // The outer braces are dropped and inner ones kept: "{a {b} c}" gives "a {b} c". A backslash
      // pair is copied as it stands, so an escaped brace doesn't change the depth. Without a
      // closing brace the word runs to the end of the text.
      int depth = 0;
      for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
          word += text.substr(i, 2);
          ++i;
        } else if (c == '{') {
          if (depth++ > 0) word += c;
        } else if (c == '}') {
          if (depth == 1) {
            ++i;
            break;
          }
          --depth;
          word += c;
        } else {
          word += c;
        }
      }
    } else if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        if (text[i] == '\\' && i + 1 < text.size()) unescaped(word);
        else word += text[i++];
      }
      if (i < text.size()) ++i;
    } else {
      while (i < text.size() && !isSpace(text[i])) {
        if (text[i] == '\\' && i + 1 < text.size()) unescaped(word);
        else word += text[i++];
      }
    }
    // Empty words are kept: "0 {}" must give two words, or checkReply would refuse a command that
    // succeeded with no result.
    words.push_back(std::move(word));
  }
}

// Undoes tclCommand's wrapping: "0 {a b}" gives "a b", and "1 {no tap }" fails with "no tap".
// Anything but two words led by a decimal code is an error that carries the whole reply.
std::expected<std::string, OpenOCD::CommandFailure> OpenOCD::checkReply(std::string_view reply) {
  auto words = tclWords(reply);
  if (words.size() == 2) {
    if (auto code = strictDecimal(words[0])) {
      if (*code == 0) return words[1];
      return std::unexpected(CommandFailure{std::string(trimmedSpace(words[1]))});
    }
  }
  return std::unexpected(CommandFailure{"Unexpected reply from openocd: " + std::string(reply)});
}

// The opcode is binary text with the highest bit first, so "001001" becomes 0x9. The limit of 64
// digits keeps the value within its integer, whose 16 hex digits fit the buffer below.
std::expected<std::string, OpenOCD::ScanFailure> OpenOCD::irscanCommand(std::string_view opcode) {
  if (opcode.empty() || opcode.size() > 64 || opcode.find_first_not_of("01") != std::string_view::npos)
    return std::unexpected(ScanFailure{ScanFailure::Kind::badOpcode, std::string(opcode)});
  std::uint64_t value = 0;
  for (char c : opcode) value = value << 1 | static_cast<std::uint64_t>(c == '1');
  std::array<char, 17> hex{};
  auto end = std::to_chars(hex.data(), hex.data() + hex.size(), value, 16).ptr;
  return "irscan quarnel.tap 0x" + std::string(hex.data(), end);
}

// Splits a long register: 1000 bits in chunks of 300 give 300, 300, 300 and 100. With no chunk,
// one of zero or less, or one not smaller than the total, there is a single field.
std::vector<std::int64_t> OpenOCD::scanFields(std::int64_t total, std::optional<std::int64_t> chunk) {
  if (!chunk || *chunk <= 0 || *chunk >= total) return {total};
  std::vector<std::int64_t> fields(static_cast<std::size_t>(total / *chunk), *chunk);
  if (total % *chunk > 0) fields.push_back(total % *chunk);
  return fields;
}

// All fields go into one drscan, which answers with one hex word per field; parse that reply with
// the same widths.
std::string OpenOCD::drscanZerosCommand(const std::vector<std::int64_t>& fields) {
  std::string text = "drscan quarnel.tap";
  for (auto width : fields) text += " " + std::to_string(width) + " 0";
  return text;
}

std::string OpenOCD::drscanCommand(const std::vector<std::uint8_t>& bytes, std::int64_t bitCount) {
  static constexpr std::string_view digitsOf = "0123456789abcdef";
  std::string hex;
  // The lowest byte comes first in the vector but last in a hex number, so the bytes are read
  // backwards. For 12 bits, the bytes 0x34 and 0x12 give "1234", cut below to the three digits
  // "234".
  for (auto byte = bytes.rbegin(); byte != bytes.rend(); ++byte) {
    hex += digitsOf[*byte >> 4];
    hex += digitsOf[*byte & 15];
  }
  auto digits = static_cast<std::size_t>((bitCount + 3) / 4);
  if (hex.size() > digits) hex.erase(0, hex.size() - digits);
  return "drscan quarnel.tap " + std::to_string(bitCount) + " 0x" + hex;
}

// Needs exactly one hex word per width, with or without "0x", and appends each field's bits lowest
// first. For width 6, "0x2d" gives 1, 0, 1, 1, 0, 1.
std::expected<std::vector<bool>, OpenOCD::ScanFailure> OpenOCD::parseHexReply(
    std::string_view reply, const std::vector<std::int64_t>& widths) {
  auto bad = std::unexpected(ScanFailure{ScanFailure::Kind::badReply, std::string(reply)});
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < reply.size();) {
    while (i < reply.size() && isSpace(reply[i])) ++i;
    auto start = i;
    while (i < reply.size() && !isSpace(reply[i])) ++i;
    if (i > start) pieces.push_back(asciiLower(reply.substr(start, i - start)));
  }
  if (pieces.size() != widths.size()) return bad;
  std::vector<bool> bits;
  for (std::size_t f = 0; f < pieces.size(); ++f) {
    std::string_view piece = pieces[f];
    if (piece.starts_with("0x")) piece.remove_prefix(2);
    auto width = widths[f];
    if (piece.empty() || width < 0 || piece.find_first_not_of("0123456789abcdef") != std::string_view::npos)
      return bad;
    auto nibbles = static_cast<std::int64_t>(piece.size());
    // A word too short for its field is refused rather than filled up with zeros.
    if (nibbles * 4 < width) return bad;
    // Digit k counts from the right, so digit 0 holds bits 0 to 3. The letter case relies on the
    // words having been lowered above.
    auto nibble = [&](std::int64_t k) {
      char c = piece[piece.size() - 1 - static_cast<std::size_t>(k)];
      return c <= '9' ? c - '0' : c - 'a' + 10;
    };
    // Extra leading digits are accepted only as zeros: for width 5, "0x01f" passes and "0x11f" is
    // refused.
    for (auto k = (width + 3) / 4; k < nibbles; ++k)
      if (nibble(k) != 0) return bad;
    for (std::int64_t i = 0; i < width; ++i) bits.push_back(((nibble(i / 4) >> (i % 4)) & 1) != 0);
  }
  return bits;
}

std::expected<std::vector<std::uint8_t>, OpenOCD::ScanFailure> OpenOCD::replyBits(std::string_view reply,
                                                                                  std::int64_t bitCount) {
  auto bits = parseHexReply(reply, {bitCount});
  if (!bits) return std::unexpected(bits.error());
  // A negative bitCount can't reach this size, because parseHexReply refuses it. Bit 9 lands in
  // byte 1 with mask 0x02.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>((bitCount + 7) / 8), 0);
  for (std::size_t i = 0; i < bits->size(); ++i)
    if ((*bits)[i]) bytes[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  return bytes;
}

std::string OpenOCD::irscanInstruction(std::uint32_t instruction) {
  static constexpr std::string_view digitsOf = "0123456789abcdef";
  std::string hex;
  // The body runs before the test, so instruction 0 still gives the digit "0".
  do {
    hex.insert(hex.begin(), digitsOf[instruction & 15]);
    instruction >>= 4;
  } while (instruction != 0);
  return "irscan " + std::string(tapName) + " 0x" + hex;
}

// Tcl runs the bracketed commands left to right and makes each result one word of the reply, which
// tclWords can split again. An error in one command fails the whole list.
std::string OpenOCD::listCommand(const std::vector<std::string>& commands) {
  std::string text = "list";
  for (const auto& command : commands) text += " [" + command + "]";
  return text;
}

std::expected<OpenOCD::Sampling, OpenOCD::ScanFailure> OpenOCD::sampleOpcode(const BSDL& bsdl,
                                                                             std::optional<std::int64_t> chunk) {
  auto opcode = bsdl.opcode("SAMPLE");
  // The combined name is tried only when the file has no plain SAMPLE.
  if (!opcode) opcode = bsdl.opcode("SAMPLE/PRELOAD");
  if (!opcode) return std::unexpected(ScanFailure{ScanFailure::Kind::noOpcode, "SAMPLE"});
  auto irscan = irscanCommand(*opcode);
  if (!irscan) return std::unexpected(irscan.error());
  auto widths = scanFields(bsdl.boundaryLength, chunk);
  // The widths travel with the drscan text because its reply can be split only with them.
  return Sampling{*irscan, drscanZerosCommand(widths), widths};
}

}  // namespace quarnel
