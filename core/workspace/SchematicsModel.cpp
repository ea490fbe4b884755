// The KiCad schematic import: the netlist exported off the main thread,
// the plan shown in the sheet, then the cores, the module and the links
// written when the user confirms.

#include "workspace/SchematicsModel.hpp"

#include "agent/AgentPrompts.hpp"
#include "schematic/KiCadNetlist.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/RelativePath.hpp"
#include "support/ScratchFolder.hpp"
#include "support/TextLines.hpp"
#include "tools/Runner.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

namespace quarnel {

namespace {

using ImportPhase = SchematicImportState::Phase;
using KiCadProblem = KiCadCLI::ExportProblem;

// Said when the project was closed during the export, and again when it is gone by the time the
// import is written.
constexpr std::string_view schematicNeedsProjectText = "Schematics can only be imported into a project.";

}  // namespace

SchematicsModel::SchematicsModel(WorkspaceContext& context, ProjectCoresModel& cores)
    : context_(context), cores_(cores) {}

// Tests two of the cases first, so the std::get on the last line finds the Runner::Failure that
// remains.
std::string SchematicsModel::kicadExportFailureText(const KiCadCLI::ExportFailure& failure) {
  if (const auto* problem = std::get_if<KiCadProblem>(&failure)) return kicadFailureText(*problem);
  if (std::holds_alternative<KiCadCLI::Cancelled>(failure)) return "The import was stopped.";
  return "KiCad couldn't be started: " + std::get<Runner::Failure>(failure).message();
}

// Wording has one overload for each kind of problem, and std::visit needs them all: a new kind
// must get its sentence here before this compiles.
std::string SchematicsModel::kicadFailureText(const KiCadCLI::ExportProblem& problem) {
  struct Wording {
    std::string operator()(const KiCadProblem::TooOld& p) const {
      if (!p.version) return "KiCad didn't say its version. Install KiCad 7 or newer.";
      return "KiCad " + *p.version + " is too old for the import. Install KiCad 7 or newer.";
    }
    std::string operator()(const KiCadProblem::Failed& p) const {
      return "KiCad couldn't export the schematic: " + (p.messages.empty() ? "no reason given" : joinedText(p.messages, " "));
    }
    std::string operator()(const KiCadProblem::NotInstalled&) const {
      return "Quarnel reads schematics with KiCad's own command-line tool, and KiCad isn't installed. Install KiCad 7 "
             "or newer from " + std::string(kicadDownload) + ", then try again.";
    }
    std::string operator()(const KiCadProblem::NoNetlist&) const { return "KiCad finished but wrote no netlist."; }
  };
  return std::visit(Wording{}, problem.value);
}

// Runs in the background with the stop token: finds the tool, checks its version, then exports.
// Each failure comes back as a sentence the sheet can show as it is.
std::expected<void, std::string> SchematicsModel::exportWithKiCad(const Path& schematic, const Path& netlist,
                                                                  std::stop_token stop,
                                                                  const std::optional<Path>& chosen) {
  // The shell's path serves twice: to find the tool and, when there is none, to look for a
  // schematic editor that explains why.
  const auto shellPath = Runner::captureInLoginShell(std::nullopt, stop);
  const auto tool = KiCadCLI::firstExecutable(KiCadCLI::locate(chosen, shellPath));
  if (!tool) {
    std::string sentence = kicadFailureText(KiCadProblem{KiCadProblem::NotInstalled{}});
    // KiCad 6 (Debian 12's) has its schematic editor but no kicad-cli.
    if (KiCadCLI::findSchematicEditor(shellPath)) sentence += " KiCad 6 has no kicad-cli; install KiCad 7 or newer.";
    return std::unexpected(std::move(sentence));
  }
  const auto version = KiCadCLI::installedVersion(*tool);
  // A tool that gives no version is refused like one that is too old, and TooOld then carries no
  // version, which picks the other wording.
  if (!version || *version < KiCadCLI::oldestSupported)
    return std::unexpected(kicadFailureText(
        KiCadProblem{KiCadProblem::TooOld{version ? std::optional(version->text()) : std::nullopt}}));
  const auto exported = KiCadCLI::exportNetlist(*tool, schematic, netlist, stop);
  if (!exported) return std::unexpected(kicadExportFailureText(exported.error()));
  return {};
}

// The Settings choice is read now, while the exporter is made, and kept by value, so the exporter
// never touches the settings from a background thread.
SchematicsModel::SchematicExporter SchematicsModel::kicadExporter(const SettingsStore* settings) {
  return [chosen = kicadCLIChoice(settings)](const Path& schematic, const Path& netlist, std::stop_token stop) {
    return exportWithKiCad(schematic, netlist, stop, chosen);
  };
}

// The exporter is told where to write and this method reads the result back, so any function with
// that signature can stand in for KiCad. The scratch folder lives until the return, by which time
// the text is in memory.
std::expected<SchematicsModel::ExportedNetlist, std::string> SchematicsModel::exportNetlist(
    const SchematicExporter& exporter, const Path& schematic, std::stop_token stop) {
  auto scratch = ScratchFolder::make("quarnel-schematic-");
  if (!scratch) return std::unexpected("The netlist KiCad wrote couldn't be read: " + scratch.error().message());
  const auto output = scratch->path() / "netlist.xml";
  if (auto exported = exporter(schematic, output, stop); !exported) return std::unexpected(exported.error());
  auto text = readFileLimited(output, KiCadNetlist::largestNetlist + 1);
  if (!text) return std::unexpected(std::string("The netlist KiCad wrote couldn't be read: it is missing or too large."));
  auto netlist = KiCadNetlist::parse(*text);
  if (!netlist) return std::unexpected("The netlist KiCad wrote couldn't be read: " + netlist.error().message());
  // The raw text goes along with the parsed netlist because it is the text that is stored for
  // later comparison.
  return ExportedNetlist{std::move(*netlist), std::move(*text)};
}

// Built from the stem alone, so a schematic moved to another folder still finds the netlist of its
// earlier import.
SchematicsModel::Path SchematicsModel::storedNetlistPath(const Path& schematic) const {
  return context_.rootURL / "build" / "schematic" / (verilogIdentifier(schematic.stem().string(), "schematic") + ".xml");
}

// Gives none when the netlist was written, which also ends an earlier mark as stale. When the
// write fails the old file is removed; only if that fails too does its path enter staleNetlists_,
// which reimportSchematic asks before it makes a diff.
std::optional<std::string> SchematicsModel::storeImportedNetlist(const Path& stored, const std::string& text) {
  const FolderBoundary boundary(context_.rootURL);
  auto written = boundary.writeFile(stored, text);
  if (written) {
    staleNetlists_.erase(stored);
    return std::nullopt;
  }
  // The netlist there is an earlier import's: the next import must not
  // read as changed against it.
  if (!boundary.remove(stored)) staleNetlists_.insert(stored);
  return "The netlist of this import couldn't be kept in " + relativePathUnderRoot(stored, context_.rootURL) + " (" +
         written.error().message() + "), so the next import shows no changes against it.";
}

void SchematicsModel::tellNetlistNotKept(const std::string& sentence) {
  context_.console.append(ConsoleLine::text(ConsoleLine::Style::failed, sentence));
  context_.console.flush();
  context_.isConsoleVisible.set(true);
}

// Shows the sheet in its exporting phase at once, then fills in the same state when the export
// returns: a plan makes it ready, anything else failed.
void SchematicsModel::beginSchematicImport(const Path& schematic) {
  if (!context_.project.get()) return;
  SchematicImportState state;
  state.schematic = schematic;
  state.phase = ImportPhase::exporting;
  // The id tells this import's state from a later one, as even the same schematic chosen twice
  // gives two imports.
  const Uuid id = state.id;
  schematicImport.set(state);
  const auto& services = context_.services();
  auto exporter = services.exportSchematic ? services.exportSchematic : kicadExporter(services.settings);
  context_.inBackground(
      [schematic, exporter](std::stop_token stop) { return exportNetlist(exporter, schematic, stop); },
      [this, id, schematic](std::expected<ExportedNetlist, std::string> exported) {
        auto state = schematicImport.get();
        if (!state || state->id != id) return;  // closed, or another schematic chosen meanwhile
        // Planning reads the open project, so a project closed during the export turns even a good
        // netlist into a failure.
        if (!context_.project.get()) exported = std::unexpected(std::string(schematicNeedsProjectText));
        if (exported) {
          // Planned here in the completion and not in the background work, since it reads the
          // window's project and core library.
          auto plan = SchematicImport::plan(exported->netlist, schematic, context_.rootURL,
                                            context_.project->value().project, cores_.coreLibrary()->cores,
                                            std::chrono::system_clock::now(), CoreAdding::reader(context_.rootURL));
          if (plan) {
            state->plan = std::move(*plan);
            state->exportedNetlist = std::move(exported->text);
          } else {
            state->failure = plan.error().message();
          }
        } else {
          state->failure = exported.error();
        }
        state->phase = state->plan ? ImportPhase::ready : ImportPhase::failed;
        schematicImport.set(std::move(state));
      });
}

// Only a ready import takes the choice. Once importing has begun, startSchematicImport works on
// its own copy of the plan, and a change here would not reach it.
void SchematicsModel::setSchematicImportUseAsTop(bool useAsTop) {
  auto state = schematicImport.get();
  if (!state || state->phase != ImportPhase::ready || !state->plan) return;
  state->plan->useAsTop = useAsTop;
  schematicImport.set(std::move(state));
}

// Stops no work. A running export finds no state with its id and drops its result; an import
// already under way goes on without a sheet.
void SchematicsModel::closeSchematicImport() { schematicImport.set(std::nullopt); }

// Works as a chain of completions: the cores one by one, then writeAndSave, then the tree read
// again. The first failure leaves the chain through fail, which ends in done(false).
void SchematicsModel::startSchematicImport(bool askAgent, std::function<void(bool)> done) {
  if (!done) done = [](bool) {};
  auto state = schematicImport.get();
  // A second call while the first is importing ends here too, as the phase is no longer ready.
  if (!state || state->phase != ImportPhase::ready || !state->plan) return done(false);
  const Uuid id = state->id;
  // A copy of its own, shared by the closures below, so that the sheet may change or close while
  // the import runs.
  const auto plan = std::make_shared<SchematicImport::Plan>(*state->plan);
  state->phase = ImportPhase::importing;
  schematicImport.set(state);
  const auto weak = context_.weakly(this);
  // A failure shows in the sheet while it still shows this import.
  const auto fail = [weak, id, done](std::string sentence) {
    if (const auto self = weak.lock())
      if (auto current = self->schematicImport.get(); current && current->id == id) {
        current->phase = ImportPhase::failed;
        current->failure = std::move(sentence);
        self->schematicImport.set(std::move(current));
      }
    done(false);
  };
  // Shared because the closures that hold it are copied, and a netlist can be long.
  const auto netlist = std::make_shared<const std::string>(state->exportedNetlist);
  const auto writeAndSave = [weak, id, plan, fail, done, askAgent, netlist, stored = storedNetlistPath(state->schematic),
                             schematic = state->schematic.filename().string()] {
    const auto self = weak.lock();
    if (!self || !self->context_.project.get()) return fail(std::string(schematicNeedsProjectText));
    const auto target = SchematicLink::generatedFilePath(self->context_.rootURL, plan->file);
    if (!target) return fail("The import couldn't be saved: " + target.error());
    // The file is read again just before writing. One whose text doesn't begin with the generated
    // mark is refused, so a file the user wrote under that name isn't replaced; when the reader
    // gives no text the write goes ahead.
    const auto present = CoreAdding::reader(self->context_.rootURL)(plan->file);
    if (const auto* text = std::get_if<std::string>(&present); text && !text->starts_with(SchematicImport::generatedMark))
      return fail(SchematicImport::Refusal{SchematicImport::Refusal::FileNotGenerated{plan->file}}.message());
    if (auto written = FolderBoundary(self->context_.rootURL).writeFile(*target, plan->verilog); !written)
      return fail("The import couldn't be saved: " + written.error().message());
    // Taken from the project as it is now, after the cores went in, and not as it was when
    // planned, so that changes made since then are kept.
    Project changed = self->context_.project->value().project;
    changed.schematics = plan->schematics;
    if (plan->useAsTop) changed.top = plan->module;
    self->context_.saveProject(changed, [weak, id, plan, target = *target, fail, done, askAgent, schematic, netlist,
                                         stored](auto saved) {
      if (!saved) return fail("The import couldn't be saved: " + saved.error().message());
      const auto model = weak.lock();
      if (!model) return done(false);
      // Comes only after the save, so an import that failed leaves the earlier netlist for
      // comparison. Failing to keep this one is told in the console but doesn't fail the import.
      if (const auto notKept = model->storeImportedNetlist(stored, *netlist)) model->tellNetlistNotKept(*notKept);
      if (auto current = model->schematicImport.get(); current && current->id == id) model->closeSchematicImport();
      model->context_.reloadTree([weak, target, done, askAgent, plan, schematic] {
        if (const auto m = weak.lock()) {
          // Selected after the tree was read again, as the module's file may be new to it.
          m->context_.select(target);
          if (askAgent) {
            m->context_.isAgentPanelVisible.set(true);
            // Saves pending edits before the message goes out, so that the agent finds them in the
            // files.
            m->context_.flushAutosave();
            m->context_.agentMessage.set(AgentMessage{Uuid::random(), AgentPrompts::kicadImported(*plan, schematic), true});
          }
        }
        done(true);
      });
    });
  };
  // The cores go in one after another; a decline or failure stops there.
  // Each add's completion holds the step; the step itself holds no one.
  auto addNext = std::make_shared<std::function<void(std::size_t)>>();
  *addNext = [weak, plan, fail, writeAndSave, next = std::weak_ptr(addNext)](std::size_t index) {
    // Called with the index of the next core. With two cores the calls are 0, 1 and 2, and the
    // last, equal to the list's size, writes the import; with none, the first call does.
    const auto self = weak.lock();
    if (!self) return;
    if (index == plan->coresToAdd.size()) return writeAndSave();
    const auto& core = plan->coresToAdd[index];
    self->cores_.addCore(core, std::nullopt, "The KiCad import",
                         [fail, step = next.lock(), core, index](CoreAddOutcome outcome) {
                           if (const auto* failed = std::get_if<CoreAddOutcome::Failed>(&outcome.result))
                             return fail(failed->message);
                           // Cores added before the declined one stay in the project; nothing here
                           // takes them out again.
                           if (std::holds_alternative<CoreAddOutcome::Declined>(outcome.result))
                             return fail("The import was stopped: the core " + quotedName(core) + " wasn't added.");
                           if (step) (*step)(index + 1);
                         });
  };
  (*addNext)(0);
}

}  // namespace quarnel
