#pragma once
// The order in which sources that share macros must be read: a tool keeps
// the macros of one file for the files read after it, so a file that
// defines a macro goes before the files that use it or test it with
// `ifdef, `ifndef or `elsif (a guard that stops the read with `error
// otherwise).

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct MacroOrder {
  /// The macros one source defines and the ones it uses, without backticks.
  struct Usage {
    std::set<std::string> defines;
    std::set<std::string> uses;
    friend bool operator==(const Usage&, const Usage&) = default;
  };

  /// What a source text defines and uses; comments and strings are skipped.
  static Usage usage(std::string_view utf8);
  /// Whether a text may define a macro at all, a quick test before `usage`.
  static bool mayDefine(std::string_view utf8);

  /// The indexes of `files` in reading order: the given order, except that
  /// the files defining what a file uses are brought just before it. In a
  /// circle of files waiting for each other, the one met first is read
  /// after the others.
  static std::vector<std::size_t> order(const std::vector<Usage>& files);
};

}  // namespace quarnel
