/*
 * Finds the Verilog macros that a yosys command line and its script put in force, and separates
 * macros from other synthesis arguments. commandWords cuts a shell line down to the words from
 * yosys on, scriptOf picks the script those words name, and given replays options, script text and
 * "-p" commands into one DefinesInForce. The caller supplies the script's text, as nothing here
 * opens a file. All paths rely on parse to decide what counts as a macro, so a malformed one is
 * skipped in the same way everywhere.
 */
#include "project/YosysDefines.hpp"

#include "project/OutsideArgument.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quarnel {

namespace {

// The cast matters: the character functions are undefined for negative values, which a plain char
// can hold for bytes above 127.
bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$'; }

// Strips the "@", "-" and "+" that may stand before a make recipe's command, then drops the
// folder, so "@/opt/bin/yosys" counts.
bool runsYosys(std::string_view word) {
  while (!word.empty() && (word.front() == '@' || word.front() == '-' || word.front() == '+')) word.remove_prefix(1);
  return YosysDefines::isYosys(std::filesystem::path(word).filename().string());
}

// The defines in force, in the order they were first given.
class DefinesInForce {
 public:
  // A macro given again keeps its place and takes the new value, even when that means losing its
  // value. Text that isn't a macro changes nothing.
  void set(std::string_view text) {
    auto define = YosysDefines::parse(text);
    if (!define) return;
    const auto known = std::ranges::find(list_, define->name, &YosysDefines::Define::name);
    if (known == list_.end()) list_.push_back(std::move(*define));
    else known->value = std::move(define->value);
  }
  // Only the name counts, so "W=8" removes W whatever its value is.
  void unset(std::string_view text) { std::erase_if(list_, [&](const YosysDefines::Define& d) { return d.name == text.substr(0, text.find('=')); }); }
  void reset() { list_.clear(); }
  // Moves the list out, so it belongs at the very end, once everything has been replayed.
  std::vector<YosysDefines::Define> take() { return std::move(list_); }

 private:
  std::vector<YosysDefines::Define> list_;
};

// A script's commands, each as its words: ";" and line ends part them, "#"
// begins a comment, and a double-quoted text is one word, quotes and all,
// as yosys reads them.
std::vector<std::vector<std::string>> scriptCommands(std::string_view text) {
  // Starts with one empty command, and endCommand opens another only after a filled one. So the
  // last is empty whenever a command has ended, and "a;;b" gives two commands, not three.
  std::vector<std::vector<std::string>> commands(1);
  std::string word;
  bool quoted = false;
  const auto endWord = [&] {
    if (!word.empty()) commands.back().push_back(std::move(word));
    word.clear();
  };
  const auto endCommand = [&] {
    endWord();
    if (!commands.back().empty()) commands.emplace_back();
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (quoted) {
      word += c;
      if (c == '"') {
        quoted = false;
      } else if (c == '\n') {
        // A quote left open ends with its line.
        quoted = false;
        // Drops the line end that was just added to the word, then ends the command as an unquoted
        // line end would.
        word.pop_back();
        endCommand();
      }
    } else if (c == '"') {
      quoted = true;
      word += c;
    } else if (c == '#') {
      while (at + 1 < text.size() && text[at + 1] != '\n') ++at;
    } else if (c == ';' || c == '\n') {
      endCommand();
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      endWord();
    } else {
      word += c;
    }
  }
  endCommand();
  // After the final endCommand the last entry is empty, even for an empty text, so this removes no
  // real command.
  commands.pop_back();
  return commands;
}

// The value of the option `flag` at `words[at]`: glued to it or the next word; `at` moves past it.
std::optional<std::string_view> optionValue(const std::vector<std::string>& words, std::size_t& at, std::string_view flag) {
  // The result points into `words`, which must outlive it. Without a match or a value the position
  // stays put; with a glued value it stays on the option's own word, and the caller's loop steps
  // on.
  const std::string_view word = words[at];
  if (!word.starts_with(flag)) return std::nullopt;
  if (word.size() > flag.size()) return word.substr(flag.size());
  if (at + 1 >= words.size()) return std::nullopt;
  return std::string_view(words[++at]);
}

// Replays one command. Commands other than the four tests' names leave the macros alone, and order
// counts: "verilog_defines -DA -reset -DB" leaves only B.
void runCommand(const std::vector<std::string>& words, DefinesInForce& defines) {
  const auto& command = words.front();
  for (std::size_t at = 1; at < words.size(); ++at) {
    const std::string_view word = words[at];
    if (command == "read_verilog" || command == "verilog_defines") {
      if (const auto value = optionValue(words, at, "-D")) defines.set(*value);
      else if (command == "verilog_defines" && word == "-reset") defines.reset();
      else if (const auto name = command == "verilog_defines" ? optionValue(words, at, "-U") : std::nullopt) defines.unset(*name);
    } else if (command == "read" && (word == "-define" || word == "-undef")) {
      // Every word up to the next option is one macro.
      for (; at + 1 < words.size() && !words[at + 1].starts_with('-'); ++at)
        word == "-define" ? defines.set(words[at + 1]) : defines.unset(words[at + 1]);
    }
  }
}

void runScript(std::string_view text, DefinesInForce& defines) {
  for (const auto& command : scriptCommands(text)) runCommand(command, defines);
}

// yosys's own options that take a value, as its help lists them.
bool takesValue(char letter) { return std::string_view("vlLobfhscpmrDPWweEx").find(letter) != std::string_view::npos; }

}  // namespace

