#pragma once
// The one model behind a project window: its folder tree, the file open in
// the editor with autosave and disk conflicts, the project file and its
// files, the selection and the viewer it opens, the presentation state and
// the questions operations wait on, and the run state.
//
// Every field is read and written on the main executor. Each observed field
// is an `Observed` with its own observers (see Observed.hpp); plain fields
// are ordinary members. Work away from the main thread (scans, the
// project's files, viewer loads) holds the model weakly and posts its
// results back, so work that outlives its window does nothing.

#include "boards/BoardLibrary.hpp"
#include "boards/ConstraintEditor.hpp"
#include "configuration/GowinConfiguration.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/Language.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceEntry.hpp"
#include "flow/BuildController.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"
#include "flow/BuildRun.hpp"
#include "flow/PinReport.hpp"
#include "flow/instrumented/LogicAnalyzerOverhead.hpp"
#include "jtag/BSDLStore.hpp"
#include "jtag/ByteLink.hpp"
#include "jtag/MPSSELink.hpp"
#include "network/NetworkPasswordStore.hpp"
#include "programmers/BoardChoices.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "programmers/JTAGAdapterUnlock.hpp"
#include "programmers/NetworkProgrammer.hpp"
#include "programmers/NetworkRoute.hpp"
#include "project/FileNode.hpp"
#include "project/FolderScanner.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "simulation/SimulationRun.hpp"
#include "support/Executor.hpp"
#include "support/FileWatcher.hpp"
#include "support/FolderWatcher.hpp"
#include "support/Observed.hpp"
#include "support/SettingsStore.hpp"
#include "support/SharedValue.hpp"
#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"
#include "tools/OpenXC7Install.hpp"
#include "tools/RemoteHost.hpp"
#include "tools/ToolResolver.hpp"
#include "usb/SerialPortInfo.hpp"
#include "workspace/DiskConflict.hpp"
#include "workspace/ConsoleModel.hpp"
#include "workspace/EditorDocument.hpp"
#include "workspace/HIDInputActivity.hpp"
#include "workspace/LogicAnalyzerActivity.hpp"
#include "workspace/NetlistDocument.hpp"
#include "workspace/NetworkRouteChoices.hpp"
#include "workspace/OneShot.hpp"
#include "workspace/PinMonitorModel.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/SerialSession.hpp"
#include "workspace/SerialUnavailable.hpp"
#include "workspace/TaskHandle.hpp"
#include "workspace/VirtualInputActivity.hpp"
#include "workspace/WaveformDocument.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quarnel {

class BuildModel;
class ClocksModel;
class FilesModel;
class FiltersModel;
class GeneratedBlocksModel;
class HDMICaptureModel;
class HIDInputModel;
class LivePinsModel;
class LogicAnalyzerModel;
class MemoriesModel;
class PinsModel;
class ProblemsModel;
class ProgrammingModel;
class ProjectBoardModel;
class ProjectCoresModel;
class ROMsModel;
class SchematicsModel;
class SerialModel;
class SimulationModel;
class VirtualInputsModel;

class WorkspaceModel : public WorkspaceContext, public std::enable_shared_from_this<WorkspaceModel> {
 public:
  /// What the model reaches the platform through, fixed at creation.
  using Services = WorkspaceServices;

  /// A model for a project folder. Reads only the user's settings, never
  /// the folder; `main` must outlive the model and its pending work.
  static std::shared_ptr<WorkspaceModel> create(Path rootURL, Executor& main, Services services);
  static std::shared_ptr<WorkspaceModel> create(Path rootURL, Executor& main);
  ~WorkspaceModel();

