#include "simulation/CellStubs.hpp"

#include "design/VerilogLexer.hpp"
#include "design/VerilogStructure.hpp"
#include "support/Regex.hpp"
#include "support/TextDocument.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <vector>

namespace quarnel {

namespace {

bool among(std::u16string_view word, std::initializer_list<std::u16string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// What statements of a module's body take a block that ends with a word
// of its own: the statements a body's declarations never sit in.
bool opensBlock(std::u16string_view word) {
  return among(word, {u"task", u"specify", u"generate", u"begin", u"case", u"casex", u"casez", u"fork", u"randcase"});
}
bool closesBlock(std::u16string_view word) {
  return among(word, {u"endtask", u"endspecify", u"endgenerate", u"end", u"endcase", u"join", u"join_any", u"join_none"});
}
bool startsDeclaration(std::u16string_view word) {
  return among(word, {u"input", u"output", u"inout", u"parameter", u"localparam"});
}

// One pass over the library's lines: the text outside modules and each
// module's header as they are; in a body only the declarations at its top
// level (a function whole, as a parameter may call it) and the directive
// lines, whose conditions must stay paired. Every line keeps its number.
class Stubber {
 public:
  std::u16string take(std::u16string_view text) {
    const VerilogLexer lexer;
    LexerState state;
    LexedLine lexed;
    for (std::size_t from = 0; from <= text.size();) {
      auto end = text.find(u'\n', from);
      if (end == std::u16string_view::npos) end = text.size();
      auto line = text.substr(from, end - from);
      if (line.ends_with(u'\r')) line.remove_suffix(1);
      lexed = lexer.lex(line, state, std::move(lexed.tokens));
      state = lexed.endState;
      readLine(line, lexed.tokens);
      if (end == text.size()) break;
      out_ += u'\n';
      from = end + 1;
    }
    return std::move(out_);
  }

 private:
  enum class Place { outside, header, body };
  enum class Keep { nothing, declaration, function };

  bool emitting() const { return place_ != Place::body || keep_ != Keep::nothing; }

  void readLine(std::u16string_view line, const std::vector<Token>& tokens) {
    if (place_ == Place::body && keep_ == Keep::nothing && (continued_ || directiveLine(line, tokens))) {
      out_ += line;
      continued_ = line.ends_with(u'\\');
      return;
    }
    std::size_t start = emitting() ? 0 : std::u16string_view::npos;
    // The attributes just before a declaration are its own.
    std::optional<std::size_t> attributes;
    for (const Token& token : tokens) {
      const auto at = std::size_t(token.location), after = at + std::size_t(token.length);
      if (token.kind == TokenKind::attribute && !attributes) attributes = at;
      if (token.kind == TokenKind::comment || token.kind == TokenKind::string || token.kind == TokenKind::attribute)
        continue;
      const auto word = line.substr(at, std::size_t(token.length));
      const bool was = emitting();
      readToken(word);
      if (!was && emitting()) {
        // A declaration keeps its indent, or one blank after what went before it.
        start = attributes.value_or(at);
        if (line.substr(0, start).find_first_not_of(u" \t") == std::u16string_view::npos) start = 0;
        else out_ += u' ';
      } else if (was && !emitting()) {
        out_ += line.substr(start, after - start);
        start = std::u16string_view::npos;
      }
      attributes.reset();
    }
    if (start != std::u16string_view::npos) out_ += line.substr(start);
  }

  static bool directiveLine(std::u16string_view line, const std::vector<Token>& tokens) {
    const auto first = std::ranges::find_if(tokens, [](const Token& t) { return t.kind != TokenKind::comment; });
    if (first == tokens.end() || first->kind != TokenKind::directive) return false;
    return VerilogStructure::isDirectiveLine(
        utf8FromUtf16(line.substr(std::size_t(first->location), std::size_t(first->length))));
  }

  void readToken(std::u16string_view word) {
    switch (place_) {
      case Place::outside:
        if (word == u"module" || word == u"macromodule") place_ = Place::header, brackets_ = 0;
        return;
      case Place::header:
        if (word == u"(") ++brackets_;
        else if (word == u")") --brackets_;
        else if (word == u";" && brackets_ <= 0) place_ = Place::body, depth_ = 0, keep_ = Keep::nothing;
        return;
      case Place::body: return readBodyToken(word);
    }
  }

  void readBodyToken(std::u16string_view word) {
    switch (keep_) {
      case Keep::declaration:
        if (among(word, {u"(", u"[", u"{"})) ++brackets_;
        else if (among(word, {u")", u"]", u"}"})) --brackets_;
        else if (word == u";" && brackets_ <= 0) keep_ = Keep::nothing;
        return;
      case Keep::function:
        if (word == u"endfunction") keep_ = Keep::nothing;
        return;
      case Keep::nothing: break;
    }
    // A body whose blocks a condition left unpaired still ends here.
    if (word == u"endmodule") place_ = Place::outside;
    else if (depth_ == 0 && startsDeclaration(word)) keep_ = Keep::declaration, brackets_ = 0;
    else if (depth_ == 0 && word == u"function") keep_ = Keep::function;
    else if (opensBlock(word)) ++depth_;
    else if (closesBlock(word) && depth_ > 0) --depth_;
  }

  std::u16string out_;
  Place place_ = Place::outside;
  Keep keep_ = Keep::nothing;
  int brackets_ = 0;
  int depth_ = 0;
  bool continued_ = false;
};

// yosys writes some vendor models with the port list left as "(...)" and
// the ports declared in the body, a form only yosys reads: the stubs list
// the port names; nothing when the text has no such model.
std::optional<std::string> withPortLists(std::string_view text) {
  static const Regex wildcard(R"(\bmodule\s+([A-Za-z_][\w$]*)\s*\(\s*\.\.\.\s*\)\s*;)");
  static const Regex declaration(R"((?m)^\s*(?:\(\*.*?\*\)\s*)*(?:input|output|inout)\b([^;]*);)");
  static const Regex range(R"(\[[^\]]*\])");
  static const Regex name(R"(([A-Za-z_][\w$]*)\s*(?:=[^,]*)?$)");
  const auto modules = wildcard.searchAll(text);
  if (modules.empty()) return std::nullopt;
  std::string out;
  std::size_t copied = 0;
  for (const auto& module : modules) {
    const auto end = std::min(text.find("endmodule", module.end()), text.size());
    std::string ports;
    for (const auto& port : declaration.searchAll(text.substr(module.end(), end - module.end()))) {
      const std::string names = range.replaceAll(*port.group(1), "");
      for (std::size_t start = 0; start <= names.size();) {
        const auto comma = std::min(names.find(',', start), names.size());
        if (auto found = name.search(std::string_view(names).substr(start, comma - start)))
          ports += (ports.empty() ? "" : ", ") + std::string(*found->group(1));
        start = comma + 1;
      }
    }
    out.append(text.substr(copied, module.begin() - copied));
    out += "module " + std::string(*module.group(1)) + " (" + ports + ");";
    copied = module.end();
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace

CellStubs CellStubs::of(std::string_view library) {
  CellStubs stubs;
  stubs.text = utf8FromUtf16(Stubber().take(utf16FromUtf8(library)));
  if (auto listed = withPortLists(stubs.text)) stubs.text = std::move(*listed);
  for (const auto& module : VerilogStructure::parseText(std::string_view(stubs.text)).modules) {
    stubs.cells.insert(module.name);
    for (const auto& port : module.ports)
      if (port.direction == VerilogStructure::Port::Direction::inout) stubs.inoutPorts[module.name].insert(port.name);
  }
  return stubs;
}

}  // namespace quarnel
