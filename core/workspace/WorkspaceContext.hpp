#pragma once
// What every capability of a project window shares, and all a capability
// model reaches of the window: the folder and its tree, the project file,
// the open document with autosave and disk conflicts, the selection and
// the viewers it opens, the design index built from the sources, the
// presentation state, the run state, the questions operations wait on, and
// the window's background work.
//
// Every field is read and written on the main executor. Each observed field
// is an `Observed` with its own observers (see Observed.hpp); plain fields
// are ordinary members. Work away from the main thread holds the window
// weakly (`weakly`, `inBackground`) and posts its results back, so work
// that outlives its window does nothing.

#include "design/DesignHierarchy.hpp"
#include "design/Language.hpp"
#include "design/ModuleIndex.hpp"
#include "flow/BuildController.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildReport.hpp"
#include "flow/BuildRun.hpp"
#include "flow/PinReport.hpp"
#include "project/FileNode.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "project/ProjectTrust.hpp"
#include "project/RunTrust.hpp"
#include "tools/WriteWall.hpp"
#include "simulation/SimulationRun.hpp"
#include "support/Executor.hpp"
#include "support/FileWatcher.hpp"
#include "support/FolderWatcher.hpp"
#include "support/Observed.hpp"
#include "support/SharedValue.hpp"
#include "support/TextFile.hpp"
#include "support/ThreadEnds.hpp"
#include "tools/ToolResolver.hpp"
#include "workspace/ConsoleModel.hpp"
#include "workspace/EditorDocument.hpp"
#include "workspace/NetlistDocument.hpp"
#include "workspace/OneShot.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/TaskHandle.hpp"
#include "workspace/WaveformDocument.hpp"
#include "workspace/WorkspaceRecords.hpp"
#include "workspace/WorkspaceServices.hpp"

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

class WorkspaceContext {
 public:
  using Path = std::filesystem::path;
  using Duration = std::chrono::milliseconds;
  template <class T>
  using Field = Observed<T>;
  template <class T>
  using EveryWrite = Observed<T, NotifyRule::always>;

  /// The file open in the text editor. Its bridge is shared with the editor view.
  struct OpenDocument {
    Path url;
    Language language = Language::plainText;
    std::shared_ptr<EditorDocument> bridge;
    /// A file outside the project, opened from a tool's message: shown,
    /// never written.
    bool readOnly = false;
  };
  /// Which kind of run was started last.
  enum class Activity { build, simulation, programming };
  /// The tab of the bottom panel.
  enum class BottomTab { console, problems, report };
  /// The tool panels that take the editor's place; at most one is shown.
  enum class Panel { pinPlanner, logicAnalyzer, programmer, virtualInputs, hdmiInput, serialMonitor };

  // ---- Folder --------------------------------------------------------------
  const Path rootURL;
  /// Shared with the views and workers that read it, never copied.
  Field<SharedValue<FileNode>> tree;
  Field<bool> isTreeTruncated{false};
  /// The recursive watcher of the project folder; releasing it stops it.
  /// close() releases it.
  std::shared_ptr<FolderWatcher> folderWatcher;
  /// Where trashItem, imports and core updates put things; tests point it elsewhere.
  Path trashFolder;
  static constexpr std::string_view outsideProjectText = "Only files inside the project folder can be changed here.";


  // ---- Selection and viewers -----------------------------------------------
  /// Assigning a different value (through select() or set()) opens it.
  Field<std::optional<Path>> selection;
  EveryWrite<std::optional<OpenDocument>> document;
  EveryWrite<std::shared_ptr<NetlistDocument>> netlist;
  EveryWrite<std::shared_ptr<WaveformDocument>> waveform;
  Field<std::optional<Path>> imageFile;
  /// A line of the open document to bring into view; the editor takes it.
  struct EditorReveal {
    Path url;
    std::int64_t line = 1;  ///< one-based
    friend bool operator==(const EditorReveal&, const EditorReveal&) = default;
  };
  EveryWrite<std::optional<EditorReveal>> editorReveal;
  Field<std::optional<TaskHandle>> netlistTask;