  // ---- Capabilities --------------------------------------------------------
  ProjectBoardModel& projectBoard() const { return *projectBoard_; }
  PinsModel& pins() const { return *pins_; }
  ProjectCoresModel& projectCores() const { return *projectCores_; }
  SchematicsModel& schematics() const { return *schematics_; }
  FilesModel& files() const { return *files_; }
  SerialModel& serialModel() const { return *serialModel_; }
  HIDInputModel& hidInputModel() const { return *hidInputModel_; }
  GeneratedBlocksModel& generatedBlocks() const { return *generatedBlocks_; }
  ClocksModel& clocks() const { return *clocks_; }
  MemoriesModel& memories() const { return *memories_; }
  FiltersModel& filters() const { return *filters_; }
  ROMsModel& roms() const { return *roms_; }
  LivePinsModel& livePins() const { return *livePins_; }
  VirtualInputsModel& virtualInputs() const { return *virtualInputs_; }
  BuildModel& builds() const { return *builds_; }
  SimulationModel& simulation() const { return *simulation_; }
  LogicAnalyzerModel& logicAnalyzer() const { return *logicAnalyzer_; }
  ProgrammingModel& programming() const { return *programming_; }
  ProblemsModel& problems() const { return *problems_; }
  HDMICaptureModel& hdmiCapture() const { return *hdmiCapture_; }
  WorkspaceModel(const WorkspaceModel&) = delete;
  WorkspaceModel& operator=(const WorkspaceModel&) = delete;










  // ---- Lifetime ------------------------------------------------------------
  /// Tears the window's work down in order: saves what may be saved (and
  /// keeps edits that may not in a recovery file), answers every waiting
  /// question, cancels the model's tasks, stops watching, drops the
  /// viewers and leaves the registry. The model stays usable afterwards.
  void close();
  /// The application's end: asks the window's workers, every thread its
  /// capability models own and the open document's load to stop, and
  /// waits up to `limit` in all for
  /// them, joining those that ended, so that none still runs (or posts to
  /// the main executor) while the process exits. Whether all ended.
  bool stopWork(std::chrono::milliseconds limit);

  // ---- Open document -------------------------------------------------------
  void openFile(const Path& url);
  void textDidChange();
  void scheduleAutosave();
  /// Writes pending edits now unless the file is in conflict. Call it
  /// before anything reads or rewrites the project's files.
  void flushAutosave() override;
  /// Writes the editor's text, or `merged` in its place (which the editor
  /// then takes), over `file`.
  void saveDocument(const std::shared_ptr<EditorDocument>& bridge, const TextFile& file, bool force,
                    const std::optional<std::string>& merged = std::nullopt);
  /// Compares the open file with the disk: reloads a clean document,
  /// raises the conflict for one with unsaved edits.
  void checkDocumentFile() override;
  void reloadFromDisk();
  /// The conflict alert shown while `hasConflict` holds, and its two choices.
  static constexpr std::string_view conflictMessage = DiskConflict::message;
  static constexpr std::string_view keepMyVersionTitle = DiskConflict::keepMyVersionTitle;
  static constexpr std::string_view useDiskVersionTitle = DiskConflict::useDiskVersionTitle;
  /// The conflict as the disk is now: what Keep My Version keeps of the
  /// other program's changes and which of them it drops. None without one.
  std::optional<DiskConflict> diskConflict() const;
  /// "Keep My Version": the editor's text, with the other program's changes
  /// that don't overlap it merged in, replaces the file on disk.
  void keepMyVersion();
  /// "Use Disk Version": the file on disk replaces the editor's text.
  void useDiskVersion();
  void watchOpenFile(const Path& url);
  void stopWatchingFile();
  /// Keeps the unsaved edits of a document in conflict in a new file under
  /// the project's ".quarnel/recovery" and says where in `saveError`.
  /// Returns the file written, if any.
  std::optional<Path> preserveUnsavedEdits();