// No value and an empty one stay apart: "-DSIM" against "-DSIM=". split reads either back as the
// same macro if the value has no blanks.
std::string YosysDefines::Define::argument() const { return "-D" + name + (value ? "=" + *value : std::string()); }

// Accepts names with a prefix, such as "fpga-yosys", but not "yosys-abc", which is a different
// program.
bool YosysDefines::isYosys(std::string_view program) { return program == "yosys" || program.ends_with("-yosys"); }

// Splits at the first "=", so "A=b=c" gives A the value "b=c". "W=" has an empty value, "W" has
// none, and "8W" is refused for its first character.
std::optional<YosysDefines::Define> YosysDefines::parse(std::string_view text) {
  const auto equals = text.find('=');
  const auto name = text.substr(0, equals);
  if (name.empty() || !isNameStart(name.front()) || !std::ranges::all_of(name, isNameChar)) return std::nullopt;
  YosysDefines::Define define{std::string(name), std::nullopt};
  if (equals != std::string_view::npos) define.value = std::string(text.substr(equals + 1));
  return define;
}

std::vector<YosysDefines::Define> YosysDefines::given(const std::vector<std::string>& words, std::string_view script) {
  const auto yosys = std::ranges::find_if(words, runsYosys);
  // Words before yosys belong to something else, such as an environment setting. If yosys isn't
  // among the words, they are taken as its options from the first one on.
  std::size_t at = yosys == words.end() ? 0 : std::size_t(yosys - words.begin()) + 1;
  DefinesInForce defines;
  std::vector<std::string_view> commands;
  for (; at < words.size(); ++at) {
    const std::string_view word = words[at];
    // Skips plain words, a lone "-" and long options, whose letters would otherwise be read as a
    // group.
    if (word.size() < 2 || word.front() != '-' || word[1] == '-') continue;
    // A group of letters: the first that takes a value takes the rest, or the next word.
    for (std::size_t letter = 1; letter < word.size(); ++letter) {
      if (!takesValue(word[letter])) continue;
      std::string_view value = word.substr(letter + 1);
      // Moves the outer loop too, so the value isn't read again as an option. In "-qp synth", "q"
      // takes nothing and "p" takes "synth".
      if (value.empty() && at + 1 < words.size()) value = words[++at];
      if (word[letter] == 'D') defines.set(value);
      if (word[letter] == 'p') commands.push_back(value);
      break;
    }
  }
  // The order decides which value wins: options first, then the script, then the "-p" commands.
  // With "-DW=8" on the line and "verilog_defines -DW=16" in the script, W ends as 16.
  runScript(script, defines);
  for (const auto command : commands) runScript(command, defines);
  return defines.take();
}

