#pragma once
// Text from outside as Quarnel shows it where the user must see exactly
// what a program will get: a character that shows nothing, looks like a
// plain space or turns the text around (a right-to-left override in a
// file name) is written as its code ("\u202E"), so that what the user
// reads is what runs. A name whose letters come from scripts that no one
// writing system mixes ("timing_pаss.py" with a Cyrillic "а") reads as
// another name, and is found to be marked; so is one written wholly in
// another script that reads as a name beside it ("сору.ру", all Cyrillic,
// beside "copy.py"), told by their confusable skeletons (Unicode's UTS #39).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

  /// A name that mixes scripts.
  struct MixedName {
    std::string name;
    /// The scripts of its letters ("Latin", "Cyrillic"), the one with the
    /// most first; Common and Inherited characters (digits, "_", ".",
    /// combining marks) belong to none.
    std::vector<std::string> scripts;
    /// Its characters of the other scripts, each once, in order; for a
    /// name that reads as another, its characters outside ASCII.
    std::vector<char32_t> others;
    /// The name beside it that it reads as; empty when it only mixes scripts.
    std::string readsAs;
    friend bool operator==(const MixedName&, const MixedName&) = default;
  };
  /// The names of `text` (its parts between slashes and blanks), each once,
  /// that mix scripts beyond what Unicode's "highly restrictive" level
  /// allows (ICU's spoof checker): Latin with Cyrillic or Greek, but not
  /// Latin with Han and Kana, as Japanese is written.
  static std::vector<MixedName> mixedNames(std::string_view text);
  /// The confusable skeleton of a name (ICU's uspoof_getSkeleton): two
  /// names that read alike have the same one; empty when ICU can't tell.
  static std::string skeleton(std::string_view name);
  /// `name`, one name of a folder, when it reads as another of that
  /// folder's `neighbours` (the same skeleton) and isn't written in ASCII
  /// alone: the ASCII name is the one a reader takes it for.
  static std::optional<MixedName> readsAsNeighbour(std::string_view name, const std::vector<std::string>& neighbours);
};

}  // namespace quarnel
