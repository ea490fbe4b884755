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
#include "programmers/NativeFTDI.hpp"
#include "programmers/NetworkProgrammer.hpp"
#include "programmers/NetworkRoute.hpp"
#include "programmers/ProgrammerController.hpp"
#include "project/FileNode.hpp"
#include "project/FlashData.hpp"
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
#include "workspace/ConsoleModel.hpp"
#include "workspace/EditorDocument.hpp"
#include "workspace/HIDInputActivity.hpp"
#include "workspace/LogicAnalyzerActivity.hpp"
#include "workspace/NetlistDocument.hpp"
#include "workspace/NetworkRouteChoices.hpp"
#include "workspace/OneShot.hpp"
#include "workspace/PinMonitorModel.hpp"
#include "workspace/ProblemExplainer.hpp"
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
class MemoriesModel;
class PinsModel;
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
  HDMICaptureModel& hdmiCapture() const { return *hdmiCapture_; }
  WorkspaceModel(const WorkspaceModel&) = delete;
  WorkspaceModel& operator=(const WorkspaceModel&) = delete;




  Field<std::optional<Path>> diagramToReturnTo;



  Field<std::optional<FlashRequest>> flashRequest;
  /// One flash write was confirmed in this window; later ones do not ask
  /// while the board and the device it is reached through stay the same.
  bool flashConfirmed = false;


  /// Takes the probe back before programming: stops the pin monitor and the
  /// virtual inputs, suspends the serial session, stops the logic analyzer,
  /// each in turn and only when it holds the probe; `then` runs once the
  /// last has stopped. Nothing runs after the window closed.
  /// `refused` gets the sentence when an instrument still holds the probe
  /// after its stop gave up; `then` doesn't run then.
  void takeProbeBack(std::function<void()> then, std::function<void(std::string)> refused = {});
  static constexpr std::string_view virtualInputsStillHoldText =
      "Virtual Inputs still hold the probe: their access to the board didn't end. Try again when it has.";
  static constexpr std::string_view pinMonitorStopText = "Stopping the pin monitor so the programmer can use the probe.";
  static constexpr std::string_view logicAnalyzerStillHoldsText =
      "The logic analyzer still holds the probe: its capture didn't end. Try again when it has.";
  static constexpr std::string_view logicAnalyzerStopText =
      "Stopping the logic analyzer's capture so the programmer can use the probe.";

  // ---- Logic analyzer ------------------------------------------------------
  /// The window's logic analyzer, for the window's lifetime.
  const std::shared_ptr<LogicAnalyzerActivity> logicAnalyzer;
  /// The project's analyzer settings, or the defaults without any.
  LogicAnalyzerSettings logicAnalyzerSettings() const;
  /// The analyzer layout of the newest build that got through.
  std::optional<LogicAnalyzerLayout> lastAnalyzerLayout() const;
  /// How the analyzer on the board is read now, or why it can't be.
  /// Reads the project, the run history and the devices; changes nothing.
  std::expected<LACaptureSetup, LAUnavailable> laCaptureSetup() const;
  /// A USB serial device that may be the adapter on the analyzer's pins;
  /// `isBoard` when board detection recognised it as a board.
  struct LASerialAdapter {
    USBDevice device;
    SerialPortInfo port;
    bool isBoard = false;
    friend bool operator==(const LASerialAdapter&, const LASerialAdapter&) = default;
  };
  /// A connected JTAG adapter that isn't the project's board.
  struct LAJTAGAdapter {
    USBDevice device;
    JTAGProbe probe;
    friend bool operator==(const LAJTAGAdapter&, const LAJTAGAdapter&) = default;
  };
  /// The panel's pickers: non-board devices first.
  std::vector<LASerialAdapter> laSerialAdapters() const;
  std::vector<LAJTAGAdapter> laJTAGAdapters() const;
  /// The adapter a capture uses: the activity's pick when connected, else
  /// the only candidate; `noSerialAdapter`/`chooseSerialAdapter` otherwise.
  std::expected<LASerialAdapter, LAUnavailable> laSerialAdapter() const;
  std::expected<LAJTAGAdapter, LAUnavailable> laJTAGAdapter() const;
  using LACaptureOutcome = std::expected<LACaptureResult, LACaptureFailure>;
  /// What a capture's thread brings back: the capture and where it was read.
  struct AnalyzerReadBack {
    std::expected<LACapture, LACaptureFailure> capture;
    std::string source;
  };
  /// One capture: refuses while programming or busy, frees the serial
  /// monitor's port and the pin monitor's probe, connects, arms and waits
  /// up to `timeout` (`arm`) or reads what the analyzer holds, saves the
  /// VCD under build/.reports/la and, with `reveal`, opens it.
  void captureLogicAnalyzer(bool arm, std::chrono::milliseconds timeout, bool reveal,
                            std::function<void(LACaptureOutcome)> done);
  /// The panel's Capture (`arm`) and Read Last Capture: nothing unless
  /// idle; a failure goes to the activity's `failure`.
  void startLogicAnalyzerCapture(bool arm);
  static constexpr std::chrono::milliseconds panelCaptureTimeout{60'000};
  /// Writes a capture as "capture-<yyyyMMdd-HHmmss>.vcd" (local time) in
  /// `folder`, never replacing one: "-2", "-3" for the same second.
  static std::expected<Path, FileError> saveLACapture(const Path& folder, const LACapture& capture,
                                                      const std::string& top, Date date, const std::string& source);
  /// Stores the settings in the project file; `done` gets the failure
  /// text (also put in the activity's `failure`), none when saved.
  void saveLogicAnalyzerSettings(LogicAnalyzerSettings settings, std::function<void(std::optional<std::string>)> done);
  /// The probe actions: adds the probe (once), enables the analyzer,
  /// saves and shows the panel.
  void probeInLogicAnalyzer(const std::string& path, std::function<void()> done = {});
  void showLogicAnalyzer() { showPanel(Panel::logicAnalyzer); }
  /// The probe paths of every instance of `module`'s signal `name`.
  std::vector<std::string> analyzerSignalPaths(const std::string& name, const std::string& module) const;
  /// The editor's candidates for an identifier on a 0-based line of a file.
  std::vector<std::string> analyzerProbeCandidates(const std::string& identifier, std::int64_t line,
                                                   const Path& file) const;
  /// What a capture costs: the probed bits, the depth and the block RAMs.
  struct LACost {
    std::int64_t bits = 0;
    std::int64_t depth = 0;
    LogicAnalyzerSettings::MemoryFigure memory;
    friend bool operator==(const LACost&, const LACost&) = default;
  };
  std::optional<LACost> laCost() const;
  std::vector<LogicAnalyzerSettings::Issue> laSettingsIssues() const;
  /// What the newest build with the analyzer used more than the newest
  /// without it; none when there aren't both.
  std::optional<std::vector<LogicAnalyzerOverhead::Difference>> laOverhead() const;
  static constexpr std::string_view analyzerNoProjectText = "Open a project to use the logic analyzer.";
  // ---- Lifetime ------------------------------------------------------------
  /// Tears the window's work down in order: saves what may be saved (and
  /// keeps edits that may not in a recovery file), answers every waiting
  /// question, cancels the model's tasks, stops watching, drops the
  /// viewers and leaves the registry. The model stays usable afterwards.
  void close();

  // ---- Open document -------------------------------------------------------
  void openFile(const Path& url);
  void textDidChange();
  void scheduleAutosave();
  /// Writes pending edits now unless the file is in conflict. Call it
  /// before anything reads or rewrites the project's files.
  void flushAutosave() override;
  void saveDocument(const std::shared_ptr<EditorDocument>& bridge, const TextFile& file, bool force);
  /// Compares the open file with the disk: reloads a clean document,
  /// raises the conflict for one with unsaved edits.
  void checkDocumentFile() override;
  void reloadFromDisk();
  /// The conflict alert shown while `hasConflict` holds, and its two choices.
  static constexpr std::string_view conflictMessage =
      "Another program changed the file while it had unsaved edits in Quarnel.";
  static constexpr std::string_view keepMyVersionTitle = "Keep My Version";
  static constexpr std::string_view useDiskVersionTitle = "Use Disk Version";
  /// "Keep My Version": the editor's text replaces the file on disk.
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
  /// Takes a path, as written, out of the project's sources and
  /// constraints and saves the project if that changed it.
  void removeFromProject(const std::string& path,
                         std::function<void(std::expected<void, ProjectFile::Failure>)> done);
  std::optional<Path> defaultTopFile() const;
  static std::string projectLoadMessage(const ProjectFile::Failure& failure);
  static bool isDirectory(const Path& url);

  // ---- Selection and viewers -----------------------------------------------
  void openSelection(const std::optional<Path>& url);
  /// Selects the file (which opens it) and, with a line, brings that line
  /// of the open document into view.
  void revealInEditor(const Path& file, std::optional<std::int64_t> line) override;
  /// A module chosen in the hierarchy: while a diagram is shown, its own
  /// drawing when the netlist has one, else its source (with the diagram
  /// kept to go back to); otherwise its source.
  void openModuleFromHierarchy(const std::string& module, const Path& file, std::optional<std::int64_t> line);
  /// Back to the diagram left for a source; nothing without one.
  void returnToDiagram();
  void openNetlist(const Path& url);
  void openWaveform(const Path& url) override;
  void showProjectSettings(ProjectSettingsTab tab);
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
  std::optional<Path> indexedSource(const Path& url) const;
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

  /// The first node, depth first from the root, whose instance path is
  /// `path` ("" is the top); none without a design.
  const DesignHierarchy::Node* nodeForInstancePath(std::string_view path) const;
  /// Asks the hierarchy tab to show the instance and opens its source: a
  /// module's declaration, else the node's own place. Unknown paths do nothing.
  void revealInstance(std::string_view path);


  // ---- Programming ---------------------------------------------------------
  /// What the agent's program command answers.
  struct ProgramOutcome {
    struct Programmed {
      BuildRun run;
      ProgramRequest request;
      friend bool operator==(const Programmed&, const Programmed&) = default;
    };
    struct Failed {
      std::string text;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Declined {
      friend bool operator==(const Declined&, const Declined&) = default;
    };
    std::variant<Programmed, Failed, Declined> value;
    friend bool operator==(const ProgramOutcome&, const ProgramOutcome&) = default;
  };
  /// The outcome of an allowed programming run once its task ended
  /// (`started` false: no task was started).
  ProgramOutcome programOutcome(const ProgramRequest& request, bool started) const;

  /// The project's default target, for the menu's wording; sram without one.
  ProgrammingTarget defaultProgrammingTarget() const;
  /// A project with programmer settings, the last run's bitstream on disk,
  /// and no build or programming run (a simulation doesn't block it).
  bool canProgram() const;
  bool canBuildAndProgram() const;
  /// The Program command: checks, says in the console what it writes where,
  /// and starts the run; returns its task, or nothing when it refused
  /// (refusals are console warnings or, with nothing to program, silent).
  std::optional<TaskHandle> program(std::optional<ProgrammingTarget> target, bool dataOnly);
  /// Program, or Build and Program, with the once-a-window flash
  /// confirmation in front when the target is explicitly flash.
  void programOrBuildAndProgram(std::optional<ProgrammingTarget> target, bool build);
  /// Write Flash Data, with the same confirmation in front.
  void writeFlashData();
  /// The flash confirmation's answer.
  void answerFlashRequest(bool confirmed);
  /// Builds, then programs with `target` when the build succeeded.
  void programAfterBuild(std::optional<ProgrammingTarget> target);
  using ProgramAnswer = std::function<void(ProgramOutcome)>;
  /// The agent's programming: the same checks as Program, answered as
  /// failures; then the user confirms what will be written where (the
  /// answer is `answerProgram`), and the run that follows must match what
  /// was confirmed. Cancelling the returned task while the question is
  /// open withdraws it (declined).
  TaskHandle runProgramming(std::optional<ProgrammingTarget> target, bool dataOnly, std::string requester,
                            ProgramAnswer answer);
  /// Ends every programming run: records it, prints its summary line.
  void finishProgramming(std::optional<BuildRun> run, std::optional<std::string> error, std::optional<ProblemFix> fix);
  /// Stop while programming: ends the programmer's process group.
  void stopProgramming();
  void showProgrammerPanel() { showPanel(Panel::programmer); }
  static std::optional<ProblemFix> programmerFailureFix(const ProgrammerController::Failure& failure);
  /// The faint line "Loading the bitstream into the FPGA… N s", starting
  /// with a carriage return so that the console keeps only the latest.
  static std::string quietLoadLine(std::int64_t seconds);
  static constexpr std::string_view programNotStartedText = "Programming didn't start.";
  static constexpr std::string_view noProgrammerText =
      "The project has no programmer. Choose one in Project Settings \u25B8 Programmer.";
  static constexpr std::string_view noBitstreamText = "There is no bitstream yet. Build the project first.";
  static constexpr std::string_view notDetectedText =
      "The project's board wasn't detected on USB or on the network. Connect it, or choose which board a "
      "connected device is in the toolbar.";
  static constexpr std::string_view tryingAnywayText = "No matching board was detected on USB; trying anyway.";
  static constexpr std::string_view changedSinceConfirmedText =
      "The board, the bitstream or the programmer command changed after it was confirmed, so nothing was "
      "written. Ask again to program the board.";
  static constexpr std::string_view chainCheckText =
      "Reading the chip's IDCODE on the JTAG chain before anything is written.";
  /// A flash write of a MachXO2 bitstream that says it was built uncompressed.
  bool isUncompressedMachXO2Bitstream(ProgrammingTarget target, const std::string& path) const;
  static constexpr std::string_view uncompressedMachXO2Text =
      "This MachXO2 bitstream was built uncompressed, and openFPGALoader would erase the flash without writing it. "
      "Build again, then Program Flash.";

  // ---- Native load ---------------------------------------------------------
  /// How a run loads the detected board without a programmer tool: a
  /// 7-series chip through the vxJTAG adapter's native interface, or a
  /// Gowin chip through a known FTDI channel.
  struct NativeRoute {
    struct VXJTAG {
      friend bool operator==(const VXJTAG&, const VXJTAG&) = default;
    };
    std::variant<VXJTAG, NativeFTDI::Route> value;
    friend bool operator==(const NativeRoute&, const NativeRoute&) = default;
  };
  /// The native route of a run to the detected board; none for other
  /// boards, chips and targets (a 7-series flash, a Gowin flash of a board
  /// or chip Quarnel doesn't write).
  std::optional<NativeRoute> nativeRoute(ProgrammingTarget target) const;
  /// The IDCODE the project's chip answers with: the board's, else the
  /// database's for the board's or the project's target.
  std::optional<std::uint32_t> expectedIDCODE() const;
  /// "FTDI ERASE_SRAM XFER_WRITE build/top.fs (6 MHz)": what a native load
  /// does, for previews and confirmations; a flash write names its images
  /// on lines of their own, a data write only them.
  std::string nativeCommandText(const std::string& path, ProgrammingTarget target,
                                const std::vector<FlashDataImage>& images = {}, bool dataOnly = false) const;
  /// Whether a run goes natively: a native route, and flash data only into
  /// a GW2A's SPI flash on the boards whose data Quarnel writes.
  bool loadsNatively(ProgrammingTarget target, const std::optional<DetectedBoard>& detected,
                     const std::vector<FlashDataImage>& images, bool dataOnly) const;
  /// The percent and phase lines of a native load, as the console shows them.
  struct NativeLoadLines {
    bool flash = false;
    int lastPercent = -1;
    std::optional<GowinConfiguration::Phase> lastPhase;
    /// The line for a progress report, or none when it adds nothing.
    std::optional<std::string> progress(std::int64_t done, std::int64_t total, GowinConfiguration::Phase phase);
  };
  static constexpr std::string_view flashDataUnreadableText = "A flash data file couldn't be read. Nothing was written.";
  static constexpr std::string_view noBitstreamYetText = "There is no bitstream yet. Build the project first.";
  static constexpr std::string_view vxjtagOlderFirmwareText =
      "The vxJTAG's native interface wasn't found (older firmware): programming through openocd.";
  static constexpr std::string_view vxjtagInUseText =
      "Another program is using the vxJTAG. Close it (or stop its live pins) and program again.";
  static constexpr std::string_view vxjtagUnopenedText = "The vxJTAG couldn't be opened: ";

  // ---- Flash data ----------------------------------------------------------
  /// The images a run writes: all of them for data only, else those of a
  /// flash write whose settings say to write them beside the bitstream.
  std::vector<FlashDataImage> flashDataLayout(ProgrammingTarget target, bool dataOnly) const;
  /// Why the images can't be written (none given: the project's own images
  /// and settings), checked against the last bitstream's size.
  std::vector<FlashData::Issue> checkFlashData(std::optional<std::vector<FlashDataImage>> images = std::nullopt,
                                               std::optional<ProgrammerSettings> settings = std::nullopt) const;
  /// Program could start and the project's images pass the checks.
  bool canWriteFlashData() const;
  /// The flash data section's line: the first problem, or that the checks
  /// wait for a bitstream; none when all is well.
  std::optional<std::string> flashDataStatus() const;
  static std::string flashDataProblem(const FlashData::Issue& issue);
  /// What Write Flash Data would run, one command a line; none when there
  /// is nothing to write or no command can be made.
  std::optional<std::string> flashDataPreview() const;
  /// The bytes the last bitstream takes in the flash (a ".fs" text counted
  /// by its bits), measured once per change of the file.
  std::optional<std::int64_t> bitstreamFlashBytes() const;
  /// The size of a regular file of the project; none for anything else.
  std::optional<std::int64_t> projectFileSize(const std::string& path) const;
  /// "0x010000–0x01FFFF": the whole blocks an image covers.
  static std::string flashAddressText(std::int64_t offset, std::int64_t count);
  static constexpr std::string_view buildFirstForFlashDataText =
      "Build first (Ctrl+B): Quarnel checks the data against the bitstream's size.";

  // ---- Network programming -------------------------------------------------
  /// Uploads the bitstream to a network board as the window's programming
  /// run, asking for its password when it needs one and none is stored;
  /// the caller has checked that a run may start. Nothing without a project.
  std::optional<TaskHandle> networkProgram(const NetworkBoard& board, const std::string& bitstream);
  /// "POST <url>": what an upload does, for confirmations.
  static std::string uploadCommandLine(const NetworkBoard& board);

  // ---- Programmer previews -------------------------------------------------
  /// Why the programmer can't write `target` at all; none without settings.
  std::optional<std::string> programmerRefusal(ProgrammingTarget target) const;
  /// What Program would run for `target` now: the tool's command line (with
  /// "build/<bitstream>" before the first build), the upload request, or
  /// the native load; none when no command can be made.
  std::optional<std::string> programmerCommandPreview(ProgrammingTarget target) const;

  // ---- Build panel, problems and programming requests --------------------
  /// The problems of the last activity, errors first, then warnings, then
  /// notes, each severity in the order the tools reported them.
  std::vector<BuildDiagnostic> sortedProblems() const;
  /// The problems found while typing, in the same order.
  std::vector<BuildDiagnostic> lintProblems() const;
  /// The error message and suggested fix of the last activity.
  std::optional<std::string> lastRunError() const;
  std::optional<ProblemFix> lastRunErrorFix() const;
  /// The explanation of a problem with this window's run, project, the
  /// built-in devices and the project's constraint files.
  std::optional<ProblemExplanation> explainProblem(const BuildDiagnostic& problem) const;
  /// The project's constraint files inside the folder, relative to it.
  std::vector<std::string> constraintFileNames() const;
  /// Opens a problem's file at its line. Paths from tool output are taken
  /// back into the project when they name it; a file that stays outside
  /// opens read-only, so autosave never writes it.
  void openRunFile(const BuildDiagnostic& problem);
  void openProblemFile(const std::string& path, std::optional<std::int64_t> line);
  /// Shows the agent panel with a request to explain the design in its
  /// composer, unless the user has typed something there.
  void explainDesign();
  static constexpr std::string_view explainDesignText =
      "Explain briefly how this design works, then suggest a small change I could try first.";
  /// Shows the agent panel and sends it a request to fix the problems.
  void fixProblemsWithAgent(const std::vector<BuildDiagnostic>& problems);
  /// What the panel says when a request arrives while the agent works.
  static constexpr std::string_view agentBusyText =
      "Claude is still working on the last message. Stop it or wait, then try again.";
  /// Shows the agent panel and sends it a request for a testbench of a
  /// module node.
  void writeTestbenchWithAgent(const DesignHierarchy::Node& node);
  /// The hierarchy's top node when it is a module.
  std::optional<DesignHierarchy::Node> hierarchyTestbenchTarget() const;
  /// Applies a fix; false when it needs the application's settings window.
  bool performFix(const ProblemFix& fix);
  /// Shows the build panel on `tab`; answers true.
  bool showTab(BottomTab tab);
  /// Stop: the simulation while one runs, else the build.
  void stopRun();
  /// Stop: the simulation while one runs, else the build (stopRun).
  void cancelRun() { stopRun(); }
  /// Why `target` cannot be programmed with this project, or nothing.
  std::optional<std::string> programBlockReason(ProgrammingTarget target) const;
  /// Program can start now and no flash confirmation is open.
  bool canStartProgram() const;
  /// The one road of every programming action of the window (toolbar,
  /// menu, Build & Program, Try Again): a flash write first asks once per
  /// window; SRAM never asks.
  void requestProgram(ProgrammingTarget target, bool buildFirst = false);
  /// The flash data images alone, through the same confirmation.
  void requestFlashData();
  /// The target of the last programming request, which Try Again repeats.
  std::optional<ProgrammingTarget> lastProgramTarget;

 private:
  WorkspaceModel(Path rootURL, Executor& main, Services services);
  void readSettings();
  void setUpLogicAnalyzer();
  /// The analyzer's phase; the serial monitor keeps off the board while it isn't idle.
  void setAnalyzerPhase(LogicAnalyzerActivity::Phase phase);
  void beginAnalyzerCapture(LACaptureSetup setup, bool arm, std::chrono::milliseconds timeout, bool reveal,
                            std::function<void(LACaptureOutcome)> done);
  void finishAnalyzerCapture(const LACaptureSetup& setup, AnalyzerReadBack read, bool reveal,
                             const std::function<void(LACaptureOutcome)>& done);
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
  std::unique_ptr<VirtualInputsModel> virtualInputs_;
  std::unique_ptr<BuildModel> builds_;
  std::unique_ptr<SimulationModel> simulation_;
  std::unique_ptr<HDMICaptureModel> hdmiCapture_;
  /// The window's runs (see WorkspaceContext) with `finish` given the model.
  void startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                std::function<std::function<void(WorkspaceModel&)>(std::stop_token)> work);
  void loadLastRuns();
  void loadProject(std::optional<FolderScanner::Result> scan, std::function<void()> done);
  void fileChangedOnDisk(const TaskHandle& task);
  struct FlashBytesCache {
    Path path;
    std::filesystem::file_time_type modified;
    std::int64_t bytes = 0;
  };
  mutable std::optional<FlashBytesCache> bitstreamFlashBytesCache_;
  /// The chip a run to an unrecognised board must find on the chain first.
  struct ChainExpectation {
    std::uint32_t expected = 0;
    std::string device;
    Path tool;
    ProgrammerSettings settings;
  };
  std::optional<NativeRoute> nativeRouteFor(ProgrammingTarget target,
                                           const std::optional<DetectedBoard>& detected) const;
  std::uint32_t nativeSRAMHertz() const;
  /// TCK of a native flash write: the setting, capped at 6 MHz for an SPI
  /// flash and at the chip's page clock for its own flash.
  std::uint32_t nativeFlashHertz() const;
  /// What a native load needs, taken on the main executor when the run starts.
  struct NativeLoad;
  /// None when the run goes through the programmer tool.
  std::shared_ptr<NativeLoad> nativeLoadFor(ProgrammingTarget target, const std::optional<DetectedBoard>& detected,
                                            const std::string& bitstream, const std::vector<FlashDataImage>& images,
                                            bool dataOnly) const;
  /// Runs a native load off the main executor; none when the tool must
  /// program instead (the channel didn't open), else the run's end.
  static std::optional<std::function<void(WorkspaceModel&)>> loadNatively(
      NativeLoad& load, const std::shared_ptr<RunFeed>& feed, const std::weak_ptr<WorkspaceModel>& weak,
      std::stop_token stop);
  std::optional<ChainExpectation> chainCheckFor(const std::optional<DetectedBoard>& detected,
                                                const ProgrammerSettings& settings, const ToolResolver& resolver) const;
  ObserverList::Subscription selectionOpens_;
  /// What the user confirmed for the agent, handed to the next program().
  /// What the user allowed: the device, the file's content and the commands.
  struct ProgramBinding {
    std::optional<USBDevice> device;
    std::string bitstream;
    std::string sha256;
    std::string commandLines;
  };
  std::shared_ptr<ProgramBinding> confirmedBinding_;
  std::vector<std::function<void()>> programWaiters_;
  /// The project's board and USB device the flash confirmation was given for.
  std::string flashConfirmedRoute_;
  std::string programmingRoute() const;
  /// A confirmation given for another board or device no longer holds.
  void forgetFlashConfirmationOnNewRoute();
  /// Withdraws the agent's open question when its call is cancelled.
  std::unique_ptr<std::stop_callback<std::function<void()>>> programQuestionCancel_;
  // Newer runs supersede older ones: a result whose generation isn't the
  // latest is dropped.
  std::uint64_t reindexGeneration_ = 0;
  std::optional<std::uint64_t> reindexWorker_;
  std::vector<std::function<void()>> reindexWaiters_;
  std::uint64_t missingModulesGeneration_ = 0;
  std::uint64_t lintGeneration_ = 0;
  std::uint64_t folderBatch_ = 0;
  /// A capture is past its checks and waits for its Wi-Fi adapter.
  bool analyzerStarting_ = false;
  void takeProbeBackFrom(std::size_t step, std::function<void()> then, std::function<void(std::string)> refused);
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