  // ---- Project and folder --------------------------------------------------
  /// Rescans the folder, reloads the project, the last runs and the
  /// design index; `done` runs on the main executor at the end.
  void reloadTree(std::function<void()> done = {}) override;
  /// Starts watching the folder, once; a folder that can't be watched is
  /// read again when the window comes back to the front instead.
  void startFolderWatching();
  void stopFolderWatching();
  /// Does the least a batch of changes asks for: the project reloaded when
  /// its file or the sources' set changed, the tree rescanned for new build
  /// outputs, else the changed sources read again. The open document is
  /// checked against the disk when it changed.
  void folderChanged(const std::vector<FolderWatcher::Event>& batch, std::function<void()> done = {});
  /// Scans the tree again without reloading the project; the old tree
  /// stays when the scan fails.
  void rescanTree(std::function<void()> done = {});
  /// Reads the changed indexed sources again (the open one is indexed from
  /// the editor) and rebuilds the hierarchy once when any was read.
  void reindexChangedFiles(const std::set<std::string>& paths);
  /// Whether a file or folder is at a project-relative path now.
  bool projectItemExists(const std::string& relative) const;
  void reloadProject(std::function<void()> done = {}) override;
  /// Writes a changed project into the loaded project file (never over a
  /// file changed on disk) and reloads; `done` gets the failure, if any.
  void saveProject(const Project& changed, std::function<void(std::expected<void, ProjectFile::Failure>)> done) override;

  // ---- Selection and viewers -----------------------------------------------
  void openSelection(const std::optional<Path>& url);
  /// Selects the file (which opens it) and, with a line, brings that line
  /// of the open document into view.
  void revealInEditor(const Path& file, std::optional<std::int64_t> line) override;
  void openNetlist(const Path& url);
  void openWaveform(const Path& url) override;
  /// Shows one tool panel in the editor's place: flushes, clears the
  /// selection and hides the other panels.
  void showPanel(Panel panel) override;
  Field<bool>& panelFlag(Panel panel);

  // ---- Design tracking -----------------------------------------------------
  /// Reads and scans every source off the main thread, then rebuilds the
  /// hierarchy and looks for modules outside the build. A newer reindex
  /// supersedes a running one: its worker is stopped and its index
  /// dropped, and `done` runs once the newest is in place.
  void reindex(std::function<void()> done = {}) override;
  /// After an edit: once the user pauses, the open file alone is parsed
  /// again and the hierarchy rebuilt.
  void scheduleReindex();
  /// The open document's text into the index (an incomplete parse never
  /// replaces a complete one).
  void refreshDesign() override;
  /// Rebuilds the hierarchy from the index as it is, then the usage
  /// staleness.
  void designChanged();
  /// The indexed source a location names, compared by canonical path.
  std::optional<Path> indexedSource(const Path& url) const override;
  /// The hierarchy's issues that concern one file, as problems on its
  /// lines (from 1), in the hierarchy's order.
  std::vector<BuildDiagnostic> fileDesignIssues(const Path& file) const;
  static constexpr std::string_view designIssueTool = "design";
  /// The missing modules instantiated on a line (from 0) of a file, one per type.
  std::vector<DesignHierarchy::Node> missingModuleNodes(std::int64_t line, const Path& file) const;
  /// An item of the editor's menu for a line.
  struct LineAction {
    std::string title;
    std::function<void()> perform;
  };
  /// What the design offers for a line (from 0) of a file and the word
  /// under the click: a module created for each missing one there, and
  /// the word's signal probed or driven in each instance of its module.
  std::vector<LineAction> editorLineActions(std::int64_t line, const std::optional<std::string>& word, const Path& file);
  /// Whether the last build's usage may no longer match the sources: an
  /// indexed source saved a second or more after it started, or unsaved
  /// edits of one in the editor.
  void refreshUsage();
  /// The Verilog files of the folder that the project neither builds nor
  /// simulates (the top-level build folder left out).
  std::vector<Path> unlistedVerilogFiles() const;
  /// Reads up to 500 unlisted files of at most 1 MB off the main thread
  /// and publishes the modules they declare in `unbuiltModules`.
  void findMissingModules(std::function<void()> done = {});
  static constexpr std::size_t unlistedFileLimit = 500;
  static constexpr std::int64_t unlistedByteLimit = 1'000'000;
  void scheduleLint(Duration delay, bool useDefaultDelay, bool asSave);
  /// One Verilator run over the project's sources, the editor's unsaved
  /// text in place of its file, off the main thread within `lintTimeLimit`.
  /// A run slower than `lintSlowLimit` turns linting to on-save; a run that
  /// fails, times out or is superseded changes nothing.
  void runLint();
  Duration lintTimeLimit{Duration{20000}};
  /// Stores a lint result and refreshes what the editor shows.
  void applyLintResult(std::vector<BuildDiagnostic> findings, std::optional<LintedText> linted);



