/*
 * Splits one line of a command language into tokens, steered by a table of options instead of one
 * lexer per language. CommandLexer::lex makes a CommandScan for the line; its run loop tries
 * comments, strings, brackets, variables and delimiters in a fixed order and leaves the rest to
 * wordEnd and classify. The flag atStart travels along the line and decides whether a word may be
 * a command and, in Tcl, whether "#" opens a comment. What must survive the line end goes into the
 * returned state, which the caller passes in with the next line.
 */
#include "design/CommandLexer.hpp"

#include <initializer_list>

namespace quarnel {

namespace {

using Words = std::unordered_set<std::string>;

const Words& tclCommands() {
  static const Words words{
      "after",   "append",  "apply",    "array",   "binary",  "break",   "catch",  "cd",       "chan",
      "clock",   "close",   "concat",   "continue", "dict",   "encoding", "eof",   "error",    "eval",
      "exec",    "exit",    "expr",     "file",    "flush",   "for",     "foreach", "format",  "gets",
      "glob",    "global",  "if",       "incr",    "info",    "interp",  "join",   "lappend",  "lassign",
      "lindex",  "linsert", "list",     "llength", "lmap",    "load",    "lrange", "lrepeat",  "lreplace",
      "lreverse", "lsearch", "lset",    "lsort",   "namespace", "open",  "package", "proc",    "puts",
      "pwd",     "read",    "regexp",   "regsub",  "rename",  "return",  "scan",   "seek",     "set",
      "source",  "split",   "string",   "subst",   "switch",  "tell",    "throw",  "time",     "trace",
      "try",     "unset",   "update",   "uplevel", "upvar",   "variable", "vwait", "while"};
  return words;
}

// Kept apart from the commands because these words follow a condition or a body inside a command,
// where the command set is not consulted.
const Words& tclKeywords() {
  static const Words words{"else", "elseif", "then"};
  return words;
}

// Returns a set of its own: the Tcl words are copied first, so the shared set behind tclCommands
// stays unchanged.
Words sdcCommands() {
  Words words = tclCommands();
  for (const char* word :
       {"create_clock", "create_generated_clock", "set_clock_groups", "set_false_path", "set_multicycle_path",
        "set_max_delay", "set_min_delay", "set_input_delay", "set_output_delay", "set_clock_uncertainty",
        "set_clock_latency", "set_clock_transition", "set_load", "set_driving_cell", "set_input_transition",
        "set_disable_timing", "set_units", "get_ports", "get_pins", "get_nets", "get_cells", "get_clocks",
        "all_inputs", "all_outputs", "all_clocks", "all_registers", "current_design", "set_property",
        "get_property", "create_pblock", "add_cells_to_pblock", "resize_pblock"})
    words.insert(word);
  return words;
}

bool isCommandBlank(char16_t c) { return c == u'\t' || c == 11 || c == 12 || c == u' '; }
bool isCommandLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isCommandDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool isCommandOperator(char16_t c) { return std::u16string_view(u"=!<>&|+-*/%^~?:").find(c) != std::u16string_view::npos; }

// Past the closing quote of a string whose body starts at `i`, or npos when
// the line ends first; a backslash escapes the unit after it.
std::size_t stringEnd(std::u16string_view line, std::size_t i) {
  while (i < line.size()) {
    // The jump may land past the end after a trailing backslash; the loop then stops and the
    // string counts as open. For the body a\"b" the scan goes from 1 to 3, over the escaped quote,
    // and returns 5.
    if (line[i] == u'\\') i += 2;
    else if (line[i++] == u'"') return i;
  }
  return std::u16string_view::npos;
}

// The end of the variable reference whose "$" is at `i`: "$name",
// "${any text}", "$::ns::name", "$array(key)".
std::size_t variableEnd(std::u16string_view line, std::size_t i) {
  // Without the closing character the reference runs to the end of the line.
  const auto through = [&](std::size_t from, char16_t c) {
    const auto at = line.find(c, from);
    return at == std::u16string_view::npos ? line.size() : at + 1;
  };
  if (i + 1 >= line.size()) return i + 1;
  if (line[i + 1] == u'{') return through(i + 2, u'}');
  std::size_t end = i + 1;
  while (end < line.size() && (isCommandLetter(line[end]) || isCommandDigit(line[end]) || line[end] == u'_' || line[end] == u':')) ++end;
  // A "$" with no name after it gives a length of 1, by which run tells it from a reference and
  // marks it as punctuation.
  if (end == i + 1) return i + 1;
  // In "$a(b)" the name ends at 2, the search for ")" starts at 3 and the result is 5, so the key
  // belongs to the reference.
  if (end < line.size() && line[end] == u'(') return through(end + 1, u')');
  return end;
}

// Scans a single line. The dialect and the text are held by reference and view and must outlive
// the object.
class CommandScan {
  using Hash = CommandLexer::HashComments;

