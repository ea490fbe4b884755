#pragma once
// How an outside program reads the arguments a project gives it: which
// options neither run a script nor name a file (those need no trust), and
// what each of the others makes it do, in words, with the word that names
// a file and how the program treats that file (a Python hook, a Tcl file,
// one it only writes). ProjectTrust lists and digests what this reads.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ToolOptions {
  /// The programs whose arguments are read option by option.
  enum class Tool { yosys, nextpnr, openFPGALoader, openocd, other };

  /// What a named file is to the program.
  enum class Role {
    plain,        ///< a word that may name a file or folder
    written,      ///< a file the program only writes (a log, a netlist)
    python,       ///< a Python file it runs
    tcl,          ///< a Tcl file it runs
    tclCommands,  ///< Tcl commands, whose words may name files
  };
  struct Word {
    std::string text;
    Role role = Role::plain;
    friend bool operator==(const Word&, const Word&) = default;
  };

  /// One thing a setting makes a program do, as a sentence.
  struct Effect {
    /// "nextpnr runs the Python file scripts/hook.py after routing"; names
    /// are written as VisibleText shows them.
    std::string text;
    /// The word as written that names a file, when it does.
    std::optional<std::string> named;
    /// The real path of the file it names, once found: the file to open.
    std::optional<std::string> file;
    friend bool operator==(const Effect&, const Effect&) = default;
  };

  /// The arguments as the program reads them.
  struct Reading {
    /// The first option that needs trust with its value, as the words
    /// give it ("--pre-pack scripts/hook.py"); empty when none does.
    std::string firstNeedingTrust;
    /// A sentence for each option that needs trust, in order.
    std::vector<Effect> effects;
    /// Every word, each with what it names to the program.
    std::vector<Word> words;
    /// Whether a word may make the program run a script: the value of an
    /// option that runs a file or commands, a word it runs by its place
    /// (nextpnr runs a word that is no option's value as a Python file),
    /// or an option it could complete to one that runs one. A program
    /// whose options are unknown may run any word it doesn't allow.
    bool runsScript = false;
    friend bool operator==(const Reading&, const Reading&) = default;
  };

  /// Whether every word of the arguments is an option of the tool that
  /// neither runs a script nor names a file, with a plain value where it
  /// takes one. Short options glued together ("-ql<path>") are read one
  /// letter at a time, as the tools read them.
  static bool allows(Tool tool, const std::vector<std::string>& arguments);
  /// What the arguments make the program `name` do (`name` is what the
  /// sentences call it: "nextpnr", or a programmer's own name).
  static Reading read(Tool tool, std::string_view name, const std::vector<std::string>& arguments);
  /// A name that can't be read as an option or a path: letters, digits,
  /// "_", and "-", "." or "+" after the first character.
  static bool isPlainName(std::string_view text);
};

}  // namespace quarnel
