// The project's library cores: adding one with its licence question,
// updating and removing one without losing what the user edited, and the
// licence list.
#include "workspace/ProjectCoresModel.hpp"

#include "library/SPDXLicence.hpp"
#include "support/QuotedName.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "support/Files.hpp"
#include "support/SafeNames.hpp"
#include "support/Trash.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ranges>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

CoreAddOutcome addFailed(std::string message) { return {CoreAddOutcome::Failed{std::move(message)}}; }

// Lists just the cores whose licences need an answer, which may include dependencies of the core
// asked for. The requester is passed through and stays empty when the window itself adds the core.
CoreLicenceRequest licenceRequest(const CoreAdding::Plan& plan, const std::string& core,
                                  const std::optional<std::string>& requester) {
  CoreLicenceRequest request;
  request.requester = requester;
  request.core = core;
  for (const auto& needed : plan.needsConfirmation)
    request.licences.push_back({needed.id(), needed.manifest.name, needed.manifest.licence,
                                std::string(jsonName(SPDXLicence::kindOf(needed.manifest.licence).kind))});
  return request;
}

// Reports from the plan rather than from the disk: the cores it adds, the paths it writes and the
// snippet. The id and version at the top are those of the core asked for.
AddedCore addedCore(const CoreAdding::Plan& plan, const LibraryCore& core) {
  AddedCore added{core.id(), core.manifest.version, {}, {}, plan.snippet};
  for (const auto& each : plan.added)
    added.cores.push_back({each.id(), each.packID, each.manifest.version, each.manifest.licence});
  for (const auto& path : plan.writes | std::views::keys) added.files.push_back(path);
  return added;
}

/// One step of an update already on disk, and how to take it back.
struct DoneChange {
  fs::path location;
  // The text before the change; empty when there was no such file, in which case undoing means
  // removing it.
  std::optional<std::string> old;
};

// Undoes the steps newest first. A step that can't be undone doesn't stop the others, because the
// results are dropped.
void putBack(const FolderBoundary& boundary, const std::vector<DoneChange>& done) {
  for (const auto& change : done | std::views::reverse) {
    if (change.old) (void)boundary.writeFile(change.location, *change.old);
    else (void)boundary.remove(change.location);
  }
}

// A folder that still holds anything, even a hidden file, stays. An error while looking also
// leaves it alone.
void removeIfEmpty(const FolderBoundary& boundary, const fs::path& folder) {
  std::error_code code;
  if (fs::is_directory(folder, code) && fs::is_empty(folder, code) && !code) (void)boundary.remove(folder);
}

}  // namespace

// Both arguments are kept as references, so they must outlive this model.
ProjectCoresModel::ProjectCoresModel(WorkspaceContext& context, ProjectBoardModel& projectBoard)
    : context_(context), projectBoard_(projectBoard) {}

std::string ProjectCoresModel::coreClock() const { return projectBoard_.instanceClock(); }

std::optional<double> ProjectCoresModel::coreClockMHz() const { return projectBoard_.instanceClockMHz(); }

// Never returns null: with no library service, or one that has nothing to give, callers get a
// shared empty library. They can therefore look things up without a check and simply find no
// cores.
std::shared_ptr<const CoreLibrary> ProjectCoresModel::coreLibrary() const {
  if (auto library = context_.services().coreLibrary ? context_.services().coreLibrary() : nullptr) return library;
  static const auto empty = std::make_shared<const CoreLibrary>();
  return empty;
}

std::map<std::string, std::vector<std::string>> ProjectCoresModel::projectModuleFiles() const {
  std::map<std::string, std::vector<std::string>> files;
  for (const auto& [module, declarations] : context_.moduleIndex.get()->declarationsByModule()) {
    // Creates the entry before looking at the paths, so a module declared only outside the project
    // is still listed, with no files.
    auto& paths = files[module];
    for (const auto& declaration : declarations)
      if (const auto relative = context_.projectRelativePath(declaration.file); relative && !relative->empty())
        paths.push_back(*relative);
  }
  return files;
}

// Matches by name against the top module, looking at both its parameters and its parameter
// expressions. If the core and the top both have WIDTH, the result holds WIDTH bound to WIDTH; a
// parameter only the core has is left out. No project, no core parameters or no indexed top module
// gives an empty map.
std::map<std::string, std::string> ProjectCoresModel::coreParameterBindings(const LibraryCore& core) const {
  std::map<std::string, std::string> bindings;
  if (!context_.project.get() || !core.manifest.parameters) return bindings;
  const auto declarations = context_.moduleIndex.get()->declarationsByModule();
  const auto top = declarations.find(context_.project->value().project.top);
  if (top == declarations.end() || top->second.empty()) return bindings;
  // When several files declare the top module, the first declaration is the one used.
  const auto& module = top->second.front().module;
  for (const auto& parameter : *core.manifest.parameters)
    if (module.parameters.contains(parameter.name) ||
        std::ranges::find(module.parameterExpressions, parameter.name,
                          &VerilogStructure::ParameterExpression::name) != module.parameterExpressions.end())
      bindings.emplace(parameter.name, parameter.name);
  return bindings;
}

