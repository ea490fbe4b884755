#pragma once
// What the Agent panel's model asks of its project window, answered by the
// window's shared state: write the open document before a message goes
// out, list the design's files for checkpoints, and reload after a revert.

#include "agent/AgentPanelModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <memory>

namespace quarnel {

class WorkspaceAgentLink final : public AgentPanelModel::Workspace {
 public:
  explicit WorkspaceAgentLink(std::weak_ptr<WorkspaceContext> workspace) : workspace_(std::move(workspace)) {}

  DocumentState flushOpenDocument() override;
  std::vector<std::filesystem::path> designFiles() override;
  void reloadAfterRevert(std::function<void()> done) override;

 private:
  std::weak_ptr<WorkspaceContext> workspace_;
};

}  // namespace quarnel
