// FIFO blocks: the default request, the check with its block-RAM estimate
// by yosys off the main thread, and the block added, reopened or removed.

#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

namespace {

// The depth a GateMate FIFO block has at a width.
std::int64_t gateMateFifoDepth(std::int64_t width) {
  // Rows go from narrow to wide and the first limit that holds the width wins, so the order
  // matters. A width of 3 passes the limits 1 and 2 and takes the row of 5, depth 8192. A width of
  // 41 fits no row and gets 512.
  constexpr std::pair<std::int64_t, std::int64_t> rows[] = {{1, 32768}, {2, 16384}, {5, 8192},
                                                            {10, 4096}, {20, 2048}, {40, 1024}};
  for (const auto& [limit, depth] : rows)
    if (width <= limit) return depth;
  return 512;
}

}  // namespace

FifoRequest WorkspaceModel::newFifoRequest(std::int64_t width) const {
  const auto& open = project.get();
  // The width-dependent depth applies to the "gatemate" family only; another family, or no open
  // project, starts at 512.
  const std::int64_t depth = open && open->project.target.family == "gatemate" ? gateMateFifoDepth(width) : 512;
  FifoRequest request;
  request.name = defaultFifoName(width, depth);
  request.width = width;
  request.depth = depth;
  return request;
}

// Builds the name from the size, such as "fifo_8x4096" for width 8 on GateMate, and has it made
// unique among the names the project already takes.
std::string WorkspaceModel::defaultFifoName(std::int64_t width, std::int64_t depth) const {
  return GeneratedBlockFiles::uniqueName("fifo_" + std::to_string(width) + "x" + std::to_string(depth),
                                         takenNames(&Project::fifos));
}

// Collects the settings here and hands them to the background work by value, so that work never
// reads the model. Without a project, `done` gets an empty check at once, before this method
// returns.
void WorkspaceModel::checkFifo(const FifoRequest& request, std::function<void(FifoCheck)> done) {
  if (!project.get()) return done(FifoCheck{});
  auto settings = runYosysEstimate();
  inBackground(
      [request, settings = std::move(settings)](std::stop_token stop) {
        FifoCheck check;
        const auto& family = settings.target.family;
        check.issues = request.issues(family);
        // A request with issues is not worth a synthesis run, so the result then carries the
        // issues and no estimate.
        if (!check.issues.empty()) return check;
        MemoryGenerator::EstimateRequest run;
        run.files = {{"fifo.v", FifoGenerator::moduleText(request, family)}};
        run.top = request.name;
        // A project without synthesis options of its own is estimated with plain "synth".
        run.synthesis = settings.synthesis.empty() ? std::vector<std::string>{"synth"} : settings.synthesis;
        if (family == "gatemate") run.defines = {"SYNTHESIS"};
        run.yosys = settings.yosys;
        // Stays empty when the device's resources are unknown, so the counts come without a limit
        // to compare with.
        const auto available =
            settings.resources ? std::optional(settings.resources->bramBlocks) : std::optional<std::int64_t>();
        auto statistics = MemoryGenerator::runEstimate(run, stop);
        if (statistics) check.estimate = MemoryGenerator::cellCounts(*statistics, available);
        else check.estimate = std::unexpected(statistics.error());
        return check;
      },
      [done = std::move(done)](WorkspaceModel&, FifoCheck check) { done(std::move(check)); });
}

void WorkspaceModel::addFifo(const FifoRequest& request,
                             std::function<void(std::optional<FifoGenerator::AddFailure>)> done) {
  const auto& open = project.get();
  if (!open) return done(FifoGenerator::AddFailure{FifoGenerator::AddFailure::Write{std::string(noProjectOpenText)}});
  // Edits still waiting for the autosave delay reach the disk before the generator adds its block
  // and the project is reloaded.
  flushAutosave();
  auto added = FifoGenerator::add(request, *open, designModuleNames());
  if (!added) return done(added.error());
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void WorkspaceModel::editGeneratedFifo(std::string_view name) { setEditor(fifoEditor, &Project::fifos, name); }

void WorkspaceModel::removeFifo(std::string_view name, BlockDone done) {
  const auto& open = project.get();
  // With no project there is nothing to remove, and that counts as success; addFifo reports a
  // failure in the same situation.
  if (!open) return done(std::nullopt);
  auto removed = FifoGenerator::remove(name, *open);
  if (!removed) return done(removed.error().message());
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

}  // namespace quarnel
