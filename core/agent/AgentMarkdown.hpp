#pragma once
// The agent's answer text as rich text for the panel: inline Markdown only
// (emphasis, strong, code, strikethrough, links), with every other
// character kept as typed. Only http and https links become links.

#include <string>
#include <string_view>

namespace quarnel {

struct AgentMarkdown {
  /// An HTML fragment (line breaks as <br>) that the panel's rich-text
  /// renderer shows; all agent text in it is escaped.
  static std::string html(std::string_view markdown);
  static std::string escaped(std::string_view text);
};

}  // namespace quarnel
