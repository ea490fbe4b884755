/*
 * Assembles one HTTP request from bytes that arrive in pieces of any size. feed collects them
 * until the blank line, lets parseHead check the head once, and then waits until the declared body
 * length is there. It answers Incomplete, Invalid with the status to send, or Complete with the
 * request. One parser serves one request, since Complete empties the buffer but leaves the parsed
 * head in place.
 */
#include "mcp/HTTPRequestParser.hpp"

#include "support/Utf8.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <vector>

namespace quarnel {

namespace {
HTTPRequestParser::Invalid refusal(int status, std::string message) { return {status, std::move(message)}; }

// The pieces are views into text, which must outlive them. There is always at least one piece, so
// front() on the result is valid, and neighbouring separators give empty pieces.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

std::string_view trimmed(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Content-Length is digits only: no sign, no space inside.
std::optional<std::int64_t> decimal(std::string_view s) {
  // from_chars would accept a minus sign, hence the digit test first. A number too large for 64
  // bits comes back as an error and gives no value.
  if (s.empty() || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// A line feed without its carriage return: such a head would otherwise
// wait for a blank line that never comes in the form looked for.
bool hasBareLineFeed(std::string_view bytes) {
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos; at = bytes.find('\n', at + 1))
    if (at == 0 || bytes[at - 1] != '\r') return true;
  return false;
}

const HTTPRequestParser::Invalid bareLineFeed{400, "Header lines must end with CR LF."};
}  // namespace

HTTPRequestParser::State HTTPRequestParser::feed(std::string_view bytes) {
  buffer_.append(bytes);
  if (!head_) {
    // The blank line can only lie within the limit plus its own four bytes.
    const std::size_t searched = std::min(buffer_.size(), maxHeadBytes + 4);
    // The search covers the buffer from its start each time, so a blank line split between two
    // calls is still found.
    const std::size_t end = std::string_view(buffer_).substr(0, searched).find("\r\n\r\n");
    if (end == std::string_view::npos) {
      // Tested before the size, so such a head is refused with 400 at once. Looking at the whole
      // buffer lets a CR and LF from separate calls still pair up.
      if (hasBareLineFeed(std::string_view(buffer_).substr(0, searched))) return bareLineFeed;
      if (buffer_.size() > maxHeadBytes) return Invalid{431, "The request headers are too large."};
      return Incomplete{};
    }
    if (end > maxHeadBytes) return Invalid{431, "The request headers are too large."};
    auto head = parseHead(std::string_view(buffer_).substr(0, end));
    if (!head) return head.error();
    head_ = std::move(*head);
    bodyStart_ = end + 4;
    // The body's room is taken once, at its size.
    buffer_.reserve(bodyStart_ + std::size_t(head_->bodyLength));
  }
  const std::size_t length = std::size_t(head_->bodyLength);
  // With a length of 0 the request is complete as soon as the head is.
  if (buffer_.size() - bodyStart_ < length) return Incomplete{};
  HTTPRequest request = head_->request;
  // The body moves out: the request is the one copy held while it is handled.
  buffer_.erase(0, bodyStart_);
  // Drops what came after the declared length: with a length of 5 and 8 bytes received, the first
  // 5 are the body.
  buffer_.resize(length);
  request.body = std::move(buffer_);
  buffer_ = std::string();
  return Complete{std::move(request)};
}

std::expected<HTTPRequestParser::Head, HTTPRequestParser::Invalid> HTTPRequestParser::parseHead(std::string_view bytes) {
  if (!Utf8::isValid(bytes)) return std::unexpected(refusal(400, "The request head isn't UTF-8."));
  if (hasBareLineFeed(bytes)) return std::unexpected(bareLineFeed);
  const auto lines = split(bytes, "\r\n");
  const auto requestLine = split(lines.front(), " ");
  // Two spaces in a row give an empty extra piece and are refused. The target must be a path, so
  // "*" and full URLs are refused too.
  if (requestLine.size() != 3 || !requestLine[2].starts_with("HTTP/1.") || !requestLine[1].starts_with("/"))
    return std::unexpected(refusal(400, "Malformed request line."));

  Head head;
  head.request.method = std::string(requestLine[0]);
  const std::string_view target = requestLine[1];
  // Without a "?" find returns npos and substr takes the whole target.
  head.request.path = std::string(target.substr(0, target.find('?')));
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::unexpected(refusal(400, "Malformed header line."));
    std::string name(line.substr(0, colon));
    // Refuses "Host : x" as well as a folded line that starts with a space and contains a colon.
    if (name.find_first_of(" \t") != std::string::npos) return std::unexpected(refusal(400, "Malformed header line."));
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const std::string_view value = trimmed(line.substr(colon + 1));
    // When the name is already there, try_emplace changes nothing and the value is appended in
    // order of arrival.
    auto [it, inserted] = head.request.headers.try_emplace(std::move(name), value);
    if (!inserted) it->second += ", " + std::string(value);
  }

  const auto& headers = head.request.headers;
  // Comes before the length is read, so a request with both headers is refused and not framed by
  // its Content-Length.
  if (headers.contains("transfer-encoding"))
    return std::unexpected(refusal(501, "Chunked bodies aren't supported; send Content-Length."));
  if (auto it = headers.find("content-length"); it != headers.end()) {
    // Repeated lengths were joined above to "5, 5", which is not all digits and so is refused,
    // even when they agree.
    const auto length = decimal(it->second);
    if (!length) return std::unexpected(refusal(400, "Invalid Content-Length."));
    // Must precede the reserve in feed, which takes memory for the declared length.
    if (*length > maxBodyBytes) return std::unexpected(refusal(413, "The request body is too large."));
    head.bodyLength = *length;
  } else if (head.request.method == "POST") {
    return std::unexpected(refusal(411, "POST needs a Content-Length."));
  }
  return head;
}

}  // namespace quarnel
