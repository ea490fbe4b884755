/*
 * Derives the texts that present a tool call: icon() and title() go by the tool's name, while
 * summary() picks the one input field that tells what the call works on. File tools share
 * filePath(), which title() shortens to the last component and summary() shows in full. Text taken
 * from the call passes through AgentToolSummary::visible() before title() or summary() returns it.
 * AgentElapsedTime stands apart and formats a running time.
 */
#include "agent/AgentToolLabel.hpp"

#include "agent/ClaudeInvocation.hpp"
#include "mcp/AgentToolSummary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

std::optional<std::string> inputString(const JSONValue& input, std::string_view key) {
  auto member = input.member(key);
  return member ? member->stringValue() : std::nullopt;
}

// Gives an empty string for no path, and the whole path when it holds no slash.
std::string lastComponent(const std::optional<std::string>& path) {
  if (!path) return {};
  const auto slash = path->find_last_of('/');
  return slash == std::string::npos ? *path : path->substr(slash + 1);
}

bool isFileTool(std::string_view name) {
  return name == "Edit" || name == "MultiEdit" || name == "NotebookEdit" || name == "Write" || name == "Read";
}

}  // namespace

std::optional<std::string> AgentToolLabel::filePath(const AgentTranscript::ToolCall& call,
                                                    const std::filesystem::path& root) {
  if (!call.input.isObject()) return std::nullopt;
  auto path = inputString(call.input, "file_path");
  if (!path) path = inputString(call.input, "notebook_path");
  if (!path) return std::nullopt;
  // The closing slash keeps a sibling folder from matching: with root "/work/app",
  // "/work/app2/top.v" stays as it is, while "/work/app/src/top.v" becomes "src/top.v". The
  // comparison is by text only; no path is resolved on disk.
  auto prefix = root.string();
  if (!prefix.ends_with('/')) prefix += '/';
  if (path->starts_with(prefix)) return path->substr(prefix.size());
  return path;
}

std::string AgentToolLabel::icon(std::string_view name) {
  // Tested ahead of the general prefix so that programming a device keeps its own symbol.
  if (name == "mcp__quarnel__program_device") return "cpu";
  if (name.starts_with(ClaudeInvocation::toolPrefix)) return "hammer";
  if (name == "Edit" || name == "MultiEdit" || name == "NotebookEdit") return "pencil.line";
  if (name == "Write") return "doc.badge.plus";
  if (name == "Read") return "doc.text";
  if (name == "Bash") return "apple.terminal";
  if (name == "Grep" || name == "Glob") return "magnifyingglass";
  if (name == "WebFetch" || name == "WebSearch") return "globe";
  if (name == "Task" || name == "Agent") return "person.2";
  if (name == "TodoWrite") return "checklist";
  return "wrench.and.screwdriver";
}

std::string AgentToolLabel::title(const AgentTranscript::ToolCall& call, const std::filesystem::path& root) {
  const std::string_view name = call.name;
  if (name.starts_with(ClaudeInvocation::toolPrefix)) {
    std::string rest(name.substr(ClaudeInvocation::toolPrefix.size()));
    // Underscores become spaces, so a tool called "run_build" after the prefix is titled "Quarnel:
    // run build".
    std::ranges::replace(rest, '_', ' ');
    return AgentToolSummary::visible("Quarnel: " + rest);
  }
  // Worked out for every remaining tool, though only the file tools use it; without a path in the
  // input it starts from an empty string.
  const auto file = AgentToolSummary::visible(lastComponent(filePath(call, root)));
  if (name == "Edit" || name == "MultiEdit" || name == "NotebookEdit") return "Edit " + file;
  if (name == "Write") return "Write " + file;
  if (name == "Read") return "Read " + file;
  if (name == "Bash") return "Terminal Command";
  if (name == "Grep" || name == "Glob") return "Search files";
  if (name == "WebFetch") return "Fetch a web page";
  if (name == "WebSearch") return "Search the web";
  if (name == "Task" || name == "Agent")
    return call.nestedCalls > 0 ? fmt::format("Subagent ({} steps)", call.nestedCalls) : "Subagent";
  if (name == "TodoWrite") return "Update the task list";
  // An unknown tool is shown under its own name, which is outside text and so goes through
  // visible() too.
  return AgentToolSummary::visible(name);
}

std::optional<std::string> AgentToolLabel::summary(const AgentTranscript::ToolCall& call,
                                                   const std::filesystem::path& root) {
  const std::string_view name = call.name;
  std::optional<std::string> text;
  // The application's own tools have no summary, only a title.
  if (name.starts_with(ClaudeInvocation::toolPrefix)) return std::nullopt;
  if (isFileTool(name)) text = filePath(call, root);
  else if (name == "Bash") text = inputString(call.input, "command");
  else if (name == "Grep" || name == "Glob") text = inputString(call.input, "pattern");
  else if (name == "WebFetch") text = inputString(call.input, "url");
  else if (name == "WebSearch") text = inputString(call.input, "query");
  else if (name == "Task" || name == "Agent") text = inputString(call.input, "description");
  // Covers both a tool with no branch above and an input that lacks the expected field.
  if (!text) return std::nullopt;
  return AgentToolSummary::visible(*text);
}

std::optional<std::string> AgentElapsedTime::format(double seconds) {
  // Written as a negated comparison so that NaN is turned away as well.
  if (!(seconds >= 60)) return std::nullopt;
  // The cap keeps the conversion to long long in range, even for infinity.
  const auto whole = static_cast<long long>(std::trunc(std::min(seconds, 1e15)));
  // Minutes left over after full hours: 3725 seconds are 62 minutes less 60, so 2, and the text is
  // "1:02:05". Below an hour nothing is subtracted, and 75 seconds give "1:15".
  const auto minutes = whole / 60 - (whole / 3600) * 60;
  if (whole < 3600) return fmt::format("{}:{:02}", minutes, whole % 60);
  return fmt::format("{}:{:02}:{:02}", whole / 3600, minutes, whole % 60);
}

}  // namespace quarnel
