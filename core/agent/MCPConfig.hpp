#pragma once
// The texts that register the application's stdio MCP bridge with the
// Claude Code CLI under the server name "quarnel".

#include "support/ShellQuoted.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct MCPConfig {
  static constexpr std::string_view serverName = "quarnel";
  /// The name the bridge was registered under before; merging drops it.
  static constexpr std::string_view formerServerName = "vintrop";

  struct Failure {
    struct FileSystem {
      std::string message;
      friend bool operator==(const FileSystem&, const FileSystem&) = default;
    };
    struct NotAnObject {
      friend bool operator==(const NotAnObject&, const NotAnObject&) = default;
    };
    std::variant<FileSystem, NotAnObject> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The inline configuration for "--mcp-config": the bridge as the only server.
  static std::string bridgeJSON(const std::filesystem::path& bridge);
  /// A project's ".mcp.json" with the bridge's entry merged in; `present`
  /// is the file's content, none when it does not exist.
  static std::expected<std::string, Failure> mergedProjectFile(const std::optional<std::string>& present,
                                                               const std::filesystem::path& bridge);
  /// The one-line "claude mcp add" command that registers the bridge for the
  /// user, the path quoted for a shell. Inline, since the bridge's help,
  /// which links no core area, gives it too.
  static std::string userCommand(const std::filesystem::path& bridge) {
    return "claude mcp add --scope user " + std::string(serverName) + " -- " + shellQuoted(bridge.string());
  }
};

}  // namespace quarnel