 public:
  CommandScan(const CommandLexer::Dialect& dialect, std::u16string_view line) : d_(dialect), line_(line) {}

  // Each branch returns or moves i forward by at least one unit, so the loop ends. The order of
  // the branches matters: the word branch comes last and takes whatever the others refuse, such as
  // a backslash in mid-line.
  LexedLine run(LexerState state) {
    std::size_t i = 0;
    bool atStart = state.rawValue == 0;
    if (state.rawValue == 1) {
      // An empty line inside a string yields no token, but the string stays open in a multi-line
      // dialect.
      if (line_.empty()) return {{}, {d_.multilineStrings ? 1u : 0u}};
      const auto end = stringEnd(line_, 0);
      emit(0, end == std::u16string_view::npos ? line_.size() : end, TokenKind::string);
      if (end == std::u16string_view::npos) return finish(d_.multilineStrings ? 1 : 0);
      i = end;
    }
    while (i < line_.size()) {
      const char16_t c = line_[i];
      const char16_t n = i + 1 < line_.size() ? line_[i + 1] : 0;
      if (isCommandBlank(c)) {
        ++i;
      } else if (c == u'#' && (d_.hashComments == Hash::anywhere || (d_.hashComments == Hash::commandStart && atStart))) {
        // wordEnd does not stop at "#", so the one in "net#1" stays part of the word and does not
        // start a comment.
        emit(i, line_.size(), TokenKind::comment);
        return finish(0);
      } else if (c == u'\\' && i + 1 == line_.size()) {
        emit(i, i + 1, TokenKind::punctuation);
        // State 2 lets the next line begin with atStart false, so its first word is not looked up
        // among the commands.
        return finish(2);
      } else if (d_.slashComments && c == u'/' && n == u'/') {
        emit(i, line_.size(), TokenKind::comment);
        return finish(0);
      } else if (c == u';') {
        emit(i, i + 1, TokenKind::punctuation);
        ++i;
        atStart = true;
      } else if (c == u'"') {
        const auto end = stringEnd(line_, i + 1);
        emit(i, end == std::u16string_view::npos ? line_.size() : end, TokenKind::string);
        // In a dialect without multi-line strings an unclosed string ends with its line, so a
        // missing quote cannot colour the lines below.
        if (end == std::u16string_view::npos) return finish(d_.multilineStrings ? 1 : 0);
        i = end;
        atStart = false;
      } else if (d_.tclBrackets && (c == u'[' || c == u'{' || c == u']' || c == u'}')) {
        emit(i, i + 1, TokenKind::punctuation);
        ++i;
        // A command may begin inside brackets: in "set x [expr 1]" both set and expr become
        // keywords. A closing bracket leaves the flag as it was.
        if (c == u'[' || c == u'{') atStart = true;
      } else if (d_.variables && c == u'$') {
        const auto end = variableEnd(line_, i);
        emit(i, end, end - i > 1 ? TokenKind::directive : TokenKind::punctuation);
        i = end;
        atStart = false;
      } else if (d_.delimiters.find(c) != std::u16string::npos) {
        emit(i, i + 1, c == u'=' ? TokenKind::operator_ : TokenKind::punctuation);
        ++i;
      } else {
        const auto end = wordEnd(i);
        const auto word = line_.substr(i, end - i);
        // The "=" must touch the word. With key-value properties on, "DRIVE=8" gives an attribute,
        // an operator and a number; the test comes before classify, so even a listed keyword
        // becomes an attribute there.
        const bool key = d_.keyValueProperties && end < line_.size() && line_[end] == u'=';
        emit(i, end, key ? TokenKind::attribute : classify(word, atStart));
        i = end;
        atStart = false;
      }
    }
    return finish(0);
  }

