/*
 * Splits Verilog text into tokens one line at a time and carries open comments, strings and
 * attributes to the next line in a small state number. lex hands the line to Scan, whose run first
 * finishes what the previous line left open and then passes the rest to ordinary. Words are
 * classified through a table that is built once and shared. Lines must be lexed in order, each
 * with the end state of the one before, or text inside an open block comment would be read as
 * code.
 */
#include "design/VerilogLexer.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

namespace quarnel {

namespace {

using namespace std::string_view_literals;

// Reserved words are short: a plain multiplicative hash, inlined, costs less
// than the general string hash for each identifier of a source.
struct WordHash {
  // Unsigned overflow simply wraps, so long words need no special care.
  std::size_t operator()(std::string_view word) const noexcept {
    std::size_t hash = word.size();
    for (char c : word) hash = hash * 131 + std::uint8_t(c);
    return hash;
  }
};

// Both word sets in one open-addressed table, so that a word is hashed once
// and found without a division or a list walk.
class WordKinds {
 public:
  // Probes forward from the hashed slot to the word itself or to the first empty slot. A word set
  // twice takes the later kind. The slots hold views, so the words must outlive the table, as
  // string literals do.
  void set(std::string_view word, TokenKind kind) {
    std::size_t k = WordHash{}(word) & mask;
    while (!slots_[k].word.empty() && slots_[k].word != word) k = (k + 1) & mask;
    slots_[k] = {word, kind};
  }
  TokenKind find(std::string_view word) const {
    // The loop has no bound of its own: it relies on the table keeping empty slots, and the first
    // one met proves that the word is absent.
    for (std::size_t k = WordHash{}(word) & mask;; k = (k + 1) & mask) {
      const Slot& slot = slots_[k];
      if (slot.word.empty()) return TokenKind::identifier;
      if (slot.word.size() == word.size() && slot.word == word) return slot.kind;
    }
  }

