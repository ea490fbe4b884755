/*
 * Lets the agent panel reach the workspace through a weak pointer, locked anew in each call. Once
 * the workspace is gone, the calls give empty results.
 */
#include "agent/WorkspaceAgentLink.hpp"

namespace quarnel {

AgentPanelModel::Workspace::DocumentState WorkspaceAgentLink::flushOpenDocument() {
  auto workspace = workspace_.lock();
  if (!workspace) return {};
  // Saving comes first, so the conflict and error read next include its outcome.
  workspace->flushAutosave();
  return {workspace->hasConflict.get(), workspace->saveError.get()};
}

std::vector<std::filesystem::path> WorkspaceAgentLink::designFiles() {
  auto workspace = workspace_.lock();
  if (!workspace) return {};
  std::vector<std::filesystem::path> files;
  // The project file leads, then sources, constraints and testbenches, each in its listed order.
  if (const auto& project = workspace->project.get()) files.push_back(project->file.url);
  if (const auto& listed = workspace->projectFiles.get()) {
    for (const auto* group : {&listed->sources, &listed->constraints, &listed->testbenches})
      files.insert(files.end(), group->begin(), group->end());
  }
  return files;
}

void WorkspaceAgentLink::reloadAfterRevert(std::function<void()> done) {
  auto workspace = workspace_.lock();
  // The callback still runs here, so a caller waiting on it is not left hanging.
  if (!workspace) {
    if (done) done();
    return;
  }
  // A clean document takes the reverted text; one with edits raises the
  // conflict rather than losing them.
  workspace->checkDocumentFile();
  workspace->reloadTree(std::move(done));
}

}  // namespace quarnel
