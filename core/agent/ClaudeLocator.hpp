#pragma once
// Every runnable copy of the claude CLI on this computer: Quarnel's own
// copies in the agent store, then ~/.local/bin, ~/.claude/local, npm's
// global bin folder, /usr/local/bin and the login shell's PATH, each file
// once by its real path, with the version it reports (asked of all copies
// at once, 15 s each), its kind and newest first; and the one copy the
// Agent panel uses.

#include "agent/AgentInstaller.hpp"

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ClaudeVersion {
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;

  /// The first "N.N.N" in the text; none when there is none or a number
  /// is too large for 64 bits.
  static std::optional<ClaudeVersion> parse(std::string_view text);
  std::string text() const;
  friend auto operator<=>(const ClaudeVersion&, const ClaudeVersion&) = default;
};

struct ClaudeLocator {
  enum class Kind { native, npm, managed, other };

  struct Install {
    std::filesystem::path url;  ///< as found: the candidate itself, or the managed copy's executable
    std::string resolvedPath;   ///< with links resolved (a managed copy's path as it is)
    Kind kind = Kind::other;
    std::optional<ClaudeVersion> version;
    friend bool operator==(const Install&, const Install&) = default;
  };

  static constexpr ClaudeVersion minimumSupported{2, 1, 207};
  static constexpr std::chrono::seconds versionLimit{15};

  /// ~/.local/bin/claude, ~/.claude/local/claude, then "claude" in each
  /// folder of `first` and `second`.
  static std::vector<std::filesystem::path> candidates(const std::filesystem::path& home,
                                                       const std::vector<std::filesystem::path>& first,
                                                       const std::vector<std::filesystem::path>& second);
  /// npm's global bin folder (the prefix of NPM_CONFIG_PREFIX or ~/.npmrc,
  /// else ~/.npm-global) and /usr/local/bin.
  static std::vector<std::filesystem::path> extraDirectories(const std::filesystem::path& home);
  /// PATH for the CLI's runs: the folders joined with ":"; nothing for none.
  static std::map<std::string, std::string> pathEnvironment(const std::vector<std::filesystem::path>& folders);
  static Kind classify(std::string_view resolvedPath);
  static std::string_view kindName(Kind kind);

  /// The managed copies, then the candidates that are executable files,
  /// each real file once; the versions are asked of all at once.
  static std::vector<Install> probe(const std::filesystem::path& home, const std::vector<std::filesystem::path>& extra,
                                    const std::vector<std::filesystem::path>& search,
                                    const std::vector<AgentInstaller::Installed>& managed, std::stop_token stop,
                                    std::chrono::milliseconds limit = versionLimit);
  /// Those with a version first, newest first; others in their order.
  static std::vector<Install> newestFirst(std::vector<Install> installs);
  /// The chosen path's install, else the newest supported managed copy,
  /// else the first.
  static std::optional<Install> install(const std::vector<Install>& installs, const std::optional<std::string>& chosen);
};

}  // namespace quarnel
