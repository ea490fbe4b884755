// The machinery every generated block shares: recognising its file, its
// sheet reopened from a file, the estimate settings of a check, and the
// reloads after a generator changed the project.

#include "devices/DeviceDatabase.hpp"
#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

std::optional<GeneratedBlockReference> WorkspaceModel::generatedBlockKind(const Path& file) const {
  const auto& open = project.get();
  if (!open) return std::nullopt;
  const auto relative = projectRelativePath(file);
  if (!relative) return std::nullopt;
  return GeneratedBlockFiles::match(open->project, *relative);
}

std::string WorkspaceModel::editGeneratedBlockTitle(GeneratedBlockKind kind) {
  return GeneratedBlockFiles::editTitle(kind);
}

std::string WorkspaceModel::generatedFileNotice(std::string_view name, GeneratedBlockKind kind) {
  return GeneratedBlockFiles::notice(name, kind);
}

std::set<std::string> WorkspaceModel::designModuleNames() const {
  std::set<std::string> names;
  for (const auto& [name, declarations] : moduleIndex.get()->declarationsByModule()) names.insert(name);
  return names;
}

std::string WorkspaceModel::instanceClockName() const {
  const auto entry = projectBoardEntry();
  if (!entry || entry->board.clocks.empty()) return "clk";
  return entry->board.clocks.front().name;
}

void WorkspaceModel::editGeneratedBlock(const GeneratedBlockReference& block) {
  switch (block.kind) {
    case GeneratedBlockKind::clock: return editGeneratedClock(block.name);
    case GeneratedBlockKind::fifo: return editGeneratedFifo(block.name);
    case GeneratedBlockKind::filter: return editGeneratedFilter(block.name);
    case GeneratedBlockKind::memory: return setEditor(memoryEditor, &Project::memories, block.name);
    case GeneratedBlockKind::imageROM: return setEditor(imageEditor, &Project::images, block.name);
    case GeneratedBlockKind::fontROM: return setEditor(fontEditor, &Project::fonts, block.name);
  }
}

WorkspaceModel::EstimateSettings WorkspaceModel::runYosysEstimate() const {
  EstimateSettings settings;
  std::optional<std::string> pin;
  if (const auto& open = project.get()) {
    settings.target = open->project.target;
    pin = open->project.toolchain;
  }
  if (const auto resolved = makeResolver().resolve("yosys", pin).tool) settings.yosys = resolved->path;
  const auto& database = DeviceDatabase::shared();
  if (!database || !project.get()) return settings;
  const auto* family = database->familyWithID(settings.target.family);
  if (!family) return settings;
  settings.synthesis.push_back(family->synthesisCommand);
  for (auto& option : database->synthesisOptions(settings.target)) settings.synthesis.push_back(std::move(option));
  if (const auto* device = database->deviceWithID(settings.target.family, settings.target.device))
    settings.resources = device->resources;
  return settings;
}

void WorkspaceModel::reloadAfterBlockChange(std::function<void()> done) {
  reloadProject([weak = weak_from_this(), done = std::move(done)]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    self->reloadTree([weak, done = std::move(done)]() mutable {
      const auto self = weak.lock();
      if (!self) return;
      self->reindex(std::move(done));
    });
  });
}

}  // namespace quarnel