  /// Stop: the simulation while one runs, else the build.
  void stopRun();
  /// Stop: the simulation while one runs, else the build (stopRun).
  void cancelRun() { stopRun(); }

 private:
  WorkspaceModel(Path rootURL, Executor& main, Services services);
  void readSettings();
  /// The window's background work (see WorkspaceContext) with `done`
  /// given the model: `done(model, result)`, and for answering work
  /// `done(model or null once closed, result)`.
  template <class Work, class Done>
  std::uint64_t inBackground(Work work, Done done);
  template <class Work, class Done>
  void answeringInBackground(Work work, Done done);
  std::shared_ptr<void> lifetime() override { return shared_from_this(); }
  std::unique_ptr<ProjectBoardModel> projectBoard_;
  std::unique_ptr<PinsModel> pins_;
  std::unique_ptr<ProjectCoresModel> projectCores_;
  std::unique_ptr<SchematicsModel> schematics_;
  std::unique_ptr<FilesModel> files_;
  std::unique_ptr<SerialModel> serialModel_;
  std::unique_ptr<HIDInputModel> hidInputModel_;
  std::unique_ptr<GeneratedBlocksModel> generatedBlocks_;
  std::unique_ptr<ClocksModel> clocks_;
  std::unique_ptr<MemoriesModel> memories_;
  std::unique_ptr<FiltersModel> filters_;
  std::unique_ptr<ROMsModel> roms_;
  std::unique_ptr<LivePinsModel> livePins_;
  std::unique_ptr<LogicAnalyzerModel> logicAnalyzer_;
  std::unique_ptr<VirtualInputsModel> virtualInputs_;
  std::unique_ptr<BuildModel> builds_;
  std::unique_ptr<SimulationModel> simulation_;
  std::unique_ptr<ProgrammingModel> programming_;
  std::unique_ptr<ProblemsModel> problems_;
  std::unique_ptr<HDMICaptureModel> hdmiCapture_;
  /// The window's runs (see WorkspaceContext) with `finish` given the model.
  void startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                std::function<std::function<void(WorkspaceModel&)>(std::stop_token)> work);
  void loadLastRuns();
  void loadProject(std::optional<FolderScanner::Result> scan, std::function<void()> done);
  void fileChangedOnDisk(const TaskHandle& task);
  ObserverList::Subscription selectionOpens_;
  /// A build rewrites its netlist in steps: a diagram shown reloads once
  /// the build has ended, not from the half-written file.
  ObserverList::Subscription buildEndReloads_;
  bool netlistWaitsForBuild_ = false;
  // Newer runs supersede older ones: a result whose generation isn't the
  // latest is dropped.
  std::uint64_t reindexGeneration_ = 0;
  std::optional<std::uint64_t> reindexWorker_;
  std::vector<std::function<void()>> reindexWaiters_;
  std::uint64_t missingModulesGeneration_ = 0;
  std::uint64_t lintGeneration_ = 0;
  std::uint64_t folderBatch_ = 0;
  /// A capture is past its checks and waits for its Wi-Fi adapter.
};

template <class Work, class Done>
std::uint64_t WorkspaceModel::inBackground(Work work, Done done) {
  return WorkspaceContext::inBackground(std::move(work), [this, done = std::move(done)](auto result) mutable {
    done(*this, std::move(result));
  });
}

template <class Work, class Done>
void WorkspaceModel::answeringInBackground(Work work, Done done) {
  WorkspaceContext::answeringInBackground(std::move(work), [this, done = std::move(done)](bool open, auto result) mutable {
    done(open ? this : nullptr, std::move(result));
  });
}

}  // namespace quarnel
