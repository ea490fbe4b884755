#include "design/Language.hpp"

#include "design/VerilogLexer.hpp"

#include <algorithm>
#include <string>

namespace quarnel {

Language languageFromExtension(std::string_view extension) {
  std::string e(extension);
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
  switch (language) {
    case Language::verilog:
    case Language::systemVerilog: return verilogLexer;
    default: return plainLexer;  // the command languages have no lexer of their own yet
  }
}

}  // namespace quarnel
