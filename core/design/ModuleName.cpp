/*
 * Decides whether a text can serve as a module name. A test of the characters comes first, then a
 * lookup among the reserved words of the language concerned. The plain test refuses "$", the test
 * for a language allows it after the first character, and the strictest check applies both with
 * the SystemVerilog words.
 */
#include "design/ModuleName.hpp"

#include "design/VerilogLexer.hpp"

#include <unordered_set>

namespace quarnel {

namespace {

// The reserved words of Verilog (IEEE 1364-2005), data types included.
const std::unordered_set<std::string_view>& verilogReservedWords() {
  // Built once on first use; the views point to string literals, which live as long as the
  // program.
  static const std::unordered_set<std::string_view> words{
      "always", "and", "assign", "automatic", "begin", "buf", "bufif0", "bufif1", "case", "casex", "casez",
      "cell", "cmos", "config", "deassign", "default", "defparam", "design", "disable", "edge", "else", "end",
      "endcase", "endconfig", "endfunction", "endgenerate", "endmodule", "endprimitive", "endspecify",
      "endtable", "endtask", "event", "for", "force", "forever", "fork", "function", "generate", "genvar",
      "highz0", "highz1", "if", "ifnone", "incdir", "include", "initial", "inout", "input", "instance",
      "integer", "join", "large", "liblist", "library", "localparam", "macromodule", "medium", "module", "nand",
      "negedge", "nmos", "nor", "noshowcancelled", "not", "notif0", "notif1", "or", "output", "parameter",
      "pmos", "posedge", "primitive", "pull0", "pull1", "pulldown", "pullup", "pulsestyle_ondetect",
      "pulsestyle_onevent", "rcmos", "real", "realtime", "reg", "release", "repeat", "rnmos", "rpmos", "rtran",
      "rtranif0", "rtranif1", "scalared", "showcancelled", "signed", "small", "specify", "specparam", "strong0",
      "strong1", "supply0", "supply1", "table", "task", "time", "tran", "tranif0", "tranif1", "tri", "tri0",
      "tri1", "triand", "trior", "trireg", "unsigned", "use", "uwire", "vectored", "wait", "wand", "weak0",
      "weak1", "while", "wire", "wor", "xnor", "xor"};
  return words;
}

// "$" is Verilog's own but no part of a name that tool scripts take.
bool isModuleIdentifier(std::string_view name, bool dollars) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  // The empty name is refused before its first character is read. With dollars allowed "cpu$1"
  // passes, while "1cpu" and "$cpu" fail either way.
  if (name.empty() || !letter(name.front())) return false;
  for (char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9') && !(dollars && c == '$')) return false;
  return true;
}

}  // namespace

bool isPlainIdentifier(std::string_view name) { return isModuleIdentifier(name, false); }

bool isValidModuleName(std::string_view name) {
  return isPlainIdentifier(name) && isModuleNameIn(name, Language::systemVerilog);
}

bool isModuleNameIn(std::string_view name, Language language) {
  if (!isModuleIdentifier(name, true)) return false;
  // Only plain Verilog has its own list, so "logic" is a valid name there. Every other language,
  // plain text included, is held to the lexer's reserved and data type words. Case matters:
  // "Module" is not the reserved word "module".
  if (language == Language::verilog) return !verilogReservedWords().contains(name);
  return !VerilogLexer::reservedWords().contains(name) && !VerilogLexer::dataTypeWords().contains(name);
}

}  // namespace quarnel
