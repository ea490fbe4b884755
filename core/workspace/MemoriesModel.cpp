// Memory and FIFO blocks: the default requests, the checks that read a
// memory's init file and estimate the block RAMs by yosys off the main
// thread, and the blocks added or removed; a failed write worded for the
// user.

#include "workspace/MemoriesModel.hpp"

#include "generation/memories/MemoryText.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

// The depth a GateMate FIFO block has at a width.
std::int64_t gateMateFifoDepth(std::int64_t width) {
  // Each row is the widest word and the depth for it, in rising order of width. The order matters,
  // as the first row that is wide enough wins: a width of 8 passes over 1, 2 and 5 and takes the
  // row of 10, so 4096 words.
  constexpr std::pair<std::int64_t, std::int64_t> rows[] = {{1, 32768}, {2, 16384}, {5, 8192},
                                                            {10, 4096}, {20, 2048}, {40, 1024}};
  for (const auto& [limit, depth] : rows)
    if (width <= limit) return depth;
  // Wider than 40 bits fits no row; this is the same depth newFifoRequest uses for the other
  // families.
  return 512;
}

}  // namespace

// Both are kept as references and not owned, so the context and the blocks model must outlive this
// object.
MemoriesModel::MemoriesModel(WorkspaceContext& context, GeneratedBlocksModel& blocks)
    : context_(context), blocks_(blocks) {}

