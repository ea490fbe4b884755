// The top module's other users of a clock's input moved onto the output
// that hands the input on: a PLL on its own pad is that pad's only load.

#include "generation/clocks/ClockGenerator.hpp"
#include "design/VerilogLexer.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>

namespace quarnel {

namespace {

// Holds a copy of the text, so it stays valid while the document is edited; `at` keeps meaning the
// unedited document.
struct Lexeme {
  std::u16string text;
  std::int64_t at = 0;  ///< UTF-16 offset in the document
  TokenKind kind = TokenKind::identifier;
};

// The lexer's state is carried from line to line, so a block comment that spans several lines
// stays a comment. Names in comments, strings, attributes and directives never reach the scan, so
// they are neither counted nor rewritten.
std::vector<Lexeme> significantLexemes(const TextDocument& document) {
  const VerilogLexer lexer;
  LexerState state;
  std::vector<Lexeme> lexemes;
  const auto& starts = document.lines().lineStarts;
  for (std::int64_t i = 0; i < document.lineCount(); ++i) {
    const auto line = document.line(i);
    const auto lexed = lexer.lex(line, state);
    state = lexed.endState;
    for (const auto& token : lexed.tokens) {
      using enum TokenKind;
      if (token.kind == comment || token.kind == string || token.kind == attribute || token.kind == directive) continue;
      lexemes.push_back({std::u16string(line.substr(std::size_t(token.location), std::size_t(token.length))),
                         starts[std::size_t(i)] + token.location, token.kind});
    }
  }
  return lexemes;
}

// The two positions are indices into the lexeme list, not document offsets.
struct ClockInstance {
  std::size_t first = 0;                   ///< the module name
  std::size_t close = 0;                   ///< the connections' ")"
  std::optional<std::u16string> passedOn;  ///< what the output is connected to
};

/// Where the top module uses the input signal, by lexeme.
struct InputUses {
  std::vector<std::size_t> plain;
  std::vector<std::size_t> implicit;  ///< ".clk" connections, which name the signal by the port
  std::vector<ClockInstance> instances;
  std::int64_t headerEnd = 0;  ///< just past the ";" of the module's header
};

// Keeps a reference and views rather than copies, so the lexemes and the three names must outlive
// it; usesIn makes one for a single run.
class UseScan {
 public:
  UseScan(const std::vector<Lexeme>& lexemes, std::u16string_view module, std::u16string_view signal,
          std::u16string_view output)
      : l_(lexemes), module_(module), signal_(signal), output_(output) {}

  // Walks from the ";" of the top's header to its "endmodule". Nothing comes back when the module
  // or its end is not found, so callers leave the source as it is.
  std::optional<InputUses> run(std::u16string_view top) {
    std::size_t k = 0;
    while (k + 1 < l_.size() && !(is(k, u"module") && is(k + 1, top))) ++k;
    if (k + 1 >= l_.size()) return std::nullopt;
    // Starts past "module" and the name, which steps over the port list: the input's own
    // declaration there is not a use.
    k = statementEnd(k + 2);
    InputUses uses;
    if (k < l_.size()) uses.headerEnd = l_[k].at + 1;
    for (++k; k < l_.size() && !is(k, u"endmodule"); ++k) {
      // Port declarations in the body are stepped over for the same reason.
      if (is(k, u"input") || is(k, u"output") || is(k, u"inout")) {
        k = statementEnd(k);
      } else if (l_[k].kind == TokenKind::identifier && is(k, module_)) {
        // Jumping to the closing ")" keeps the instance's own connection to the input out of the
        // uses; that one has to stay on the pad.
        if (auto instance = clockInstance(k)) {
          k = instance->close;
          uses.instances.push_back(std::move(*instance));
        }
      } else if (l_[k].kind == TokenKind::identifier && is(k, signal_)) {
        // After a ".", the name is a port or a member, not the signal: in ".clk(x)" and "u0.clk"
        // it is no use. Only ".clk" between "(" or "," and "," or ")" connects the signal
        // implicitly.
        if (!(k > 0 && is(k - 1, u"."))) uses.plain.push_back(k);
        else if (k > 1 && (is(k - 2, u"(") || is(k - 2, u",")) && (is(k + 1, u",") || is(k + 1, u")")))
          uses.implicit.push_back(k);
      }
    }
    if (k >= l_.size()) return std::nullopt;
    return uses;
  }

 private:
  bool is(std::size_t k, std::u16string_view text) const { return k < l_.size() && l_[k].text == text; }

  /// The ";" that ends the statement from `k`, past any parentheses.
  std::size_t statementEnd(std::size_t k) const {
    for (std::int64_t depth = 0; k < l_.size(); ++k) {
      if (is(k, u"(")) ++depth;
      else if (is(k, u")")) --depth;
      else if (is(k, u";") && depth <= 0) break;
    }
    return k;
  }

  // The index of the ")" that matches the "(" at `open`, or the lexeme count when it is never
  // closed.
  std::size_t closing(std::size_t open) const {
    std::int64_t depth = 0;
    for (auto k = open; k < l_.size(); ++k) {
      if (is(k, u"(")) ++depth;
      else if (is(k, u")") && --depth == 0) return k;
    }
    return l_.size();
  }

