// Memory blocks: the default request, the check that reads the init file
// and estimates the block RAMs off the main thread, and the block added,
// reopened or removed; a failed write worded for the user.

#include "generation/memories/MemoryText.hpp"
#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

// Fields not set here keep the defaults of MemoryRequest. The name is made from the same kind,
// width and depth, so it describes the block until one of them is changed.
MemoryRequest WorkspaceModel::newMemoryRequest(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const {
  MemoryRequest request;
  request.name = defaultMemoryName(kind, width, depth);
  request.kind = kind;
  request.width = width;
  request.depth = depth;
  return request;
}

std::string WorkspaceModel::defaultMemoryName(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const {
  return GeneratedBlockFiles::uniqueName(MemoryRequest::baseName(kind, width, depth), takenNames(&Project::memories));
}

// With no project open, `done` runs before this returns, with the problem in `contents` and no
// estimate. Otherwise it runs later on the main executor, and not at all if the window has gone by
// then.
void WorkspaceModel::checkMemory(const MemoryRequest& request, std::function<void(MemoryCheck)> done) {
  const auto& open = project.get();
  if (!open) {
    return done(MemoryCheck{{}, std::unexpected(MemoryInitFile::Problem{MemoryInitFile::Problem::Unreadable{
                                    std::string(noProjectOpenText)}}),
                            std::nullopt, nextCheckID()});
  }
  // Settings are gathered here because the model's fields belong to the main executor; the worker
  // gets its own copies of these, the request and the root.
  auto settings = runYosysEstimate();
  inBackground(
      [request, settings = std::move(settings), root = rootURL](std::stop_token stop) {
        MemoryCheck check{request.issues(settings.target.family), std::nullopt, std::nullopt, nextCheckID()};
        check.contents = MemoryInitFile::load(request, root);
        // Contents are loaded even when the request has issues, so one check can report both.
        // Either kind of problem leaves the estimate empty.
        if (!check.contents || !check.issues.empty()) return check;
        // Two layers: the outer result says whether loading succeeded, the inner optional whether
        // there is an image. Without one, the Verilog names no contents file.
        const auto& image = *check.contents;
        std::map<std::string, std::string> files{
            {"memory.v", MemoryGenerator::verilog(request, image ? std::optional<std::string>("contents.hex")
                                                                 : std::nullopt)}};
        // This key must match the file name passed to the generator above, since the Verilog
        // refers to the words by it.
        if (image) files["contents.hex"] = MemoryInitFile::hexWords(image->words, request.width);
        check.estimate = blockRAMEstimate(settings, {{request.width, request.depth}}, std::move(files), request.name,
                                          image.has_value(), stop);
        return check;
      },
      [done = std::move(done)](WorkspaceModel&, MemoryCheck check) { done(std::move(check)); });
}

void WorkspaceModel::addMemory(const MemoryRequest& request,
                               std::function<void(std::optional<MemoryGenerator::AddFailure>)> done) {
  const auto& open = project.get();
  if (!open)
    return done(MemoryGenerator::AddFailure{MemoryGenerator::AddFailure::Write{std::string(noProjectOpenText)}});
  flushAutosave();
  auto added = MemoryGenerator::add(request, *open, designModuleNames());
  if (!added) return done(added.error());
  // Success is reported only after the reload, so the caller then sees the project with the new
  // block. A failed add answers at once and reloads nothing.
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void WorkspaceModel::editGeneratedMemory(std::string_view name) { setEditor(memoryEditor, &Project::memories, name); }

void WorkspaceModel::removeMemory(std::string_view name, BlockDone done) {
  const auto& open = project.get();
  // Having no project counts as nothing to remove and gives no error text, unlike addMemory, which
  // reports a write failure.
  if (!open) return done(std::nullopt);
  auto removed = MemoryGenerator::remove(name, *open);
  if (!removed) return done(memoryWriteProblem(removed.error(), name, std::nullopt));
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string WorkspaceModel::memoryWriteProblem(const MemoryGenerator::AddFailure& failure, std::string_view name,
                                               const std::optional<std::string>& initFile) {
  using F = MemoryGenerator::AddFailure;
  // The last branch takes whatever alternative the others don't, so a new one with an `error`
  // member would be worded as a write failure, and one without it won't compile.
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

}  // namespace quarnel
