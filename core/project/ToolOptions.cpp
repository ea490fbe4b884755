/*
 * Splits a program's arguments into words and sorts each option into one that is allowed outright
 * or one whose effect is put into a sentence. Both entry points build a Words and walk it with a
 * shared position that each step moves past what it took. takesAllowedOption tries the allowed
 * tables first; allows stops at the first refusal, while read puts the position back and hands the
 * same word to readGroup, which looks in the file tables. Either way at least one word is taken,
 * so the walks end. The tables are kept per tool because the same letter can differ: "-f" is a
 * plain flag for nextpnr but runs a Tcl file for openocd.
 */
#include "project/ToolOptions.hpp"

#include "project/OutsideArgument.hpp"
#include "project/YosysDefines.hpp"
#include "support/QuotedName.hpp"
#include "support/VisibleText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <span>

namespace quarnel {

namespace {

using ArgumentTool = ToolOptions::Tool;
using WordRole = ToolOptions::Role;

// What must follow an option: nothing, a decimal number, or a word that isPlainName accepts.
enum class ValueKind { none, number, name };

// One entry of the allowed tables. A name is matched in full, so a short and a long spelling of
// one option each need their own entry.
struct AllowedOption {
  std::string_view name;  ///< with its dashes
  ValueKind value = ValueKind::none;
};

// Options that neither run a script nor name a file. A word that is on no
// list, an abbreviation that the tool would complete included, needs trust.
constexpr std::array yosysOptions{
    AllowedOption{"-abc9"},      AllowedOption{"-abc2"},    AllowedOption{"-noabc"},
    AllowedOption{"-dsp"},       AllowedOption{"-noflatten"}, AllowedOption{"-retime"},
    AllowedOption{"-nobram"},    AllowedOption{"-spram"},   AllowedOption{"-relut"},
    AllowedOption{"-nocarry"},   AllowedOption{"-nodffe"},  AllowedOption{"-dff"},
    AllowedOption{"-flowmap"},   AllowedOption{"-no-rw-check"},
    AllowedOption{"-device", ValueKind::name}, AllowedOption{"-dffe_min_ce_use", ValueKind::number},
};

// Short flags listed here serve twice: optionOf also skips them when it looks for the option
// inside a group, so with "-q" listed, "-qlx" is read as "-l" with the value "x".
constexpr std::array nextpnrOptions{
    AllowedOption{"-v"},
    AllowedOption{"--verbose"},
    AllowedOption{"-q"},
    AllowedOption{"--quiet"},
    AllowedOption{"-f"},
    AllowedOption{"--force"},
    AllowedOption{"-r"},
    AllowedOption{"--randomize-seed"},
    AllowedOption{"--debug"},
    AllowedOption{"--debug-placer"},
    AllowedOption{"--debug-router"},
    AllowedOption{"--seed", ValueKind::number},
    AllowedOption{"--freq", ValueKind::number},
    AllowedOption{"--threads", ValueKind::number},
    AllowedOption{"--placer", ValueKind::name},
    AllowedOption{"--router", ValueKind::name},
    AllowedOption{"--slack_redist_iter", ValueKind::number},
    AllowedOption{"--cstrweight", ValueKind::number},
    AllowedOption{"--starttemp", ValueKind::number},
    AllowedOption{"--placer-heap-alpha", ValueKind::number},
    AllowedOption{"--placer-heap-beta", ValueKind::number},
    AllowedOption{"--placer-heap-critexp", ValueKind::number},
    AllowedOption{"--placer-heap-timingweight", ValueKind::number},
    AllowedOption{"--placer-budgets"},
    AllowedOption{"--timing-allow-fail"},
    AllowedOption{"--ignore-loops"},
    AllowedOption{"--no-tmdriv"},
    AllowedOption{"--no-print-critical-path-source"},
    AllowedOption{"--parallel-refine"},
    AllowedOption{"--tmg-ripup"},
    AllowedOption{"--router2-tmg-ripup"},
    AllowedOption{"--promote-logic"},
    AllowedOption{"--no-promote-globals"},
    AllowedOption{"--opt-timing"},
    AllowedOption{"--pcf-allow-unconstrained"},
};

// The board and cable that the shipped boards' programmer entries name.
constexpr std::array openFPGALoaderOptions{
    AllowedOption{"-b", ValueKind::name},     AllowedOption{"--board", ValueKind::name},
    AllowedOption{"-c", ValueKind::name},     AllowedOption{"--cable", ValueKind::name},
    AllowedOption{"--freq", ValueKind::number}, AllowedOption{"--verify"},
    AllowedOption{"-v"},                      AllowedOption{"--verbose"},
};

// openocd's debug level, which a sentence needn't mention.
constexpr std::array openocdOptions{AllowedOption{"-d", ValueKind::number}, AllowedOption{"--debug", ValueKind::number}};

// The spans view tables that live as long as the program, so pointers into them stay valid after
// the call. A tool of kind other gets an empty span, and so none of its words is allowed.
std::span<const AllowedOption> optionsOf(ArgumentTool tool) {
  switch (tool) {
    case ArgumentTool::yosys: return yosysOptions;
    case ArgumentTool::nextpnr: return nextpnrOptions;
    case ArgumentTool::openFPGALoader: return openFPGALoaderOptions;
    case ArgumentTool::openocd: return openocdOptions;
    case ArgumentTool::other: return {};
  }
  return {};
}

// An exact match, null when the name isn't in the table. An abbreviation such as "--verb" finds
// nothing here and is refused, even if the tool itself would complete it.
const AllowedOption* optionNamed(std::span<const AllowedOption> options, std::string_view name) {
  const auto found = std::ranges::find(options, name, &AllowedOption::name);
  return found == options.end() ? nullptr : &*found;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Takes an optional sign, then a digit, then digits with at most one point. "-1.5" and "1." pass;
// ".5", "1e3" and a lone "-" don't.
bool isNumber(std::string_view text) {
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty() || !isDigit(text.front())) return false;
  bool point = false;
  for (const char c : text) {
    // A second point falls through to the digit test and fails it, which is what refuses "1.2.3".
    if (c == '.' && !point) point = true;
    else if (!isDigit(c)) return false;
  }
  return true;
}

// Kind none fits no value at all, not even an empty one; flags are settled before this is asked.
bool fits(ValueKind kind, std::string_view value) {
  switch (kind) {
    case ValueKind::none: return false;
    case ValueKind::number: return isNumber(value);
    case ValueKind::name: return ToolOptions::isPlainName(value);
  }
  return false;
}

// Whether the words from `at` on start with allowed options; `at` moves
// past what one option took.
bool takesAllowedOption(ArgumentTool tool, const std::vector<std::string_view>& words, std::size_t& at) {
  const auto options = optionsOf(tool);
  // The position moves on before anything is checked and stays moved on a refusal, so a caller
  // that wants to look at the word again must save the position first.
  const std::string_view word = words[at++];
  // Checks the value of an option already found. `adjacent` is the text glued to it in the same
  // word, empty when there is none.
  const auto valueAfter = [&](const AllowedOption& option, std::string_view adjacent) {
    if (option.value == ValueKind::none) return adjacent.empty();
    // Glued text is the whole value, so the next word is left for the next round. Only without
    // glued text does the option take the following word, and an option that ends the arguments
    // without its value is refused.
    if (!adjacent.empty()) return fits(option.value, adjacent);
    return at < words.size() && fits(option.value, words[at++]);
  };
  // yosys's commands take their options as whole words only, but for a
  // macro the reads define (-D NAME[=VALUE], -DNAME[=VALUE]).
  if (tool == ArgumentTool::yosys && word.starts_with("-D")) {
    // A "-D" at the very end gives an empty text, which parse refuses because it holds no name.
    const auto define = YosysDefines::parse(word.size() > 2 ? word.substr(2) : at < words.size() ? words[at++] : std::string_view());
    // The value may be missing, a number or a plain name: "-DWIDTH=8" and "-DSIM" pass,
    // "-DINIT=mem/a.hex" doesn't because of its slash.
    return define && (!define->value || isNumber(*define->value) || ToolOptions::isPlainName(*define->value));
  }
  if (tool == ArgumentTool::yosys) {
    // With nothing glued, an option that takes a value finds it in the next word, as in "-device
    // hx".
    const auto* option = optionNamed(options, word);
    return option && valueAfter(*option, {});
  }
  if (word.starts_with("--")) {
    const auto equals = word.find('=');
    // Without "=" the position is npos and substr gives the whole word, so both spellings share
    // this lookup: "--freq=50" looks up "--freq".
    const auto* option = optionNamed(options, word.substr(0, equals));
    if (!option) return false;
    if (equals == std::string_view::npos) return valueAfter(*option, {});
    // A flag given a value, as in "--verify=x", is refused, and so is an empty value, since
    // neither isNumber nor isPlainName accepts one.
    return option->value != ValueKind::none && fits(option->value, word.substr(equals + 1));
  }
  // Refuses a word with no dash, which the program would take by its place, and a lone "-".
  if (word.size() < 2 || word.front() != '-') return false;
  // A group of short options: each letter is an option, and the first
  // that takes a value takes the rest of the group (or the next word).
  for (std::size_t i = 1; i < word.size(); ++i) {
    // Not null-terminated, so the view below is given its length of two.
    const char letter[] = {'-', word[i]};
    const auto* option = optionNamed(options, std::string_view(letter, 2));
    if (!option) return false;
    // For openFPGALoader, "-vbarty" passes "v" as a flag, then "b" takes "arty"; in "-vb arty"
    // nothing is left in the group and the next word is taken.
    if (option->value != ValueKind::none) return valueAfter(*option, word.substr(i + 1));
  }
  return true;
}

// ---- What the other options do ---------------------------------------------

enum class Does { runsPython, runsTcl, runsTclCommands, reads, writes, searches, runsSteps };

// An entry for an option that acts on a file, a script or steps. `what` fills the gap in the text
// that sentence() builds: a time such as "after routing" for Python hooks, a thing such as "its
// log" for reads, writes and searches. The other kinds have no gap, so it stays empty for them.
struct FileOption {
  std::string_view name;
  Does does;
  std::string_view what = {};  ///< "before packing", "its log"
};

constexpr std::array nextpnrFileOptions{
    FileOption{"--run", Does::runsPython, "instead of its own flow"},
    FileOption{"--pre-pack", Does::runsPython, "before packing"},
    FileOption{"--pre-place", Does::runsPython, "before placing"},
    FileOption{"--post-place", Does::runsPython, "after placing"},
    FileOption{"--pre-route", Does::runsPython, "before routing"},
    FileOption{"--post-route", Does::runsPython, "after routing"},
    FileOption{"--on-failure", Does::runsPython, "when it fails"},
    FileOption{"--json", Does::reads, "the netlist"},
    FileOption{"--pcf", Does::reads, "the pin constraints"},
    FileOption{"--lpf", Does::reads, "the constraints"},
    FileOption{"--cst", Does::reads, "the constraints"},
    FileOption{"--read", Does::reads, "a bitstream"},
    FileOption{"-l", Does::writes, "its log"},
    FileOption{"--log", Does::writes, "its log"},
    FileOption{"--write", Does::writes, "the placed and routed design"},
    FileOption{"--sdf", Does::writes, "the timing as SDF"},
    FileOption{"--report", Does::writes, "its report"},
    FileOption{"--placed-svg", Does::writes, "a picture of the placement"},
    FileOption{"--routed-svg", Does::writes, "a picture of the routing"},
    FileOption{"--asc", Does::writes, "the bitstream"},
    FileOption{"--textcfg", Does::writes, "the bitstream as text"},
    FileOption{"--router2-heatmap", Does::writes, "congestion maps"},
};

// Matched as whole words, because optionOf doesn't split a yosys word at "=" or into letters.
constexpr std::array yosysFileOptions{
    FileOption{"-blif", Does::writes, "the netlist as BLIF"},
    FileOption{"-edif", Does::writes, "the netlist as EDIF"},
    FileOption{"-json", Does::writes, "the netlist as JSON"},
    FileOption{"-vout", Does::writes, "the netlist as Verilog"},
    FileOption{"-run", Does::runsSteps},
};

// "-f" and "-c" differ in what their value is: a file to open, or the Tcl text itself, which may
// hold blanks and is the reason takeValue can return a whole argument.
constexpr std::array openocdFileOptions{
    FileOption{"-f", Does::runsTcl},
    FileOption{"--file", Does::runsTcl},
    FileOption{"-c", Does::runsTclCommands},
    FileOption{"--command", Does::runsTclCommands},
    FileOption{"-s", Does::searches, "Tcl files"},
    FileOption{"--search", Does::searches, "Tcl files"},
    FileOption{"-l", Does::writes, "its log"},
    FileOption{"--log_output", Does::writes, "its log"},
};

constexpr std::array openFPGALoaderFileOptions{
    FileOption{"--probe-firmware", Does::reads, "the cable's firmware"},
    FileOption{"--bridge", Does::reads, "a bridge bitstream"},
};

// A tool of kind other has no entries, so readGroup treats each of its words as unknown.
std::span<const FileOption> fileOptionsOf(ArgumentTool tool) {
  switch (tool) {
    case ArgumentTool::yosys: return yosysFileOptions;
    case ArgumentTool::nextpnr: return nextpnrFileOptions;
    case ArgumentTool::openocd: return openocdFileOptions;
    case ArgumentTool::openFPGALoader: return openFPGALoaderFileOptions;
    case ArgumentTool::other: return {};
  }
  return {};
}

const FileOption* fileOptionNamed(ArgumentTool tool, std::string_view name) {
  const auto options = fileOptionsOf(tool);
  const auto found = std::ranges::find(options, name, &FileOption::name);
  return found == options.end() ? nullptr : &*found;
}

// Turns what an option does into what its value is to the program. Reads, searches and step ranges
// become plain because nothing in them is run as a script; runsFiles tests only the three script
// roles, so a new kind that runs something needs one of those.
WordRole roleOf(Does does) {
  switch (does) {
    case Does::runsPython: return WordRole::python;
    case Does::runsTcl: return WordRole::tcl;
    case Does::runsTclCommands: return WordRole::tclCommands;
    case Does::writes: return WordRole::written;
    case Does::reads:
    case Does::searches:
    case Does::runsSteps: return WordRole::plain;
  }
  return WordRole::plain;
}

// Only for text shown in sentences; the words and names kept in a Reading stay raw so that they
// can still be compared and opened.
std::string shownWord(std::string_view value) { return shownPath(VisibleText::escaped(value)); }

// For example, "-l" with "run.log" gives "nextpnr writes its log to run.log". The value is escaped
// first, so the sentence doesn't carry its raw characters.
std::string sentence(std::string_view tool, const FileOption& option, std::string_view value) {
  const auto v = shownWord(value);
  switch (option.does) {
    case Does::runsPython: return fmt::format("{} runs the Python file {} {}", tool, v, option.what);
    case Does::runsTcl: return fmt::format("{} runs the Tcl file {}", tool, v);
    case Does::runsTclCommands: return fmt::format("{} runs the Tcl commands \u201c{}\u201d", tool, v);
    case Does::reads: return fmt::format("{} reads {} from {}", tool, option.what, v);
    case Does::writes: return fmt::format("{} writes {} to {}", tool, option.what, v);
    case Does::searches: return fmt::format("{} looks for {} in {}", tool, option.what, v);
    case Does::runsSteps: return fmt::format("{} runs only the steps {} of its synthesis script", tool, v);
  }
  return {};
}

// The option a word starts, as the tool reads it: its name, the value glued
// to it ("--log=x", "-lx", "-qlx"), and the option of the tables it is.
struct Option {
  // Points into the word or into a table, never into a temporary.
  std::string_view name;
  // No value and an empty glued value differ: "--log=" holds an empty one, which keeps readGroup
  // from taking the next word as the value.
  std::optional<std::string_view> glued;
  // Null when the file tables don't have the option; readGroup then treats the word as unknown.
  const FileOption* known = nullptr;
};

Option optionOf(ArgumentTool tool, std::string_view word) {
  // Yosys words, words without a dash and a lone "-" are looked up whole, with nothing split off.
  if (tool == ArgumentTool::yosys || !word.starts_with('-') || word.size() < 2) return {word, std::nullopt, fileOptionNamed(tool, word)};
  if (word.starts_with("--")) {
    const auto equals = word.find('=');
    const auto name = word.substr(0, equals);
    return {name, equals == std::string_view::npos ? std::nullopt : std::optional(word.substr(equals + 1)),
            fileOptionNamed(tool, name)};
  }
  // Letters that are flags of the tool come first; the first letter that
  // isn't one is the option, the rest of the group its value.
  const auto flags = optionsOf(tool);
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char letter[] = {'-', word[i]};
    const std::string_view name(letter, 2);
    const auto* flag = optionNamed(flags, name);
    // A flag takes nothing, so the option may still follow it. A letter that isn't listed, or one
    // listed with a value, ends the search.
    if (flag && flag->value == ValueKind::none) continue;
    const auto rest = word.substr(i + 1);
    const auto* known = fileOptionNamed(tool, name);
    // The whole group is kept as the name, since it can't be told which letters belong to a value.
    if (!known) return {word, std::nullopt, nullptr};
    // The name comes from the table because the local one points at `letter`, which is gone after
    // the return. For "-qlx" the result is "-l" with "x"; for "-ql" there is no glued value and
    // the next word will be taken.
    return {known->name, rest.empty() ? std::nullopt : std::optional(rest), known};
  }
  // Reached when the group holds nothing but flags. read() has such a group accepted by
  // takesAllowedOption before it gets here.
  return {word, std::nullopt, nullptr};
}

// The words of the arguments, each knowing the argument it comes from.
struct Words {
  // Held by reference, and the words are views into the same strings, so the arguments must
  // outlive this object.
  const std::vector<std::string>& arguments;
  std::vector<std::string_view> words;
  // Runs parallel to `words`: entry i is the index of the argument that word i was cut from.
  std::vector<std::size_t> argument;

