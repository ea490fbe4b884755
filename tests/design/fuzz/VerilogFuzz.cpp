// Fuzz target: any text lexed as Verilog and as each command dialect line
// by line, scanned for its structure and indexed as a file of a design,
// never a crash or a hang.

#include "design/CommandLexer.hpp"
#include "design/ModuleIndex.hpp"
#include "design/VerilogLexer.hpp"
#include "design/VerilogStructure.hpp"
#include "support/TextDocument.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

namespace {

void lexLines(const Lexer& lexer, std::u16string_view text) {
  LexerState state;
  for (std::size_t start = 0; start <= text.size();) {
    const auto end = std::min(text.find(u'\n', start), text.size());
    state = lexer.lex(text.substr(start, end - start), state).endState;
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string text = utf16FromUtf8(bytes);
  lexLines(VerilogLexer(), text);
  using D = CommandLexer::Dialect;
  for (const D* dialect : {&D::pcf(), &D::lpf(), &D::cst(), &D::ccf(), &D::sdc(), &D::yosysScript(), &D::tcl()})
    lexLines(CommandLexer(*dialect), text);
  ModuleIndex index;
  index.update("/design/a.v", text);
  const auto declarations = index.declarationsByModule();
  for (const auto& [module, declaration] : declarations) {
    (void)index.ports(module);
    (void)ModuleIndex::collectSignals(module, "top", 0, {}, ModuleIndex::signalDepthLimit, declarations);
    break;
  }
  (void)index.declarationsByFileName({"SB_IO"});
  return 0;
}
