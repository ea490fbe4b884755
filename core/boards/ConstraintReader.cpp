/*
 * Turns the text of a constraint file into one record per port name, holding its pin, settings,
 * label, section and clock frequency. ConstraintReader::parse feeds the lines in file order to one
 * Parser, which parts code from comment, cuts the code into statements and hands them to the
 * reader for the format. Statements about the same port merge into its record, and those it finds
 * malformed are listed as problems with their line number. Order matters: comment lines and QSF
 * wildcards reach only ports named earlier in the text. The Tcl helpers at the end serve XDC and
 * QSF, and the lookups there work on the finished records.
 */
#include "boards/ConstraintReader.hpp"

#include "support/Regex.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>

namespace quarnel {

namespace {

using Assignment = ConstraintReader::Assignment;
using Pull = BoardSignal::Pull;
using Words = std::vector<std::string>;

// Space and tab only, for work inside one line; isSpace also takes line ends and the other C
// whitespace, for cutting words.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Strips spaces and tabs only: a carriage return or any other control character at either end
// stays.
std::string trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// C-locale syntax as strtod reads it, a leading "+" included.
std::optional<double> numberOf(std::string_view word) {
  // from_chars takes no leading "+", so it is dropped here; "+-5" keeps its plus and therefore
  // fails below.
  if (word.starts_with('+') && word.size() > 1 && word[1] != '-') word.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  // The number must fill the whole word, so "12MHz" gives none. from_chars also accepts "inf" and
  // "nan", which isfinite turns away.
  if (word.empty() || error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The whole word as a decimal integer: "+8" gives 8, while "", "8mA", "+-8" and a value beyond 64
// bits give none.
std::optional<std::int64_t> integerOf(std::string_view word) {
  if (word.starts_with('+')) {
    word.remove_prefix(1);
    if (word.starts_with('-')) return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (word.empty() || error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
  return value;
}

// The longest number at the front of a word, as strtod reads it in the C
// locale (hexadecimal too); none when it is not finite.
std::optional<double> leadingNumber(std::string_view word) {
  // The sign comes off by hand because the hexadecimal prefix must be seen behind it: "-0x10"
  // becomes "10", read as 16 and returned as -16.
  const bool negative = word.starts_with('-');
  if (word.starts_with('+') || negative) word.remove_prefix(1);
  // from_chars reads a minus itself, so without this check "--5" would come out as 5.
  if (word.starts_with('+') || word.starts_with('-')) return std::nullopt;
  const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
  // from_chars in hex format expects the digits without "0x".
  if (hex) word.remove_prefix(2);
  double value = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value,
                                            hex ? std::chars_format::hex : std::chars_format::general);
  if (end == word.data()) return hex ? std::optional(0.0) : std::nullopt;  // "0x" alone reads as 0
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

// A run of whitespace makes no empty words. The last word is pushed after the loop, since no blank
// need follow it.
Words blankWords(std::string_view text) {
  Words words;
  std::string word;
  for (char c : text) {
    if (!isSpace(c)) word += c;
    else if (!word.empty()) words.push_back(std::exchange(word, {}));
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// After a cut the search goes on at the same index, because the rest has moved up. A match that
// the cut itself joins together from before that index is left: "AB" out of "AABB" gives "AB".
// `part` must not be empty, or the loop would never end.
std::string removingAll(std::string text, std::string_view part) {
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
  return text;
}

// Pull::floating means the file asks for no pull, while none means the word is unknown. Callers
// that assign the result directly thereby clear an earlier pull on an unknown word.
std::optional<Pull> pullNamed(std::string_view word) {
  const auto upper = asciiUpper(word);
  if (upper == "UP") return Pull::up;
  if (upper == "DOWN") return Pull::down;
  if (upper == "KEEPER" || upper == "BUS_KEEPER" || upper == "BUSKEEPER") return Pull::keeper;
  if (upper == "NONE" || upper == "OFF") return Pull::floating;
  return std::nullopt;
}

// An option word cut at its first "=" (a leading "=" skipped); none unless
// both key and value are non-empty.
std::optional<std::pair<std::string, std::string>> keyValue(std::string_view word) {
  if (word.starts_with('=')) word.remove_prefix(1);
  // Only the first "=" cuts, so "A=B=C" gives the key A and the value "B=C".
  const auto equals = word.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  auto key = trimmed(word.substr(0, equals));
  auto value = trimmed(word.substr(equals + 1));
  if (key.empty() || value.empty()) return std::nullopt;
  return std::pair{std::move(key), std::move(value)};
}

// Gives one piece more than there are separators, empty ones included: "a;" gives "a" and "".
// Callers drop the empty pieces after trimming.
Words splitAt(std::string_view text, char separator) {
  Words pieces;
  for (auto at = text.find(separator); at != std::string_view::npos; at = text.find(separator)) {
    pieces.emplace_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  pieces.emplace_back(text);
  return pieces;
}

// The comment markers of the formats that are not Tcl.
std::pair<std::string, std::optional<std::string>> splitComment(std::string_view line, ConstraintFormat format) {
  // CST knows only "//", PCF and CCF only "#", and LPF both.
  const bool hash = format != ConstraintFormat::cst;
  const bool slashes = format == ConstraintFormat::lpf || format == ConstraintFormat::cst;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    // A marker inside quotes is part of a name or value. PCF treats a quote like any other
    // character, so there it hides nothing.
    if (line[i] == '"' && format != ConstraintFormat::pcf) quoted = !quoted;
    if (quoted) continue;
    if (hash && line[i] == '#') return {std::string(line.substr(0, i)), trimmed(line.substr(i + 1))};
    if (slashes && line.substr(i, 2) == "//") return {std::string(line.substr(0, i)), trimmed(line.substr(i + 2))};
  }
  return {std::string(line), std::nullopt};
}

// Cuts at semicolons outside quotes, braces and brackets. Quotes, groups and backslashes stay in
// the pieces, because tclWords resolves them later.
Words splitTclCommands(std::string_view code) {
  Words commands;
  std::string current;
  bool quoted = false, escaped = false;
  int depth = 0;
  for (char c : code) {
    if (c == ';' && !quoted && depth == 0) {
      commands.push_back(std::move(current));
      current.clear();
      escaped = false;
      continue;
    }
    current += c;
    if (escaped) {
      escaped = false;
      continue;
    }
    // An escaped character never gets here, so an escaped quote or brace changes neither state.
    // Depth stops at 0, since a stray closing brace would otherwise make it negative and keep
    // later semicolons from cutting.
    if (c == '\\') escaped = true;
    else if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '{' || c == '[')) ++depth;
    else if (!quoted && (c == '}' || c == ']')) depth = std::max(0, depth - 1);
  }
  commands.push_back(std::move(current));
  return commands;
}

// Statements cut into plain words: blanks around "=" dropped, quotes
// group words and are dropped themselves.
Words plainWords(std::string_view statement) {
  // Options are later looked up as single KEY=VALUE words, so "IO_TYPE = LVCMOS33" has to become
  // "IO_TYPE=LVCMOS33" before the text is cut at blanks.
  static const Regex equals("\\s*=\\s*");
  const auto text = equals.replaceAll(statement, "=");
  Words words;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && isSpace(c)) {
      if (!current.empty()) words.push_back(std::move(current));
      current.clear();
    } else current += c;
  }
  if (!current.empty()) words.push_back(std::move(current));
  return words;
}

// Whether `name` matches `pattern`, where "*" stands for any run of bytes.
bool matchesWildcard(std::string_view pattern, std::string_view name) {
  // Each "*" first stands for nothing. On a mismatch the scan returns to just after the last "*"
  // and lets it take one more byte: "led*" against "led[3]" gives the star "[", then "[3", then
  // "[3]". Earlier stars need no second try.
  std::size_t p = 0, n = 0;
  std::optional<std::pair<std::size_t, std::size_t>> retry;  // after the last "*": where to try again
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      retry = std::pair{++p, n};
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (retry) {
      p = retry->first;
      n = ++retry->second;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern text left over means no match: "led*x" against "led" stops at the "x".
  return p == pattern.size();
}

// Index of the end of a group opened at `open`, or the text's end. As in
// Tcl, a backslash makes the next character ordinary, and a bracket group
// ends only outside the brace groups it holds, so that a quoted name with
// a "]" in [get_ports {{a]b}}] stays one name.
std::size_t groupEnd(std::string_view text, std::size_t open, char opening, char closing) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (opening == '[' && text[i] == '{') i = groupEnd(text, i, '{', '}');
    else if (text[i] == opening) ++depth;
    else if (text[i] == closing && --depth == 0) return i;
  }
  // Callers cut with substr, which stops at the end of the text, so an unclosed group simply runs
  // to the end.
  return text.size();
}

// Carries state from line to line: the records so far, the current section and the port that last
// got a pin. Use one parser for one text and feed it the lines in order.
class Parser {
 public:
  explicit Parser(ConstraintFormat format) : format_(format) {}

  // A line of comment alone may set a frequency, a label or the section. A comment behind code is
  // used only when a statement on that line gave a pin, and then becomes that port's label.
  void readLine(std::string_view line, std::int64_t number) {
    const bool tcl = format_ == ConstraintFormat::xdc || format_ == ConstraintFormat::qsf;
    auto [code, comment] = tcl ? ConstraintReader::splitTclComment(line) : splitComment(line, format_);
    if (trimmed(code).empty()) {
      if (comment && !comment->empty()) readCommentLine(*comment);
      return;
    }
    bool gavePin = false;
    for (const auto& piece : tcl ? splitTclCommands(code) : splitPlain(code)) {
      const auto statement = trimmed(piece);
      if (!statement.empty() && readStatement(statement, number)) gavePin = true;
    }
    // Every reader that returns true has called setPin, so lastPinIndex_ belongs to this line.
    // When the line pins several ports, the last one gets the label.
    if (gavePin && comment && !comment->empty() && lastPinIndex_) result_.assignments[*lastPinIndex_].label = *comment;
  }

  // Moves the records out, so it can be called only on an expiring parser, which holds nothing
  // useful afterwards.
  ConstraintReader::Result result() && { return std::move(result_); }

 private:
  Words splitPlain(const std::string& code) const {
    // A semicolon ends no statement in PCF, so the line stays whole.
    if (format_ == ConstraintFormat::pcf) return {code};
    return splitAt(code, ';');
  }

  // Tries a frequency first, then a label, and takes what is left as a section heading. Both of
  // the first two need a port already read: "clk: 12 MHz" above the first mention of clk becomes a
  // heading.
  void readCommentLine(const std::string& comment) {
    static const Regex frequency(R"(([A-Za-z_][A-Za-z0-9_$\[\]]*):\s*([0-9]+(?:\.[0-9]+)?)\s*MHz)");
    static const Regex label(R"(([A-Za-z_][A-Za-z0-9_$\[\]]*):\s+(.+))");
    if (auto match = frequency.matchWhole(comment)) {
      if (auto* assignment = existing(*match->group(1))) {
        assignment->frequencyMHz = numberOf(*match->group(2));
        return;
      }
    }
    // These two formats keep the label on a comment line of its own. The port must have its pin by
    // then, or the comment counts as a heading.
    if (format_ == ConstraintFormat::xdc || format_ == ConstraintFormat::qsf) {
      if (auto match = label.matchWhole(comment)) {
        if (auto* assignment = existing(*match->group(1)); assignment && assignment->pin) {
          assignment->label = std::string(*match->group(2));
          return;
        }
      }
    }
    // Holds for ports first named after this line; those already recorded keep their section.
    section_ = comment;
  }

  // The pointer leads into the growing vector, so it is good only until the next new port is
  // added.
  Assignment* existing(std::string_view name) {
    const auto found = index_.find(std::string(name));
    return found == index_.end() ? nullptr : &result_.assignments[found->second];
  }

  // Finds the port's record or makes it. Line and section are those of the port's first mention,
  // whichever statement that was, and later statements leave them alone.
  std::size_t indexOf(const std::string& name, std::int64_t line) {
    if (const auto found = index_.find(name); found != index_.end()) return found->second;
    Assignment assignment;
    assignment.name = name;
    assignment.line = line;
    assignment.section = section_;
    result_.assignments.push_back(std::move(assignment));
    // The record is already in the vector, so its size less one is the new position.
    return index_[name] = result_.assignments.size() - 1;
  }

  // The reference has the same limit as the pointer from existing(): adding another port may move
  // the records.
  Assignment& assignment(const std::string& name, std::int64_t line) {
    return result_.assignments[indexOf(name, line)];
  }

  // A second pin for a port replaces the first. The index is remembered so that readLine can
  // attach the comment at the end of the line.
  void setPin(const std::string& name, std::string pin, std::int64_t line) {
    const auto index = indexOf(name, line);
    result_.assignments[index].pin = std::move(pin);
    lastPinIndex_ = index;
  }

  // Always returns false, meaning "gave no pin", so that a reader can report and leave in one
  // statement.
  bool problem(const std::string& statement, std::int64_t line) {
    result_.problems.push_back({line, statement});
    return false;
  }

  // Returns whether the statement gave a port its pin. The Tcl formats and PCF have their own
  // rules for words and get the raw text; LPF, CST and CCF share plainWords and commands in either
  // case.
  bool readStatement(const std::string& statement, std::int64_t line) {
    switch (format_) {
      case ConstraintFormat::xdc: return readXDC(statement, line);
      case ConstraintFormat::qsf: return readQSF(statement, line);
      case ConstraintFormat::pcf: return readPCF(statement, line);
      default: break;
    }
    const auto words = plainWords(statement);
    if (words.empty()) return false;
    const auto command = asciiUpper(words.front());
    switch (format_) {
      case ConstraintFormat::lpf: return readLPF(statement, command, words, line);
      case ConstraintFormat::cst: return readCST(statement, command, words, line);
      default: return readCCF(statement, command, words, line);
    }
  }

  // --- XDC ---

  bool readXDC(const std::string& statement, std::int64_t line) {
    // Tcl commands other than the two below are passed over without a problem. create_clock gives
    // no pin, hence false even when it was read.
    const auto words = ConstraintReader::tclWords(statement);
    if (words.empty()) return false;
    if (words.front() == "set_property") return readSetProperty(statement, words, line);
    if (words.front() == "create_clock") readCreateClock(words, line);
    return false;
  }

  bool readSetProperty(const std::string& statement, const Words& words, std::int64_t line) {
    // Both forms need four words: command, property, value and target, or command, "-dict", the
    // list and target.
    if (words.size() < 4) return problem(statement, line);
    // A -dict list such as {PACKAGE_PIN E3 IOSTANDARD LVCMOS33} gives four words, read as two key
    // and value pairs; an odd count leaves a key without a value.
    Words pairs = words[1] == "-dict" ? ConstraintReader::tclWords(words[2]) : Words{words[1], words[2]};
    if (pairs.size() % 2 != 0) return problem(statement, line);
    // A target that is not get_ports, such as [current_design], is no port setting and thus no
    // problem.
    const auto ports = ConstraintReader::getPortsTargets(words.back());
    if (!ports || ports->empty()) return false;
    bool gavePin = false;
    for (const auto& port : *ports)
      for (std::size_t i = 0; i < pairs.size(); i += 2)
        if (applyXDCProperty(port, pairs[i], pairs[i + 1], line)) gavePin = true;
    return gavePin;
  }

  bool applyXDCProperty(const std::string& port, const std::string& key, const std::string& value,
                        std::int64_t line) {
    // Keys are compared in upper case, but an attribute keeps its key as written.
    const auto upper = asciiUpper(key);
    if (upper == "PACKAGE_PIN" || upper == "LOC") {
      setPin(port, value, line);
      return true;
    }
    auto& a = assignment(port, line);
    // A pull flag counts only when TRUE. "PULLUP FALSE", like a DRIVE that is no integer, lands in
    // the attributes, so what the file said is not lost.
    const bool yes = asciiUpper(value) == "TRUE";
    if (upper == "IOSTANDARD") a.ioStandard = value;
    else if (upper == "PULLTYPE") a.pull = pullNamed(removingAll(asciiUpper(value), "PULL"));
    else if (upper == "PULLUP" && yes) a.pull = Pull::up;
    else if (upper == "PULLDOWN" && yes) a.pull = Pull::down;
    else if (upper == "KEEPER" && yes) a.pull = Pull::keeper;
    else if (upper == "DRIVE" && integerOf(value)) a.drive = integerOf(value);
    else a.attributes[key] = value;
    return false;
  }

  void readCreateClock(const Words& words, std::int64_t line) {
    const auto period = std::find(words.begin(), words.end(), "-period");
    if (period == words.end() || period + 1 == words.end()) return;
    const auto nanoseconds = numberOf(*(period + 1));
    // Zero would divide to infinity below, and a negative period would give a negative frequency.
    if (!nanoseconds || *nanoseconds <= 0) return;
    // The target is taken from the last word; a clock without a get_ports target there belongs to
    // no port and is skipped.
    const auto ports = ConstraintReader::getPortsTargets(words.back());
    if (!ports) return;
    // Nanoseconds to megahertz, rounded to three decimals so that a shortened period gives the
    // intended figure: 83.333 gives 12.000048, stored as 12.
    const double megahertz = std::round(1000.0 / *nanoseconds * 1000.0) / 1000.0;
    for (const auto& port : *ports) assignment(port, line).frequencyMHz = megahertz;
  }

  // --- QSF ---

  static std::optional<std::string> valueAfter(const Words& words, std::string_view key, std::size_t skip = 1) {
    // The word `skip` places after the key. In "-name IO_STANDARD LVTTL -to led", the key "-name"
    // gives IO_STANDARD with 1 and LVTTL with 2.
    const auto found = std::find(words.begin(), words.end(), key);
    // Also catches a key at the very end, where reading on would leave the vector.
    if (found == words.end() || static_cast<std::size_t>(words.end() - found) <= skip) return std::nullopt;
    return *(found + static_cast<std::ptrdiff_t>(skip));
  }

  bool readQSF(const std::string& statement, std::int64_t line) {
    const auto words = ConstraintReader::tclWords(statement);
    if (words.empty()) return false;
    if (words.front() == "set_location_assignment") return readLocation(statement, words, line);
    if (words.front() == "set_instance_assignment") readInstanceAssignment(statement, words, line);
    return false;
  }

  bool readLocation(const std::string& statement, const Words& words, std::int64_t line) {
    const auto port = valueAfter(words, "-to");
    if (!port) return problem(statement, line);
    // The location is the first word after the command that is no option, as in
    // "set_location_assignment PIN_R8 -to clk".
    const auto location =
        std::find_if(words.begin() + 1, words.end(), [](const auto& w) { return !w.starts_with('-'); });
    // Without a location the search above finds the port's own name behind "-to", which must not
    // become its pin.
    if (location == words.end() || *location == *port) return problem(statement, line);
    // The prefix goes in either case, so PIN_R8 is stored as R8; a location without it is kept
    // whole.
    setPin(*port, asciiUpper(*location).starts_with("PIN_") ? location->substr(4) : *location, line);
    return true;
  }

  void readInstanceAssignment(const std::string& statement, const Words& words, std::int64_t line) {
    const auto setting = valueAfter(words, "-name");
    const auto target = valueAfter(words, "-to");
    const auto value = valueAfter(words, "-name", 2);
    if (!setting || !target || !value) {
      problem(statement, line);
      return;
    }
    // A plain name makes the record if needed, so a setting may come before the pin line. A
    // wildcard makes none and changes only the ports read so far.
    if (target->find('*') == std::string::npos) {
      applyQSFSetting(assignment(*target, line), *setting, *value);
      return;
    }
    // Matched byte by byte: a name in a Latin-1 file is no UTF-8 that a
    // regular expression would take.
    for (auto& a : result_.assignments)
      if (matchesWildcard(*target, a.name)) applyQSFSetting(a, *setting, *value);
  }

  static void applyQSFSetting(Assignment& a, const std::string& setting, const std::string& value) {
    const auto upper = asciiUpper(setting);
    // For both pull settings, any value but ON records floating and so overrides an earlier pull.
    // A current such as 8MA is stored as 8, and one that is no number goes to the attributes.
    const bool on = asciiUpper(value) == "ON";
    if (upper == "IO_STANDARD") a.ioStandard = value;
    else if (upper == "WEAK_PULL_UP_RESISTOR") a.pull = on ? Pull::up : Pull::floating;
    else if (upper == "ENABLE_BUS_HOLD_CIRCUITRY") a.pull = on ? Pull::keeper : Pull::floating;
    else if (const auto mA = integerOf(removingAll(asciiUpper(value), "MA")); upper == "CURRENT_STRENGTH_NEW" && mA)
      a.drive = mA;
    else a.attributes[setting] = value;
  }

  // --- PCF ---
  // As nextpnr-ice40 reads it: words between blanks, quotes like any other
  // character, commands in their own case.

  bool readPCF(const std::string& statement, std::int64_t line) {
    // Unlike the Tcl readers, this one reports a command it doesn't know as a problem.
    const auto words = blankWords(statement);
    if (words.empty()) return false;
    if (words.front() == "set_io") return readSetIO(statement, words, line);
    if (words.front() == "set_frequency" && words.size() >= 3)
      if (const auto megahertz = leadingNumber(words[2])) {
        // Words after the number are ignored, as nextpnr ignores them.
        assignment(words[1], line).frequencyMHz = megahertz;
        return false;
      }
    return problem(statement, line);
  }

  // Options come first, up to the first word without a "-": "-pullup" takes
  // yes, no, 1 or 0 and "-pullup_resistor" a resistance, each in this case;
  // any other option takes no value ("-nowarn", "--warn-no-port", and those
  // nextpnr ignores with a warning). Words after the pin are ignored too.
  bool readSetIO(const std::string& statement, const Words& words, std::int64_t line) {
    static const std::set<std::string, std::less<>> resistances{"3P3K", "6P8K", "10K", "100K"};
    // Kept aside until the port and pin are known to be there, so a malformed line changes no
    // record.
    std::optional<Pull> pull;
    std::optional<std::string> resistance;
    std::size_t i = 1;
    for (; i < words.size() && words[i].starts_with('-'); ++i) {
      const auto& option = words[i];
      if (option != "-pullup" && option != "-pullup_resistor") continue;
      // The option was the last word and has no value to read.
      if (++i == words.size()) return problem(statement, line);
      const auto& value = words[i];
      if (option == "-pullup_resistor" && resistances.contains(value)) resistance = value;
      else if (option == "-pullup" && (value == "yes" || value == "1")) pull = Pull::up;
      else if (option == "-pullup" && (value == "no" || value == "0")) pull = Pull::floating;
      else return problem(statement, line);
    }
    // The port and the pin must both follow the options: in "set_io -nowarn clk 35" i is 2 and two
    // words remain.
    if (words.size() - i < 2) return problem(statement, line);
    setPin(words[i], words[i + 1], line);
    auto& a = assignment(words[i], line);
    // Without the option, a pull set by an earlier line stays.
    if (pull) a.pull = pull;
    if (resistance) a.attributes["pullup_resistor"] = *resistance;
    return true;
  }

  // --- LPF and CST ---

  void applyOptions(Assignment& a, const Words& words, std::size_t from, std::string_view ioKey,
                    std::string_view pullKey) {
    for (std::size_t i = from; i < words.size(); ++i) {
      // Words without "=" are passed over. The keys for I/O standard and pull come from the
      // caller, as LPF writes PULLMODE and CST PULL_MODE.
      const auto option = keyValue(words[i]);
      if (!option) continue;
      const auto& [key, value] = *option;
      const auto upper = asciiUpper(key);
      if (upper == ioKey) a.ioStandard = value;
      else if (upper == pullKey) a.pull = pullNamed(value);
      else if (upper == "DRIVE" && integerOf(value)) a.drive = integerOf(value);
      else a.attributes[key] = value;
    }
  }

  // The words are joined again because number and unit may stand apart: "12 MHz" and "12MHz" both
  // give 12, and "12000 KHZ" gives 12 too. Text after the unit is ignored, and a number without
  // one of the two units gives none.
  static std::optional<double> frequencyFromWords(const Words& words, std::size_t from) {
    static const Regex frequency(R"(^([0-9]+(?:\.[0-9]+)?)\s*([KkMm][Hh][Zz]))");
    std::string joined;
    for (std::size_t i = from; i < words.size(); ++i) joined += (joined.empty() ? "" : " ") + words[i];
    const auto match = frequency.search(joined);
    if (!match) return std::nullopt;
    const auto value = numberOf(*match->group(1));
    if (!value) return std::nullopt;
    return asciiUpper(*match->group(2)) == "KHZ" ? *value / 1000 : *value;
  }

  bool readLPF(const std::string& statement, const std::string& command, const Words& words, std::int64_t line) {
    if (command == "LOCATE") {
      // The one accepted shape is LOCATE COMP "clk" SITE "P3", five words once the quotes are
      // gone.
      if (words.size() != 5 || asciiUpper(words[1]) != "COMP" || asciiUpper(words[3]) != "SITE")
        return problem(statement, line);
      setPin(words[2], words[4], line);
      return true;
    }
    if (command == "IOBUF") {
      if (words.size() < 2) return problem(statement, line);
      // An IOBUF for something other than a single port is left out and is no problem; only one
      // that says PORT must also name it.
      if (asciiUpper(words[1]) != "PORT") return false;
      if (words.size() < 3) return problem(statement, line);
      applyOptions(assignment(words[2], line), words, 3, "IO_TYPE", "PULLMODE");
    } else if (command == "FREQUENCY" && words.size() >= 4 && asciiUpper(words[1]) == "PORT") {
      const auto megahertz = frequencyFromWords(words, 3);
      if (!megahertz) return problem(statement, line);
      assignment(words[2], line).frequencyMHz = megahertz;
    }
    return false;
  }

  // The pin and the settings come in separate statements, IO_LOC and IO_PORT, in either order;
  // both lead to the same record by name. Other commands are passed over.
  bool readCST(const std::string& statement, const std::string& command, const Words& words, std::int64_t line) {
    if (command == "IO_LOC") {
      if (words.size() < 3) return problem(statement, line);
      setPin(words[1], words[2], line);
      return true;
    }
    if (command == "IO_PORT") {
      if (words.size() < 2) return problem(statement, line);
      applyOptions(assignment(words[1], line), words, 2, "IO_TYPE", "PULL_MODE");
    }
    return false;
  }

  // --- CCF ---

  bool readCCF(const std::string& statement, const std::string& command, const Words&, std::int64_t line) {
    // Works on the raw statement instead of the words, since its parts are divided by "|": in NET
    // "clk" Loc = "A8" | DRIVE = 3 the first part gives port and pin.
    static const Regex location(R"re(^\S+\s+"?([^"\s]+)"?\s+[Ll][Oo][Cc]\s*=\s*"?([^"\s]+)"?$)re");
    if (command != "NET" && command != "PIN_IN" && command != "PIN_OUT" && command != "PIN_INOUT" &&
        command != "PIN_TRI")
      return problem(statement, line);
    Words parts;
    for (auto& part : splitAt(statement, '|'))
      if (auto piece = trimmed(part); !piece.empty()) parts.push_back(std::move(piece));
    // An empty list has no front to search, so it counts as no match.
    const auto match = parts.empty() ? std::nullopt : location.search(parts.front());
    if (!match) return problem(statement, line);
    const std::string port(*match->group(1));
    setPin(port, std::string(*match->group(2)), line);
    auto& a = assignment(port, line);
    // Part 0 was the location. keyValue trims the blanks around "=", without which integerOf would
    // refuse " 3" as a drive.
    for (std::size_t i = 1; i < parts.size(); ++i)
      if (const auto option = keyValue(parts[i])) applyCCFSetting(a, option->first, option->second);
    return true;
  }

  // Like the XDC properties, a pull flag that is not true stays an attribute; there is no I/O
  // standard among these keys.
  static void applyCCFSetting(Assignment& a, const std::string& key, const std::string& value) {
    const auto upper = asciiUpper(key);
    const bool yes = asciiLower(value) == "true";
    if (upper == "PULLUP" && yes) a.pull = Pull::up;
    else if (upper == "PULLDOWN" && yes) a.pull = Pull::down;
    else if (upper == "KEEPER" && yes) a.pull = Pull::keeper;
    else if (upper == "DRIVE" && integerOf(value)) a.drive = integerOf(value);
    else a.attributes[key] = value;
  }

  ConstraintFormat format_;
  ConstraintReader::Result result_;
  // Port name to position in the records. Positions stay right when the vector grows, as records
  // are only ever appended.
  std::map<std::string, std::size_t> index_;
  // The latest heading comment, none until the first one.
  std::optional<std::string> section_;
  // Set by setPin and read by readLine to place a label.
  std::optional<std::size_t> lastPinIndex_;
};

}  // namespace

// Lines count from 1, blank and comment lines included, so the numbers in records and problems
// match the lines as split.
ConstraintReader::Result ConstraintReader::parse(std::string_view text, ConstraintFormat format) {
  Parser parser(format);
  std::int64_t number = 0;
  for (const auto line : splitTextLines(text, true)) parser.readLine(line, ++number);
  return std::move(parser).result();
}

// Compares names byte by byte, case included. The pointer leads into the caller's vector, and is
// null when nothing matches.
const ConstraintReader::Assignment* ConstraintReader::assignmentNamed(std::string_view name,
                                                                      const std::vector<Assignment>& assignments) {
  const auto found = std::find_if(assignments.begin(), assignments.end(), [&](const auto& a) { return a.name == name; });
  return found == assignments.end() ? nullptr : &*found;
}

// Pins match in either case, port names only as written. A record whose name is not in `ports` is
// skipped, so a line for a port the design lacks doesn't claim the pin.
const ConstraintReader::Assignment* ConstraintReader::portOnPin(std::string_view pin,
                                                                const std::vector<Assignment>& assignments,
                                                                const std::set<std::string>& ports) {
  const auto found = std::ranges::find_if(assignments, [&](const Assignment& a) {
    return a.pin && asciiLower(*a.pin) == asciiLower(pin) && ports.contains(a.name);
  });
  return found == assignments.end() ? nullptr : &*found;
}

// Gives each clock the name of the design's port on its pin; a clock whose pin has no such port
// keeps its own name.
std::vector<BoardClock> ConstraintReader::designClocks(std::vector<BoardClock> clocks,
                                                       const std::vector<Assignment>& assignments,
                                                       const std::set<std::string>& ports) {
  for (auto& clock : clocks)
    if (const auto* onPin = portOnPin(clock.pin, assignments, ports)) clock.name = onPin->name;
  return clocks;
}

// In Tcl a "#" opens a comment only where a command could start: "a ;# b" gives "a " and "b",
// while "a # b" is code throughout. None for the comment differs from an empty one, which a bare
// "#" gives.
std::pair<std::string, std::optional<std::string>> ConstraintReader::splitTclComment(std::string_view line) {
  bool quoted = false, commandStart = true;
  int depth = 0;
  std::size_t previousEnd = 0;  // the semicolon that ended the previous command
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The next character is skipped with the backslash, so an escaped quote, brace or semicolon
    // has no effect here.
    if (c == '\\') {
      ++i;
      commandStart = false;
      continue;
    }
    if (c == '#' && !quoted && depth == 0 && commandStart)
      return {std::string(line.substr(0, previousEnd)), trimmed(line.substr(i + 1))};
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '{' || c == '[')) ++depth;
    else if (!quoted && (c == '}' || c == ']')) depth = std::max(0, depth - 1);
    else if (c == ';' && !quoted && depth == 0) {
      previousEnd = i;
      commandStart = true;
      continue;
    }
    // Blanks leave the flag alone, so a "#" may stand indented or some way after the semicolon.
    if (!isBlank(c)) commandStart = false;
  }
  return {std::string(line), std::nullopt};
}