 private:
  // Four times the words, so that probes stay short; never full.
  static constexpr std::size_t size = 1024;
  // Works as a remainder only because size is a power of two: 1023 keeps the low ten bits, and a
  // probe past slot 1023 wraps to 0.
  static constexpr std::size_t mask = size - 1;
  struct Slot {
    std::string_view word;
    TokenKind kind = TokenKind::identifier;
  };
  std::array<Slot, size> slots_{};
};

struct WordSets {
  std::unordered_set<std::string_view> keywords;
  std::unordered_set<std::string_view> types;
  std::size_t longestWord = 0;
  WordKinds kinds;
};

// Built on the first call and kept for the life of the process, so the references handed out stay
// valid.
const WordSets& wordSets() {
  static const WordSets sets = [] {
    WordSets s;
    s.types = {"bit", "byte", "chandle", "event", "genvar", "int", "integer", "logic", "longint", "real",
               "realtime", "reg", "shortint", "shortreal", "signed", "string", "supply0", "supply1", "time",
               "tri", "tri0", "tri1", "triand", "trior", "trireg", "unsigned", "uwire", "var", "void", "wand",
               "wire", "wor"};
    s.keywords = {
        "accept_on", "alias", "always", "always_comb", "always_ff", "always_latch", "and", "assert", "assign",
        "assume", "automatic", "before", "begin", "bind", "bins", "binsof", "break", "buf", "bufif0", "bufif1",
        "case", "casex", "casez", "cell", "checker", "class", "clocking", "cmos", "config", "const", "constraint",
        "context", "continue", "cover", "covergroup", "coverpoint", "cross", "deassign", "default", "defparam",
        "design", "disable", "dist", "do", "edge", "else", "end", "endcase", "endchecker", "endclass",
        "endclocking", "endconfig", "endfunction", "endgenerate", "endgroup", "endinterface", "endmodule",
        "endpackage", "endprimitive", "endprogram", "endproperty", "endsequence", "endspecify", "endtable",
        "endtask", "enum", "eventually", "expect", "export", "extends", "extern", "final", "first_match", "for",
        "force", "foreach", "forever", "fork", "forkjoin", "function", "generate", "global", "highz0", "highz1",
        "if", "iff", "ifnone", "ignore_bins", "illegal_bins", "implements", "implies", "import", "incdir",
        "include", "initial", "inout", "input", "inside", "instance", "interconnect", "interface", "intersect",
        "join", "join_any", "join_none", "large", "let", "liblist", "library", "local", "localparam",
        "macromodule", "matches", "medium", "modport", "module", "nand", "negedge", "nettype", "new", "nexttime",
        "nmos", "nor", "noshowcancelled", "not", "notif0", "notif1", "null", "or", "output", "package", "packed",
        "parameter", "pmos", "posedge", "primitive", "priority", "program", "property", "protected", "pull0",
        "pull1", "pulldown", "pullup", "pulsestyle_ondetect", "pulsestyle_onevent", "pure", "rand", "randc",
        "randcase", "randsequence", "rcmos", "ref", "reject_on", "release", "repeat", "restrict", "return",
        "rnmos", "rpmos", "rtran", "rtranif0", "rtranif1", "s_always", "s_eventually", "s_nexttime", "s_until",
        "s_until_with", "scalared", "sequence", "showcancelled", "small", "soft", "solve", "specify", "specparam",
        "static", "strong", "strong0", "strong1", "struct", "super", "sync_accept_on", "sync_reject_on", "table",
        "tagged", "task", "this", "throughout", "timeprecision", "timeunit", "tran", "tranif0", "tranif1",
        "typedef", "union", "unique", "unique0", "until", "until_with", "untyped", "use", "vectored", "virtual",
        "wait", "wait_order", "weak", "weak0", "weak1", "while", "wildcard", "with", "within", "xnor", "xor"};
    // classifyWord relies on this length both to turn away long words and to stay inside its
    // 32-character buffer. The longest word now is "pulsestyle_ondetect" with 19 characters.
    for (auto w : s.keywords) s.longestWord = std::max(s.longestWord, w.size());
    for (auto w : s.types) s.longestWord = std::max(s.longestWord, w.size());
    for (auto w : s.types) s.kinds.set(w, TokenKind::type);
    // Set after the types, so a word listed in both sets would count as a keyword.
    for (auto w : s.keywords) s.kinds.set(w, TokenKind::keyword);
    return s;
  }();
  return sets;
}

bool isBlank(char16_t c) { return c == 9 || c == 11 || c == 12 || c == 32; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Takes the digits of all bases at once: "4'b12" stays one number token, as the lexer doesn't
// check digits against the base.
bool isBasedDigit(char16_t c) {
  return isDigit(c) || c == u'?' || c == u'_' || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f') ||
         c == u'X' || c == u'x' || c == u'Z' || c == u'z';
}
bool isBaseLetter(char16_t c) {
  return c == u'b' || c == u'B' || c == u'o' || c == u'O' || c == u'd' || c == u'D' || c == u'h' || c == u'H';
}
// Tables rather than searches of the character lists: every character of a
// source passes through these.
constexpr std::array<bool, 128> characterTable(std::string_view characters) {
  std::array<bool, 128> table{};
  for (char c : characters) table[std::size_t(c)] = true;
  return table;
}
constexpr auto operatorCharacters = characterTable("+-*/%=!<>&|^~?:");
constexpr auto punctuationCharacters = characterTable("()[]{};,.#@$");
constexpr auto identifierCharacters =
    characterTable("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_$");
// The range test must come before the lookup, because a UTF-16 unit can be far above 127.
bool isIdentifierCharacter(char16_t c) { return c < 128 && identifierCharacters[c]; }
bool isOperatorCharacter(char16_t c) { return c < 128 && operatorCharacters[c]; }
bool isPunctuationCharacter(char16_t c) { return c < 128 && punctuationCharacters[c]; }

class Scan {
 public:
  // Every token covers at least one character: the tokens are written into
  // room for one per character, without a growth check each.
  Scan(std::u16string_view line, std::vector<Token> storage) : s_(line), n_(line.size()) {
    out_.tokens = std::move(storage);
    out_.tokens.clear();
    out_.tokens.resize(n_ + 1);
  }

  // States: 0 is ordinary text, 1 an open block comment, 2 a string continued by a backslash, 3 an
  // open attribute. Larger values count as 0.
  LexedLine run(LexerState state) {
    std::size_t i = 0;
    const std::uint32_t raw = state.rawValue > 3 ? 0 : state.rawValue;
    if (raw == 1 || raw == 3) {
      const char16_t close = raw == 1 ? u'/' : u')';
      const auto kind = raw == 1 ? TokenKind::comment : TokenKind::attribute;
      const auto p = findClose(0, close);
      if (p == npos) {
        // An empty line emits no token but keeps the comment or attribute open.
        if (n_ > 0) emit(0, n_, kind);
        return finish(raw);
      }
      emit(0, p + 2, kind);
      i = p + 2;
    } else if (raw == 2) {
      bool continued = false;
      const std::size_t end = stringEnd(0, continued);
      // On an empty line stringEnd gives 0 and nothing is emitted; the string then counts as
      // ended, and the line finishes in state 0.
      if (end >= 1) emit(0, end, TokenKind::string);
      if (continued) return finish(2);
      i = end;
    }
    return ordinary(i);
  }

 private:
  static constexpr std::size_t npos = std::size_t(-1);

  // Reads past the end give 0, which matches none of the characters looked for, so lookahead needs
  // no bounds checks.
  char16_t at(std::size_t i) const { return i < n_ ? s_[i] : 0; }
  void emit(std::size_t from, std::size_t to, TokenKind kind) {
    // Writes without a bounds check. This holds only while each token covers at least one
    // character that no other token covers.
    out_.tokens[count_++] = Token{std::int64_t(from), std::int64_t(to - from), kind};
  }
  // Cuts the unused room off and moves the result out, so a Scan can run only once.
  LexedLine finish(std::uint32_t state) {
    out_.tokens.resize(count_);
    out_.endState = LexerState{state};
    return std::move(out_);
  }

  // Position of the "*" of the first "*<close>" at or after `from`.
  std::size_t findClose(std::size_t from, char16_t close) const {
    for (std::size_t p = from; p + 1 < n_; ++p)
      if (s_[p] == u'*' && s_[p + 1] == close) return p;
    return npos;
  }

  // Returns the position past the closing quote. A backslash hides the next character, so an
  // escaped quote doesn't end the string. As the last character of the line it sets continued; a
  // string left open without it ends with the line.
  std::size_t stringEnd(std::size_t start, bool& continued) const {
    continued = false;
    for (std::size_t i = start; i < n_; ++i) {
      if (s_[i] == u'\\') {
        if (i + 1 == n_) {
          continued = true;
          return n_;
        }
        ++i;
      } else if (s_[i] == u'"') {
        return i + 1;
      }
    }
    return n_;
  }

  template <typename Predicate>
  std::size_t run(std::size_t i, Predicate pred) const {
    while (i < n_ && pred(s_[i])) ++i;
    return i;
  }
  static bool digitOrUnderscore(char16_t c) { return isDigit(c) || c == u'_'; }
  static bool tabOrSpace(char16_t c) { return c == u'\t' || c == u' '; }

  // Takes the position of the apostrophe and gives the end of the literal, or npos when no base
  // letter follows. A sign letter may precede the base and blanks may follow it, as in "8'sh FF".
  // Without digits the literal ends after the base letter.
  std::size_t basedLiteralEnd(std::size_t a) const {
    std::size_t b = a + 1;
    if (at(b) == u's' || at(b) == u'S') b = a + 2;
    if (b >= n_ || !isBaseLetter(s_[b])) return npos;
    const std::size_t d = run(b + 1, tabOrSpace);
    if (d >= n_ || !isBasedDigit(s_[d])) return b + 1;
    return run(d, isBasedDigit);
  }

  std::size_t timeUnitLength(std::size_t p) const {
    std::size_t length = 0;
    if (at(p) == u's') length = 1;
    else if (p + 1 < n_ && s_[p + 1] == u's' && u"fmnpu"sv.find(at(p)) != std::u16string_view::npos && at(p) != 0)
      length = 2;
    if (length == 0) return 0;
    const std::size_t after = p + length;
    // A unit must not run into a longer word: "10ns" has a unit of length 2, "10nsx" has none.
    return after < n_ && isIdentifierCharacter(s_[after]) ? 0 : length;
  }

  // Tries a fraction, an exponent and a time unit in turn, each only when complete: "1.5e-3" ends
  // at 6, while in "1.x" the number is just "1". Only a plain integer can be the size of a based
  // literal, so "8'hFF" goes on to basedLiteralEnd and ends at 5.
  std::size_t numberEnd(std::size_t i) const {
    const std::size_t integerEnd = run(i, digitOrUnderscore);
    std::size_t end = integerEnd;
    if (at(end) == u'.' && isDigit(at(end + 1))) end = run(end + 1, digitOrUnderscore);
    if (at(end) == u'e' || at(end) == u'E') {
      std::size_t e = end + 1;
      if (at(e) == u'+' || at(e) == u'-') ++e;
      if (isDigit(at(e))) end = run(e, digitOrUnderscore);
    }
    if (const std::size_t unit = timeUnitLength(end)) end += unit;
    if (end != integerEnd) return end;
    const std::size_t a = run(integerEnd, tabOrSpace);
    if (at(a) == u'\'' && a < n_) {
      if (const std::size_t based = basedLiteralEnd(a); based != npos) return based;
    }
    // No based literal follows, so the blanks that were looked past stay outside the token.
    return integerEnd;
  }

  LexedLine ordinary(std::size_t i) {
    while (i < n_) {
      const char16_t c = s_[i];
      // Blanks and words are most of a source: they are tried first (no
      // other case starts with a letter or "_").
      if (isBlank(c)) {
        ++i;
        continue;
      }
      if (isLetter(c) || c == u'_') {
        const std::size_t end = run(i, isIdentifierCharacter);
        emit(i, end, VerilogLexer::classifyWord(s_.substr(i, end - i)));
        i = end;
        continue;
      }
      const char16_t n = at(i + 1);
      const bool hasNext = i + 1 < n_;
      if (c == u'"') {
        bool continued = false;
        const std::size_t end = stringEnd(i + 1, continued);
        emit(i, end, TokenKind::string);
        if (continued) return finish(2);
        i = end;
      } else if (c == u'/' && hasNext && n == u'/') {
        emit(i, n_, TokenKind::comment);
        return finish(0);
      } else if (c == u'/' && hasNext && n == u'*') {
        const std::size_t p = findClose(i + 2, u'/');
        if (p == npos) {
          emit(i, n_, TokenKind::comment);
          return finish(1);
        }
        emit(i, p + 2, TokenKind::comment);
        i = p + 2;
      } else if (c == u'(' && hasNext && n == u'*' && !(i + 2 < n_ && s_[i + 2] == u')')) {
        const std::size_t p = findClose(i + 2, u')');
        if (p == npos) {
          emit(i, n_, TokenKind::attribute);
          return finish(3);
        }
        emit(i, p + 2, TokenKind::attribute);
        i = p + 2;
      } else if (c == u'$' && hasNext && (isLetter(n) || n == u'_')) {
        const std::size_t end = run(i + 1, isIdentifierCharacter);
        emit(i, end, TokenKind::systemTask);
        i = end;
      } else if (c == u'`') {
        // Inside macro texts, two backquotes or a backquote with a quote are marks of their own.
        // Otherwise the name after the backquote belongs to the token.
        const std::size_t end = hasNext && (n == u'`' || n == u'"') ? i + 2 : run(i + 1, isIdentifierCharacter);
        emit(i, end, TokenKind::directive);
        i = end;
      } else if (c == u'\\') {
        // An escaped identifier runs to the next blank, whatever it contains: "\a+b" is one token,
        // with the backslash as part of it.
        std::size_t end = i + 1;
        while (end < n_ && !isBlank(s_[end])) ++end;
        emit(i, end, TokenKind::identifier);
        i = end;
      } else if (isDigit(c)) {
        const std::size_t end = numberEnd(i);
        emit(i, end, TokenKind::number);
        i = end;
      } else if (c == u'\'') {
        // In order: an unsized literal such as "'h3", a fill literal such as "'0" or "'x", and
        // else a lone apostrophe, as in the cast "int'(x)".
        if (const std::size_t end = basedLiteralEnd(i); end != npos) {
          emit(i, end, TokenKind::number);
          i = end;
        } else if (hasNext && u"01xXzZ"sv.find(n) != std::u16string_view::npos &&
                   !(i + 2 < n_ && isIdentifierCharacter(s_[i + 2]))) {
          emit(i, i + 2, TokenKind::number);
          i += 2;
        } else {
          emit(i, i + 1, TokenKind::punctuation);
          ++i;
        }
      } else if (isOperatorCharacter(c)) {
        std::size_t end = i + 1;
        while (end < n_ && isOperatorCharacter(s_[end]) &&
               !(s_[end] == u'/' && (at(end + 1) == u'/' || at(end + 1) == u'*')))
          ++end;
        emit(i, end, TokenKind::operator_);
        i = end;
      } else if (isPunctuationCharacter(c)) {
        emit(i, i + 1, TokenKind::punctuation);
        ++i;
      } else {
        // Other characters, such as a carriage return or a letter outside ASCII, are skipped and
        // leave a gap between tokens.
        ++i;
      }
    }
    return finish(0);
  }

  std::u16string_view s_;
  std::size_t n_;
  LexedLine out_;
  std::size_t count_ = 0;
};

}  // namespace

const std::unordered_set<std::string_view>& VerilogLexer::reservedWords() { return wordSets().keywords; }
const std::unordered_set<std::string_view>& VerilogLexer::dataTypeWords() { return wordSets().types; }

TokenKind VerilogLexer::classifyWord(std::u16string_view word) {
  const WordSets& sets = wordSets();
  // The reserved words all begin with a small letter, so this turns most other words away before
  // any hashing.
  if (word.size() > sets.longestWord || word.empty() || word[0] < u'a' || word[0] > u'z')
    return TokenKind::identifier;
  char buffer[32];
  for (std::size_t k = 0; k < word.size(); ++k) {
    // Must come before the narrowing to char, which could turn a character outside ASCII into a
    // letter: U+0161 would become "a".
    if (word[k] >= 128) return TokenKind::identifier;
    buffer[k] = char(word[k]);
  }
  return sets.kinds.find(std::string_view(buffer, word.size()));
}

// The scan writes into room for a token per character; what it hands back
// holds just the tokens, so a file's kept token lists are not a token per
// character of it.
LexedLine VerilogLexer::lex(std::u16string_view line, LexerState state) const {
  // One buffer per thread, so that lines can be lexed on several threads at once. It is moved into
  // the scan and back again, which keeps its capacity for the next line.
  thread_local std::vector<Token> scratch;
  LexedLine lexed = Scan(line, std::move(scratch)).run(state);
  LexedLine exact{{lexed.tokens.begin(), lexed.tokens.end()}, lexed.endState};
  scratch = std::move(lexed.tokens);
  return exact;
}

// Lets the caller pass in a vector to reuse. Its old tokens are discarded, and the result keeps
// whatever spare capacity the vector has.
LexedLine VerilogLexer::lex(std::u16string_view line, LexerState state, std::vector<Token> storage) const {
  return Scan(line, std::move(storage)).run(state);
}

}  // namespace quarnel
