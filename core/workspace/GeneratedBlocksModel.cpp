// The machinery every generated block shares: recognising its file, its
// sheet reopened from a file, the estimate settings of a check, and the
// reloads after a generator changed the project.

#include "workspace/GeneratedBlocksModel.hpp"

#include "design/DesignHierarchy.hpp"
#include "devices/DeviceDatabase.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <atomic>

namespace quarnel {

GeneratedBlocksModel::GeneratedBlocksModel(WorkspaceContext& context, ProjectBoardModel& projectBoard)
    : context_(context), projectBoard_(projectBoard) {}

// The pointer reaches into the value the context holds, so use it at once and don't keep it across
// a reload that may replace the project.
const Project* GeneratedBlocksModel::openProject() const {
  const auto& open = context_.project.get();
  return open ? &open->project : nullptr;
}

std::optional<GeneratedBlockReference> GeneratedBlocksModel::generatedBlockKind(
    const std::filesystem::path& file) const {
  const auto& open = context_.project.get();
  if (!open) return std::nullopt;
  const auto relative = context_.projectRelativePath(file);
  if (!relative) return std::nullopt;
  return GeneratedBlockFiles::match(open->project, *relative);
}

std::string GeneratedBlocksModel::editGeneratedBlockTitle(GeneratedBlockKind kind) {
  return GeneratedBlockFiles::editTitle(kind);
}

std::string GeneratedBlocksModel::generatedFileNotice(std::string_view name, GeneratedBlockKind kind) {
  return GeneratedBlockFiles::notice(name, kind);
}

// These names are as fresh as the last indexing: a module just written appears only after a
// reindex. takenNames adds the request names, which covers blocks the index doesn't list.
std::set<std::string> GeneratedBlocksModel::designModuleNames() const {
  std::set<std::string> names;
  for (const auto& [name, declarations] : context_.moduleIndex.get()->declarationsByModule()) names.insert(name);
  return names;
}

namespace {

// The first instance of `module` beneath the design's top, with the file of
// the module that holds it.
std::optional<std::pair<std::string, std::filesystem::path>> designInstance(const DesignHierarchy::Node& node,
                                                                             std::string_view module) {
  // Depth first, in the order of the children. The file returned is that of `node`, the parent,
  // because the instance's text stands there: for u_rx of module rx inside top the result is u_rx
  // with top's file. A match without an instance name, or under a parent without a file, is passed
  // over, but the search goes on beneath it.
  for (const auto& child : node.children) {
    if (child.type == module && child.instanceName && node.file) return std::pair(*child.instanceName, *node.file);
    if (auto found = designInstance(child, module)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::string GeneratedBlocksModel::writtenSentence(std::string_view file, std::string_view module) const {
  const std::string wrote = "Wrote " + std::string(file) + ". ";
  const auto& design = context_.hierarchy.get();
  // No hierarchy yet, or one without a root, counts as no instance, so the sentence then asks for
  // one.
  if (const auto found = design && design->root ? designInstance(*design->root, module) : std::nullopt) {
    // A holder outside the project has no relative path and is shown by its bare file name.
    const auto holder = context_.projectRelativePath(found->second).value_or(found->second.filename().string());
    return wrote + found->first + " in " + holder + " builds with it from the next build.";
  }
  return wrote + "Instantiate it in your design.";
}

std::string GeneratedBlocksModel::instanceClockName() const {
  return projectBoard_.instanceClock();
}

// The reason is joined with a comma when the board has one; otherwise the sentence ends after the
// clock's name.
std::string GeneratedBlocksModel::instanceClockNote() const {
  const auto reason = projectBoard_.instanceClockReason();
  return "It clocks from " + instanceClockName() + (reason ? ", " + *reason : std::string()) + ".";
}

// The member pointer picks the request list, so one body serves every kind of block. The result is
// a copy, which a sheet can change without touching the project. No project, an absent list and an
// unknown name all give none.
template <class Request>
std::optional<Request> GeneratedBlocksModel::requestNamed(std::optional<std::vector<Request>> Project::*list,
                                                          std::string_view name) const {
  if (const auto* open = openProject(); open && open->*list)
    for (const auto& request : *(open->*list))
      if (request.name == name) return request;
  return std::nullopt;
}

// An unknown name sets none, which closes a sheet that was open for another block.
template <class Request>
void GeneratedBlocksModel::setEditor(Observed<std::optional<Request>>& editor,
                                     std::optional<std::vector<Request>> Project::*list, std::string_view name) {
  editor.set(requestNamed(list, name));
}

void GeneratedBlocksModel::editGeneratedClock(std::string_view name) { setEditor(clockEditor, &Project::clocks, name); }
void GeneratedBlocksModel::editGeneratedFifo(std::string_view name) { setEditor(fifoEditor, &Project::fifos, name); }
// The clock budget is checked at the clock the filter's instance runs from,
// whatever it was when the filter was made.
void GeneratedBlocksModel::editGeneratedFilter(std::string_view name) {
  // Only the copy for the sheet gets the new clock; the saved request keeps its own. When the
  // instance's clock isn't known, the saved frequency is shown. An instance at 48 MHz gives
  // 48000000.
  auto request = requestNamed(&Project::filters, name);
  if (const auto mhz = request ? projectBoard_.clockMHzOfInstance(name) : std::nullopt)
    request->clockFrequency = *mhz * 1'000'000;
  filterEditor.set(std::move(request));
}
void GeneratedBlocksModel::editGeneratedMemory(std::string_view name) {
  setEditor(memoryEditor, &Project::memories, name);
}
void GeneratedBlocksModel::editGeneratedFontROM(std::string_view name) { setEditor(fontEditor, &Project::fonts, name); }
void GeneratedBlocksModel::editImageROMNamed(std::string_view name) { setEditor(imageEditor, &Project::images, name); }

// The switch has no default, so a new kind needs its own case here, or its sheet never opens.
void GeneratedBlocksModel::editGeneratedBlock(const GeneratedBlockReference& block) {
  switch (block.kind) {
    case GeneratedBlockKind::clock: return editGeneratedClock(block.name);
    case GeneratedBlockKind::fifo: return editGeneratedFifo(block.name);
    case GeneratedBlockKind::filter: return editGeneratedFilter(block.name);
    case GeneratedBlockKind::memory: return editGeneratedMemory(block.name);
    case GeneratedBlockKind::imageROM: return editImageROMNamed(block.name);
    case GeneratedBlockKind::fontROM: return editGeneratedFontROM(block.name);
  }
}

// The settings fill up in stages, and an early return leaves the later ones empty. An empty
// `synthesis` is how checkFilter knows that no estimate can run.
GeneratedBlocksModel::EstimateSettings GeneratedBlocksModel::runYosysEstimate() const {
  EstimateSettings settings;
  std::optional<std::string> pin;
  if (const auto& open = context_.project.get()) {
    settings.target = open->project.target;
    pin = open->project.toolchain;
  }
  // The toolchain the project names is passed on to the resolver. A tool that isn't found leaves
  // `yosys` none, and the rest is still filled in.
  if (const auto resolved = context_.makeResolver().resolve("yosys", pin).tool) settings.yosys = resolved->path;
  const auto& database = DeviceDatabase::shared();
  // Without a project the target is only a default value, so no family is looked up for it.
  if (!database || !context_.project.get()) return settings;
  const auto* family = database->familyWithID(settings.target.family);
  if (!family) return settings;
  // The command has to come first, before its options: blockRAMEstimate recognises an Intel part
  // by the first entry.
  settings.synthesis.push_back(family->synthesisCommand);
  for (auto& option : database->synthesisOptions(settings.target)) settings.synthesis.push_back(std::move(option));
  // A device the database doesn't know still gets its family's synthesis; only the totals to
  // compare with are missing.
  if (const auto* device = database->deviceWithID(settings.target.family, settings.target.device))
    settings.resources = device->resources;
  return settings;
}

MemoryGenerator::EstimateResult GeneratedBlocksModel::blockRAMEstimate(const EstimateSettings& settings,
                                                                       const std::vector<Shape>& shapes,
                                                                       std::map<std::string, std::string> files,
                                                                       std::string top, bool countOnIntel,
                                                                       std::stop_token stop) {
  // Yosys can't map an Intel memory with contents: the blocks are counted.
  if (countOnIntel && !settings.synthesis.empty() && settings.synthesis.front() == "synth_intel") {
    std::int64_t blocks = 0;
    // Each shape is a memory of its own, so the blocks are rounded and summed per shape, not over
    // the total of bits. Two equal shapes count twice.
    for (const auto& [width, depth] : shapes) blocks += MemoryGenerator::blockCount(width, depth);
    MemoryGenerator::Estimate estimate;
    estimate.blocks = double(blocks);
    if (settings.resources) estimate.available = settings.resources->bramBlocks;
    estimate.cells = {{"M9K", blocks}};
    // Marks the number as worked out from the shapes, so that it can be told from one yosys
    // measured.
    estimate.counted = true;
    return estimate;
  }
  MemoryGenerator::EstimateRequest run;
  run.files = std::move(files);
  run.top = std::move(top);
  run.synthesis = settings.synthesis;
  run.yosys = settings.yosys;
  auto statistics = MemoryGenerator::runEstimate(run, stop);
  if (!statistics) return std::unexpected(statistics.error());
  // A part without known resources still gets its cell counts, with no total of blocks to set them
  // against.
  return MemoryGenerator::cellCounts(*statistics, settings.resources ? std::optional(settings.resources->bramBlocks)
                                                                     : std::nullopt);
}

// The counter starts at 1, so 0 is free to mean no check. It is atomic, so two threads can't draw
// the same number.
std::uint64_t GeneratedBlocksModel::nextCheckID() {
  static std::atomic<std::uint64_t> next{1};
  return next++;
}

// Each reload starts in the completion of the one before, so the index is built from the new
// project and tree. The window is locked again at every step because it may close in between;
// `this` is used only after that lock succeeds. When the window has gone, the chain ends and
// `done` is never called.
void GeneratedBlocksModel::reloadAfterBlockChange(std::function<void()> done) {
  context_.reloadProject([this, weak = context_.weakly(this), done = std::move(done)]() mutable {
    const auto self = weak.lock();
    if (!self) return;
    context_.reloadTree([this, weak, done = std::move(done)]() mutable {
      const auto self = weak.lock();
      if (!self) return;
      context_.reindex(std::move(done));
    });
  });
}

}  // namespace quarnel
