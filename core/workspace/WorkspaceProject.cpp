// The folder tree, the project file and its files, and the design index
// built from them.
#include "workspace/WorkspaceModel.hpp"

#include "flow/RunHistory.hpp"
#include "design/PrimitiveLibrary.hpp"
#include "project/FolderScanner.hpp"
#include "support/Files.hpp"
#include "support/StaleTemporaries.hpp"
#include "simulation/SimulationHistory.hpp"
#include "workspace/PinsModel.hpp"
#include "workspace/SchematicsModel.hpp"
#include "support/FolderBoundary.hpp"

#include <array>

namespace quarnel {

// Scans the folder on a worker, shows the tree, then chains loadProject, loadLastRuns and reindex;
// `done` goes to reindex, so it runs when that has finished. Once the model is gone the chain ends
// and `done` is not called.
void WorkspaceModel::reloadTree(std::function<void()> done) {
  // The tree shown and the scan the file lists are made from are two
  // copies of thousands of nodes: the second is made, and compared with
  // the tree shown, here on the worker.
  using Scanned = std::pair<FolderScanner::Result, SharedValue<FileNode>>;
  inBackground([root = rootURL, shown = tree.get()](std::stop_token) -> std::expected<Scanned, FileError> {
                 // A write killed midway leaves its temporary beside the file.
                 for (const auto& folder : {root, ProjectLayout::stateFolder(root)})
                   if (auto opened = FolderBoundary(root).openFolder(folder, false); opened && opened->valid())
                     removeStaleTemporaries(opened->get());
                 auto scan = FolderScanner::scan(root);
                 if (!scan) return std::unexpected(scan.error());
                 auto fresh = sharedUnlessEqual(shown, scan->root);
                 return Scanned{std::move(*scan), std::move(fresh)};
               },
               [done = std::move(done)](WorkspaceModel& self, std::expected<Scanned, FileError> scan) mutable {
                 // Stays empty when the scan failed; loadProject then has the file lists made
                 // without a scan.
                 std::optional<FolderScanner::Result> fresh;
                 if (scan) {
                   self.tree.set(std::move(scan->second));
                   self.isTreeTruncated.set(scan->first.isTruncated);
                   fresh = std::move(scan->first);
                 } else {
                   // A failed scan still shows the root, as a folder with no children, and the
                   // project is loaded all the same.
                   self.tree.set(FileNode{self.rootURL, true, std::vector<FileNode>{}});
                   self.openError.set(scan.error().message());
                 }
                 // The scan is thousands of nodes too: it is freed on the worker
                 // that makes the file lists from it.
                 self.loadProject(std::move(fresh), [weak = self.weak_from_this(), done = std::move(done)]() mutable {
                   const auto model = weak.lock();
                   if (!model) return;
                   model->loadLastRuns();
                   // A link made by an import is watched from now on.
                   if (model->folderWatcher) model->schematics().watchSchematics();
                   // Comes after the load because reindex reads `project` and `projectFiles`,
                   // which loadProject sets.
                   model->reindex(std::move(done));
                 });
               });
}

void WorkspaceModel::loadLastRuns() {
  // The histories are read away from the main thread. A run already shown
  // stays: a failed build keeps its previous run, and a run that finished
  // while the histories were read is newer than theirs.
  struct Last {
    std::optional<BuildRun> run;
    std::optional<BuildRun> succeeded;
    std::optional<BuildComparison> comparison;
    std::optional<SimulationRun> simulation;
    std::optional<BuildRun> programming;
  };
  // What is missing is noted here on the model's side, so the worker opens just the histories that
  // are needed and touches no model state.
  const bool wantsRun = !lastRun.get();
  const bool wantsSimulation = !lastSimulation.get();
  const bool wantsProgramming = !lastProgramming.get();
  if (!wantsRun && !wantsSimulation && !wantsProgramming) return;
  inBackground(
      [root = rootURL, wantsRun, wantsSimulation, wantsProgramming](std::stop_token) {
        Last last;
        if (wantsProgramming)
          if (auto programmings = RunHistory::forProgramming(root).loadRuns(); !programmings.empty())
            last.programming = std::move(programmings.front());
        if (wantsRun) {
          const auto runs = RunHistory::forProject(root).loadRuns();  // newest first
          if (!runs.empty()) {
            last.run = runs.front();
            if (const BuildRun* succeeded = BuildRun::lastSucceeded(runs)) last.succeeded = *succeeded;
            // `previousComparable` picks the partner for the newest run from the whole list;
            // without one the comparison stays empty.
            if (const BuildRun* earlier = last.run->previousComparable(runs))
              last.comparison = BuildComparison::make(*earlier, *last.run);
          }
        }
        if (wantsSimulation) {
          auto simulations = SimulationHistory::forProject(root).load();
          if (!simulations.empty()) last.simulation = std::move(simulations.front());
        }
        return last;
      },
      [wantsRun](WorkspaceModel& self, Last last) {
        // Asked again because a run may have been set since `wantsRun` was taken. The run, the
        // last success and the comparison come from one reading of the history, so they are taken
        // together or not at all.
        if (wantsRun && !self.lastRun.get()) {
          self.lastSucceededRun.set(std::move(last.succeeded));
          if (last.run) self.lastRun.set(std::move(last.run));
          self.lastComparison.set(std::move(last.comparison));
        }
        if (last.simulation && !self.lastSimulation.get()) self.lastSimulation.set(std::move(last.simulation));
        if (last.programming && !self.lastProgramming.get()) self.lastProgramming.set(std::move(last.programming));
      });
}

// Without a scan to pass on, the file lists are made from the root folder itself.
void WorkspaceModel::reloadProject(std::function<void()> done) { loadProject(std::nullopt, std::move(done)); }

// Loads the first candidate and sets the project, its error and its file lists. With no candidate,
// or one that fails to load, `done` waits for the trust alone; otherwise for the trust and the
// file lists. It is called after failures too, so callers must look at `project` to learn the
// result.
void WorkspaceModel::loadProject(std::optional<FolderScanner::Result> scan, std::function<void()> done) {
  const auto candidates = ProjectFile::candidates(rootURL);
  projectNote.set(ProjectFile::choice(candidates));
  if (candidates.empty()) {
    projectFiles.set(std::nullopt);
    project.set(std::nullopt);
    refreshTrust(std::move(done));
    projectError.set(std::nullopt);
    return;
  }
  auto loaded = ProjectFile::load(candidates.front());
  if (!loaded) {
    project.set(std::nullopt);
    refreshTrust(std::move(done));
    projectFiles.set(std::nullopt);
    projectError.set(projectLoadMessage(loaded.error()));
    return;
  }
  // Copied before the next line moves `loaded` away; the worker needs the project's settings after
  // that.
  const Project decoded = loaded->project;
  project.set(std::move(*loaded));
  // The load is done once both the trust and the file lists are in.
  const auto both = [left = std::make_shared<int>(2), done = std::make_shared<std::function<void()>>(std::move(done))] {
    // The count is behind a shared pointer because this callable is copied, once for the trust and
    // once for the file lists. Both copies count the same 2 down to 1 and then 0; with a count of
    // its own each would stop at 1 and `done` would never run.
    if (--*left == 0 && *done) (*done)();
  };
  refreshTrust(both);
  projectError.set(std::nullopt);
  using Listed = std::expected<SharedValue<ProjectLayout::Files>, FileError>;
  inBackground([decoded, root = rootURL, scan = std::move(scan), shown = projectFiles.get()](std::stop_token) mutable -> Listed {
                 // The tree's scan, when it was just made, serves the file lists too.
                 auto files = scan ? ProjectLayout::files(decoded, root, *scan) : ProjectLayout::files(decoded, root);
                 // Frees the scan's nodes here on the worker, before the new lists are compared
                 // with those shown.
                 scan.reset();
                 if (!files) return std::unexpected(files.error());
                 return sharedUnlessEqual(shown, std::move(*files));
               },
               [done = both](WorkspaceModel& self, Listed files) {
                 if (!files) {
                   // A project whose files can't be listed is cleared along with its lists, so the
                   // two are not left half set. The trust is refreshed again for the cleared
                   // project, without a callback: this half of the count is reported by the
                   // `done()` below.
                   self.projectFiles.set(std::nullopt);
                   self.project.set(std::nullopt);
                   self.refreshTrust();
                   self.projectError.set(files.error().message());
                 } else {
                   self.projectFiles.set(std::move(*files));
                   // A default file is selected just when nothing is selected and none of these
                   // panels is showing, so a reload doesn't replace what the user has open.
                   const bool panelShown = std::ranges::any_of(
                       std::array{&self.showsPinPlanner, &self.showsLogicAnalyzer, &self.showsProgrammer,
                                  &self.showsVirtualInputs, &self.showsHDMIInput, &self.showsSerialMonitor},
                       [](const auto* flag) { return flag->get(); });
                   if (!self.selection.get() && !panelShown)
                     if (auto top = self.defaultTopFile()) self.selection.set(std::move(top));
                 }
                 done();
               });
}

// Writes the changed project, then reloads it and reindexes; `done` reports success after the new
// index is in place. A failed write reports its error at once and leaves `project` as it was. With
// no project open nothing is written and success is reported.
void WorkspaceModel::saveProject(const Project& changed,
                                 std::function<void(std::expected<void, ProjectFile::Failure>)> done) {
  if (!project.get()) {
    done({});
    return;
  }
  auto written = project->value().update(changed, false);
  if (!written) {
    done(std::unexpected(written.error()));
    return;
  }
  project.set(std::move(*written));
  reloadProject([weak = weak_from_this(), done = std::move(done)]() mutable {
    if (auto self = weak.lock()) self->reindex([done = std::move(done)] { done({}); });
  });
}

// Takes a path out of the project's source and constraint lists and saves; the method itself
// doesn't touch the file. The text must equal the entry as the project lists it, and duplicates of
// it go as well.
void WorkspaceContext::removeFromProject(const std::string& path,
                                         std::function<void(std::expected<void, ProjectFile::Failure>)> done) {
  if (!project.get()) {
    done({});
    return;
  }
  Project changed = project->value().project;
  // Counts both lists: a path listed once in each gives 2. At 0 the project file is not rewritten.
  const auto removed = std::erase(changed.sources, path) + std::erase(changed.constraints, path);
  if (removed == 0) {
    done({});
    return;
  }
  saveProject(changed, std::move(done));
}

// Picks the file to show first. Names are tried in order over all sources: with the top `blinky`,
// a `blinky.sv` anywhere in the list wins over a `top.v` that stands before it. If no name fits,
// the first source is taken.
std::optional<WorkspaceContext::Path> WorkspaceContext::defaultTopFile() const {
  if (!project.get() || !projectFiles.get()) return std::nullopt;
  const std::string& top = project->value().project.top;
  const auto& sources = projectFiles->value().sources;
  // Compared as text: a path object per source and name would cost a
  // project of thousands of files dearly on the main thread.
  const auto named = [](const Path& source, const std::string& name) {
    const std::string& text = source.native();
    // The name must be the whole last path component. For `top.v`, `rtl/top.v` has '/' at index 9
    // - 5 - 1 = 3 and fits, while `my_top.v` has '_' at index 2 and doesn't. Equal sizes are
    // tested first, as the index would wrap below zero there.
    return text.ends_with(name) && (text.size() == name.size() || text[text.size() - name.size() - 1] == '/');
  };
  for (const std::string& name : {top + ".v", top + ".sv", std::string("top.v"), std::string("top.sv")})
    for (const auto& source : sources)
      if (named(source, name)) return source;
  if (sources.empty()) return std::nullopt;
  return sources.front();
}

std::string WorkspaceContext::projectLoadMessage(const ProjectFile::Failure& failure) {
  // The invalid and newer-schema cases word themselves as the window shows them.
  return failure.message();
}

bool WorkspaceContext::isDirectory(const Path& url) {
  // The overload with an error code doesn't throw for a path that can't be examined; the answer is
  // then false.
  std::error_code error;
  return std::filesystem::is_directory(url, error);
}

// ---- Design tracking ----------------------------------------------------------

namespace {

// What reindex's worker hands back to the model in one piece.
struct DesignIndex {
  SharedValue<ModuleIndex> index;
  DesignHierarchy hierarchy;
  SharedValue<std::set<WorkspaceModel::Path>> sources;
  // Set when the worker was told to stop; the other fields are then empty and must not be shown.
  bool stopped = false;
};

// Without a primitive library the set is empty, and the hierarchy is built with no primitive
// names.
std::set<std::string> primitiveNames(const std::string& family) {
  if (const auto& library = PrimitiveLibrary::shared()) return library->primitiveNames(family);
  return {};
}

}  // namespace


// Rebuilds the index and hierarchy from all the project's sources, replacing a reindex still under
// way. Callbacks are kept across replaced runs: if a second call comes while the first works, the
// first result carries generation 1 against the current 2 and is dropped, and the second calls
// both callbacks.
void WorkspaceModel::reindex(std::function<void()> done) {
  // The full rebuild takes in the open document's unsaved text, so a delayed update from typing is
  // no longer needed.
  if (reindexTask) reindexTask->cancel();
  if (done) reindexWaiters_.push_back(std::move(done));
  // Raised before the early return for a missing project, so a worker started earlier can't put
  // its old index over the emptied one.
  const std::uint64_t generation = ++reindexGeneration_;
  if (reindexWorker_) stopWorker(*reindexWorker_);
  reindexWorker_.reset();
  const auto finish = [this] {
    // The list is emptied before the first callback runs, so a callback that calls reindex again
    // adds to a new list and not to the one being walked.
    for (auto& waiter : std::exchange(reindexWaiters_, {})) waiter();
  };
  if (!project.get() || !projectFiles.get()) {
    moduleIndex.set(ModuleIndex{});
    hierarchy.set(std::nullopt);
    indexedSources.set(std::set<Path>{});
    unbuiltModules.set({});
    refreshUsage();
    pins().refreshPinReport();
    return finish();
  }
  // The worker reads the shared lists; nothing of thousands of sources is
  // copied or compared here.
  const SharedValue<ProjectLayout::Files> files = projectFiles.get();
  const std::string top = project->value().project.top;
  const std::string family = project->value().project.target.family;
  const Path folder = project->value().file.url.parent_path();
  // The open document's unsaved text counts, not the file on disk.
  std::optional<std::pair<Path, std::u16string>> open;
  // The text is taken here because the worker can't use the document. `indexedSource` gives the
  // path as the sources spell it, which the index lookup on the worker relies on.
  if (document.get() && document->value().bridge->isDirty())
    if (auto source = indexedSource(document->value().url))
      open.emplace(*source, utf16FromUtf8(document->value().bridge->text()));
  reindexWorker_ = inBackground(
      [files, top, family, folder, open, shownIndex = moduleIndex.get(), shownSources = indexedSources.get()](std::stop_token stop) {
        const auto& sources = files->sources;
        ModuleIndex index = ModuleIndex::indexFile(sources, stop);
        // An interrupted pass may have left files out, so its index is not used further.
        if (stop.stop_requested()) return DesignIndex{.stopped = true};
        // The open file was matched against the previous set of sources and may have left the
        // project since; `contains` keeps it from being added back.
        if (open && index.files.contains(open->first)) index.update(open->first, open->second);
        index.addIncludedFiles(ProjectLayout::includeFolders(*files, folder), folder, stop);
        // Must come before the index is moved into the result on the next line, since the
        // hierarchy is built from its declarations.
        DesignIndex built{{}, DesignHierarchy::build(top, index.declarationsByFileName(primitiveNames(family))), {}};
        built.index = sharedUnlessEqual(shownIndex, std::move(index));
        built.sources = sharedUnlessEqual(shownSources, std::set<Path>(sources.begin(), sources.end()));
        return built;
      },
      [generation, finish](WorkspaceModel& self, DesignIndex built) {
        // An index that a newer reindex superseded is dropped; the waiters
        // hear when the newest is in place.
        if (generation != self.reindexGeneration_ || built.stopped) return;
        // Done after the generation check: a superseded result would otherwise clear the handle of
        // the newer worker.
        self.reindexWorker_.reset();
        self.moduleIndex.set(std::move(built.index));
        // Views point into the hierarchy they show; an equal one would free
        // those nodes without telling anyone, so the one in place stays.
        if (self.hierarchy.get() != built.hierarchy)
          self.hierarchy.modify([&](auto& shown) { shown = std::move(built.hierarchy); });
        self.indexedSources.set(std::move(built.sources));
        self.refreshUsage();
        self.findMissingModules();
        // No delay and not the default one, so this lint also runs when linting is set to happen
        // only on save.
        self.scheduleLint(Duration{0}, false, false);
        self.pins().refreshPinReport();
        finish();
      });
}

// Updates the design from the open document once typing pauses: each call cancels the waiting task
// and starts the delay again. Documents that are not among the indexed sources are ignored.
void WorkspaceModel::scheduleReindex() {
  if (!document.get() || !indexedSource(document->value().url)) return;
  if (reindexTask) reindexTask->cancel();
  const TaskHandle task = TaskHandle::start();
  reindexTask = task;
  main_.postAfter(reindexDelay.get(), [weak = weak_from_this(), task, url = document->value().url] {
    const auto self = weak.lock();
    // The user may have switched documents during the delay; the text now open would then belong
    // to another file.
    if (!self || task.isCancelled() || !self->document.get() || self->document->value().url != url) return;
    // The index first, then what is built from it: designChanged reads `moduleIndex`.
    self->refreshDesign();
    self->designChanged();
  });
}

// Replaces just the open document's entry in a copy of the index, without reading the other
// sources again. The hierarchy is not rebuilt here; designChanged does that.
void WorkspaceModel::refreshDesign() {
  if (!document.get()) return;
  const auto& open = document->value();
  const auto source = indexedSource(open.url);
  if (!source) return;
  ModuleIndex updated = *moduleIndex.get();
  updated.update(*source, utf16FromUtf8(open.bridge->text()));
  moduleIndex.set(std::move(updated));
}

// Rebuilds the hierarchy from the current index, along with the usage and the pin report. With no
// project the top and the family are empty strings. Unlike reindex it starts no lint and leaves
// `indexedSources` alone.
void WorkspaceModel::designChanged() {
  const std::string top = project.get() ? project->value().project.top : std::string();
  const std::string family = project.get() ? project->value().project.target.family : std::string();
  auto built = DesignHierarchy::build(top, moduleIndex.get()->declarationsByFileName(primitiveNames(family)));
  if (hierarchy.get() != built) hierarchy.modify([&](auto& shown) { shown = std::move(built); });
  refreshUsage();
  pins().refreshPinReport();
}

// Finds a file among the indexed sources and returns it as spelled there, which may differ from
// `url`; use the result as the key into the index. The exact lookup comes first because the
// fallback works out a canonical path for every source it passes.
std::optional<WorkspaceModel::Path> WorkspaceModel::indexedSource(const Path& url) const {
  const auto& sources = *indexedSources.get();
  if (sources.contains(url)) return url;
  const std::string wanted = canonicalPath(url);
  for (const auto& source : sources)
    if (canonicalPath(source) == wanted) return source;
  return std::nullopt;
}

// Starts a lint after a delay, replacing one that is still waiting. `delay` counts just when
// `useDefaultDelay` is false; `asSave` marks a call made for a save.
void WorkspaceModel::scheduleLint(Duration delay, bool useDefaultDelay, bool asSave) {
  if (!lintsAutomatically || !project.get()) return;
  if (!project->value().project.flow.lint.whileTyping) {
    // Lint switched off for the project: what an earlier run found goes.
    if (lintTask) lintTask->cancel();
    ++lintGeneration_;
    // Skipped when there is nothing to clear, so repeated calls with lint switched off don't
    // publish an empty result again.
    if (!lintDiagnostics.get().empty() || lintedText) applyLintResult({}, std::nullopt);
    return;
  }
  // With linting on save only, a call that isn't a save passes just with an explicit delay of
  // zero: (0, false, false) goes on, while (0, true, false) and a positive delay stop here.
  if (lintsOnlyOnSave.get() && !asSave && (useDefaultDelay || delay.count() > 0)) return;
  if (lintTask) lintTask->cancel();
  const TaskHandle task = TaskHandle::start();
  lintTask = task;
  main_.postAfter(useDefaultDelay ? lintDelay.get() : delay, [weak = weak_from_this(), task] {
    const auto self = weak.lock();
    // The lint service is optional; without one the task ends with nothing changed.
    if (!self || task.isCancelled() || !self->services_.lint) return;
    self->services_.lint(*self);
  });
}

}  // namespace quarnel
