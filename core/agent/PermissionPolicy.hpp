#pragma once
// Decides for one tool-permission request of the CLI whether it runs at
// once or is shown to the user. It never denies by itself.

#include "agent/AgentSettings.hpp"
#include "mcp/JSONValue.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct PermissionPolicy {
  struct Grant {
    struct FileEdits {
      friend auto operator<=>(const FileEdits&, const FileEdits&) = default;
    };
    struct ShellCommand {
      std::string command;  ///< trimmed of blanks
      friend auto operator<=>(const ShellCommand&, const ShellCommand&) = default;
    };
    struct Tool {
      std::string name;
      friend auto operator<=>(const Tool&, const Tool&) = default;
    };
    struct Everything {
      friend auto operator<=>(const Everything&, const Everything&) = default;
    };
    std::variant<FileEdits, ShellCommand, Tool, Everything> value;
    friend auto operator<=>(const Grant&, const Grant&) = default;
  };

  std::filesystem::path projectRoot;
  AgentSettings::EditPolicy editPolicy = AgentSettings::EditPolicy::ask;
  std::vector<std::string> shellAllowlist;
  std::set<Grant> sessionGrants;

  /// True when the call must be shown to the user.
  bool decide(std::string_view toolName, const JSONValue& input) const;
  /// What allowing this call for the rest of the session adds.
  static Grant grant(std::string_view toolName, const JSONValue& input);
  /// "file_path", else "notebook_path", when a string.
  static std::optional<std::string> editPath(const JSONValue& input);
  bool isInsideProject(std::string_view path) const;
  /// Inside the project, and no folder or file on the way is hidden: those
  /// hold repository, CLI and application settings that can make later
  /// commands run code, so an edit there is always asked about.
  bool isFreelyEditable(std::string_view path) const;
  bool shellCommandAllowed(std::string_view command) const;

  /// The shell words of a command, or none when any word holds a quote,
  /// an expansion, a glob or an operator, which a prefix test cannot judge.
  static std::optional<std::vector<std::string>> plainWords(std::string_view command);

 private:
  std::optional<std::filesystem::path> resolved(std::string_view path) const;
};

}  // namespace quarnel
