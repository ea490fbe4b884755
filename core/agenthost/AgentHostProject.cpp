/*
 * Finds the project a call is about, from the working directory the client sent or, without one,
 * from the single project open in a window. Open workspaces are tried first and the deepest root
 * that contains the directory wins; only then are project files looked for on disk, going up from
 * the directory. The result is either a live workspace with its project or a file just loaded, and
 * callers that need a window must tell the two apart. All comparisons use normalised paths, so
 * links and trailing slashes don't matter.
 */
#include "agenthost/AgentHost.hpp"

#include "support/QuotedName.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::string joined(const std::vector<fs::path>& files) {
  std::string text;
  for (const auto& file : files) text += (text.empty() ? "" : ", ") + file.filename().string();
  return text;
}

// Takes text without a trailing slash: "/work/blink" gives "/work", and both "/work" and "/" give
// "/", so climbing ends at the root.
std::string parentOf(const std::string& folder) {
  const auto slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

}  // namespace

// Links resolved as far as the path exists (a folder that is gone still
// compares by its words), then no trailing "/" except for the root.
std::string AgentHost::normalisedPath(const fs::path& folder) {
  std::error_code error;
  // The overload with an error code doesn't throw; on failure the path is tidied by its text
  // alone.
  auto resolved = fs::weakly_canonical(folder, error);
  std::string text = (error ? folder.lexically_normal() : resolved).string();
  while (text.size() >= 2 && text.back() == '/') text.pop_back();
  return text;
}

std::expected<AgentHost::Target, MCPToolError> AgentHost::resolveProject(
    const std::optional<fs::path>& projectRoot) const {
  std::vector<std::shared_ptr<WorkspaceModel>> open;
  for (auto& model : services_.workspaces())
    if (model && contextOf(*model).project.get()) open.push_back(std::move(model));

  // Without a directory, only a single open project is unambiguous; none or several is an error,
  // not a guess.
  if (!projectRoot) {
    if (open.size() == 1) return Target{Target::Workspace{open.front(), *contextOf(*open.front()).project.get()}};
    if (open.empty())
      return std::unexpected(MCPToolError{
          "No project is open in Quarnel and the client sent no working directory. Run the agent in a project "
          "folder."});
    return std::unexpected(MCPToolError{
        "Several projects are open in Quarnel; run the agent in the project's folder so Quarnel knows which one."});
  }

  const std::string dir = normalisedPath(*projectRoot);
  std::shared_ptr<WorkspaceModel> best;
  std::size_t bestLength = 0;
  for (const auto& model : open) {
    const std::string root = normalisedPath(contextOf(*model).rootURL);
    // The character after the root must be a slash: "/work/blink2" starts with "/work/blink" but
    // has '2' at index 11, so it is not inside. The root "/" has no such separator and is let
    // through separately.
    const bool inside = dir == root || (dir.starts_with(root) && (root == "/" || dir[root.size()] == '/'));
    // With nested projects the longer root wins, whatever the order of the windows.
    if (inside && (!best || root.size() > bestLength)) {
      best = model;
      bestLength = root.size();
    }
  }
  if (best) return Target{Target::Workspace{best, *contextOf(*best).project.get()}};

  // The working directory and up to five folders above it, stopping at the
  // home folder and at "/".
  const std::string home = normalisedPath(services_.home);
  std::string folder = dir;
  for (int examined = 0; examined < 6; ++examined) {
    const auto candidates = ProjectFile::candidates(folder);
    // Several project files in one folder end the search with an error; it neither picks one nor
    // climbs past them.
    if (candidates.size() >= 2)
      return std::unexpected(MCPToolError{shownPath(folder) + " has several project files: " + joined(candidates) + "."});
    if (candidates.size() == 1) {
      auto loaded = ProjectFile::load(candidates.front());
      if (!loaded)
        return std::unexpected(
            MCPToolError{candidates.front().filename().string() + " couldn't be read: " + loaded.error().message()});
      return Target{Target::Files{std::move(*loaded)}};
    }
    // Tested after the folder's own candidates, so a project file lying directly in the home
    // folder is still found.
    if (folder == "/" || folder == home) break;
    folder = parentOf(folder);
  }
  return std::unexpected(MCPToolError{"No Quarnel project in " + shownPath(dir) +
                                      ". Create one in Quarnel (File ▸ New Project…) or run the agent in a project "
                                      "folder."});
}

}  // namespace quarnel
