#pragma once

#include "design/Lexer.hpp"

#include <array>
#include <memory>
#include <string_view>
#include <utility>

namespace quarnel {

enum class Language { verilog, systemVerilog, vhdl, pcf, lpf, cst, ccf, sdc, yosysScript, tcl, plainText };

constexpr auto jsonNames(Language) {
  using P = std::pair<Language, std::string_view>;
  using enum Language;
  return std::array{P{verilog, "verilog"}, P{systemVerilog, "systemVerilog"}, P{vhdl, "vhdl"},
                    P{pcf, "pcf"},         P{lpf, "lpf"},                     P{cst, "cst"},
                    P{ccf, "ccf"},         P{sdc, "sdc"},                     P{yosysScript, "yosysScript"},
                    P{tcl, "tcl"},         P{plainText, "plainText"}};
}

/// The language of a file from its extension (without the dot), in any case.
Language languageFromExtension(std::string_view extension);

/// The lexer that colours a language; shared and immutable.
std::shared_ptr<const Lexer> lexerFor(Language language);

}  // namespace quarnel
