#include "support/TextDocument.hpp"

#include <algorithm>

namespace quarnel {

namespace {

constexpr char32_t replacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(char(c));
  } else if (c < 0x800) {
    out.push_back(char(0xC0 | (c >> 6)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(char(0xE0 | (c >> 12)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (c >> 18)));
    out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(char(0x80 | (c & 0x3F)));
  }
}

// Length of the valid UTF-8 sequence at i, or 0.
std::size_t sequenceAt(std::string_view s, std::size_t i, char32_t& c) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = b(i);
  std::size_t n = 0;
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, c = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, c = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, c = lead & 0x07;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i + k) & 0x3F);
  }
  const bool overlong = (n == 3 && c < 0x800) || (n == 4 && c < 0x10000);
  if (overlong || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

}  // namespace

std::u16string utf16FromUtf8(std::string_view text) {
  std::u16string out;
  assignUtf16FromUtf8(out, text);
  return out;
}

// No sequence of n bytes gives more than n units, so the text is written
// into room for one unit a byte without a growth check each: a file of
// mostly ASCII converts at copying speed.
void assignUtf16FromUtf8(std::u16string& out, std::string_view text) {
  out.resize(text.size());
  char16_t* to = out.data();
  std::size_t written = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      to[written++] = char16_t(lead);
      ++i;
      continue;
    }
    char32_t c = 0;
    const std::size_t n = sequenceAt(text, i, c);
    if (!n) c = replacement;
    if (c < 0x10000) {
      to[written++] = char16_t(c);
    } else {
      to[written++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
      to[written++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
    i += n ? n : 1;
  }
  out.resize(written);
}

void assignUtf8FromUtf16(std::string& out, std::u16string_view text) {
  // Source text is mostly ASCII, and words are short: such a text is
  // copied in one pass.
  if (text.size() < 16) {
    char bytes[16];
    char16_t all = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      all |= text[i];
      bytes[i] = char(text[i]);
    }
    if (all < 0x80) {
      out.assign(bytes, text.size());
      return;
    }
  }
  // Else its leading ASCII run is copied without the per-character growth
  // checks.
  std::size_t ascii = 0;
  while (ascii < text.size() && text[ascii] < 0x80) ++ascii;
  out.resize(ascii);
  char* to = out.data();
  for (std::size_t i = 0; i < ascii; ++i) to[i] = char(text[i]);
  if (ascii == text.size()) return;
  out.reserve(text.size());
  for (std::size_t i = ascii; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u < 0x80) {
      out.push_back(char(u));
    } else if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
               text[i + 1] <= 0xDFFF) {
      appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      appendUtf8(out, replacement);
    } else {
      appendUtf8(out, u);
    }
  }
}

std::string utf8FromUtf16(std::u16string_view text) {
  std::string out;
  assignUtf8FromUtf16(out, text);
  return out;
}

std::u16string_view TextDocument::line(std::int64_t i) const {
  const auto& starts = lines_.lineStarts;
  if (i < 0 || i >= std::int64_t(starts.size())) return {};
  const std::size_t from = std::size_t(starts[std::size_t(i)]);
  const std::size_t to = std::size_t(i + 1) < starts.size() ? std::size_t(starts[std::size_t(i + 1)]) : text_.size();
  std::u16string_view view(text_.data() + from, to - from);
  if (view.ends_with(u'\n')) view.remove_suffix(1);
  if (view.ends_with(u'\r')) view.remove_suffix(1);
  return view;
}

void TextDocument::replace(std::int64_t from, std::int64_t count, std::u16string_view with) {
  const std::int64_t size = std::int64_t(text_.size());
  from = std::clamp<std::int64_t>(from, 0, size);
  count = std::clamp<std::int64_t>(count, 0, size - from);
  text_.replace(std::size_t(from), std::size_t(count), with);
  lines_.apply(from, count, std::int64_t(with.size()), text_);
}

}  // namespace quarnel
