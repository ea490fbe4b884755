/*
 * Keeps weak references to the live workspace models under one mutex and finds a model by its
 * folder. Adding, removing and listing each drop expired entries on the way, so no separate
 * cleanup is needed. A folder lookup walks the strong pointers that all() returns, so the paths
 * are resolved on disk without the lock held.
 */
#include "workspace/WorkspaceRegistry.hpp"

#include "workspace/WorkspaceModel.hpp"

#include <algorithm>

namespace quarnel {

namespace {

std::filesystem::path resolved(const std::filesystem::path& folder) {
  std::error_code error;
  const auto canonical = std::filesystem::weakly_canonical(folder, error);
  auto normal = (error ? folder : canonical).lexically_normal();
  // A trailing slash leaves an empty filename, so `/work/blink/` becomes `/work/blink` and both
  // spellings compare equal.
  return normal.has_filename() ? normal : normal.parent_path();
}

}  // namespace

WorkspaceRegistry& WorkspaceRegistry::shared() {
  static WorkspaceRegistry registry;
  return registry;
}

void WorkspaceRegistry::add(const std::shared_ptr<WorkspaceModel>& model) {
  std::lock_guard lock(mutex_);
  // Adding a model again moves it to the end instead of listing it twice.
  std::erase_if(workspaces_, [&](const auto& entry) { return entry.expired() || entry.lock() == model; });
  workspaces_.push_back(model);
}

void WorkspaceRegistry::remove(const WorkspaceModel* model) {
  std::lock_guard lock(mutex_);
  std::erase_if(workspaces_, [&](const auto& entry) {
    const auto alive = entry.lock();
    return !alive || alive.get() == model;
  });
}

std::vector<std::shared_ptr<WorkspaceModel>> WorkspaceRegistry::all() const {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<WorkspaceModel>> models;
  std::erase_if(workspaces_, [](const auto& entry) { return entry.expired(); });
  for (const auto& entry : workspaces_)
    if (auto model = entry.lock()) models.push_back(std::move(model));
  return models;
}

std::shared_ptr<WorkspaceModel> WorkspaceRegistry::modelFor(const std::filesystem::path& folder) const {
  const auto wanted = resolved(folder);
  for (auto& model : all())
    if (resolved(model->rootURL) == wanted) return model;
  return nullptr;
}

}  // namespace quarnel