  // ---- Open document -------------------------------------------------------
  Field<std::optional<TextFile>> file;
  Field<std::optional<std::string>> openError;
  Field<std::optional<std::string>> saveError;
  Field<bool> hasConflict{false};
  Field<Duration> autosaveDelay{Duration{1000}};
  Field<std::optional<TaskHandle>> autosaveTask;
  EveryWrite<std::shared_ptr<FileWatcher>> watcher;
  Field<std::optional<TaskHandle>> watchTask;
  /// The editor moves to this line (from 1) of the open file when set.
  EveryWrite<std::optional<std::int64_t>> revealedLine;
  /// Files outside the project opened from tool output; they open read-only.
  std::set<Path> readOnlyFiles;

  // ---- Project -------------------------------------------------------------
  Field<std::optional<ProjectFile>> project;
  Field<SharedValue<ProjectLayout::Files>> projectFiles;
  Field<std::optional<std::string>> projectError;
  /// Which project file was opened, and why, when the folder has several.
  Field<std::optional<std::string>> projectNote;

  // ---- Trust ---------------------------------------------------------------
  /// The settings of the loaded project, or of the folder without one,
  /// that wait for the user's trust (see ProjectTrust), judged again by
  /// refreshTrust; empty when they need none or the user trusts them.
  /// While any waits the project is restricted: it reads, but builds,
  /// simulates and programs nothing.
  Field<std::vector<ProjectTrust::Setting>> untrustedSettings;
  bool isRestricted() { return !currentUntrusted().empty(); }
  /// "Trust Project": the user trusts the settings the banner lists. Only
  /// the window's own controls call it; nothing is recorded while they
  /// can't be trusted (ProjectTrust::canTrust).
  void trustProject();
  /// Judges the trust again: at every load of the project file, and
  /// before the agent's CLI starts, as no watch sees the folder's Claude
  /// Code settings or the files a setting names change. The judgement
  /// reads those files, so it runs on a worker; `done` runs once
  /// `untrustedSettings` holds it. Until then the restriction, when asked
  /// for, is judged there and then.
  void refreshTrust(std::function<void()> done = {});
  /// Whether a batch of the folder's changes touches what the trust
  /// covers, so that the banner shows a change as soon as it is seen:
  /// a covered file or one in a covered folder, the folder's Claude Code
  /// settings, or (`addsEntries`) any new entry while a setting needs trust
  /// but in Quarnel's own outputs (the build and state folders), where
  /// only the files the trust lists there count.
  bool touchesTrust(const std::vector<FolderWatcher::Event>& batch, bool addsEntries) const;
  /// The files of the build folder that the trust covers (a file a
  /// trusted script names there), as the last judgement found them: no run
  /// but the trusted build writes them (WriteWall::trustedInputs).
  std::vector<Path> trustedBuildInputs() const;
  /// "Keep Restricted": remembered for exactly the settings shown, so the
  /// banner stays folded for them at the next open.
  void keepRestricted();
  /// Whether the user kept exactly the settings now waiting restricted.
  bool isKeptRestricted() const;
  /// Opens a file a waiting setting names, read-only when it lies outside.
  void openNamedFile(const Path& file);
  /// The sentence that refuses `action` in the window (asked for there or
  /// by an agent), or in an agent's answer, while the project is
  /// restricted; none otherwise. The trust is judged again first, there
  /// and then: a file a setting names may have changed since the banner
  /// showed it.
  std::optional<std::string> restriction(ProjectTrust::Action action, bool byAgent = false);
  std::optional<std::string> agentRestriction(ProjectTrust::Action action);
  /// The refusal of `action` as the trust was last judged, judged not
  /// again: what the window's controls follow, each that runs `action`
  /// shown disabled with the sentence. None while nothing waits.
  std::optional<std::string> refusalAsJudged(ProjectTrust::Action action) const;
  /// Whether what the user trusted of the loaded project lets its `run`s
  /// write in its folders (RunTrust): asked once `restriction` let a run
  /// start.
  WriteWall::Trusted runTrust(RunTrust::Run run);
  /// Shows a refusal while restricted where a run's failure shows (the
  /// console, Problems) and asks for the banner in full again. Once the
  /// project is trusted it leaves the status line and Problems.
  void showRefusal(const std::string& refusal);
  /// Written at each refusal while restricted: the banner unfolds, so that
  /// the Trust Project the refusal points to is there.
  EveryWrite<bool> trustAsked{false};
  /// Why the Agent panel starts Claude Code without the folder's own
  /// settings: a sentence while the project is restricted; none otherwise.
  std::optional<std::string> withheldAgentSettings();
  /// A change the user made in the window (Project Settings, the board):
  /// saved as saveProject does, and trusted when the project was.
  void saveProjectByUser(const Project& changed, std::function<void(std::expected<void, ProjectFile::Failure>)> done);

