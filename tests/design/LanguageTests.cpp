/*
 * Checks the choice of a language by file extension, the lexer for a language and the JSON names
 * of languages and token kinds.
 */
#include "design/Language.hpp"
#include "support/Json.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using enum TokenKind;

TEST(Language, FromExtensionAndLexer) {
  using enum Language;
  // Extensions come without a dot and in any case; an unknown or empty one gives plain text.
  const std::pair<const char*, Language> cases[] = {{"V", verilog},  {"sv", systemVerilog}, {"SV", systemVerilog},
                                                    {"XDC", sdc},    {"Tcl", tcl},          {"qsf", tcl},
                                                    {"vhd", vhdl},   {"ys", yosysScript},   {"txt", plainText},
                                                    {"", plainText}, {"verilog", verilog},  {"svh", systemVerilog}};
  for (const auto& [extension, language] : cases) EXPECT_EQ(languageFromExtension(extension), language) << extension;
  // VHDL has a lexer that can be called, but it yields no tokens.
  EXPECT_TRUE(lexerFor(vhdl)->lex(u"wire x;", {}).tokens.empty());
  EXPECT_EQ(lexerFor(systemVerilog)->lex(u"wire", {}).tokens.size(), 1u);
  EXPECT_EQ(encodeJson(systemTask).dump(), "\"systemTask\"");
  EXPECT_EQ(encodeJson(yosysScript).dump(), "\"yosysScript\"");
  // The trailing underscore is there because operator is a C++ keyword; the JSON name leaves it
  // out.
  EXPECT_EQ(encodeJson(operator_).dump(), "\"operator\"");
  // Unlike extensions, JSON names must match in case.
  EXPECT_FALSE(decodeJsonText<Language>("\"SystemVerilog\"").has_value());
  EXPECT_EQ(decodeJsonText<Language>("\"systemVerilog\""), systemVerilog);
}

}  // namespace
}  // namespace quarnel