// Quotes and the outer braces of a word are dropped, but a bracket group keeps its brackets so
// that getPortsTargets can recognise it: "{led[0]}" gives led[0], and "[get_ports clk]" stays one
// word.
std::vector<std::string> ConstraintReader::tclWords(std::string_view text) {
  Words words;
  std::string word;
  // Kept apart from the word's text, so that "{}" or an empty pair of quotes still counts as a
  // word.
  bool inWord = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!quoted && isSpace(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    if (c == '"') {
      quoted = !quoted;
    } else if (c == '\\') {
      if (i + 1 < text.size()) word += text[++i];
    } else if (!quoted && c == '{' && !inWord) {
      // A brace groups only at the start of a word; further in it is an ordinary character.
      const auto end = groupEnd(text, i, '{', '}');
      word += text.substr(i + 1, end - i - 1);
      i = end;
    } else if (!quoted && c == '[') {
      const auto end = groupEnd(text, i, '[', ']');
      word += text.substr(i, end - i + 1);
      i = end;
    } else {
      word += c;
    }
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// None means the word is not a plain get_ports call; an empty list means the call names no port,
// as in [get_ports {}].
std::optional<std::vector<std::string>> ConstraintReader::getPortsTargets(std::string_view word) {
  if (word.size() < 2 || !word.starts_with('[') || !word.ends_with(']')) return std::nullopt;
  const auto inner = tclWords(word.substr(1, word.size() - 2));
  if (inner.size() < 2 || inner.front() != "get_ports") return std::nullopt;
  // An option such as -regexp changes what the other words mean, so they can't be taken as port
  // names.
  if (std::any_of(inner.begin() + 1, inner.end(), [](const auto& w) { return w.starts_with('-'); })) return std::nullopt;
  Words ports;
  for (auto it = inner.begin() + 1; it != inner.end(); ++it)
    for (auto& name : tclWords(*it)) ports.push_back(std::move(name));
  // Each argument was cut once more as a Tcl list, so [get_ports {led[0] led[1]}] gives two names,
  // and a doubly braced one loses its inner braces.
  return ports;
}

}  // namespace quarnel
