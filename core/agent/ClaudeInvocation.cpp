/*
 * Builds the command line, environment changes and process request for one conversation with the
 * CLI, and recognises two of its complaints on standard error. The request is assembled from the
 * argument list, the variables to set and the variables to remove, all derived from the struct's
 * fields without changing them. The two error checks are independent of those fields and look at
 * lines the caller has collected.
 */
#include "agent/ClaudeInvocation.hpp"

#include "agent/MCPConfig.hpp"

#include <algorithm>

namespace quarnel {

std::vector<std::string> ClaudeInvocation::arguments() const {
  std::vector<std::string> list{"-p",        "--input-format",  "stream-json", "--output-format",
                                "stream-json", "--verbose",     "--include-partial-messages",
                                "--permission-prompt-tool",     "stdio",       "--permission-mode",
                                planMode ? "plan" : "default"};
  if (!loadsProjectSettings) list.insert(list.end(), {"--setting-sources", "user"});
  if (bridge) list.insert(list.end(), {"--mcp-config", MCPConfig::bridgeJSON(*bridge)});
  // Never a project's .mcp.json servers, which the CLI would start unasked.
  list.push_back("--strict-mcp-config");
  // Left out when the list is empty, so the option does not stand without a value. Without a
  // bridge there is no server to offer these tools. A bare name "x" is passed as
  // "mcp__quarnel__x".
  if (bridge && !allowedVintropTools.empty()) {
    list.push_back("--allowedTools");
    for (const auto& tool : allowedVintropTools) list.push_back(std::string(toolPrefix) + tool);
  }
  list.insert(list.end(), {"--append-system-prompt", systemPrompt});
  // Start has two alternatives, so what is not New must be Resume. A new conversation gets the
  // application's own id, a resumed one the id text as it was stored.
  if (const auto* fresh = std::get_if<New>(&start)) list.insert(list.end(), {"--session-id", fresh->sessionID.lowerText()});
  else list.insert(list.end(), {"--resume", std::get<Resume>(start).sessionID});
  if (model) list.insert(list.end(), {"--model", *model});
  if (effort) list.insert(list.end(), {"--effort", *effort});
  return list;
}

std::map<std::string, std::string> ClaudeInvocation::environment() const {
  std::map<std::string, std::string> variables;
  // An empty path counts as none, as setting PATH to nothing would keep the child from finding
  // programs by name.
  if (loginShellPath && !loginShellPath->empty()) variables["PATH"] = *loginShellPath;
  if (disablesAutoUpdater) variables["DISABLE_AUTOUPDATER"] = "1";
  if (pythonCaches) variables["PYTHONPYCACHEPREFIX"] = pythonCaches->string();
  return variables;
}

const std::set<std::string>& ClaudeInvocation::removedEnvironment() {
  // Static, so the returned reference stays valid after the call.
  static const std::set<std::string> names{"CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CONFIG_DIR"};
  return names;
}

Runner::Request ClaudeInvocation::request() const {
  Runner::Request request;
  request.executable = executable;
  request.arguments = arguments();
  request.workingDirectory = projectRoot;
  request.environment = environment();
  request.removedEnvironment = removedEnvironment();
  return request;
}

bool ClaudeInvocation::isUnknownSession(const std::vector<std::string>& errorLines) {
  return std::ranges::any_of(errorLines, [](const std::string& line) {
    return line.find("No conversation found with session ID") != std::string::npos;
  });
}

// The closing quote is part of the search: asking for "--setting" does not match a complaint about
// '--setting-sources'.
bool ClaudeInvocation::isUnknownOption(const std::vector<std::string>& errorLines, std::string_view option) {
  // Commander's words: "error: unknown option '--setting-sources'".
  const auto said = "unknown option '" + std::string(option) + "'";
  return std::ranges::any_of(errorLines, [&](const std::string& line) { return line.find(said) != std::string::npos; });
}

}  // namespace quarnel