// An explicit "-s" after yosys wins over any word that merely ends in ".ys"; that second search
// covers all the words, those before yosys included.
std::optional<std::string> YosysDefines::scriptOf(const std::vector<std::string>& words) {
  const auto yosys = std::ranges::find_if(words, runsYosys);
  for (std::size_t at = yosys == words.end() ? 0 : std::size_t(yosys - words.begin()) + 1; at < words.size(); ++at)
    if (const auto named = optionValue(words, at, "-s")) return std::string(*named);
  const auto script = std::ranges::find_if(words, [](const std::string& word) { return word.ends_with(".ys"); });
  return script == words.end() ? std::nullopt : std::optional(*script);
}

// Splits a line much as a shell does, without expanding variables, and returns the first command
// that runs yosys. "cd out && yosys -p 'synth; stat' | tee log" gives "yosys", "-p" and "synth;
// stat"; the quotes are gone and the quoted ";" ends nothing.
std::vector<std::string> YosysDefines::commandWords(std::string_view line) {
  std::vector<std::vector<std::string>> commands(1);
  std::string word;
  // Tells an empty quoted word from no word: '' must still be passed on as an argument, which a
  // test of the text alone would miss.
  bool inWord = false;
  const auto endWord = [&] {
    if (inWord) commands.back().push_back(std::move(word));
    word.clear();
    inWord = false;
  };
  for (std::size_t at = 0; at < line.size(); ++at) {
    const char c = line[at];
    if (c == '\'') {
      inWord = true;
      const auto end = line.find('\'', at + 1);
      word += line.substr(at + 1, end == std::string_view::npos ? std::string_view::npos : end - at - 1);
      // Lands on the closing quote, which the loop then steps over; without one, the rest of the
      // line is the word.
      at = end == std::string_view::npos ? line.size() : end;
    } else if (c == '"') {
      inWord = true;
      for (++at; at < line.size() && line[at] != '"'; ++at) {
        // Inside double quotes a backslash escapes only these four characters; before any other it
        // stays in the word.
        if (line[at] == '\\' && at + 1 < line.size() && std::string_view("\"\\$`").find(line[at + 1]) != std::string_view::npos)
          ++at;
        word += line[at];
      }
    } else if (c == '\\' && at + 1 < line.size()) {
      inWord = true;
      word += line[++at];
    } else if (c == ';' || c == '&' || c == '|' || c == '\n') {
      endWord();
      // The second "&" of "&&" finds an empty command and adds none.
      if (!commands.back().empty()) commands.emplace_back();
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      endWord();
    } else {
      inWord = true;
      word += c;
    }
  }
  endWord();
  for (auto& command : commands) {
    const auto yosys = std::ranges::find_if(command, runsYosys);
    if (yosys != command.end()) return {yosys, command.end()};
  }
  return {};
}

// The arguments "-abc9 -DW=8", "-D" and "N" give the macros W=8 and N and leave "-abc9" for
// synthesis.
YosysDefines::Arguments YosysDefines::split(const std::vector<std::string>& arguments) {
  // Blanks part the words of one argument, as the tools get them.
  std::vector<std::string> words;
  // Runs parallel to `words` and gives the argument each came from, so that a "-D" and its name
  // may stand in different arguments.
  std::vector<std::size_t> of;
  for (std::size_t index = 0; index < arguments.size(); ++index)
    for (const auto word : OutsideArgument::words(arguments[index])) {
      words.emplace_back(word);
      of.push_back(index);
    }
  Arguments split;
  std::vector<std::vector<std::string>> kept(arguments.size());
  std::vector<std::size_t> counts(arguments.size());
  for (const auto index : of) ++counts[index];
  for (std::size_t at = 0; at < words.size(); ++at) {
    // A copy of the position, taken over only if the text is a macro. Otherwise the "-D" word is
    // kept, and the word after it is looked at by itself.
    std::size_t next = at;
    const auto value = optionValue(words, next, "-D");
    if (auto define = value ? parse(*value) : std::nullopt) {
      split.defines.push_back(std::move(*define));
      at = next;
      continue;
    }
    kept[of[at]].push_back(words[at]);
  }
  // An argument without a define stays as it was written.
  for (std::size_t index = 0; index < arguments.size(); ++index)
    if (kept[index].size() == counts[index] && counts[index] > 0) split.synthesis.push_back(arguments[index]);
    else if (!kept[index].empty()) split.synthesis.push_back(joinedText(kept[index], " "));
  return split;
}

}  // namespace quarnel
