/*
 * Builds a console line from a per-style table of escape code, indent and symbol.
 */
#include "workspace/ConsoleLine.hpp"

namespace quarnel {

namespace {

struct Look {
  std::string_view code;
  std::string_view indent;
  std::string_view symbol;  ///< with its blank; empty for none
};

Look lookOf(ConsoleLine::Style style) {
  using S = ConsoleLine::Style;
  // U+FE0E asks for the text form of the sign rather than the emoji, which could ignore the escape
  // colour.
  static constexpr std::string_view warning = "\u26A0\uFE0E ";
  switch (style) {
    case S::note: return {"33", "", warning};
    case S::header: return {"1", "", "\u25B6 "};
    case S::command: return {"2", "", ""};
    case S::succeeded: return {"32", "", "\u2713 "};
    case S::failed: return {"31", "", "\u2717 "};
    case S::cancelled: return {"33", "", "\u25A0 "};
    case S::comparison: return {"2", "", "\u0394 "};
    case S::seedMet: return {"32", "  ", "\u2713 "};
    case S::seedMissed: return {"33", "  ", warning};
    case S::seedFailed: return {"31", "  ", "\u2717 "};
  }
  // The switch has no default, so only a value outside the enumerators gets here, and it is
  // printed plain.
  return {"0", "", ""};
}

}  // namespace

// Leaves the style switched on, so a caller using this directly must append the reset itself, as
// `text` does.
std::string ConsoleLine::styled(Style style, std::string_view text) {
  const Look look = lookOf(style);
  std::string line = "\x1b[";
  return line.append(look.code).append("m").append(look.indent).append(look.symbol).append(text);
}

std::string ConsoleLine::text(Style style, std::string_view text, std::string_view end) {
  return styled(style, text).append("\x1b[0m").append(end);
}

}  // namespace quarnel
