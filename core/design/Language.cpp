/*
 * Maps a file extension to a language, and a language to the lexer that colours it, so a caller
 * gets from a file name to tokens in two calls. Both steps end in plain text when nothing better
 * fits. The lexers are built on the first request and then shared by all callers.
 */
#include "design/Language.hpp"

#include "design/CommandLexer.hpp"
#include "design/VerilogLexer.hpp"

#include <algorithm>
#include <string>

namespace quarnel {

Language languageFromExtension(std::string_view extension) {
  std::string e(extension);
  // Only A to Z are folded, whatever the locale: "SV" becomes "sv", while bytes outside ASCII stay
  // as they are. Names in the table must therefore be lower case to match.
  std::ranges::transform(e, e.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  using enum Language;
  static constexpr std::pair<std::string_view, Language> table[] = {
      {"v", verilog},  {"vh", verilog},   {"vlg", verilog},     {"verilog", verilog}, {"sv", systemVerilog},
      {"svh", systemVerilog}, {"vhd", vhdl}, {"vhdl", vhdl},   {"pcf", pcf},         {"lpf", lpf},
      {"cst", cst},    {"ccf", ccf},      {"sdc", sdc},         {"xdc", sdc},         {"ys", yosysScript},
      {"tcl", tcl},    {"qsf", tcl},      {"qpf", tcl}};
  for (const auto& [name, language] : table)
    if (name == e) return language;
  return plainText;
}

std::shared_ptr<const Lexer> lexerFor(Language language) {
  static const auto verilogLexer = std::make_shared<const VerilogLexer>();
  static const auto plainLexer = std::make_shared<const PlainTextLexer>();
  using D = CommandLexer::Dialect;
  static const auto command = [](const D& dialect) { return std::make_shared<const CommandLexer>(dialect); };
  static const auto pcf = command(D::pcf()), lpf = command(D::lpf()), cst = command(D::cst()),
                    ccf = command(D::ccf()), sdc = command(D::sdc()), yosys = command(D::yosysScript()),
                    tcl = command(D::tcl());
  switch (language) {
    case Language::verilog:
    case Language::systemVerilog: return verilogLexer;
    case Language::pcf: return pcf;
    case Language::lpf: return lpf;
    case Language::cst: return cst;
    case Language::ccf: return ccf;
    case Language::sdc: return sdc;
    case Language::yosysScript: return yosys;
    case Language::tcl: return tcl;
    // VHDL is a known language without a lexer of its own, so it gets no colours.
    case Language::vhdl:
    case Language::plainText: break;
  }
  return plainLexer;
}

}  // namespace quarnel
