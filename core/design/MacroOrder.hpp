#pragma once
// The order in which sources that share macros must be read: a tool keeps
// the macros of one file for the files read after it, so a file that
// defines a macro goes before the files that use it or test it with
// `ifdef, `ifndef or `elsif, and after a file whose guard stops the read
// with `error when the macro is already defined.

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct MacroOrder {
  /// The macros one source defines and the ones it depends on, without backticks.
  struct Usage {
    std::set<std::string> defines;
    /// Expanded, or required by a guard (`ifndef X `error): defined before.
    std::set<std::string> uses;
    /// Tested without a guard: defined before where an order allows it.
    std::set<std::string> tests;
    /// Refused by a guard (`ifdef X `error): defined after.
    std::set<std::string> forbids;
    friend bool operator==(const Usage&, const Usage&) = default;
  };

  /// Files whose uses and guards no reading order satisfies together.
  struct Conflict {
    std::vector<std::size_t> files;   ///< indexes, in the given order
    std::vector<std::string> macros;  ///< the macros between them, sorted
    friend bool operator==(const Conflict&, const Conflict&) = default;
  };

  struct Reading {
    std::vector<std::size_t> order;  ///< indexes of the files
    std::vector<Conflict> conflicts;
    friend bool operator==(const Reading&, const Reading&) = default;
  };

  /// What a source text defines and depends on; comments and strings are skipped.
  static Usage usage(std::string_view utf8);
  /// Whether a text may define a macro at all, a quick test before `usage`.
  static bool mayDefine(std::string_view utf8);

  /// The files in reading order: the given order, except that the files a
  /// file must follow are brought just before it. A test is followed only
  /// where it closes no circle; in a circle of uses and guards, which is a
  /// conflict, the file met first is read after the others.
  static Reading order(const std::vector<Usage>& files);
};

}  // namespace quarnel
