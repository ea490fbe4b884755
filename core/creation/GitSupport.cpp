#include "creation/GitSupport.hpp"

#include "tools/Runner.hpp"

#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

std::vector<fs::path> GitSupport::candidates(const std::vector<fs::path>& folders) {
  std::vector<fs::path> found;
  for (const auto& folder : folders) found.push_back(folder / "git");
  return found;
}

const std::vector<fs::path>& GitSupport::loginShellCandidates() {
  static const auto found = candidates(Runner::captureInLoginShell());
  return found;
}

std::optional<fs::path> GitSupport::locate(const std::vector<fs::path>& pathFolders) {
  return findGit(pathFolders.empty() ? loginShellCandidates() : candidates(pathFolders));
}

std::optional<fs::path> GitSupport::findGit(const std::vector<fs::path>& candidates) {
  for (const auto& candidate : candidates) {
    std::error_code error;
    if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

bool GitSupport::hasGitFolder(const fs::path& folder) {
  std::error_code error;
  return fs::symlink_status(folder / ".git", error).type() != fs::file_type::not_found && !error;
}

bool GitSupport::initGitRepository(const fs::path& folder, const std::optional<fs::path>& git, std::stop_token stop,
                                   std::chrono::milliseconds limit) {
  if (hasGitFolder(folder)) return true;
  if (!git) return false;
  Runner::Request request;
  request.executable = *git;
  request.arguments = {"init", "--quiet"};
  request.workingDirectory = folder;
  request.timeout = limit;
  const auto result = Runner::run(request, [](const Runner::Line&) {}, stop);
  return result && result->succeeded() && hasGitFolder(folder);
}

}  // namespace quarnel