MemoryRequest MemoriesModel::newMemoryRequest(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const {
  // Fields that aren't set here keep the defaults of MemoryRequest, so a new field needs a default
  // that suits each kind.
  MemoryRequest request;
  request.name = defaultMemoryName(kind, width, depth);
  request.kind = kind;
  request.width = width;
  request.depth = depth;
  return request;
}

MemoryRequest MemoriesModel::defaultMemoryRequest() const {
  return newMemoryRequest(MemoryRequest::Kind::singlePort, 32, 1024);
}

std::string MemoriesModel::defaultMemoryName(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const {
  // The base name comes from kind, width and depth, so the name describes the block; the taken
  // names are those the blocks model reports for the project's memories.
  return GeneratedBlockFiles::uniqueName(MemoryRequest::baseName(kind, width, depth),
                                         blocks_.takenNames(&Project::memories));
}

void MemoriesModel::checkMemory(const MemoryRequest& request, std::function<void(MemoryCheck)> done) {
  const auto& open = context_.project.get();
  // Without a project the answer comes at once, before this function returns, and not later as for
  // a real check. The caller must be ready for both.
  if (!open) {
    return done(MemoryCheck{{}, std::unexpected(MemoryInitFile::Problem{MemoryInitFile::Problem::Unreadable{
                                    std::string(WorkspaceContext::noProjectOpenText)}}),
                            std::nullopt, GeneratedBlocksModel::nextCheckID()});
  }
  // The settings are collected here, on the calling thread, and moved into the job together with
  // copies of the request and the root folder. The worker so never reads this model or the
  // context.
  auto settings = blocks_.runYosysEstimate();
  context_.inBackground(
      [request, settings = std::move(settings), root = context_.rootURL](std::stop_token stop) {
        MemoryCheck check{request.issues(settings.target.family), std::nullopt, std::nullopt,
                          GeneratedBlocksModel::nextCheckID()};
        // Read even when the request has issues, so that the user sees a bad init file and bad
        // settings in one go.
        check.contents = MemoryInitFile::load(request, root);
        // Contents without an image are no failure: the memory simply has no init file, and the
        // estimate still runs. With a problem or an issue the estimate stays unset, which tells
        // “not tried” from “tried and failed”.
        if (!check.contents || !check.issues.empty()) return check;
        const auto& image = *check.contents;
        // The Verilog for the estimate names contents.hex rather than the user's own file, and the
        // words are added under that very name below. The two names must stay equal, and both
        // depend on the same image being there.
        std::map<std::string, std::string> files{
            {"memory.v", MemoryGenerator::verilog(request, image ? std::optional<std::string>("contents.hex")
                                                                 : std::nullopt)}};
        if (image) files["contents.hex"] = MemoryInitFile::hexWords(image->words, request.width);
        check.estimate = GeneratedBlocksModel::blockRAMEstimate(settings, {{request.width, request.depth}},
                                                                std::move(files), request.name, image.has_value(),
                                                                stop);
        return check;
      },
      [done = std::move(done)](MemoryCheck check) { done(std::move(check)); });
}

void MemoriesModel::addMemory(const MemoryRequest& request,
                              std::function<void(std::optional<MemoryGenerator::AddFailure>)> done) {
  // The callback gets a failure at once, but success only when the reload after the change has
  // finished, so the caller then sees the new memory in the project.
  const auto& open = context_.project.get();
  if (!open)
    return done(MemoryGenerator::AddFailure{
        MemoryGenerator::AddFailure::Write{std::string(WorkspaceContext::noProjectOpenText)}});
  // Comes before the add, so that edits waiting to be saved are dealt with before the project is
  // changed.
  context_.flushAutosave();
  auto added = MemoryGenerator::add(request, *open, blocks_.designModuleNames());
  if (!added) return done(added.error());
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void MemoriesModel::removeMemory(std::string_view name, BlockDone done) {
  const auto& open = context_.project.get();
  // Nothing can be removed without a project, and an empty result means no problem, so this ends
  // quietly; an add in the same state reports a failure.
  if (!open) return done(std::nullopt);
  auto removed = MemoryGenerator::remove(name, *open);
  if (!removed) return done(memoryWriteProblem(removed.error(), name, std::nullopt));
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string MemoriesModel::memoryWriteProblem(const MemoryGenerator::AddFailure& failure, std::string_view name,
                                              const std::optional<std::string>& initFile) {
  using F = MemoryGenerator::AddFailure;
  // One generic lambda picks the words by type at compile time. The last branch takes whatever is
  // left and reads its error member, so a new kind without such a member doesn't compile.
  return std::visit(
      [&](const auto& reason) -> std::string {
        using T = std::decay_t<decltype(reason)>;
        if constexpr (std::is_same_v<T, F::InvalidName>)
          return "“" + reason.name +
                 "” can't be the memory's module name: use letters, digits and _, and a name no other module has.";
        else if constexpr (std::is_same_v<T, F::Issue>) return MemoryText::issue(reason.issue);
        else if constexpr (std::is_same_v<T, F::Contents>) return MemoryText::initFileProblem(reason.problem, name, initFile);
        else return "The memory couldn't be written: " + reason.error;
      },
      failure.value);
}

FifoRequest MemoriesModel::newFifoRequest(std::int64_t width) const {
  const auto& open = context_.project.get();
  // The deeper default applies to an open GateMate project alone: a width of 8 suggests 4096 words
  // there, and 512 for another family or with no project open.
  const std::int64_t depth = open && open->project.target.family == "gatemate" ? gateMateFifoDepth(width) : 512;
  FifoRequest request;
  request.name = defaultFifoName(width, depth);
  request.width = width;
  request.depth = depth;
  return request;
}

std::string MemoriesModel::defaultFifoName(std::int64_t width, std::int64_t depth) const {
  // A width of 8 and a depth of 4096 give the base “fifo_8x4096”, which uniqueName then checks
  // against the taken names of the project's FIFOs.
  return GeneratedBlockFiles::uniqueName("fifo_" + std::to_string(width) + "x" + std::to_string(depth),
                                         blocks_.takenNames(&Project::fifos));
}

void MemoriesModel::checkFifo(const FifoRequest& request, std::function<void(FifoCheck)> done) {
  // An empty check has neither issues nor an estimate, so unlike checkMemory this doesn't tell the
  // caller that no project is open.
  if (!context_.project.get()) return done(FifoCheck{});
  auto settings = blocks_.runYosysEstimate();
  context_.inBackground(
      [request, settings = std::move(settings)](std::stop_token stop) {
        FifoCheck check;
        // Taken from the settings copied for this job, so the issues, the module text and the run
        // all speak of one family even if the project changes meanwhile.
        const auto& family = settings.target.family;
        check.issues = request.issues(family);
        // A request with issues is never turned into Verilog, and its estimate stays unset.
        if (!check.issues.empty()) return check;
        MemoryGenerator::EstimateRequest run;
        run.files = {{"fifo.v", FifoGenerator::moduleText(request, family)}};
        run.top = request.name;
        // A target without synthesis commands of its own is estimated with yosys's general synth
        // pass.
        run.synthesis = settings.synthesis.empty() ? std::vector<std::string>{"synth"} : settings.synthesis;
        if (family == "gatemate") run.defines = {"SYNTHESIS"};
        run.yosys = settings.yosys;
        // Without known resources the device's number of block RAMs is passed on as unknown, not
        // as 0.
        const auto available =
            settings.resources ? std::optional(settings.resources->bramBlocks) : std::optional<std::int64_t>();
        auto statistics = MemoryGenerator::runEstimate(run, stop);
        // Either way the estimate is now set, to counts or to the error, so an unset one means
        // that no run took place.
        if (statistics) check.estimate = MemoryGenerator::cellCounts(*statistics, available);
        else check.estimate = std::unexpected(statistics.error());
        return check;
      },
      [done = std::move(done)](FifoCheck check) { done(std::move(check)); });
}

void MemoriesModel::addFifo(const FifoRequest& request,
                            std::function<void(std::optional<FifoGenerator::AddFailure>)> done) {
  const auto& open = context_.project.get();
  if (!open)
    return done(
        FifoGenerator::AddFailure{FifoGenerator::AddFailure::Write{std::string(WorkspaceContext::noProjectOpenText)}});
  context_.flushAutosave();
  auto added = FifoGenerator::add(request, *open, blocks_.designModuleNames());
  if (!added) return done(added.error());
  // Success is reported after the reload, as for a memory.
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void MemoriesModel::removeFifo(std::string_view name, BlockDone done) {
  const auto& open = context_.project.get();
  if (!open) return done(std::nullopt);
  auto removed = FifoGenerator::remove(name, *open);
  // The failure words itself here; a memory's goes through memoryWriteProblem, which needs the
  // block's name.
  if (!removed) return done(removed.error().message());
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

}  // namespace quarnel
