#pragma once
// How the Claude Code CLI is started for one conversation: its arguments,
// the environment changes and the process request made from them.

#include "support/Uuid.hpp"
#include "tools/Runner.hpp"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ClaudeInvocation {
  struct New {
    Uuid sessionID;  ///< chosen by the application
    friend bool operator==(const New&, const New&) = default;
  };
  struct Resume {
    std::string sessionID;
    friend bool operator==(const Resume&, const Resume&) = default;
  };
  using Start = std::variant<New, Resume>;

  std::filesystem::path executable;
  std::filesystem::path projectRoot;
  Start start = New{};
  std::optional<std::filesystem::path> bridge;  ///< none: the CLI gets no MCP server at all
  /// Whether the CLI loads the project folder's own settings (.claude's
  /// settings, hooks, skills, agents and commands, CLAUDE.md); without,
  /// only the user's own ("--setting-sources user").
  bool loadsProjectSettings = true;
  std::vector<std::string> allowedVintropTools;  ///< bare names the CLI may call without asking
  std::string systemPrompt;
  bool planMode = false;
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::optional<std::string> loginShellPath;  ///< PATH for the child
  bool disablesAutoUpdater = false;
  /// Where Python in the CLI and its hooks keeps its bytecode caches
  /// (PYTHONPYCACHEPREFIX), a folder of Quarnel's own: a cache that a
  /// project carries or a run wrote beside a module that a trusted hook
  /// imports would run in place of the module the trust read.
  std::optional<std::filesystem::path> pythonCaches;

  /// Prefix of the application's tools as the CLI names them.
  static constexpr std::string_view toolPrefix = "mcp__quarnel__";

  std::vector<std::string> arguments() const;
  std::map<std::string, std::string> environment() const;
  /// Variables of a parent CLI that must not leak into ours.
  static const std::set<std::string>& removedEnvironment();
  /// The process request: project folder as working folder, no time limit.
  Runner::Request request() const;
  /// True when standard error says the resumed conversation is unknown.
  static bool isUnknownSession(const std::vector<std::string>& errorLines);
  /// True when standard error says this CLI has no such option (it then
  /// ends before it reads any settings), as an older or another CLI does
  /// for "--setting-sources".
  static bool isUnknownOption(const std::vector<std::string>& errorLines, std::string_view option);

  friend bool operator==(const ClaudeInvocation&, const ClaudeInvocation&) = default;
};

}  // namespace quarnel
