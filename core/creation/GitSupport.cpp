/*
 * Finds an executable git and runs it as a child process to turn a folder into a work tree, with a
 * first commit if asked. `locate` picks the program, whose path the caller passes on to
 * `initGitRepository`, which hands it to `commitAll`. Failures come back as false or an empty
 * optional, and git's output is dropped.
 */
#include "creation/GitSupport.hpp"

#include "tools/Runner.hpp"

#include <pwd.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

std::vector<fs::path> GitSupport::candidates(const std::vector<fs::path>& folders) {
  std::vector<fs::path> found;
  for (const auto& folder : folders) found.push_back(folder / "git");
  return found;
}

const std::vector<fs::path>& GitSupport::loginShellCandidates() {
  // A static local is initialised once even with several threads calling, and an empty answer is
  // kept too.
  static const auto found = candidates(Runner::captureInLoginShell());
  return found;
}

std::optional<fs::path> GitSupport::locate(const std::vector<fs::path>& pathFolders) {
  return findGit(pathFolders.empty() ? loginShellCandidates() : candidates(pathFolders));
}

std::optional<fs::path> GitSupport::findGit(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    // The error code overload makes a missing or unreadable candidate count as no file instead of
    // throwing.
    if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool GitSupport::hasGitFolder(const fs::path& folder) {
  std::error_code error;
  // The link itself is examined, so a dangling ".git" link counts as present; a lookup that fails
  // gives false.
  return fs::symlink_status(folder / ".git", error).type() != fs::file_type::not_found && !error;
}

namespace {

bool runGit(const fs::path& git, std::vector<std::string> arguments, const fs::path& folder, std::stop_token stop,
            std::chrono::milliseconds limit) {
  Runner::Request request;
  request.executable = git;
  request.arguments = std::move(arguments);
  request.workingDirectory = folder;
  // The limit holds for each git call, so `commitAll` with its three calls can take up to three
  // times as long.
  request.timeout = limit;
  const auto result = Runner::run(request, [](const Runner::Line&) {}, stop);
  return result && result->succeeded();
}

/// The account's login name, for a commit where git knows no author.
std::string loginName() {
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_name && *entry->pw_name) return entry->pw_name;
  return "quarnel";
}

}  // namespace

bool GitSupport::commitAll(const fs::path& folder, const fs::path& git, const std::string& message,
                           std::stop_token stop, std::chrono::milliseconds limit) {
  if (!runGit(git, {"add", "--all"}, folder, stop, limit)) return false;
  const std::vector<std::string> commit{"commit", "--quiet", "--no-verify", "--message", message};
  if (runGit(git, commit, folder, stop, limit)) return true;
  // A stop also makes the commit above fail, and must not lead to a second attempt.
  if (stop.stop_requested()) return false;
  // Without user.name and user.email git refuses to commit; the account's
  // name stands in, on this commit only.
  const std::string name = loginName();
  // Git takes "-c" settings only ahead of the subcommand, so "commit" is appended after them.
  // Login name "ann" gives the address "ann@localhost".
  std::vector<std::string> named{"-c", "user.name=" + name, "-c", "user.email=" + name + "@localhost"};
  named.insert(named.end(), commit.begin(), commit.end());
  return runGit(git, std::move(named), folder, stop, limit);
}

bool GitSupport::initGitRepository(const fs::path& folder, const std::optional<fs::path>& git, std::stop_token stop,
                                   std::chrono::milliseconds limit, const std::string& firstCommit) {
  // Only the folder itself is looked at, so one inside another work tree still gets its own
  // ".git".
  if (hasGitFolder(folder)) return true;
  if (!git) return false;
  if (!runGit(*git, {"init", "--quiet"}, folder, stop, limit) || !hasGitFolder(folder)) return false;
  // The result is dropped because the folder is a work tree by now, with or without the commit.
  if (!firstCommit.empty()) (void)commitAll(folder, *git, firstCommit, stop, limit);
  return true;
}

}  // namespace quarnel
