#pragma once
// The three labels a tool call is shown with on its card and in the
// approval sheet (a symbol, a short title and a one-line summary), and the
// text of the elapsed-time counter beside a running call.

#include "agent/AgentTranscript.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct AgentToolLabel {
  /// The symbol name for a tool, one of the panel's themed icons.
  static std::string icon(std::string_view toolName);
  static std::string title(const AgentTranscript::ToolCall& call, const std::filesystem::path& root);
  /// One line saying what the call works on; agent text with control and
  /// direction characters written out.
  static std::optional<std::string> summary(const AgentTranscript::ToolCall& call, const std::filesystem::path& root);
  /// "file_path", else "notebook_path", relative to `root` when inside it.
  static std::optional<std::string> filePath(const AgentTranscript::ToolCall& call, const std::filesystem::path& root);
};

struct AgentElapsedTime {
  /// "m:ss" from a minute on, "h:mm:ss" from an hour on; nothing below a
  /// minute. Fractions of a second are cut off.
  static std::optional<std::string> format(double seconds);
};

}  // namespace quarnel
