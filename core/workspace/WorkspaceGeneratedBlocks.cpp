// The machinery every generated block shares: recognising its file, its
// sheet reopened from a file, the estimate settings of a check, and the
// reloads after a generator changed the project.

#include "devices/DeviceDatabase.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <atomic>

namespace quarnel {

// Matches on the path relative to the project folder. Without an open project, or for a file that
// has no such path, the answer is empty and the file is treated as an ordinary one.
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

// The generators are given these names when a block is added, so that a new module can be told
// from those the design already declares. They come from the module index and are as recent as its
// last update.
std::set<std::string> WorkspaceModel::designModuleNames() const {
  std::set<std::string> names;
  for (const auto& [name, declarations] : moduleIndex.get()->declarationsByModule()) names.insert(name);
  return names;
}

// Uses the same first clock as defaultFilterClockFrequency, so the name and the frequency offered
// belong together. "clk" stands in when there is no board or it lists no clocks.
std::string WorkspaceModel::instanceClockName() const {
  const auto entry = projectBoard().projectBoardEntry();
  if (!entry || entry->board.clocks.empty()) return "clk";
  return entry->board.clocks.front().name;
}

void WorkspaceModel::editGeneratedBlock(const GeneratedBlockReference& block) {
  // Has no default, so a compiler can warn when a kind of block is added without its editor here.
  switch (block.kind) {
    case GeneratedBlockKind::clock: return editGeneratedClock(block.name);
    case GeneratedBlockKind::fifo: return editGeneratedFifo(block.name);
    case GeneratedBlockKind::filter: return editGeneratedFilter(block.name);
    case GeneratedBlockKind::memory: return editGeneratedMemory(block.name);
    case GeneratedBlockKind::imageROM: return editImageROMNamed(block.name);
    case GeneratedBlockKind::fontROM: return editGeneratedFontROM(block.name);
  }
}

// Fills in what it can and returns early at the first gap. An empty synthesis list means no
// project, no device database or an unknown family; missing resources alone mean that the device
// wasn't found, and an estimate can still run. Call it before a background job, as it reads the
// model's state.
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
  // The family's command must stay first: blockRAMEstimate compares the front of the list with
  // "synth_intel", and the options follow it.
  settings.synthesis.push_back(family->synthesisCommand);
  for (auto& option : database->synthesisOptions(settings.target)) settings.synthesis.push_back(std::move(option));
  if (const auto* device = database->deviceWithID(settings.target.family, settings.target.device))
    settings.resources = device->resources;
  return settings;
}

MemoryGenerator::EstimateResult WorkspaceModel::blockRAMEstimate(const EstimateSettings& settings,
                                                                 const std::vector<Shape>& shapes,
                                                                 std::map<std::string, std::string> files,
                                                                 std::string top, bool countOnIntel,
                                                                 std::stop_token stop) {
  // Yosys can't map an Intel memory with contents: the blocks are counted.
  if (countOnIntel && !settings.synthesis.empty() && settings.synthesis.front() == "synth_intel") {
    std::int64_t blocks = 0;
    // The memories are counted one by one and added up, since each takes whole blocks: two that
    // need one block each make 2, even if their bits together would fit in one.
    for (const auto& [width, depth] : shapes) blocks += MemoryGenerator::blockCount(width, depth);
    MemoryGenerator::Estimate estimate;
    estimate.blocks = double(blocks);
    if (settings.resources) estimate.available = settings.resources->bramBlocks;
    estimate.cells = {{"M9K", blocks}};
    // Marks the figure as worked out from the shapes and not reported by yosys.
    estimate.counted = true;
    return estimate;
  }
  // Here the files decide the result and the shapes go unused; the available blocks stay unset if
  // the device's resources aren't known.
  MemoryGenerator::EstimateRequest run;
  run.files = std::move(files);
  run.top = std::move(top);
  run.synthesis = settings.synthesis;
  run.yosys = settings.yosys;
  auto statistics = MemoryGenerator::runEstimate(run, stop);
  if (!statistics) return std::unexpected(statistics.error());
  return MemoryGenerator::cellCounts(*statistics, settings.resources ? std::optional(settings.resources->bramBlocks)
                                                                     : std::nullopt);
}

// Atomic because IDs are drawn both on the caller's thread, when no project is open, and inside
// background jobs. The counter is shared by all models in the process and starts at 1, so the
// first two calls give 1 and 2.
std::uint64_t WorkspaceModel::nextCheckID() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// Runs three steps in a row, each started from the end of the one before: the project, then the
// tree, then the module index. The callbacks hold the model weakly, and if it goes away between
// two steps the chain ends without calling done. They are mutable so that done can be moved from
// one to the next.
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