  // ---- Design tracking -----------------------------------------------------
  Field<SharedValue<ModuleIndex>> moduleIndex{ModuleIndex{}};  ///< always holds an index
  Field<std::optional<DesignHierarchy>> hierarchy;
  Field<SharedValue<std::set<Path>>> indexedSources{std::set<Path>{}};  ///< always holds a set
  std::optional<TaskHandle> reindexTask;
  Field<Duration> reindexDelay{Duration{400}};
  Field<bool> usageIsStale{false};
  Field<std::optional<std::string>> revealedHierarchyNode;
  /// A module the hierarchy asked the shown diagram for; the RTL viewer
  /// takes it (and can go back).
  Field<std::optional<std::string>> netlistModuleRequest;
  /// The diagram left for a module's source from the hierarchy, while the
  /// window offers to go back to it.
  Field<std::optional<Path>> diagramToReturnTo;
  Field<std::optional<std::string>> designError;
  Field<std::map<std::string, std::vector<std::string>>> unbuiltModules;

  // ---- Lint ----------------------------------------------------------------
  Field<std::vector<BuildDiagnostic>> lintDiagnostics;
  Field<bool> lintsOnlyOnSave{false};
  Field<Duration> lintSlowLimit{Duration{2000}};
  std::optional<TaskHandle> lintTask;
  Field<Duration> lintDelay{Duration{600}};
  bool lintsAutomatically = true;
  struct LintedText {
    std::string path;
    std::string text;
  };
  std::optional<LintedText> lintedText;

  // ---- Console and services ------------------------------------------------
  ConsoleModel console;
  /// Fixed at creation; the build, simulation and agent tools resolve their tools with it.
  const std::function<ToolResolver()> makeResolver;

  // ---- Presentation --------------------------------------------------------
  Field<bool> showsPinPlanner{false};
  Field<bool> showsLogicAnalyzer{false};
  Field<bool> showsProgrammer{false};
  Field<bool> showsVirtualInputs{false};
  Field<bool> showsHDMIInput{false};
  Field<bool> showsSerialMonitor{false};
  Field<bool> isConsoleVisible{false};
  Field<BottomTab> bottomTab{BottomTab::console};
  Field<bool> isAgentPanelVisible{false};
  Field<bool> isGoToLinePresented{false};
  Field<bool> showsNextSteps{false};
  Field<bool> isProjectSettingsPresented{false};
  Field<std::optional<ProjectSettingsTab>> projectSettingsTab;
  /// The setting the sheet asked for scrolls to and marks (ProblemFix::Settings).
  Field<std::optional<std::string>> projectSettingsSetting;
  Field<bool> isProjectSetupPresented{false};
  Field<bool> isAddCorePresented{false};
  Field<bool> isSeedSweepPresented{false};