// Works in stages: check the input, find the core, plan, ask about licences if needed, then write
// and reload. Every refusal before the writing goes to `done` as a Failed outcome with a sentence
// for the user.
void ProjectCoresModel::addCore(std::string id, std::optional<std::string> version,
                                std::optional<std::string> requester, std::function<void(CoreAddOutcome)> done) {
  if (!context_.project.get())
    return done(addFailed("Cores can only be added to a project. Set the folder up as a project first."));
  // Both may come from an agent: nothing unchecked reaches a lookup or a path.
  if (!isSafeIdentifier(id)) return done(addFailed(quotedName(id) + " is not a core id."));
  if (version && !isSafeVersionString(*version))
    return done(addFailed(quotedName(*version) + " is not a core version."));
  const auto library = coreLibrary();
  const auto& current = context_.project->value();
  // The lookup depends on the project's family and may give a variant, so later steps use
  // core->id() rather than the id passed in.
  const auto* core = library->coreForFamily(id, current.project.target.family);
  if (!core) return done(addFailed("There is no core " + quotedName(id) + " in the installed library packs."));
  // A version is only compared with the one found, never searched for: asking for 1.0.0 when the
  // library offers 1.2.0 fails and names 1.2.0.
  if (version && *version != core->manifest.version)
    return done(addFailed("Core " + quotedName(id) + " is available in version " + core->manifest.version + ", not " +
                          *version + "."));
  // Only one licence question can be open at a time; a second add is refused here before anything
  // is planned.
  if (context_.coreLicenceRequest.get()) return done(addFailed("Another core is waiting for a licence answer."));
  auto plan = CoreAdding::plan(*core, *library, current.project, projectModuleFiles(), coreParameterBindings(*core),
                               CoreAdding::reader(context_.rootURL), coreClock(), coreClockMHz());
  if (!plan) return done(addFailed(plan.error().message()));
  // What is written is what was planned before the question.
  std::optional<CoreLicenceRequest> question;
  if (!plan->needsConfirmation.empty()) question = licenceRequest(*plan, core->id(), requester);

  // The answer can come long after this function has returned, so the plan and the core are held
  // by value: the pointer into the library is only good while the library is held. The weak handle
  // must be locked before `this` is touched, because the window may have closed meanwhile.
  auto carryOut = [this, weak = context_.weakly(this), plan = std::move(*plan), core = *core, requester, done]() {
    const auto self = weak.lock();
    if (!self || !context_.project.get()) return done(addFailed("The core couldn't be added: the project is closed."));
    // Reads the project again at this point, since it may have changed while the question was
    // open.
    auto applied = CoreAdding::apply(plan, context_.project->value());
    if (!applied) return done(addFailed("The core couldn't be added: " + applied.error().message()));
    // The window's add shows the core's file only in an editor that was
    // empty: a file the user works in keeps its place.
    const bool shows = !requester && !context_.selection.get();
    // The new files are on disk, but the tree has to be reloaded before one of them is selected.
    // The window is locked again inside, as it may close during the reload; the add is reported as
    // done either way, because the files are written.
    context_.reloadTree([this, weak, plan, core, shows, done] {
      const auto model = weak.lock();
      if (model && shows) {
        const auto rtl = core.rtlFiles();
        if (!rtl.empty())
          if (const auto path = CoreAdding::destinationPath(rtl.front(), core.id()))
            if (const auto location = context_.projectURL(*path)) context_.select(*location);
      }
      done({addedCore(plan, core)});
    });
  };
  // With no licence to confirm, the work starts at once, without a question.
  if (!question) return carryOut();
  // Declining is an outcome of its own, not a failure, and leaves the project untouched.
  context_.askCoreLicence(std::move(*question), [carryOut = std::move(carryOut), done](bool accepted) {
    if (!accepted) return done({CoreAddOutcome::Declined{}});
    carryOut();
  });
}