 private:
  // The search starts at i + 1, so a word has at least one unit whatever its first character is.
  // run relies on this to make progress.
  std::size_t wordEnd(std::size_t i) const {
    for (std::size_t j = i + 1; j < line_.size(); ++j) {
      const char16_t c = line_[j];
      if (isCommandBlank(c) || c == u'"' || c == u';' || d_.delimiters.find(c) != std::u16string::npos) return j;
      if (d_.tclBrackets && (c == u'[' || c == u']' || c == u'{' || c == u'}')) return j;
      if (d_.variables && c == u'$') return j;
      // A single slash belongs to the word, so "a/b" stays whole while "a//b" ends after the a.
      if (d_.slashComments && c == u'/' && j + 1 < line_.size() && line_[j + 1] == u'/') return j;
    }
    return line_.size();
  }

  TokenKind classify(std::u16string_view word, bool commandStart) const {
    // "-nowarn", and also "--warn-no-port" as nextpnr's PCF reader takes it.
    const auto dashes = word.starts_with(u"--") ? 2u : 1u;
    // A letter must follow the dashes, so "-5" falls through to the number test and "-" alone can
    // still become an operator.
    if (d_.dashOptions && word.size() > dashes && word[0] == u'-' && isCommandLetter(word[dashes]))
      return TokenKind::attribute;
    if (CommandLexer::isNumber(word)) return TokenKind::number;
    bool operatorsOnly = true;
    for (char16_t c : word) operatorsOnly = operatorsOnly && isCommandOperator(c);
    // Operators are recognised only in dialects with Tcl brackets; elsewhere a lone "*" ends up as
    // an identifier.
    if (d_.tclBrackets && operatorsOnly) return TokenKind::operator_;
    std::string key;  // the sets hold ASCII words: anything else is found in none
    for (char16_t c : word) {
      if (c >= 128) return TokenKind::identifier;
      // Folding applies to the word alone, so a case-insensitive dialect has to list its words in
      // lower case or they will not be found.
      key += d_.caseInsensitive && c >= u'A' && c <= u'Z' ? char(c + 32) : char(c);
    }
    if (d_.keywords.contains(key)) return TokenKind::keyword;
    if (commandStart && d_.commands.contains(key)) return TokenKind::keyword;
    return TokenKind::identifier;
  }

  void emit(std::size_t from, std::size_t to, TokenKind kind) {
    tokens_.push_back({std::int64_t(from), std::int64_t(to - from), kind});
  }

  // Moves the tokens out, so a CommandScan is good for one run; lex makes a new one for each line.
  LexedLine finish(std::uint32_t state) { return {std::move(tokens_), {state}}; }

