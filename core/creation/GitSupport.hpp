#pragma once
// Making a new project folder a git work tree: finding git on the login
// shell's PATH, telling whether a folder has ".git" already, and running
// "git init" in it.

#include <chrono>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace quarnel {

struct GitSupport {
  static constexpr std::chrono::milliseconds timeLimit{20'000};

  /// "git" in each folder, in order.
  static std::vector<std::filesystem::path> candidates(const std::vector<std::filesystem::path>& folders);
  /// The candidates of the login shell's PATH, asked once per process (the
  /// first caller waits for the shell, at most 5 s).
  static const std::vector<std::filesystem::path>& loginShellCandidates();
  /// git on the login shell's PATH: in the given folders of that PATH when
  /// they are known already, else as the shell is asked.
  static std::optional<std::filesystem::path> locate(const std::vector<std::filesystem::path>& pathFolders);
  /// The first candidate that exists, is no folder and may be executed.
  static std::optional<std::filesystem::path> findGit(const std::vector<std::filesystem::path>& candidates);
  /// Whether an entry ".git", file or folder, is directly in the folder.
  static bool hasGitFolder(const std::filesystem::path& folder);
  /// Runs "git init --quiet" in the folder unless it has ".git", then, with
  /// a `firstCommit` message, commits the folder's files; whether it is a
  /// work tree afterwards (a failed commit leaves it one). Every failure of
  /// the init (no git, no start, an exit other than 0, the time limit, a
  /// stop) gives false. Blocks.
  static bool initGitRepository(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& git,
                                std::stop_token stop = {}, std::chrono::milliseconds limit = timeLimit,
                                const std::string& firstCommit = {});
  /// Stages every file of the work tree and commits them; whether a commit
  /// was made. Where git knows no author, the account's login name signs it.
  static bool commitAll(const std::filesystem::path& folder, const std::filesystem::path& git,
                        const std::string& message, std::stop_token stop = {},
                        std::chrono::milliseconds limit = timeLimit);
};

}  // namespace quarnel