// The cores are copied out of the library, so the result stays valid after the library is let go.
std::map<std::string, LibraryCore> ProjectCoresModel::availableCoreUpdates() const {
  std::map<std::string, LibraryCore> updates;
  if (!context_.project.get() || !context_.project->value().project.cores) return updates;
  const auto library = coreLibrary();
  for (const auto& [id, core] : library->updates(*context_.project->value().project.cores)) updates.emplace(id, *core);
  return updates;
}

std::map<std::string, CoreAdding::Existing> ProjectCoresModel::currentCoreFiles(const std::string& id) const {
  std::map<std::string, CoreAdding::Existing> files;
  // The id becomes part of a folder path below, so one that isn't a plain identifier gives no
  // files.
  if (!isSafeIdentifier(id)) return files;
  const auto read = CoreAdding::reader(context_.rootURL);
  for (const auto& folder : {"src/lib/" + id, "sim/lib/" + id}) {
    const auto location = context_.projectURL(folder);
    std::error_code code;
    // A core folder that is itself a symbolic link is skipped, so the walk doesn't start somewhere
    // else on the disk.
    if (!location || fs::is_symlink(*location, code) || !fs::is_directory(*location, code)) continue;
    // Uses the error code forms, so a folder that can't be read ends the loop instead of throwing.
    for (auto it = fs::recursive_directory_iterator(*location, code); !code && it != fs::recursive_directory_iterator();
         it.increment(code)) {
      const auto name = it->path().filename().string();
      if (name.starts_with(".")) {
        // Skipping a hidden folder's entry alone would still walk its contents, so descending is
        // switched off too.
        if (it->is_directory(code)) it.disable_recursion_pending();
        continue;
      }
      // Plain folders aren't files and are passed over. A link to a folder is kept as an entry,
      // and the iterator doesn't follow it by default.
      if (it->is_directory(code) && !it->is_symlink(code)) continue;
      // Builds the project-relative form with forward slashes: for the id uart, rtl/uart.v under
      // the first folder becomes src/lib/uart/rtl/uart.v. The same form is compared with the
      // library's paths when a removal is planned.
      const auto path = folder + "/" + it->path().lexically_relative(*location).generic_string();
      files.emplace(path, read(path));
    }
  }
  return files;
}

// Gives nothing when the project doesn't have the core or the library has no newer version of it.
std::optional<CoreAdding::UpdatePlan> ProjectCoresModel::coreUpdatePlan(const std::string& id) const {
  if (!context_.project.get()) return std::nullopt;
  const auto& current = context_.project->value().project;
  // value_or returns a temporary, and the const reference keeps it alive to the end of the
  // function, so the iterator found below stays valid.
  const auto& entries = current.cores.value_or(std::vector<CoreEntry>{});
  const auto entry = std::ranges::find(entries, id, &CoreEntry::id);
  if (entry == entries.end()) return std::nullopt;
  const auto updates = availableCoreUpdates();
  const auto update = updates.find(id);
  if (update == updates.end()) return std::nullopt;
  const auto library = coreLibrary();
  // The library is asked for the version the project has now, not the new one, so the plan has the
  // old core to set against the files on disk.
  return CoreAdding::updatePlan(update->second, current, library->core(id, entry->version), currentCoreFiles(id));
}

std::optional<CoreAdding::RemovePlan> ProjectCoresModel::coreRemovalPlan(const std::string& id) const {
  if (!context_.project.get()) return std::nullopt;
  const auto& current = context_.project->value().project;
  const auto& entries = current.cores.value_or(std::vector<CoreEntry>{});
  const auto entry = std::ranges::find(entries, id, &CoreEntry::id);
  if (entry == entries.end()) return std::nullopt;
  const auto library = coreLibrary();
  const auto files = currentCoreFiles(id);
  // Null when the library no longer holds the version the project uses; the lines below handle
  // that case.
  const auto* installed = library->core(id, entry->version);
  const auto written = installed ? CoreAdding::projectFiles(*installed) : std::map<std::string, std::string>{};
  std::vector<std::string> candidates;
  // With the installed version known, only files that core writes are candidates, so a file the
  // user put in the folder is left out. Without it there is nothing to compare with, and every
  // file found becomes a candidate.
  for (const auto& path : files | std::views::keys)
    if (!installed || written.contains(path)) candidates.push_back(path);
  return CoreAdding::removePlan(id, current, library->cores, candidates, CoreAdding::localEdits(installed, files));
}