  /// What the window hands to its agent panel next; the window clears it.
  Field<std::optional<AgentMessage>> agentMessage;

  // The questions an operation waits on: an observed request that presents
  // the sheet, and the waiting operation's continuation.
  Field<std::optional<NetworkPasswordRequest>> passwordRequest;
  OneShot<std::optional<NetworkPasswordAnswer>> passwordAnswer;
  Field<std::optional<ProgramRequest>> programRequest;
  OneShot<bool> programAnswer;
  Field<std::optional<ImportRequest>> importRequest;
  OneShot<ImportOutcome> importAnswer;
  Field<std::optional<CoreLicenceRequest>> coreLicenceRequest;
  OneShot<bool> coreLicenceAnswer;

  // ---- Run state -----------------------------------------------------------
  Field<bool> isBuilding{false};
  Field<std::optional<BuildReport::Phase>> buildPhase;
  Field<std::optional<BuildRun>> lastRun;
  /// Whether `lastRun` is the outcome of the last build that ended: not
  /// after one was refused or ended without recording a run, whose error
  /// may be cleared while the run before it is no answer.
  Field<bool> lastRunIsLastBuild{true};
  /// The newest build whose every phase succeeded, often `lastRun`
  /// itself: build/ holds its outputs, as a build that fails or is
  /// cancelled puts them back. Programming loads its bitstream.
  Field<std::optional<BuildRun>> lastSucceededRun;
  Field<std::optional<BuildComparison>> lastComparison;
  Field<std::optional<std::string>> buildError;
  Field<std::optional<ProblemFix>> buildErrorFix;
  Field<bool> isSimulating{false};
  Field<std::optional<SimulationRun>> lastSimulation;
  Field<std::optional<std::string>> simulationError;
  Field<std::optional<ProblemFix>> simulationErrorFix;
  Field<Activity> lastActivity{Activity::build};
  /// The last programming run's own record (its `program` report alone)
  /// and the failure of one that ended without a report.
  Field<std::optional<BuildRun>> lastProgramming;
  Field<std::optional<std::string>> programmingError;
  Field<std::optional<ProblemFix>> programmingErrorFix;
  Field<std::optional<std::string>> lastTestbench;
  Field<bool> isProgramming{false};
  /// Raised by the window whenever the connected USB devices or the
  /// announced network boards and adapters change, so that the views that
  /// detect boards detect again.
  Field<std::int64_t> devicesRevision{0};
  std::optional<TaskHandle> buildTask;
  std::optional<TaskHandle> simulationTask;
  std::optional<TaskHandle> programTask;

