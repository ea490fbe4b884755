#pragma once
// The open project windows' models, held weakly: an entry goes by itself
// when its model is freed, and the registry never keeps a model alive.

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace quarnel {

class WorkspaceModel;

class WorkspaceRegistry {
 public:
  /// The one registry of the process, made on first use.
  static WorkspaceRegistry& shared();

  void add(const std::shared_ptr<WorkspaceModel>& model);
  void remove(const WorkspaceModel* model);
  /// The models still alive, in no defined order.
  std::vector<std::shared_ptr<WorkspaceModel>> all() const;
  /// The open model whose folder is `folder` (compared component by
  /// component once both are resolved), if any.
  std::shared_ptr<WorkspaceModel> modelFor(const std::filesystem::path& folder) const;

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::weak_ptr<WorkspaceModel>> workspaces_;
};

}  // namespace quarnel
