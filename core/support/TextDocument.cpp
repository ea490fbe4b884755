#include "support/TextDocument.hpp"

#include "support/Utf8.hpp"

#include <algorithm>

namespace quarnel {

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
    const std::size_t n = Utf8::scalarAt(text, i, c);
    if (!n) c = Utf8::replacement;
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
      Utf8::append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      Utf8::append(out, Utf8::replacement);
    } else {
      Utf8::append(out, u);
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