  // ---- Shared operations ---------------------------------------------------
  // The window carries these out; they may reach every capability.
  /// Writes pending edits now unless the file is in conflict. Call it
  /// before anything reads or rewrites the project's files.
  virtual void flushAutosave() = 0;
  /// Compares the open file with the disk: reloads a clean document,
  /// raises the conflict for one with unsaved edits.
  virtual void checkDocumentFile() = 0;
  /// Rescans the folder, reloads the project, the last runs and the
  /// design index; `done` runs on the main executor at the end.
  virtual void reloadTree(std::function<void()> done = {}) = 0;
  virtual void reloadProject(std::function<void()> done = {}) = 0;
  /// Writes a changed project into the loaded project file (never over a
  /// file changed on disk) and reloads; `done` gets the failure, if any.
  virtual void saveProject(const Project& changed,
                           std::function<void(std::expected<void, ProjectFile::Failure>)> done) = 0;
  /// Reads and scans every source off the main thread, then rebuilds the
  /// hierarchy and looks for modules outside the build. A newer reindex
  /// supersedes a running one: its worker is stopped and its index
  /// dropped, and `done` runs once the newest is in place.
  virtual void reindex(std::function<void()> done = {}) = 0;
  /// The open document's text into the index (an incomplete parse never
  /// replaces a complete one).
  virtual void refreshDesign() = 0;
  /// Shows one tool panel in the editor's place: flushes, clears the
  /// selection and hides the other panels.
  virtual void showPanel(Panel panel) = 0;
  /// Selects the file (which opens it) and, with a line, brings that line
  /// of the open document into view.
  virtual void revealInEditor(const Path& file, std::optional<std::int64_t> line) = 0;
  virtual void openWaveform(const Path& url) = 0;
  /// The indexed source a location names, compared by canonical path.
  virtual std::optional<Path> indexedSource(const Path& url) const = 0;
  /// The same as selection.set(url).
  void select(std::optional<Path> url) { selection.set(std::move(url)); }
  /// The path relative to the project folder ("" for the folder itself);
  /// none outside it.
  std::optional<std::string> projectRelativePath(const Path& url) const;
  /// The location of a project-relative path; none for "." or ".." pieces.
  std::optional<Path> projectURL(std::string_view relative) const;
  /// Takes a path, as written, out of the project's sources and
  /// constraints and saves the project if that changed it.
  void removeFromProject(const std::string& path,
                         std::function<void(std::expected<void, ProjectFile::Failure>)> done);
  std::optional<Path> defaultTopFile() const;
  static std::string projectLoadMessage(const ProjectFile::Failure& failure);
  static bool isDirectory(const Path& url);
  void showProjectSettings(ProjectSettingsTab tab, std::optional<std::string> setting = std::nullopt);
  /// A module chosen in the hierarchy: while a diagram is shown, its own
  /// drawing when the netlist has one, else its source (with the diagram
  /// kept to go back to); otherwise its source.
  void openModuleFromHierarchy(const std::string& module, const Path& file, std::optional<std::int64_t> line);
  /// Back to the diagram left for a source; nothing without one.
  void returnToDiagram();
  /// The first node, depth first from the root, whose instance path is
  /// `path` ("" is the top); none without a design.
  const DesignHierarchy::Node* nodeForInstancePath(std::string_view path) const;
  /// Asks the hierarchy tab to show the instance and opens its source: a
  /// module's declaration, else the node's own place. Unknown paths do nothing.
  void revealInstance(std::string_view path);

  // ---- Questions -----------------------------------------------------------
  // Each ask answers an older waiter of its kind negatively first; each
  // answer clears the request and resumes the waiter once.
  void askPassword(NetworkPasswordRequest request, std::function<void(std::optional<NetworkPasswordAnswer>)> resume);
  void answerPassword(std::optional<NetworkPasswordAnswer> answer);
  void askProgram(ProgramRequest request, std::function<void(bool)> resume);
  void answerProgram(bool confirmed);
  /// Ends the pending import: clears the request and resumes its agent.
  void answerImport(ImportOutcome outcome);
  void askCoreLicence(CoreLicenceRequest request, std::function<void(bool)> resume);
  void answerCoreLicence(bool accepted);

  // ---- Run state -----------------------------------------------------------
  void setBuilding(bool building, std::optional<BuildReport::Phase> phase);
  void setBuildOutcome(std::optional<BuildRun> run, std::optional<std::string> error, std::optional<ProblemFix> fix);
  /// `lastRun` against the run before it in the project's history.
  void refreshComparison();
  void setSimulationOutcome(std::optional<SimulationRun> run, std::optional<std::string> error,
                            std::optional<ProblemFix> fix);
  void setProgramming(bool on);
  void setProgrammingOutcome(std::optional<BuildRun> run, std::optional<std::string> error,
                             std::optional<ProblemFix> fix);
  /// A build, simulation or programming run goes on, or a programming
  /// confirmation waits: no programming run may start.
  bool isRunBusy() const;
  static constexpr std::string_view runBusyText = "A build, simulation or programming run is already in progress.";
  /// A run's duration in seconds with one decimal, as its summary line says it.
  static std::string secondsText(Attoseconds duration);
  static constexpr std::string_view windowClosedText = "The project window was closed, so the run was stopped.";
  static constexpr std::string_view stoppedBeforeWriteText = "Programming was stopped before anything was written.";
  static constexpr std::string_view noProjectOpenText = "No project is open.";

