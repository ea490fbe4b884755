#pragma once
// The plain-language sentence an approval sheet shows for a pending call of
// one of the application's own tools: what the call will do, from the tool's
// name and the arguments the agent chose. It reads nothing but the call.
//
// Texts from the agent are shown with control and direction-override
// characters written out and long texts cut, so that a call cannot make its
// sentence look like something else; files outside the project are shown
// by their full path.

#include "mcp/JSONValue.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct AgentToolSummary {
  /// The server name under which the agent program knows the tools.
  static constexpr std::string_view serverName = "quarnel";
  /// Longest agent text shown, in characters, before it is cut with "…".
  static constexpr std::size_t maxShownCharacters = 120;

  /// The sentence for a call by its full name ("mcp__quarnel__serial"), or
  /// none for tools of other servers and calls without a sentence.
  static std::optional<std::string> summary(std::string_view toolName, const JSONValue& input);
  /// The sentence of one tool by its short name.
  static std::optional<std::string> approvalText(std::string_view tool, const JSONValue& input);
  /// An agent's text made safe to show inside a sentence.
  static std::string shown(std::string_view text);
  /// A whole text (a command, arguments) with every control and direction
  /// character written out but line feeds and tabs, so that what is shown
  /// is what runs.
  static std::string visible(std::string_view text);
};

}  // namespace quarnel
