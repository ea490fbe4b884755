/*
 * Decodes, checks, repairs and writes UTF-8. sequenceAt is the one judge of what is valid; walk
 * steps through a text with it and hands each scalar, or a replacement for each broken part, to a
 * sink, which is how decode and repaired share one loop. invalidSpan tells walk how far to skip
 * after a failure, so its byte ranges must stay in step with those of sequenceAt.
 */
#include "support/Utf8.hpp"

namespace quarnel {

namespace {

// Length of the valid sequence at `i`, or 0 when it is invalid; follows
// the maximal-subpart rule so that one bad byte costs one replacement.
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t& scalar) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { scalar = b0; return 1; }
  std::size_t length = 0;
  char32_t value = 0;
  // The range allowed for the second byte. It is narrowed after four lead bytes: E0 and F0 would
  // otherwise admit overlong forms, ED surrogates, and F4 values above U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; value = b0 & 0x1F; }
  else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3; value = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4; value = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < low || b > high) return 0;
    // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
    low = 0x80, high = 0xBF;
    // Each byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (b & 0x3F);
  }
  scalar = value;
  return length;
}

// How many bytes one invalid sequence at `i` spans (its maximal subpart).
std::size_t invalidSpan(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t length = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 <= 0xEF ? 3
                       : b0 >= 0xC2 && b0 <= 0xDF ? 2 : 1;
  // Starts at 1 so that walk always moves on. For E2 82 41 the span is 2: the "A" isn't swallowed
  // with the broken sequence.
  std::size_t k = 1;
  unsigned char low = b0 == 0xE0 ? 0xA0 : b0 == 0xF0 ? 0x90 : 0x80;
  unsigned char high = b0 == 0xED ? 0x9F : b0 == 0xF4 ? 0x8F : 0xBF;
  for (; k < length && i + k < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < low || b > high) break;
    low = 0x80, high = 0xBF;
  }
  return k;
}

template <class Sink>
void walk(std::string_view bytes, Sink sink) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t scalar = 0;
    if (const std::size_t n = sequenceAt(bytes, i, scalar)) {
      sink(scalar, bytes.substr(i, n));
      i += n;
    } else {
      // The empty view marks a replacement, so that repaired can tell it from a U+FFFD that the
      // text itself holds.
      sink(Utf8::replacement, std::string_view{});
      i += invalidSpan(bytes, i);
    }
  }
}

}  // namespace

void Utf8::append(std::string& out, char32_t c) {
  if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::u32string Utf8::decode(std::string_view bytes) {
  std::u32string out;
  // Enough for any input, since each scalar uses up at least one byte.
  out.reserve(bytes.size());
  walk(bytes, [&](char32_t c, std::string_view) { out += c; });
  return out;
}

std::string Utf8::encode(std::u32string_view scalars) {
  std::string out;
  out.reserve(scalars.size());
  for (char32_t c : scalars) append(out, c);
  return out;
}

std::size_t Utf8::sequenceLength(std::string_view bytes, std::size_t i) {
  char32_t scalar = 0;
  return sequenceAt(bytes, i, scalar);
}

std::size_t Utf8::scalarAt(std::string_view bytes, std::size_t i, char32_t& scalar) {
  return sequenceAt(bytes, i, scalar);
}

bool Utf8::isValid(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequenceLength(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string Utf8::shortened(std::string_view bytes, std::size_t limit) {
  if (bytes.size() <= limit) return std::string(bytes);
  // bytes[end] is the first byte left out, and in range because limit is below the size here. For
  // 61 C3 A9 with a limit of 2, it is the continuation A9, so the cut moves back to 1.
  std::size_t end = limit;
  // Back to the start of the character the limit falls in.
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
  return std::string(bytes.substr(0, end)) + "\u2026";
}

std::string Utf8::repaired(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  walk(bytes, [&](char32_t c, std::string_view original) {
    if (original.empty()) append(out, c);
    else out += original;
  });
  return out;
}

}  // namespace quarnel