  // ---- Probe holders -------------------------------------------------------
  /// The instruments besides the serial session that may hold the board's
  /// probe, in the order a programming run takes it back from them.
  enum class ProbeInstrument { pinMonitor, virtualInputs, logicAnalyzer };
  /// How a running instrument gives the probe up: whether it holds it now,
  /// and its stop, which calls `stopped` on the main executor when done.
  struct ProbeHolder {
    std::function<bool()> holdsProbe;
    std::function<void(std::function<void()> stopped)> stop;
  };
  /// An instrument registers while it may hold the probe and releases its
  /// registration when it ends; a new registration replaces the old.
  void registerProbeHolder(ProbeInstrument instrument, ProbeHolder holder);
  void releaseProbeHolder(ProbeInstrument instrument);
  const std::map<ProbeInstrument, ProbeHolder>& probeHolders() const { return probeHolders_; }

  // ---- Lifetime and background work ----------------------------------------
  Executor& mainExecutor() const { return main_; }
  const WorkspaceServices& services() const { return services_; }
  bool isClosed() const { return closed_; }
  /// A weak pointer to a part of the window that keeps the whole window
  /// alive while it is locked.
  template <class Part>
  std::weak_ptr<Part> weakly(Part* part) {
    return std::shared_ptr<Part>(lifetime(), part);
  }
  /// Runs `work(stop)` on a worker of the window; `done(result)` runs on the
  /// main executor afterwards, only while the window is open. Answers the
  /// worker's id.
  template <class Work, class Done>
  std::uint64_t inBackground(Work work, Done done);
  /// As inBackground, but `done(open, result)` always runs, with `open`
  /// false once the window has closed, so that an agent waiting on it gets
  /// its answer.
  template <class Work, class Done>
  void answeringInBackground(Work work, Done done);
  /// Asks a worker of inBackground to stop; its result is still delivered.
  void stopWorker(std::uint64_t id);
  /// The application's end: asks every worker to stop and waits up to
  /// `limit` for them to end, joining those that did, so that none still
  /// runs (on objects of the process) while the process exits. Whether all
  /// ended.
  bool stopWorkers(std::chrono::milliseconds limit);
  /// Runs `work(stop)` on a worker with the task's stop token; `finish` is
  /// pushed into the feed after it, so it follows every event, and runs
  /// only while the window is open.
  void startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                std::function<std::function<void()>(std::stop_token)> work);
  /// A run controller's event handler: each event goes through the feed to
  /// `apply` on the main executor while the window is open.
  template <class Part, class Event>
  auto eventSink(std::shared_ptr<RunFeed> feed, Part* part, void (Part::*apply)(const Event&)) {
    return [feed = std::move(feed), weak = weakly(part), context = this, apply](const Event& event) {
      feed->push([weak, context, apply, event] {
        if (const auto self = weak.lock(); self && !context->isClosed()) (self.get()->*apply)(event);
      });
    };
  }

  WorkspaceContext(const WorkspaceContext&) = delete;
  WorkspaceContext& operator=(const WorkspaceContext&) = delete;

 protected:
  WorkspaceContext(Path rootURL, Executor& main, WorkspaceServices services);
  virtual ~WorkspaceContext();
  /// The window's own shared pointer, which its parts' weak pointers alias.
  virtual std::shared_ptr<void> lifetime() = 0;
  void cancel(Field<std::optional<TaskHandle>>& task);

  Executor& main_;
  WorkspaceServices services_;
  bool closed_ = false;
  // A worker's thread holds its mark until it ends; `running` expires then.
  struct Worker {
    std::jthread thread;
    std::weak_ptr<void> running;
  };
  std::uint64_t nextWorker_ = 0;
  std::map<std::uint64_t, Worker> workers_;
  ThreadEnds workerEnds_;
  std::map<ProbeInstrument, ProbeHolder> probeHolders_;

 private:
  /// Sets the settings that wait; once none waits, the refusals shown leave.
  void setUntrusted(std::vector<ProjectTrust::Setting> settings);
  /// The refusals shown while restricted, as the run errors hold them.
  std::set<std::string> shownRefusals_;
  /// Without a trust store, the digest trusted in this window.
  std::optional<std::string> windowTrust_;
  /// The settings waiting for trust now: the last judgement's, or, while a
  /// newer one runs, one made here, which `untrustedSettings` then shows.
  const std::vector<ProjectTrust::Setting>& currentUntrusted();
  /// The judgement of the project (or the folder without one) as it is now.
  std::function<ProjectTrust::Judgement()> trustJudgement() const;
  /// Shows the judgement asked for as `generation`, unless a newer was asked.
  void settleTrust(std::uint64_t generation, ProjectTrust::Judgement judgement);
  /// What the last judgement's settings cover (ProjectTrust::Judgement).
  std::set<std::string> trustCovered_;
  /// Judges the trust on this thread and shows it.
  void judgeTrustNow();
  std::uint64_t trustAskedFor_ = 0;
  std::uint64_t trustSettled_ = 0;

  /// Adds worker `id`, whose thread `start(mark)` makes, handing it the mark.
  template <class Start>
  void addWorker(std::uint64_t id, Start start);
  template <class Work>
  static auto holding(Work work, ThreadEnds::Mark mark) {
    return [work = std::move(work), mark = std::move(mark)](std::stop_token stop) mutable { return work(stop); };
  }
};

