// Linked schematics kept in step with their modules: the folders of the
// linked .kicad_sch files are watched, a burst of saves gives one check,
// and a schematic whose sheets changed is exported again and its module
// rewritten when the Verilog differs. The bar tells what happened.

#include "workspace/SchematicsModel.hpp"

#include "agent/AgentPrompts.hpp"
#include "project/FolderScanner.hpp"
#include "schematic/KiCadNetlist.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

#include <algorithm>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// Compares in lower case, so a file ending in .KICAD_SCH counts as well.
bool isSchematicFile(const fs::path& path) { return asciiLower(path.extension().string()) == ".kicad_sch"; }

// The key of a folder in schematicWatchers_. Links are resolved, so two routes to one folder share
// a watcher. A folder that can't be resolved, such as a missing one, goes by its normalized text.
std::string watchedFolderOf(const fs::path& schematic) {
  const auto folder = schematic.parent_path().lexically_normal();
  std::error_code error;
  if (auto real = fs::canonical(folder, error); !error) return real.string();
  auto text = folder.string();
  // Normalizing can leave a slash at the end: /p/sub/.. becomes /p/, which must give the same key
  // as /p. The root itself keeps its slash.
  if (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

// A netlist that is missing, too large or unreadable gives none, and the re-import then goes on
// with an empty diff instead of failing.
std::optional<KiCadNetlist> readNetlist(const fs::path& file) {
  const auto text = readFileLimited(file, KiCadNetlist::largestNetlist + 1);
  if (!text) return std::nullopt;
  auto netlist = KiCadNetlist::parse(*text);
  return netlist ? std::optional(std::move(*netlist)) : std::nullopt;
}

/// A re-import's export, made off the main thread.
struct ReExport {
  SchematicsModel::ExportedNetlist fresh;
  // The earlier import's netlist, read in the background before the new one takes its place; none
  // when it couldn't be read.
  std::optional<KiCadNetlist> stored;
  fs::path storedFile;
};

}  // namespace

std::vector<std::pair<SchematicLink, SchematicsModel::Path>> SchematicsModel::linkedSchematics() const {
  std::vector<std::pair<SchematicLink, Path>> links;
  const auto& loaded = context_.project.get();
  if (!loaded || !loaded->project.schematics) return links;
  for (const auto& link : *loaded->project.schematics)
    links.emplace_back(link, link.path.starts_with('/') ? Path(link.path) : context_.rootURL / link.path);
  return links;
}

// Brings the watchers in line with the present links and can be called again whenever they change:
// folders no longer linked are stopped and dropped, those already watched are left alone, and new
// ones are started.
void SchematicsModel::watchSchematics() {
  if (context_.isClosed()) return;
  std::set<std::string> folders;
  for (const auto& [link, url] : linkedSchematics()) folders.insert(watchedFolderOf(url));
  std::erase_if(schematicWatchers_, [&](auto& entry) {
    if (folders.contains(entry.first)) return false;
    entry.second->stop();
    return true;
  });
  for (const auto& folder : folders) {
    if (schematicWatchers_.contains(folder)) continue;
    auto watcher = FolderWatcher::start(
        folder, schematicWatchLatency, context_.mainExecutor(),
        [weak = context_.weakly(this)](std::vector<FolderWatcher::Event> batch) {
          const auto self = weak.lock();
          if (!self || self->context_.isClosed()) return;
          // Other files in the folder change too; only a batch that names a schematic asks for a
          // check.
          if (std::ranges::any_of(batch, [](const auto& event) { return isSchematicFile(event.path); }))
            self->startSchematicChecks(schematicCheckDelay);
        },
        FolderScanner::skippedNames, context_.services().inotify);
    // A watcher that couldn't start isn't stored, so the next call tries that folder again.
    if (watcher) schematicWatchers_.emplace(folder, std::move(watcher));
  }
}

void SchematicsModel::stopWatchingSchematics() {
  // Makes a check that is still waiting out its delay return without running.
  ++schematicCheckGeneration_;
  for (auto& [folder, watcher] : schematicWatchers_) watcher->stop();
  schematicWatchers_.clear();
}

void SchematicsModel::startSchematicChecks(Duration delay) {
  if (context_.isClosed() || linkedSchematics().empty()) return;
  // Each request takes a new number, and a delayed call runs only if its number is still the
  // latest. With saves seen at 0 and 500 ms and a delay of 800 ms, the call due at 800 finds a
  // newer number and returns, and the one at 1300 checks.
  const auto generation = ++schematicCheckGeneration_;
  context_.mainExecutor().postAfter(std::max(delay, Duration{0}), [weak = context_.weakly(this), generation] {
    const auto self = weak.lock();
    if (!self || self->context_.isClosed() || self->schematicCheckGeneration_ != generation) return;
    self->checkSchematics();
  });
}

// Takes the newest time of the sheets, since a change may lie in a sub-sheet while the linked file
// stays untouched. With top saved at 10:00 and power at 10:05 the stamp is 10:05, and saving power
// again moves it.
std::optional<fs::file_time_type> SchematicsModel::schematicStamp(const Path& schematic) {
  std::error_code error;
  if (!fs::exists(schematic, error)) return std::nullopt;
  std::vector<fs::path> sheets;
  for (fs::directory_iterator it(schematic.parent_path(), error), end; !error && it != end; it.increment(error))
    if (isSchematicFile(it->path())) sheets.push_back(it->path());
  // A folder that can't be listed to its end is judged by the linked file alone, not by the part
  // of the list that was read.
  if (error) sheets = {schematic};
  std::optional<fs::file_time_type> latest;
  for (const auto& sheet : sheets) {
    std::error_code unreadable;
    const auto time = fs::last_write_time(sheet, unreadable);
    if (!unreadable && (!latest || time > *latest)) latest = time;
  }
  return latest;
}

// Calls done in each of its early returns as well. During a running check it does so at once, so
// done then means that another pass was asked for, not that it has finished.
void SchematicsModel::checkSchematics(std::function<void()> done) {
  if (!done) done = [] {};
  if (!context_.project.get() || context_.isClosed()) return done();
  if (isCheckingSchematics_) {
    schematicRecheck_ = true;
    return done();
  }
  isCheckingSchematics_ = true;
  checkSchematicsPass(std::move(done));
}

void SchematicsModel::checkSchematicsPass(std::function<void()> done) {
  // Cleared before the links are read, so a request that comes during this pass sets it again and
  // gets a pass of its own.
  schematicRecheck_ = false;
  // Each step holds the next through its completion; a missing tool ends
  // the check without storing the stamp, so the next request tries again.
  struct Pass {
    std::vector<std::pair<SchematicLink, Path>> links;
    // Empty until the first changed schematic needs it, then used for the rest of the pass, so a
    // pass that finds nothing changed never looks for the tool.
    std::optional<Path> tool;
    std::function<void()> done;
  };
  auto pass = std::make_shared<Pass>(Pass{linkedSchematics(), std::nullopt, std::move(done)});
  auto step = std::make_shared<std::function<void(std::size_t)>>();
  *step = [weak = context_.weakly(this), pass, next = std::weak_ptr(step)](std::size_t index) {
    const auto self = weak.lock();
    if (!self) return;
    const auto finish = [&] {
      // The next pass takes over done, and isCheckingSchematics_ stays set, so no other check can
      // start between the two.
      if (self->schematicRecheck_ && !self->context_.isClosed()) return self->checkSchematicsPass(std::move(pass->done));
      self->isCheckingSchematics_ = false;
      pass->done();
    };
    // Passes over links whose schematic is missing or unchanged and stops at the first changed
    // one. Its re-import calls the step again with the index after it, so schematics are exported
    // one at a time.
    for (; index < pass->links.size(); ++index) {
      const auto& [link, url] = pass->links[index];
      const auto stamp = schematicStamp(url);
      if (!stamp) continue;
      // Any difference counts, not only a later time: deleting the newest sheet moves the stamp
      // back and is a change too.
      if (const auto seen = self->schematicStamps_.find(link.path); seen != self->schematicStamps_.end() && seen->second == *stamp)
        continue;
      const auto reimport = [weak = std::weak_ptr(self), pass, index, stamp = *stamp, step = next.lock()] {
        const auto model = weak.lock();
        if (!model || !step) return;
        const auto& [link, url] = pass->links[index];
        // The stamp taken before the export is the one stored, so a save during the export still
        // differs from it. A failed export isn't tried again until the stamp changes.
        model->schematicStamps_[link.path] = stamp;
        model->reimportSchematic(link, url, *pass->tool, [step, index] { (*step)(index + 1); });
      };
      if (pass->tool) return reimport();
      auto find = self->context_.services().findKiCadCLI;
      if (!find)
        find = [chosen = kicadCLIChoice(self->context_.services().settings)](std::stop_token stop) {
          return findKiCadCLIQuietly(chosen, stop);
        };
      self->context_.inBackground([find](std::stop_token stop) { return find(stop); },
                                  [&model = *self, pass, reimport](std::optional<Path> tool) {
                                    // Without a tool the whole pass ends, as no other link could
                                    // be exported either.
                                    if (!tool) {
                                      model.isCheckingSchematics_ = false;
                                      return pass->done();
                                    }
                                    pass->tool = std::move(tool);
                                    reimport();
                                  });
      return;
    }
    finish();
  };
  (*step)(0);
}

// No settings, no entry and an empty entry all mean no choice, which leaves the search to the
// other places.
std::optional<SchematicsModel::Path> SchematicsModel::kicadCLIChoice(const SettingsStore* settings) {
  if (!settings) return std::nullopt;
  const auto chosen = settings->get<std::string>(std::string(KiCadCLI::settingsKey));
  if (!chosen || chosen->empty()) return std::nullopt;
  return Path(*chosen);
}

// A fresh id tells two changes apart even when their contents are the same.
void SchematicsModel::raiseSchematicChange(SchematicChange change) {
  change.id = Uuid::random();
  schematicChange.set(std::move(change));
}

// Exports and plans again, then takes one of three ways: the Verilog is unchanged and only the
// netlist is stored; new cores are needed and the import sheet opens; or the module is rewritten,
// the links saved and the change raised. A failure on the way is raised with its reason, and done
// is called in each case.
void SchematicsModel::reimportSchematic(const SchematicLink& link, const Path& schematic, const Path& kicadCLI,
                                        std::function<void()> done) {
  if (!done) done = [] {};
  if (!context_.project.get()) return done();
  const auto failed = [this, link, schematic](std::string reason) {
    raiseSchematicChange(SchematicChange{.schematic = schematic.filename().string(), .module = link.module,
                                         .file = link.file, .diff = {}, .notes = {},
                                         .outcome = SchematicChange::Failed{std::move(reason)}});
  };
  // The stored netlist is named as the import names it, from the
  // schematic, never from the link's text.
  const Path storedFile = storedNetlistPath(schematic);
  // The tool was already found by the pass, so the default exporter calls it directly, without the
  // search and version check of exportWithKiCad.
  auto exporter = context_.services().exportSchematic;
  if (!exporter)
    exporter = [kicadCLI](const Path& from, const Path& to, std::stop_token stop) -> std::expected<void, std::string> {
      const auto exported = KiCadCLI::exportNetlist(kicadCLI, from, to, stop);
      if (!exported) return std::unexpected(kicadExportFailureText(exported.error()));
      return {};
    };
  context_.inBackground(
      [schematic, storedFile, exporter](std::stop_token stop) -> std::expected<ReExport, std::string> {
        auto fresh = exportNetlist(exporter, schematic, stop);
        if (!fresh) return std::unexpected(fresh.error());
        return ReExport{std::move(*fresh), readNetlist(storedFile), storedFile};
      },
      [this, link, schematic, kicadCLI, failed, done](std::expected<ReExport, std::string> exported) {
        // The project may have been closed during the export; there is then nothing to update and
        // nothing to tell.
        if (!context_.project.get()) return done();
        if (!exported) {
          failed(exported.error());
          return done();
        }
        const auto plan = SchematicImport::plan(exported->fresh.netlist, schematic, context_.rootURL,
                                                context_.project->value().project, cores_.coreLibrary()->cores,
                                                std::chrono::system_clock::now(), CoreAdding::reader(context_.rootURL));
        if (!plan) {
          failed(plan.error().message());
          return done();
        }
        const auto target = SchematicLink::generatedFilePath(context_.rootURL, plan->file);
        if (!target) {
          failed("The import couldn't be saved: " + target.error());
          return done();
        }
        const auto current = readFileLimited(*target, KiCadNetlist::largestNetlist);
        // A schematic can change without changing its Verilog. The netlist is stored even so, so
        // that the next diff starts from this state and not from an older one.
        if (current && *current == plan->verilog) {
          if (const auto notKept = storeImportedNetlist(exported->storedFile, exported->fresh.text))
            tellNetlistNotKept(*notKept);
          return done();
        }
        if (!plan->coresToAdd.empty()) {
          // New cores need the user's word: the sheet asks, once.
          if (!schematicImport.get()) beginSchematicImport(schematic);
          return done();
        }
        // Compared only with a netlist that was read and really belongs to the last import;
        // otherwise the diff stays empty, as one against a stale file would show old changes as
        // new.
        const bool earlier = exported->stored && !staleNetlists_.contains(exported->storedFile);
        const auto diff = earlier ? NetlistDiff::make(*exported->stored, exported->fresh.netlist) : NetlistDiff{};
        if (auto written = FolderBoundary(context_.rootURL).writeFile(*target, plan->verilog); !written) {
          failed("The import couldn't be saved: " + written.error().message());
          return done();
        }
        Project changed = context_.project->value().project;
        // Only the links are replaced. The plan's useAsTop isn't looked at, so a re-import leaves
        // the project's top module alone.
        changed.schematics = plan->schematics;
        context_.saveProject(changed, [weak = context_.weakly(this), plan = *plan, diff, exported = std::move(*exported),
                                       schematic, failed, done](auto saved) {
          // Locked before anything else because failed holds a plain this, which may be used only
          // while the model lives.
          const auto self = weak.lock();
          if (!self) return done();
          if (!saved) {
            failed("The import couldn't be saved: " + saved.error().message());
            return done();
          }
          std::vector<std::string> notes;
          for (const auto& issue : plan.report.issues) notes.push_back(issue.message());
          // The bar is about to show this change, so the sentence joins its notes instead of going
          // to the console.
          if (auto notKept = self->storeImportedNetlist(exported.storedFile, exported.fresh.text))
            notes.push_back(std::move(*notKept));
          self->raiseSchematicChange(SchematicChange{.schematic = schematic.filename().string(),
                                                     .module = plan.module,
                                                     .file = plan.file,
                                                     .diff = diff,
                                                     .notes = std::move(notes),
                                                     .outcome = SchematicChange::Regenerated{}});
          done();
        });
      });
}

// Takes the same steps as exportWithKiCad, but each failure gives just none, with no sentence:
// nobody asked for this check, so a missing or old KiCad isn't reported.
std::optional<SchematicsModel::Path> SchematicsModel::findKiCadCLIQuietly(const std::optional<Path>& chosen,
                                                                        std::stop_token stop) {
  const auto tool = KiCadCLI::firstExecutable(KiCadCLI::locate(chosen, Runner::captureInLoginShell(std::nullopt, stop)));
  if (!tool) return std::nullopt;
  const auto version = KiCadCLI::installedVersion(*tool);
  if (!version || *version < KiCadCLI::oldestSupported) return std::nullopt;
  return tool;
}

// Works from the change it is given, not from schematicChange, so a newer change arriving in the
// bar doesn't alter what the agent is asked about.
void SchematicsModel::explainSchematicChangeWithAgent(const SchematicChange& change) {
  context_.isAgentPanelVisible.set(true);
  // The agent reads the files as the user sees them.
  context_.flushAutosave();
  context_.agentMessage.set(AgentMessage{
      Uuid::random(), AgentPrompts::kicadChanged(change.diff, change.module, change.file, change.schematic, change.notes),
      true});
}

}  // namespace quarnel
