#pragma once
// Text from outside as Quarnel shows it where the user must see exactly
// what a program will get: a character that shows nothing, looks like a
// plain space or turns the text around (a right-to-left override in a
// file name) is written as its code ("\u202E"), so that what the user
// reads is what runs.

#include <string>
#include <string_view>

namespace quarnel {

struct VisibleText {
  /// Whether the character is written as its code: controls, format
  /// characters (bidi controls, zero-width characters, U+FEFF), every
  /// space but U+0020, line and paragraph separators, default-ignorable
  /// characters, private-use and unassigned code points.
  static bool isHidden(char32_t character);
  /// `text` with each hidden character written as "\uXXXX" (above U+FFFF
  /// "\UXXXXXXXX"), C0 controls and DEL as "\xNN", each byte that isn't
  /// UTF-8 as "\xNN", and a backslash before "x", "u", "U" or another
  /// backslash doubled, so that no written code can be read two ways.
  static std::string escaped(std::string_view text);
  /// Whether `escaped` writes anything of `text` as a code, invalid bytes included.
  static bool holdsHidden(std::string_view text);
};

}  // namespace quarnel
