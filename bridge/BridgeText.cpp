/*
 * Cleans, parses and rebuilds the text that passes through the bridge. An input line is first made
 * valid UTF-8, then trimmed, then parsed; when parsing gives no object, the id found by the
 * scanner stands in, so an error can still be addressed to its request. The functions share no
 * mutable state, so the reader, event and launch threads may call them at once.
 */
#include "bridge/BridgeText.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>

namespace quarnel::bridge {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at the start, or 0.
std::size_t sequenceLength(std::string_view s) {
  // The text must not be empty, since the lead byte is read unchecked. Continuation bytes are
  // bounds-checked, so a sequence cut off by the end counts as invalid.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto continuation = [&](std::size_t i) { return i < s.size() && (byte(i) & 0xC0) == 0x80; };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    if (!continuation(1) || !continuation(2)) return 0;
    if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
    if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
    if (lead == 0xF0 && byte(1) < 0x90) return 0;
    // Anything higher would lie above U+10FFFF.
    if (lead == 0xF4 && byte(1) >= 0x90) return 0;
    return 4;
  }
  return 0;
}

// Length of a tab or space separator at the start, or 0.
std::size_t spaceAt(std::string_view s) {
  if (s.empty()) return 0;
  if (s[0] == ' ' || s[0] == '\t') return 1;
  static constexpr std::array<std::string_view, 16> separators = {
      "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
      "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
      "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (auto separator : separators)
    if (s.starts_with(separator)) return separator.size();
  return 0;
}

// Tries suffixes of one to three bytes, the separators' lengths. The match must fill the whole
// suffix: for " a" the space is found but is one byte of two, so nothing is trimmed.
std::size_t spaceBefore(std::string_view s) {
  for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (spaceAt(s.substr(s.size() - n)) == n) return n;
  return 0;
}

// Deeper than the limit, counting brackets outside strings.
bool tooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      // Steps over the escaped character, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maximumNesting) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

std::string base64(std::string_view bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // The cast keeps bytes from 0x80 up from sign-extending over the chunk. "Hi" gives 0x486900
    // and so "SGk=".
    std::uint32_t chunk = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) chunk |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(chunk >> 18) & 63];
    out += alphabet[(chunk >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(chunk >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[chunk & 63] : '=';
  }
  return out;
}

}  // namespace

std::string validUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    auto length = sequenceLength(bytes);
    if (length == 0) {
      out += replacement;
      // Only the offending byte is dropped, so a good character right behind a broken lead
      // survives.
      bytes.remove_prefix(1);
    } else {
      out += bytes.substr(0, length);
      bytes.remove_prefix(length);
    }
  }
  return out;
}

// The result is a view into the argument, which must outlive it.
std::string_view trimSpaces(std::string_view text) {
  while (auto n = spaceAt(text)) text.remove_prefix(n);
  while (auto n = spaceBefore(text)) text.remove_suffix(n);
  return text;
}

std::optional<nlohmann::json> parseJson(std::string_view text) {
  if (tooDeep(text)) return std::nullopt;
  // With exceptions off, a syntax error comes back as a discarded value.
  auto value = nlohmann::json::parse(text, nullptr, false);
  if (value.is_discarded() || !(value.is_object() || value.is_array())) return std::nullopt;
  return value;
}

std::optional<std::string> compactJson(std::string_view bytes) {
  auto value = parseJson(bytes);
  if (!value) return std::nullopt;
  return value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The integer 7 and the string "7" both give "s7", so a cancellation finds its request whichever
// form it uses.
std::string idKey(const nlohmann::json& id) {
  if (id.is_string()) return "s" + id.get<std::string>();
  if (id.is_number_integer() || id.is_number_unsigned()) return "s" + id.dump();
  // Other numbers, null and other values never meet a string id.
  return "v" + id.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A null id still gets a reply; only a missing one turns the text into a log line.
std::optional<std::string> errorReply(const std::optional<nlohmann::json>& id, const std::string& text) {
  if (!id) {
    log(text);
    return std::nullopt;
  }
  nlohmann::json answer = {{"jsonrpc", "2.0"}, {"id", *id}, {"error", {{"code", -32603}, {"message", text}}}};
  return answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// No value means the message has no id; a JSON null means it has one that can't be used, such as
// 1.5.
std::optional<nlohmann::json> scannedId(const JsonIdScanner& scanner) {
  if (!scanner.hasId()) return std::nullopt;
  if (!scanner.idText()) return nullptr;
  auto id = nlohmann::json::parse(*scanner.idText(), nullptr, false);
  if (id.is_discarded() || !(id.is_string() || id.is_number_integer())) return nullptr;
  return id;
}

std::string headerSafe(std::string_view text) {
  bool printable = true;
  for (char c : text)
    if (c < 0x20 || c > 0x7E) printable = false;
  bool plain = printable && !text.starts_with(' ') && !text.ends_with(' ') &&
               !(text.starts_with("=?base64?") && text.ends_with("?="));
  return plain ? std::string(text) : "=?base64?" + base64(text) + "?=";
}

std::string percentEncodePath(std::string_view path) {
  // The percent sign is not kept, so the path must come unencoded: "%20" would become "%2520".
  static constexpr std::string_view kept = "@!$&'()*+,-./:=_~";
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) && byte < 0x80) out += c;
    else if (kept.find(c) != std::string_view::npos) out += c;
    else out += {'%', hex[byte >> 4], hex[byte & 15]};
  }
  return out;
}

std::string startOfBody(std::string_view body, std::size_t limit) {
  // The cut may split a character, whose remains become replacement characters, so the result can
  // exceed the limit by a few bytes.
  return validUtf8(body.substr(0, limit));
}

void log(std::string_view text) {
  std::string line = "quarnel-mcp: " + std::string(text) + "\n";
  // One write so that lines of concurrent tasks do not interleave; a closed
  // standard error is nothing to report.
  [[maybe_unused]] auto written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace quarnel::bridge