  explicit Words(const std::vector<std::string>& all) : arguments(all) {
    for (std::size_t i = 0; i < all.size(); ++i)
      for (const auto word : OutsideArgument::words(all[i])) {
        words.push_back(word);
        argument.push_back(i);
      }
  }
  // The value of the option before `at`: the whole next argument when the
  // option ended its own (a Tcl text is one argument, blanks and all),
  // else the next word; `at` moves past it.
  std::string_view takeValue(std::size_t& at) const {
    // Nothing left gives an empty value, and the position doesn't move.
    if (at >= words.size()) return {};
    // The arguments "-c" and "init; reset halt" give the whole second text, while the single
    // argument "-c init; reset" gives just "init;". The test for at > 0 protects the look at the
    // word before.
    if (at > 0 && argument[at - 1] != argument[at]) {
      const auto index = argument[at];
      while (at < words.size() && argument[at] == index) ++at;
      // The argument itself, not its words joined again, so its blanks survive exactly.
      return arguments[index];
    }
    return words[at++];
  }
};

// The roles whose value is executed. It decides runsScript for known options and which long
// options count as abbreviated script options.
bool runsFiles(WordRole role) { return role == WordRole::python || role == WordRole::tcl || role == WordRole::tclCommands; }

// A word that isn't an option's value, run as a script: nextpnr's Python
// files; any word, for a program whose options are unknown.
bool runsPlacedWords(ArgumentTool tool) { return tool == ArgumentTool::nextpnr || tool == ArgumentTool::other; }

// A long option that the tool, where it completes abbreviations, may read
// as one that runs a script ("--post-r" for "--post-route").
bool abbreviatesScriptOption(ArgumentTool tool, std::string_view name) {
  // A bare "--" begins every long option, so it is left out; otherwise it would count as an
  // abbreviation of each.
  if (!name.starts_with("--") || name.size() < 3) return false;
  return std::ranges::any_of(fileOptionsOf(tool), [&](const FileOption& option) {
    // Only the beginning is compared and one match is enough: for nextpnr "--p" counts because of
    // "--pre-pack", although it could also be "--pcf".
    return runsFiles(roleOf(option.does)) && option.name.starts_with("--") && option.name.starts_with(name);
  });
}

// Takes one option that wasn't allowed, with its value if it has one, and adds its words, its
// sentence and its script flag to the reading. The position ends after what was taken.
void readGroup(ArgumentTool tool, std::string_view name, const Words& all, std::size_t& at,
               ToolOptions::Reading& reading) {
  const auto& words = all.words;
  const std::string_view word = words[at++];
  const auto option = optionOf(tool, word);
  // Collects the option and its value as one text, for the sentence about an unknown option and
  // for firstNeedingTrust.
  std::string group(word);
  if (option.known) {
    std::string_view value;
    if (option.glued) {
      value = *option.glued;
    } else if (at < words.size()) {
      value = all.takeValue(at);
      group += ' ';
      group += value;
    }
    const WordRole role = roleOf(option.known->does);
    // Only ever turned on, so a harmless option later in the arguments can't clear it.
    reading.runsScript = reading.runsScript || runsFiles(role);
    // The option's own word holds nothing else to look at when its value is glued to it.
    if (!option.glued) reading.words.push_back({std::string(word), WordRole::plain});
    // The value is kept as one entry even if it has blanks, because its role applies to the whole
    // text, such as a string of Tcl commands.
    reading.words.push_back({std::string(value), role});
    // Only a value the program takes in is named: "--pcf pins.pcf" names its file, while a log
    // that is written, Tcl text and a range of steps name none.
    const bool namesInput = role != WordRole::written && role != WordRole::tclCommands && option.known->does != Does::runsSteps;
    reading.effects.push_back({sentence(name, *option.known, value),
                               namesInput ? std::optional(std::string(value)) : std::nullopt, std::nullopt});
  } else {
    reading.words.push_back({std::string(word), WordRole::plain});
    // An option it doesn't know takes the word after it, unless that is an option itself.
    std::optional<std::string> named;
    // A following word with a dash is left for the next round, where it is read as an option of
    // its own.
    if (word.starts_with('-') && at < words.size() && !words[at].starts_with('-')) {
      const auto value = all.takeValue(at);
      group += ' ';
      group += value;
      named = std::string(value);
      // The value may be a whole argument with blanks, so it is split again and each part can be
      // looked at as a possible file.
      for (const auto part : OutsideArgument::words(value)) reading.words.push_back({std::string(part), WordRole::plain});
    } else if (!word.starts_with('-')) {
      named = std::string(word);
    }
    // The word after an option the table doesn't know may be no value of it.
    const bool placed = named && runsPlacedWords(tool);
    // Cut at "=" so that "--post-r=hook.py" is compared as "--post-r".
    const bool abbreviated = abbreviatesScriptOption(tool, word.substr(0, word.find('=')));
    // For nextpnr "--foo hook.py" counts as running a script: if "--foo" takes no value, "hook.py"
    // is a word on its own, which nextpnr runs. For openocd an unknown option counts only when it
    // abbreviates a script option.
    reading.runsScript = reading.runsScript || placed || abbreviated || tool == ArgumentTool::other;
    reading.effects.push_back(
        {fmt::format("{} gets \u201c{}\u201d, which may run a script or name a file", name, shownWord(group)), named, std::nullopt});
  }
  // Set by the first group alone; later groups find it filled and leave it.
  if (reading.firstNeedingTrust.empty()) reading.firstNeedingTrust = std::move(group);
}

}  // namespace

