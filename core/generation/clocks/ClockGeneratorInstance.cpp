// The instance of a clock and its place in the user's top module.

#include "generation/clocks/ClockGenerator.hpp"
#include "design/ModuleName.hpp"
#include "design/VerilogLexer.hpp"
#include "support/DecimalText.hpp"
#include "support/ListText.hpp"
#include "support/Regex.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quarnel {

namespace {

/// The signal as Verilog reads it back: a plain identifier as it is, an
/// escaped one (printable ASCII after the backslash) with its closing
/// space; nothing for anything else, which would change the user's source.
std::optional<std::string> signalText(std::string_view signal) {
  if (isPlainIdentifier(signal)) return std::string(signal);
  auto name = signal;
  if (name.ends_with(' ')) name.remove_suffix(1);
  if (name.size() < 2 || name[0] != '\\') return std::nullopt;
  if (!std::ranges::all_of(name.substr(1), [](char c) { return c > ' ' && c < 127; })) return std::nullopt;
  return std::string(name) + " ";
}

/// Just past the ";" that ends the header of the module from `moduleLine`
/// (its name, parameters and ports), as an offset in the document.
std::optional<std::int64_t> headerEnd(const TextDocument& document, std::int64_t moduleLine) {
  const VerilogLexer lexer;
  LexerState state;
  const auto& starts = document.lines().lineStarts;
  std::int64_t depth = 0;
  for (std::int64_t i = 0; i < document.lineCount(); ++i) {
    const auto line = document.line(i);
    const auto lexed = lexer.lex(line, state);
    state = lexed.endState;
    if (i < moduleLine) continue;
    for (const auto& token : lexed.tokens) {
      using enum TokenKind;
      if (token.kind == comment || token.kind == string || token.kind == attribute || token.kind == directive) continue;
      const auto text = line.substr(std::size_t(token.location), std::size_t(token.length));
      if (text == u"(") ++depth;
      else if (text == u")") --depth;
      else if (text == u";" && depth <= 0) return starts[std::size_t(i)] + token.location + 1;
    }
  }
  return std::nullopt;
}

}  // namespace

std::string ClockGenerator::outputWire(const ClockRequest& request, std::size_t i) {
  return request.name + "_clk" + (i == 0 ? std::string() : std::to_string(i));
}

bool ClockGenerator::drivesWire(std::string_view name, std::string_view signal) {
  if (name.empty() || !signal.starts_with(name) || signal.size() <= name.size() || signal[name.size()] != '_')
    return false;
  const auto rest = signal.substr(name.size() + 1);
  if (rest == "locked") return true;
  if (!rest.starts_with("clk")) return false;
  return std::ranges::all_of(rest.substr(3), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::size_t> ClockGenerator::askedOutputs(const ClockRequest& request) {
  const auto passed = PLLPlanner::passedOnOutput(request);
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < request.outputs.size(); ++i)
    if (i != passed) asked.push_back(i);
  return asked;
}

std::string ClockGenerator::carriedText(const ClockRequest& request) {
  std::vector<std::string> pieces;
  for (const auto i : askedOutputs(request))
    pieces.push_back((pieces.empty() ? outputWire(request, i) + " carries the " : outputWire(request, i) + " the ") +
                     formatDecimal(request.outputs[i].mhz) + " MHz");
  if (pieces.empty()) return {};
  return conjunctionText(pieces) + " asked for";
}

std::optional<std::string> ClockGenerator::instanceText(const ClockRequest& request, std::string_view signal) {
  const auto driver = signalText(signal);
  if (!driver || !isValidModuleName(request.name)) return std::nullopt;
  const auto& a = request.name;
  std::vector<std::string> wires, connections{".clock_in(" + *driver + ")"};
  for (std::size_t i = 0; i < request.outputs.size(); ++i) {
    const auto wire = outputWire(request, i);
    wires.push_back(wire);
    connections.push_back("." + PLLPlanner::portName(i) + "(" + wire + ")");
  }
  wires.push_back(a + "_locked");
  connections.push_back(".locked(" + a + "_locked)");
  return fmt::format("wire {};\n{} u_{} (\n    {}\n);", fmt::join(wires, ", "), a, a, fmt::join(connections, ",\n    "));
}

std::optional<std::string> ClockGenerator::insertingInstance(const std::string_view whole, std::string_view top,
                                                             std::string_view source) {
  auto instance = whole;
  auto document = TextDocument::fromUtf8(source);
  const auto count = document.lineCount();
  // The name comes from the project: a pattern that won't compile (a name
  // that is no UTF-8) finds no module.
  const auto moduleLine = Regex::make("^\\s*module\\s+" + Regex::escape(top) + "\\b");
  if (!moduleLine) return std::nullopt;
  static const Regex endLine("^\\s*endmodule\\b");
  std::int64_t start = 0;
  while (start < count && !moduleLine->contains(utf8FromUtf16(document.line(start)))) ++start;
  if (start == count) return std::nullopt;
  std::int64_t end = start;
  while (end < count && !endLine.contains(utf8FromUtf16(document.line(end)))) ++end;
  if (end == count) return std::nullopt;

  // The body's indent: of its first line past the header when there is one
  // (a port list may be indented otherwise).
  const auto header = headerEnd(document, start);
  const bool inModule = header && *header <= document.lines().lineStarts[std::size_t(end)];
  const auto bodyStart = inModule ? document.lines().line(*header) + 1 : start + 1;
  std::string indent = "    ";
  for (auto i = bodyStart; i < end; ++i) {
    const auto line = utf8FromUtf16(document.line(i));
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    indent = line.substr(0, first);
    break;
  }
  // New lines end like the module's own line, so a CR LF file stays CR LF.
  const auto& starts = document.lines().lineStarts;
  const auto moduleEnd = starts[std::size_t(start)] + std::int64_t(document.line(start).size());
  const auto lineEnd = utf8FromUtf16(std::u16string_view(document.text()).substr(
      std::size_t(moduleEnd), std::size_t(starts[std::size_t(start) + 1] - moduleEnd)));
  // The wires are declared after the header, ahead of any use the top's
  // logic makes of them; the instance goes at the end.
  std::string_view declaration;
  if (instance.starts_with("wire ")) {
    const auto cut = std::min(instance.find('\n'), instance.size());
    declaration = instance.substr(0, cut);
    instance.remove_prefix(std::min(cut + 1, instance.size()));
  }
  if (declaration.empty() || !inModule) {
    declaration = {};
    instance = whole;
  }
  std::string block = lineEnd;
  std::size_t from = 0;
  while (true) {
    const auto to = instance.find('\n', from);
    const auto piece = instance.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from);
    block += (piece.empty() ? std::string() : indent + std::string(piece)) + lineEnd;
    if (to == std::string_view::npos) break;
    from = to + 1;
  }
  document.replace(starts[std::size_t(end)], 0, utf16FromUtf8(block));
  if (!declaration.empty()) document.replace(*header, 0, utf16FromUtf8(lineEnd + indent + std::string(declaration)));
  return document.utf8();
}

}  // namespace quarnel
