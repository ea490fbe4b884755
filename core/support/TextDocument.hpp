#pragma once
// The one text model of a source: UTF-16 code units, so that positions
// agree with the lexers and an editor can view the same storage without
// copying, and every line ending kept exactly as it was read.

#include "support/LineIndex.hpp"

#include <string>
#include <string_view>

namespace quarnel {

/// UTF-8 to UTF-16; an invalid byte becomes U+FFFD.
std::u16string utf16FromUtf8(std::string_view text);
/// The same into `out`, whose storage is reused.
void assignUtf16FromUtf8(std::u16string& out, std::string_view text);
/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);
/// The same into `out`, replacing what it held: a string that is written
/// in place is not moved afterwards.
void assignUtf8FromUtf16(std::string& out, std::u16string_view text);

class TextDocument {
 public:
  TextDocument() = default;
  explicit TextDocument(std::u16string text) : text_(std::move(text)), lines_(LineIndex::build(text_)) {}
  static TextDocument fromUtf8(std::string_view text) { return TextDocument(utf16FromUtf8(text)); }

  const std::u16string& text() const { return text_; }
  const LineIndex& lines() const { return lines_; }
  std::int64_t lineCount() const { return lines_.lineCount(); }
  /// Line i without its terminator (one LF, then one CR, removed).
  std::u16string_view line(std::int64_t i) const;
  std::string utf8() const { return utf8FromUtf16(text_); }

  /// Replaces the code units [from, from + count) and brings the line index
  /// up to date.
  void replace(std::int64_t from, std::int64_t count, std::u16string_view with);

 private:
  std::u16string text_;
  LineIndex lines_;
};

}  // namespace quarnel
