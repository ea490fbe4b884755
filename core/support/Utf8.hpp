#pragma once
// UTF-8 as tools print it: possibly broken, repaired rather than refused.

#include <string>
#include <string_view>

namespace quarnel {

struct Utf8 {
  /// U+FFFD, which stands for what can't be decoded.
  static constexpr char32_t replacement = 0xFFFD;

  /// The scalars of `bytes`; every invalid sequence becomes U+FFFD.
  static std::u32string decode(std::string_view bytes);
  /// The UTF-8 form of `scalars` (surrogates and values above U+10FFFF
  /// become U+FFFD).
  static std::string encode(std::u32string_view scalars);
  static void append(std::string& out, char32_t scalar);
  /// `bytes` with every invalid sequence replaced by U+FFFD.
  static std::string repaired(std::string_view bytes);
  /// Length of the valid sequence at `bytes[i]`, or 0 when it is not one.
  static std::size_t sequenceLength(std::string_view bytes, std::size_t i);
  /// The same, with the scalar it encodes put in `scalar`.
  static std::size_t scalarAt(std::string_view bytes, std::size_t i, char32_t& scalar);
  /// Whether all of `bytes` is valid UTF-8 (no overlongs, surrogates or
  /// values past U+10FFFF).
  static bool isValid(std::string_view bytes);
  /// At most `limit` bytes of `bytes`, cut between characters, with "…"
  /// after them when something was cut: outside text quoted in a message.
  static std::string shortened(std::string_view bytes, std::size_t limit);
};

}  // namespace quarnel
