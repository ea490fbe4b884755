/*
 * Turns inline Markdown into an HTML fragment in one left-to-right pass that recurses into
 * emphasis and link labels. At each position span either writes one element and gives the position
 * after it, or gives nothing, and render then writes that one character escaped. Positions stay
 * offsets into the full text, so a nested range can still look at the characters around it. Agent
 * text reaches the output through escaped, while the tags come from the code itself.
 */
#include "agent/AgentMarkdown.hpp"

#include "agent/AgentPanelRules.hpp"

#include <cctype>

namespace quarnel {

namespace {

// The cast is needed: isalnum on a negative char, which a UTF-8 byte can be, is undefined
// behaviour.
bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

class Inline {
 public:
  explicit Inline(std::string_view text) : text_(text) {}

  std::string render(std::size_t from, std::size_t to) {
    std::string out;
    std::size_t at = from;
    while (at < to) {
      if (auto next = span(at, to, out)) {
        at = *next;
        continue;
      }
      out += AgentMarkdown::escaped(text_.substr(at, 1));
      ++at;
    }
    return out;
  }

 private:
  // Renders the span starting at `at` into `out` and gives the position
  // after it; nothing when no span starts there.
  std::optional<std::size_t> span(std::size_t at, std::size_t to, std::string& out) {
    const auto rest = text_.substr(at, to - at);
    if (rest.starts_with('\\') && rest.size() > 1 && std::ispunct(static_cast<unsigned char>(rest[1]))) {
      out += AgentMarkdown::escaped(rest.substr(1, 1));
      return at + 2;
    }
    // Code content is escaped but not rendered, so markers inside it stay as typed. An empty pair,
    // or one that closes past `to`, is plain text.
    if (rest.starts_with('`')) {
      const auto close = text_.find('`', at + 1);
      if (close == std::string_view::npos || close >= to || close == at + 1) return std::nullopt;
      out += "<code>" + AgentMarkdown::escaped(text_.substr(at + 1, close - at - 1)) + "</code>";
      return close + 1;
    }
    if (rest.starts_with('[')) return link(at, to, out);
    // The two-character markers come first: with "*" ahead of "**", the text "**a**" would turn
    // out italic.
    for (const auto& [marker, tag] : {std::pair{"**", "b"}, {"__", "b"}, {"~~", "s"}, {"*", "i"}, {"_", "i"}}) {
      if (auto next = delimited(at, to, marker, tag, out)) return next;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> delimited(std::size_t at, std::size_t to, std::string_view marker, std::string_view tag,
                                       std::string& out) {
    if (text_.substr(at, marker.size()) != marker) return std::nullopt;
    const auto open = at + marker.size();
    if (open >= to || std::isspace(static_cast<unsigned char>(text_[open]))) return std::nullopt;
    // Underscores inside words (signal_name) are not emphasis.
    if (marker[0] == '_' && at > 0 && isWordCharacter(text_[at - 1])) return std::nullopt;
    // Starting one past `open` keeps a span from being empty. In "_a_b_" the close at 2 is passed
    // over because a word character follows it, so a_b as a whole becomes italic.
    for (auto close = text_.find(marker, open + 1); close != std::string_view::npos && close < to;
         close = text_.find(marker, close + 1)) {
      if (close + marker.size() > to) break;
      if (std::isspace(static_cast<unsigned char>(text_[close - 1]))) continue;
      const auto after = close + marker.size();
      if (marker[0] == '_' && after < text_.size() && isWordCharacter(text_[after])) continue;
      if (marker.size() == 1 && after < to && text_[after] == marker[0]) continue;
      out += "<" + std::string(tag) + ">" + render(open, close) + "</" + std::string(tag) + ">";
      return after;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> link(std::size_t at, std::size_t to, std::string& out) {
    // The first "](" ends the label, so a label holds no link of its own and anchors don't nest.
    const auto closeText = text_.find("](", at);
    if (closeText == std::string_view::npos || closeText >= to) return std::nullopt;
    const auto closeURL = text_.find(')', closeText + 2);
    if (closeURL == std::string_view::npos || closeURL >= to) return std::nullopt;
    const auto url = text_.substr(closeText + 2, closeURL - closeText - 2);
    if (url.find_first_of(" \n\t") != std::string_view::npos) return std::nullopt;
    const auto label = render(at + 1, closeText);
    // A URL that opensLink refuses leaves just its label in the text.
    if (AgentPanelRules::opensLink(url)) out += "<a href=\"" + AgentMarkdown::escaped(url) + "\">" + label + "</a>";
    else out += label;
    return closeURL + 1;
  }

  std::string_view text_;
};

}  // namespace

std::string AgentMarkdown::escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The quote is escaped too because link puts a URL inside a quoted href.
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

std::string AgentMarkdown::html(std::string_view markdown) {
  return Inline(markdown).render(0, markdown.size());
}

}  // namespace quarnel
