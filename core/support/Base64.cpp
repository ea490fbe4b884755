#include "support/Base64.hpp"

#include <cstdint>

namespace quarnel {

namespace {
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve(4 * ((bytes.size() + 2) / 3));
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    const std::uint32_t group = std::uint32_t(std::uint8_t(bytes[i])) << 16 |
                                (left > 1 ? std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 : 0) |
                                (left > 2 ? std::uint32_t(std::uint8_t(bytes[i + 2])) : 0);
    out += alphabet[group >> 18 & 63];
    out += alphabet[group >> 12 & 63];
    out += left > 1 ? alphabet[group >> 6 & 63] : '=';
    out += left > 2 ? alphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '+' || c == '/';
    if (c == '=') {
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
    } else if (!alphabet || padding > 0) {
      return std::nullopt;
    }
  }
  // Only the alphabet and up to two closing '=' are left: each group of
  // four characters is three bytes, less one for each '='.
  const auto value = [](char c) -> std::uint32_t {
    if (c >= 'A' && c <= 'Z') return std::uint32_t(c - 'A');
    if (c >= 'a' && c <= 'z') return std::uint32_t(c - 'a' + 26);
    if (c >= '0' && c <= '9') return std::uint32_t(c - '0' + 52);
    return c == '+' ? 62 : c == '/' ? 63 : 0;
  };
  std::string out;
  out.reserve(3 * text.size() / 4);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const std::uint32_t group = value(text[i]) << 18 | value(text[i + 1]) << 12 | value(text[i + 2]) << 6 |
                                value(text[i + 3]);
    out += char(group >> 16 & 255);
    out += char(group >> 8 & 255);
    out += char(group & 255);
  }
  out.resize(out.size() - padding);
  return out;
}

}  // namespace quarnel
