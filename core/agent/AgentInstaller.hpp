#pragma once
// Installs one release of the Claude Code CLI into Quarnel's agent store
// through npm, the CLI's own package route: npm checks every package
// against the registry's integrity digest, and no package's install script
// runs. The copy is made in a staging folder and moved into place with one
// rename, so a store reader never sees half a copy.

#include "packages/InstallPhases.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class AgentInstaller {
 public:
  static constexpr std::string_view package = "claude-code";
  static constexpr std::string_view npmPackage = "@anthropic-ai/claude-code";
  static constexpr std::string_view executableName = "claude";

  using Downloading = InstallPhases::Downloading;
  using Verifying = InstallPhases::Verifying;
  using Finishing = InstallPhases::Finishing;
  using Phase = std::variant<Downloading, Verifying, Finishing>;

  struct Failure {
    struct AlreadyInstalled {
      std::string version;
      friend bool operator==(const AlreadyInstalled&, const AlreadyInstalled&) = default;
    };
    struct Download {
      std::string message;
      friend bool operator==(const Download&, const Download&) = default;
    };
    struct Mismatch {
      std::string expected, actual;
      friend bool operator==(const Mismatch&, const Mismatch&) = default;
    };
    struct FileSystem {
      std::string message;
      friend bool operator==(const FileSystem&, const FileSystem&) = default;
    };
    struct Cancelled {
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<AlreadyInstalled, Download, Mismatch, FileSystem, Cancelled> value;
    /// The sentence the install view shows.
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// A copy in the store: its version folder and executable.
  struct Installed {
    std::string version;
    std::filesystem::path executable;
    friend bool operator==(const Installed&, const Installed&) = default;
  };

  struct Request {
    std::string version;
    std::int64_t size = 0;  ///< the download's size when the index gives it, for the progress
    std::filesystem::path store;  ///< the agent store; the copy goes to store/claude-code/<version>
    std::filesystem::path npm;
    std::map<std::string, std::string> environment;
  };

  using Progress = std::function<void(const Phase&)>;
  /// Reads the version a copy reports; the install checks it names the release.
  using VersionOf = std::function<std::optional<std::string>(const std::filesystem::path&, std::stop_token)>;

  /// Runs on the calling thread until npm and the checks end; a stop ends
  /// npm's process group and gives Cancelled.
  static std::expected<Installed, Failure> install(const Request& request, const Progress& progress,
                                                   const VersionOf& versionOf, std::stop_token stop);
  /// The valid copies in the store (a record that decodes and names its
  /// folder, a program that runs), newest version first.
  static std::vector<Installed> installed(const std::filesystem::path& store);
  /// Moves a copy's folder aside to a ".removing-" name, so that no reader
  /// sees half of it, then deletes it; the failure's sentence, or nothing.
  static std::optional<std::string> remove(const std::filesystem::path& store, const std::string& version);
};

}  // namespace quarnel
