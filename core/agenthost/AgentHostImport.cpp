// add_files: files and folders from outside the project, copied only after
// the user has reviewed them in the window's Add Files sheet.

#include "agenthost/AgentHost.hpp"

#include "answers/AddFilesSummary.hpp"
#include "answers/AnswerEncoding.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/FileContainment.hpp"
#include "support/QuotedName.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace fs = std::filesystem;

// Checks the whole request before anything is shown to the user: the project must be open, each
// path must exist outside it, and the folder choices must be known words. The import itself, and
// the answer, then follow from the outcome of requestImport.
void AgentHost::addFiles(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  const auto workspace = target->workspace();
  const auto context = contextOf(workspace);
  if (!context || !context->project.get()) return done(std::unexpected(toolFailure(std::string(addFilesNotOpenText))));
  // A copy taken before the import, because the window's project may have changed by the time the
  // summary sets the copied plan against it.
  const Project before = context->project->value().project;
  const ToolArguments arguments(request.arguments);
  std::vector<std::string> paths = arguments.texts("paths");
  // An empty path would resolve to the project folder itself and be refused as "already inside".
  // Dropped here, it leads to the clearer message that paths are missing.
  std::erase(paths, std::string());
  if (paths.empty())
    return done(std::unexpected(
        toolFailure("\"paths\" is missing: the files or folders to copy, e.g. [\"~/Downloads/uart\"].")));
  const fs::path root = context->rootURL;
  std::vector<fs::path> locations;
  for (const auto& path : paths) {
    fs::path location;
    // "~/Downloads/uart" loses its first two characters and becomes Downloads/uart below home. A
    // bare "~" has one character, so min keeps substr within range and leaves an empty rest, which
    // is home itself. Relative paths start from the project folder.
    if (path == "~" || path.starts_with("~/")) location = services_.home / path.substr(std::min<std::size_t>(2, path.size()));
    else if (path.starts_with("/")) location = path;
    else location = root / path;
    // The status of the link itself is read, so a link whose target is gone still counts as
    // existing. Errors go into code instead of being thrown and end as "doesn't exist".
    std::error_code code;
    if (!fs::exists(fs::symlink_status(location, code)))
      return done(std::unexpected(toolFailure(shownPath(path) + " doesn't exist.")));
    // Inside by its written path, or by where its links lead: a link into
    // the project would have the import copy the project into itself.
    if (relativeInside(location.lexically_normal(), root.lexically_normal()) || isInsideOnDisk(location, root))
      return done(std::unexpected(toolFailure(
          shownPath(path) + " is already inside the project. add_files copies files from outside it; files in the project are "
                 "found through its patterns (project_info lists them).")));
    // Reached only when the path passed both tests. One refused path ends the whole call, so the
    // import isn't asked for a part of the list.
    locations.push_back(std::move(location));
  }
  // Maps a folder's name to what happens when it meets an existing one. A missing or non-object
  // argument leaves the map empty.
  std::map<std::string, SourceImport::FolderResolution> folders;
  if (const auto member = arguments.member("folders"))
    if (const auto members = member->objectValue())
      for (const auto& [name, value] : *members) {
        // A value that isn't text and a word that isn't known fail alike; nothing falls back to a
        // default, since replace and skip have very different effects.
        const auto text = value.stringValue();
        const auto resolution = text ? fromJsonName<SourceImport::FolderResolution>(*text) : std::nullopt;
        if (!resolution)
          return done(std::unexpected(toolFailure("\"folders\": " + shownName(name) + " must be merge, replace or skip.")));
        folders.emplace(name, *resolution);
      }
  FilesModel::ImportAsk ask{arguments.texts("include"), arguments.texts("exclude"), std::move(folders), "Claude"};
  std::erase(ask.include, std::string());
  std::erase(ask.exclude, std::string());
  // The stop token of the request travels with the ask, so the import can learn that the agent
  // went away.
  capabilityOf<FilesModel>(*workspace)
      .requestImport(
          std::move(locations), std::move(ask), request.stop, [before, done = std::move(done)](ImportOutcome outcome) {
            // The three outcomes each call done once. A refusal by the user is worded as an error
            // that also tells the agent not to repeat the request.
            std::visit(
                Overloaded{
                    [&](const ImportOutcome::Copied& copied) {
                      done(checkedResult(AgentSummary::answerJson(AgentSummary::addFilesSummary(copied.plan, before))));
                    },
                    [&](const ImportOutcome::Failed& failed) { done(std::unexpected(toolFailure(failed.message))); },
                    [&](const ImportOutcome::Declined&) {
                      done(std::unexpected(toolFailure(
                          "The user cancelled Add Files in Quarnel; nothing was copied. Don't try again unless "
                          "they ask.")));
                    }},
                outcome.value);
          });
}

}  // namespace quarnel