  /// `module #(…) name [range] (…)` from its first lexeme.
  std::optional<ClockInstance> clockInstance(std::size_t first) const {
    auto k = first + 1;
    // An unclosed parameter list puts k past the end, which the next test catches.
    if (is(k, u"#") && is(k + 1, u"(")) k = closing(k + 1) + 1;
    if (k >= l_.size() || l_[k].kind != TokenKind::identifier) return std::nullopt;
    ++k;
    while (is(k, u"[")) {
      while (k < l_.size() && !is(k, u"]")) ++k;
      ++k;
    }
    if (!is(k, u"(")) return std::nullopt;
    ClockInstance instance{first, closing(k), std::nullopt};
    if (instance.close >= l_.size()) return std::nullopt;
    // Looks for five lexemes in a row: ".", the output's port, "(", an identifier and ")".
    for (auto c = k; c + 4 <= instance.close; ++c)
      if (is(c, u".") && is(c + 1, output_) && is(c + 2, u"(") && is(c + 4, u")") &&
          l_[c + 3].kind == TokenKind::identifier)
        instance.passedOn = l_[c + 3].text;
    return instance;
  }

  const std::vector<Lexeme>& l_;
  std::u16string_view module_, signal_, output_;
};

// A request without an input port means "clk". The closing space of an escaped name is dropped
// before the name is compared with lexemes.
std::u16string signalOf(const ClockRequest& request) {
  auto signal = request.inputPort.value_or("clk");
  if (signal.ends_with(' ')) signal.pop_back();
  return utf16FromUtf8(signal);
}

// The converted names are locals that live through the run. The result holds indices and strings
// of its own, so it may outlast them.
std::optional<InputUses> usesIn(const std::vector<Lexeme>& lexemes, std::string_view top, const ClockRequest& request,
                                std::size_t output) {
  const auto module = utf16FromUtf8(request.name), signal = signalOf(request),
             port = utf16FromUtf8(PLLPlanner::portName(output));
  return UseScan(lexemes, module, signal, port).run(utf16FromUtf8(top));
}

}  // namespace

// Output 0 is only a filler here: it affects `passedOn` alone, which this test does not read. A
// top that is not found counts as no use.
bool ClockGenerator::usesInputElsewhere(std::string_view source, std::string_view top, const ClockRequest& request) {
  const auto document = TextDocument::fromUtf8(source);
  const auto uses = usesIn(significantLexemes(document), top, request, 0);
  return uses && (!uses->plain.empty() || !uses->implicit.empty());
}

std::optional<std::string> ClockGenerator::passingInputOn(std::string_view source, std::string_view top,
                                                          const ClockRequest& request, std::size_t output) {
  auto document = TextDocument::fromUtf8(source);
  const auto lexemes = significantLexemes(document);
  const auto uses = usesIn(lexemes, top, request, output);
  if (!uses || uses->instances.empty()) return std::nullopt;
  const auto& instance = uses->instances.front();
  // A wire already connected to the output is reused; otherwise the output gets the name that the
  // instance text would give it.
  const auto wire = instance.passedOn.value_or(utf16FromUtf8(outputWire(request, output)));

  struct Edit {
    std::int64_t at = 0;
    std::int64_t length = 0;
    std::u16string text;
  };
  std::vector<Edit> edits;
  for (const auto k : uses->plain) edits.push_back({lexemes[k].at, std::int64_t(lexemes[k].text.size()), wire});
  // The port's name must stay, so the connection is spelled out after it: ".clk" becomes
  // ".clk(pll_clk1)" for output 1 of a request named pll.
  for (const auto k : uses->implicit)
    edits.push_back({lexemes[k].at + std::int64_t(lexemes[k].text.size()), 0, u"(" + wire + u")"});
  if (!instance.passedOn) {
    // An instance without the output gets it, and its wire after the
    // header, before the uses just moved onto it.
    const auto& first = lexemes[instance.first];
    const auto line = document.lines().line(first.at);
    const auto lineStart = document.lines().lineStarts[std::size_t(line)];
    // What precedes the instance on its line; its leading blanks indent the new wire like the
    // instance.
    const auto lead = document.text().substr(std::size_t(lineStart), std::size_t(first.at - lineStart));
    const auto indent = lead.substr(0, lead.find_first_not_of(u" \t"));
    const auto lineEnd = document.text().find(u"\r\n") != std::u16string::npos ? u"\r\n" : u"\n";
    edits.push_back({uses->headerEnd, 0, lineEnd + std::u16string(indent) + u"wire " + wire + u";"});
    edits.push_back({lexemes[instance.close].at, 0,
                     u", ." + utf16FromUtf8(PLLPlanner::portName(output)) + u"(" + wire + u")"});
  }
  // Edits run from the last offset to the first, since all offsets refer to the unedited text.
  // With edits at 40 and 90, doing 90 first leaves 40 where it was.
  std::ranges::sort(edits, std::greater{}, &Edit::at);
  for (const auto& edit : edits) document.replace(edit.at, edit.length, edit.text);
  return document.utf8();
}

}  // namespace quarnel
