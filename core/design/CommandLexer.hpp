#pragma once

#include "design/Lexer.hpp"

#include <string>
#include <string_view>
#include <unordered_set>

namespace quarnel {

/// The lexer of the line-of-commands languages: pin constraints (PCF, LPF,
/// CST, CCF), SDC/XDC, Tcl and yosys scripts. One scan serves them all; a
/// dialect says how each treats comments, options, variables, brackets and
/// strings. States: 0 a new command starts the next line, 1 inside a string
/// that goes on (multi-line dialects only), 2 after a line-ending backslash;
/// any other value reads as 2.
class CommandLexer final : public Lexer {
 public:
  enum class HashComments { none, anywhere, commandStart };

  struct Dialect {
    std::unordered_set<std::string> commands;  ///< keywords at a command start
    std::unordered_set<std::string> keywords;  ///< keywords anywhere
    bool caseInsensitive = false;                      ///< the sets hold lower-case words
    HashComments hashComments = HashComments::none;
    bool slashComments = false;
    bool dashOptions = false;
    bool keyValueProperties = false;
    bool variables = false;
    bool tclBrackets = false;
    bool multilineStrings = false;
    std::u16string delimiters;

    static const Dialect& pcf();
    static const Dialect& lpf();
    static const Dialect& cst();
    static const Dialect& ccf();
    static const Dialect& sdc();
    static const Dialect& yosysScript();
    static const Dialect& tcl();
  };

  explicit CommandLexer(const Dialect& dialect) : dialect_(&dialect) {}
  LexedLine lex(std::u16string_view line, LexerState state) const override;

  static bool isNumber(std::u16string_view word);

 private:
  const Dialect* dialect_;
};

}  // namespace quarnel
