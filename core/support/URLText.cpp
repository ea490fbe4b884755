/*
 * Reads and builds URLs by scanning their text, with no parsed form in between. The readers stack
 * up: authority relies on urlScheme, and the host and extension readers rely on authority. None of
 * them calls isURLText first, so malformed text reaches them too and a part that can't be found
 * comes back empty. The string_view results point into the caller's text and last no longer than
 * it.
 */
#include "support/URLText.hpp"

#include "support/TextCompare.hpp"

#include <cctype>

namespace quarnel {

namespace {

bool isURLCharacter(char c) {
  if (std::isalnum(static_cast<unsigned char>(c))) return true;
  return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

int urlHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text after "scheme://" up to the path, or none without an authority.
std::optional<std::string_view> authority(std::string_view text) {
  const auto scheme = urlScheme(text);
  if (scheme.empty()) return std::nullopt;
  auto rest = text.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return std::nullopt;
  rest.remove_prefix(2);
  return rest.substr(0, std::min(rest.find_first_of("/?#"), rest.size()));
}

// Where the path of a URL ends: at its query or fragment.
std::size_t pathEnd(std::string_view text) { return std::min(text.find_first_of("?#"), text.size()); }

}  // namespace

bool isURLText(std::string_view text) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%') {
      if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
          !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
        return false;
      i += 2;
    } else if (!isURLCharacter(text[i])) {
      return false;
    }
  }
  return true;
}

std::string_view urlScheme(std::string_view text) {
  // No "//" is asked for here, so "localhost:80" has the scheme "localhost"; authority makes that
  // check.
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const auto scheme = text.substr(0, colon);
  if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
  for (char c : scheme)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  return scheme;
}

std::string_view urlHost(std::string_view text) {
  auto host = authority(text);
  if (!host) return {};
  if (const auto at = host->rfind('@'); at != std::string_view::npos) host->remove_prefix(at + 1);
  // A bracketed IPv6 address holds colons itself, so it is cut at "]" before the port is looked
  // for: "[::1]:80" gives "[::1]". Without a "]", npos + 1 wraps to 0 and the host is empty.
  if (host->starts_with('[')) return host->substr(0, std::min(host->find(']') + 1, host->size()));
  return host->substr(0, std::min(host->find(':'), host->size()));
}

std::string urlHostOrText(std::string_view text) {
  const auto host = urlHost(text);
  return std::string(host.empty() ? text : host);
}

std::string urlPathExtension(std::string_view text) {
  auto path = text.substr(0, pathEnd(text));
  if (const auto host = authority(text)) path = path.substr(path.find(*host) + host->size());
  const auto name = path.substr(path.rfind('/') + 1);
  const auto dot = name.rfind('.');
  // A name that only starts with a dot, such as ".profile", has no extension.
  if (dot == std::string_view::npos || dot == 0) return {};
  return asciiLower(name.substr(dot + 1));
}

std::string urlAppendingExtension(std::string_view text, std::string_view extension) {
  const auto end = pathEnd(text);
  return std::string(text.substr(0, end)) + "." + std::string(extension) + std::string(text.substr(end));
}

std::optional<std::string> fileURLPath(std::string_view text) {
  if (!equalIgnoringASCIICase(urlScheme(text), "file")) return std::nullopt;
  auto rest = text.substr(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const auto slash = rest.find('/');
    const auto host = rest.substr(0, std::min(slash, rest.size()));
    if (!host.empty() && host != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  // Cut before decoding, so that an escaped "%3F" becomes a "?" within the path instead of ending
  // it.
  rest = rest.substr(0, pathEnd(rest));
  if (!rest.starts_with('/')) return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // A "%" without two hexadecimal digits after it is kept: "/a%20b" becomes "/a b", but "/a%2"
    // stays as it is.
    if (rest[i] == '%' && i + 2 < rest.size() + 0 && urlHexDigit(rest[i + 1]) >= 0 && urlHexDigit(rest[i + 2]) >= 0) {
      path.push_back(static_cast<char>(urlHexDigit(rest[i + 1]) * 16 + urlHexDigit(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // A decoded "%00" would end the path early in every call that takes a C string.
  if (path.find('\0') != std::string::npos) return std::nullopt;
  return path;
}

std::string percentEncodedPath(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alnum || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      // The unsigned byte keeps both indexes within 0 to 15: 0xC3 gives "%C3".
      out += digits[byte >> 4];
      out += digits[byte & 15];
    }
  }
  return out;
}

std::string fileURLText(std::string_view absolutePath) { return "file://" + percentEncodedPath(absolutePath); }

}  // namespace quarnel