// The first character can't be a dash, so the text can't pass for an option, and no slash is
// accepted anywhere, so it can't lead to another folder. "xc7a35t-1" passes; "-x", "..", "a/b" and
// an empty text don't.
bool ToolOptions::isPlainName(std::string_view text) {
  if (text.empty()) return false;
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isDigit(c) || c == '_';
  };
  if (!plain(text.front())) return false;
  return std::ranges::all_of(text, [&](char c) { return plain(c) || c == '-' || c == '.' || c == '+'; });
}

// No arguments at all are allowed, since there is no word to refuse.
bool ToolOptions::allows(Tool tool, const std::vector<std::string>& arguments) {
  const Words all(arguments);
  for (std::size_t at = 0; at < all.words.size();)
    if (!takesAllowedOption(tool, all.words, at)) return false;
  return true;
}

ToolOptions::Reading ToolOptions::read(Tool tool, std::string_view name, const std::vector<std::string>& arguments) {
  const Words all(arguments);
  Reading reading;
  for (std::size_t at = 0; at < all.words.size();) {
    // Remembered for two uses: to list the words an allowed option took, and to go back if it is
    // refused.
    const std::size_t start = at;
    if (takesAllowedOption(tool, all.words, at)) {
      // An allowed option with its value can span two words, and both are listed, so the reading
      // covers allowed words as well.
      for (std::size_t i = start; i < at; ++i) reading.words.push_back({std::string(all.words[i]), WordRole::plain});
      continue;
    }
    // The refused attempt has already moved the position, possibly past a value too. Without this
    // step readGroup would start after the option it should describe.
    at = start;
    readGroup(tool, name, all, at, reading);
  }
  return reading;
}

}  // namespace quarnel
