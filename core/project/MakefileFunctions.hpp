#pragma once
// The functions of GNU make that a Makefile may call, by name, and the
// text ones computed as make computes them once their arguments are
// expanded: subst, patsubst, filter, sort, the word functions, the file
// name functions and their like. Those that decide what is expanded next
// (if, or, and, foreach, call) and those that ask the folder (wildcard)
// are MakefileText's own; those that would run something or change the
// reading (shell, eval, file, error) are never computed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct MakefileFunctions {
  enum class Name {
    subst, patsubst, strip, findstring, filter, filterOut, sort, word, wordlist, words, firstword, lastword,
    dir, notdir, suffix, basename, addsuffix, addprefix, join,
    wildcard, conditional, either, both, foreach, call, value, origin, flavor, info, warning,
    unknown,  ///< shell, eval, file, error and their like: what they give is never known
  };
  struct Function {
    std::string_view spelling;
    Name name = Name::unknown;
    /// How many arguments it splits its text into, the last taking any
    /// further commas; 0 for as many as there are.
    std::size_t most = 1;
  };

  /// The function a reference's first word names, when it names one.
  static const Function* find(std::string_view word);
  /// A text function's result, `values` its expanded arguments.
  static std::string apply(Name name, const std::vector<std::string>& values);
  /// make's words: the pieces between blanks and line breaks.
  static std::vector<std::string_view> words(std::string_view text);
  static std::string joined(const std::vector<std::string_view>& words);
  /// Each word that matches `pattern` ("%" its one wildcard) replaced by
  /// `replacement`, its "%" by what the wildcard matched.
  static std::string patsubst(std::string_view pattern, std::string_view replacement, std::string_view text);
  /// What `pattern`'s "%" matches in `word`; none when it doesn't match.
  static std::optional<std::string_view> stem(std::string_view pattern, std::string_view word);
};

}  // namespace quarnel