// Changes the files first and saves the project last, so a failed file step never leaves a project
// that names the new version.
void ProjectCoresModel::applyCoreUpdate(const CoreAdding::UpdatePlan& plan,
                                        std::function<void(std::expected<void, std::string>)> done) {
  // The binary search below relies on this list being sorted.
  const auto trashed = plan.trashed();
  const FolderBoundary boundary(context_.rootURL);
  std::vector<DoneChange> applied;
  const auto fail = [&](std::string message) {
    putBack(boundary, applied);
    done(std::unexpected("The core couldn't be updated: " + std::move(message)));
  };
  for (const auto& change : plan.changes) {
    const auto location = context_.projectURL(change.path);
    if (!location) return fail(std::string(context_.outsideProjectText));
    std::error_code missing;
    // Looks at the entry itself without following links, so a dangling link still counts as
    // present. A file that is already gone needs no move to the Trash.
    if (std::ranges::binary_search(trashed, change.path) && fs::symlink_status(*location, missing).type() != fs::file_type::not_found) {
      if (auto moved = Trash::move(boundary, *location, context_.trashFolder); !moved)
        return fail(moved.error().message());
    }
    // Recorded after the move to the Trash but before the write. If the write fails, this file is
    // put back along with the earlier ones; if the move fails, there is nothing of this file to
    // undo.
    applied.push_back({*location, change.old});
    // A change without new text means the new version no longer has the file, so it is removed.
    if (change.newText) {
      if (auto written = boundary.writeFile(*location, *change.newText); !written) return fail(written.error().message());
    } else if (auto removed = boundary.remove(*location); !removed) {
      return fail(removed.error().message());
    }
  }
  context_.saveProject(plan.project, [this, weak = context_.weakly(this), applied, boundary,
                                      done](std::expected<void, ProjectFile::Failure> saved) {
    if (!saved) {
      // Uses only the captured copies, so the files can be put back even if the window has closed.
      putBack(boundary, applied);
      return done(std::unexpected("The core couldn't be updated: " + saved.error().message()));
    }
    const auto self = weak.lock();
    // The save has already succeeded, so a closed window still counts as success; only the reload
    // is left out.
    if (!self) return done({});
    context_.reloadTree([done] { done({}); });
  });
}

// Runs in two passes, first resolving and checking each path, then removing. The project is saved
// without the core only after its files are gone.
void ProjectCoresModel::applyCoreRemoval(const CoreAdding::RemovePlan& plan, const std::string& id,
                                         std::function<void(std::expected<void, std::string>)> done) {
  const FolderBoundary boundary(context_.rootURL);
  const auto fail = [&](std::string message) {
    done(std::unexpected("The core couldn't be removed: " + std::move(message)));
  };
  // Every file is checked before the first is touched: one the boundary
  // refuses stops the removal with nothing changed, never passed over.
  std::vector<fs::path> locations;
  for (const auto& path : plan.deletes) {
    const auto location = context_.projectURL(path);
    if (!location) return fail(std::string(context_.outsideProjectText));
    // Checks the parent folder, since it is the entry inside it that gets moved or removed.
    if (auto inside = boundary.check(location->parent_path()); !inside) return fail(inside.error().message());
    locations.push_back(*location);
  }
  // Locations and plan.deletes share their index, because the first pass adds exactly one location
  // per path or stops. plan.trashed must be sorted for the search.
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (std::ranges::binary_search(plan.trashed, plan.deletes[i])) {
      // An edited file is never deleted: failing to keep it stops here.
      if (auto moved = Trash::move(boundary, locations[i], context_.trashFolder); !moved)
        return fail(moved.error().message());
    } else if (auto removed = boundary.remove(locations[i]); !removed) {
      return fail(removed.error().message());
    }
  }
  // The id goes into a path again, so it is checked here too; with an unsuitable one the folders
  // are simply left and the removal goes on.
  if (isSafeIdentifier(id))
    for (const auto& folder : {"src/lib/" + id, "sim/lib/" + id})
      if (const auto location = context_.projectURL(folder)) removeIfEmpty(boundary, *location);
  context_.saveProject(plan.project, [this, weak = context_.weakly(this),
                                      done](std::expected<void, ProjectFile::Failure> saved) {
    if (!saved) return done(std::unexpected("The core couldn't be removed: " + saved.error().message()));
    // The lock comes before the context is used. If the window has closed, the removal is still
    // reported as done, without a reload.
    const auto self = weak.lock();
    if (!self) return done({});
    context_.reloadTree([done] { done({}); });
  });
}

// With no library installed the text is made from the empty library, so having no project is the
// only case that gives nothing.
std::optional<std::string> ProjectCoresModel::libraryLicenceList() const {
  if (!context_.project.get()) return std::nullopt;
  return CoreLibrary::licenceListText(context_.project->value().project, *coreLibrary(),
                                      std::chrono::system_clock::now());
}

}  // namespace quarnel