template <class Start>
void WorkspaceContext::addWorker(std::uint64_t id, Start start) {
  auto mark = workerEnds_.mark();
  std::weak_ptr<void> running = mark;
  workers_.emplace(id, Worker{start(std::move(mark)), std::move(running)});
}

template <class Work, class Done>
std::uint64_t WorkspaceContext::inBackground(Work work, Done done) {
  const std::uint64_t id = nextWorker_++;
  addWorker(id, [&](ThreadEnds::Mark mark) {
    return startTask(main_, holding(std::move(work), std::move(mark)),
                     [weak = std::weak_ptr<void>(lifetime()), this, id, done = std::move(done)](auto result) mutable {
                       const auto alive = weak.lock();
                       if (!alive) return;
                       workers_.erase(id);
                       if (closed_) return;  // the window is gone: nothing to show
                       done(std::move(result));
                     });
  });
  return id;
}

template <class Work, class Done>
void WorkspaceContext::answeringInBackground(Work work, Done done) {
  const std::uint64_t id = nextWorker_++;
  addWorker(id, [&](ThreadEnds::Mark mark) {
    return startTask(main_, holding(std::move(work), std::move(mark)),
                     [weak = std::weak_ptr<void>(lifetime()), this, id, done = std::move(done)](auto result) mutable {
                       const auto alive = weak.lock();
                       if (alive) workers_.erase(id);
                       done(alive && !closed_, std::move(result));
                     });
  });
}

/// The tool panels by the names a remembered window stores.
constexpr auto jsonNames(WorkspaceContext::Panel) {
  using P = WorkspaceContext::Panel;
  using N = std::pair<P, std::string_view>;
  return std::array{N{P::pinPlanner, "pinPlanner"},       N{P::logicAnalyzer, "logicAnalyzer"},
                    N{P::programmer, "programmer"},       N{P::virtualInputs, "virtualInputs"},
                    N{P::hdmiInput, "hdmiInput"},         N{P::serialMonitor, "serialMonitor"}};
}

}  // namespace quarnel