  const CommandLexer::Dialect& d_;
  std::u16string_view line_;
  std::vector<Token> tokens_;
};

}  // namespace

LexedLine CommandLexer::lex(std::u16string_view line, LexerState state) const {
  if (state.rawValue > 1) state.rawValue = 2;
  return CommandScan(*dialect_, line).run(state);
}

// Takes an optional sign, digits with at most one point and an optional exponent, and the whole
// word must be used up. "1.5e-3" and ".5" pass; "1.2.3", "1e" and "10ns" do not.
bool CommandLexer::isNumber(std::u16string_view word) {
  std::size_t i = 0;
  if (i < word.size() && (word[i] == u'+' || word[i] == u'-')) ++i;
  int digits = 0, points = 0;
  for (; i < word.size() && (isCommandDigit(word[i]) || word[i] == u'.'); ++i) {
    if (word[i] == u'.') ++points;
    else ++digits;
  }
  // Refuses a bare sign or point, which the loop above lets through.
  if (digits == 0 || points > 1) return false;
  if (i < word.size() && (word[i] == u'e' || word[i] == u'E')) {
    ++i;
    if (i < word.size() && (word[i] == u'+' || word[i] == u'-')) ++i;
    const std::size_t exponent = i;
    while (i < word.size() && isCommandDigit(word[i])) ++i;
    if (i == exponent) return false;
  }
  return i == word.size();
}

using Dialect = CommandLexer::Dialect;
using Hash = CommandLexer::HashComments;

// As with the other dialects, the object is a function-local static. CommandLexer stores just a
// pointer to its dialect, and a static stays valid for as long as the lexers need it.
const Dialect& Dialect::pcf() {
  static const Dialect dialect = [] {
    Dialect d;
    d.commands = {"set_io", "set_frequency"};
    d.hashComments = Hash::anywhere;
    d.dashOptions = true;
    return d;
  }();
  return dialect;
}

const Dialect& Dialect::lpf() {
  static const Dialect dialect = [] {
    Dialect d;
    d.keywords = {"locate", "comp", "site", "iobuf", "port", "frequency", "period", "mhz", "khz", "hz", "ns", "sysconfig", "block", "resetpaths", "asyncpaths", "net", "allports", "bank", "vcc", "maxdelay", "multicycle", "input_setup", "clock_to_out", "use", "primary", "secondary"};
    d.caseInsensitive = true;
    d.hashComments = Hash::anywhere;
    d.slashComments = true;
    d.keyValueProperties = true;
    d.delimiters = u"=";
    return d;
  }();
  return dialect;
}

// hashComments keeps its default of none, so "#" is an ordinary word character here.
const Dialect& Dialect::cst() {
  static const Dialect dialect = [] {
    Dialect d;
    d.keywords = {"io_loc", "io_port", "ins_loc", "clock_loc", "group", "bank_vccio"};
    d.caseInsensitive = true;
    d.slashComments = true;
    d.keyValueProperties = true;
    d.delimiters = u"=";
    return d;
  }();
  return dialect;
}

// Both delimiters end a word, but run marks "=" as an operator and "|" as punctuation.
const Dialect& Dialect::ccf() {
  static const Dialect dialect = [] {
    Dialect d;
    d.keywords = {"net", "pin_in", "pin_out", "pin_inout", "loc"};
    d.caseInsensitive = true;
    d.hashComments = Hash::anywhere;
    d.keyValueProperties = true;
    d.delimiters = u"=|";
    return d;
  }();
  return dialect;
}

const Dialect& Dialect::sdc() {
  static const Dialect dialect = [] {
    // Starts from a copy of the Tcl dialect, so brackets, variables, strings and comment rules
    // follow changes made there. The command set is then replaced by one that includes the Tcl
    // commands.
    Dialect d = tcl();
    d.commands = sdcCommands();
    return d;
  }();
  return dialect;
}

// In "proc; opt -full" both proc and opt are keywords, since ";" starts a new command, and "-full"
// is an attribute. The same names used as arguments stay identifiers.
const Dialect& Dialect::yosysScript() {
  static const Dialect dialect = [] {
    Dialect d;
    d.commands = {"abc", "abc9", "alumacc", "attrmap", "cd", "check", "chparam", "clean", "connect", "copy", "debug", "delete", "design", "dff2dffe", "dfflegalize", "dfflibmap", "dump", "echo", "flatten", "fsm", "help", "hierarchy", "history", "log", "ls", "memory", "memory_map", "opt", "opt_clean", "opt_expr", "opt_merge", "plugin", "prep", "proc", "read", "read_json", "read_liberty", "read_rtlil", "read_verilog", "read_vhdl", "rename", "scc", "script", "select", "setattr", "setparam", "share", "show", "splitnets", "stat", "synth", "synth_ecp5", "synth_gatemate", "synth_gowin", "synth_ice40", "synth_nexus", "synth_xilinx", "tcl", "tee", "techmap", "verific", "verilog_defaults", "wreduce", "write_blif", "write_edif", "write_json", "write_rtlil", "write_verilog"};
    d.hashComments = Hash::anywhere;
    d.dashOptions = true;
    return d;
  }();
  return dialect;
}

const Dialect& Dialect::tcl() {
  static const Dialect dialect = [] {
    Dialect d;
    d.commands = tclCommands();
    d.keywords = tclKeywords();
    // "#" is a comment only where a command could start, so in "set c #fff" the last word is an
    // identifier.
    d.hashComments = Hash::commandStart;
    d.dashOptions = true;
    d.variables = true;
    d.tclBrackets = true;
    d.multilineStrings = true;
    return d;
  }();
  return dialect;
}

}  // namespace quarnel
