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

#include "flow/BuildController.hpp"
#include "configuration/GowinConfiguration.hpp"
#include "jtag/ByteLink.hpp"
#include "jtag/MPSSELink.hpp"
#include "network/NetworkPasswordStore.hpp"
#include "programmers/JTAGAdapterUnlock.hpp"
#include "programmers/BoardChoices.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "programmers/NetworkProgrammer.hpp"
#include "programmers/NetworkRoute.hpp"
#include "flow/BuildReport.hpp"
#include "flow/BuildDiagnostic.hpp"
#include "flow/BuildRun.hpp"
#include "flow/PinReport.hpp"
#include "boards/BoardLibrary.hpp"
#include "boards/ConstraintEditor.hpp"
#include "devices/ConstraintFormat.hpp"
#include "design/DesignHierarchy.hpp"
#include "design/Language.hpp"
#include "design/ModuleIndex.hpp"
#include "generators/ClockRequest.hpp"
#include "generators/FifoRequest.hpp"
#include "generators/FilterRequest.hpp"
#include "generators/FontROMRequest.hpp"
#include "generators/ImageROMRequest.hpp"
#include "generators/MemoryRequest.hpp"
#include "generation/fonts/BundledFont.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageConverter.hpp"
#include "generation/images/ImageImport.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "library/CoreAdding.hpp"
#include "schematic/KiCadCLI.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "generation/fifos/FifoGenerator.hpp"
#include "generation/filters/FilterGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "devices/DeviceEntry.hpp"
#include "project/FileNode.hpp"
#include "project/FolderScanner.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "simulation/SimulationController.hpp"
#include "simulation/SimulationRun.hpp"
#include "support/Executor.hpp"
#include "support/FileWatcher.hpp"
#include "support/FolderWatcher.hpp"
#include "support/SettingsStore.hpp"
#include "support/TextDocument.hpp"
#include "support/TextFile.hpp"
#include "tools/OpenXC7Install.hpp"
#include "tools/RemoteHost.hpp"
#include "tools/ToolResolver.hpp"
#include "workspace/ConsoleModel.hpp"
#include "workspace/EditorDocument.hpp"
#include "workspace/GeneratedBlockKind.hpp"
#include "workspace/HDMIActivities.hpp"
#include "avcapture/ExpectedFrame.hpp"
#include "workspace/NetworkRouteChoices.hpp"
#include "workspace/NetlistDocument.hpp"
#include "support/Observed.hpp"
#include "support/SharedValue.hpp"
#include "workspace/OneShot.hpp"
#include "workspace/PinMonitorModel.hpp"
#include "jtag/BSDLStore.hpp"
#include "workspace/ProblemExplainer.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/HIDInputActivity.hpp"
#include "workspace/SerialSession.hpp"
#include "workspace/SerialUnavailable.hpp"
#include "usb/SerialPortInfo.hpp"
#include "workspace/TaskHandle.hpp"
#include "workspace/VirtualInputActivity.hpp"
#include "workspace/LogicAnalyzerActivity.hpp"
#include "flow/instrumented/LogicAnalyzerOverhead.hpp"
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

class PinsModel;
class ProgrammingModel;
class ProjectBoardModel;

class WorkspaceModel : public WorkspaceContext, public std::enable_shared_from_this<WorkspaceModel> {
 public:
  /// How the HID forwarding moves the board's mouse.
  using MouseMode = HIDInputActivity::MouseMode;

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
  ProgrammingModel& programming() const { return *programming_; }
  WorkspaceModel(const WorkspaceModel&) = delete;
  WorkspaceModel& operator=(const WorkspaceModel&) = delete;




  Field<std::optional<Path>> diagramToReturnTo;



  Field<std::optional<ClockRequest>> clockEditor;
  Field<std::optional<MemoryRequest>> memoryEditor;
  Field<std::optional<FifoRequest>> fifoEditor;
  Field<std::optional<FilterRequest>> filterEditor;
  Field<std::optional<ImageROMRequest>> imageEditor;
  Field<std::optional<FontROMRequest>> fontEditor;

  // ---- Generated blocks -----------------------------------------------------
  /// The block that made the file, by its exact project-relative path.
  std::optional<GeneratedBlockReference> generatedBlockKind(const Path& file) const;
  static std::string editGeneratedBlockTitle(GeneratedBlockKind kind);
  static std::string generatedFileNotice(std::string_view name, GeneratedBlockKind kind);
  /// Presents the block's sheet with its saved request.
  void editGeneratedBlock(const GeneratedBlockReference& block);
  /// The module names the design index declares.
  std::set<std::string> designModuleNames() const;
  /// The design's module names with the names of one request list.
  template <class Request>
  std::set<std::string> takenNames(std::optional<std::vector<Request>> Project::*list) const;
  /// The clock an instance text connects: the board's first clock, else "clk".
  std::string instanceClockName() const;
  /// Done with none on success, else the failure's sentence.
  using BlockDone = std::function<void(std::optional<std::string>)>;
  static constexpr std::string_view noProjectOpenText = "No project is open.";

  ClockRequest newClockRequest(double mhz) const;
  using ClockPlan = std::expected<PLLPlanner::Result, PLLPlanner::Failure>;
  /// Plans the PLL off the main thread; `done` runs on the main executor.
  void calculateClock(ClockRequest request, std::function<void(ClockPlan)> done);
  void createClock(const ClockRequest& request, const PLLPlanner::Result& plan, BlockDone done);
  struct TopModule {
    Path file;
    std::string name;
    friend bool operator==(const TopModule&, const TopModule&) = default;
  };
  std::optional<TopModule> topModuleFile() const;
  bool topInstantiates(std::string_view module) const;
  /// Puts the clock's instance before the top module's endmodule: only into
  /// a regular file inside the project, and never past unsaved edits of it.
  void insertClockIntoTop(const ClockRequest& request, BlockDone done);
  void editGeneratedClock(std::string_view name);
  void removeClock(std::string_view name, BlockDone done);
  static constexpr std::string_view noTopModuleText = "The project has no top module to put the clock into.";
  static constexpr std::string_view topUnsavedText =
      "The top module's file has edits that couldn't be saved. Save it, then add the clock's instance again.";

  struct FifoCheck {
    std::vector<FifoRequest::Issue> issues;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    friend bool operator==(const FifoCheck&, const FifoCheck&) = default;
  };
  FifoRequest newFifoRequest(std::int64_t width) const;
  std::string defaultFifoName(std::int64_t width, std::int64_t depth) const;
  void checkFifo(const FifoRequest& request, std::function<void(FifoCheck)> done);
  void addFifo(const FifoRequest& request, std::function<void(std::optional<FifoGenerator::AddFailure>)> done);
  void editGeneratedFifo(std::string_view name);
  void removeFifo(std::string_view name, BlockDone done);
  static std::string fifoWriteProblem(const FifoGenerator::AddFailure& failure) { return failure.message(); }

  struct FilterCheck {
    std::expected<FilterGenerator::Design, FilterGenerator::Failure> design;
    std::vector<double> frequencies;
    std::vector<double> designed;  ///< dB
    std::vector<double> rounded;   ///< dB
    std::vector<double> cutoffs;   ///< Hz
    std::optional<FilterGenerator::CostResult> cost;
    std::optional<std::int64_t> dspBlocks;
    std::optional<std::int64_t> lutCells;
    friend bool operator==(const FilterCheck&, const FilterCheck&) = default;
  };
  FilterRequest newFilterRequest() const;
  static std::string filterBaseName(const FilterRequest& request);
  static std::string frequencyNameLabel(double hz);
  std::string defaultFilterName(std::string_view base) const;
  std::optional<double> defaultFilterClockFrequency() const;
  void checkFilter(const FilterRequest& request, std::function<void(FilterCheck)> done);
  void addFilter(const FilterRequest& request, BlockDone done);
  void editGeneratedFilter(std::string_view name);
  void removeFilter(std::string_view name, BlockDone done);
  static std::string filterWriteProblem(const FilterGenerator::AddFailure& failure) { return failure.message(); }

  /// What a check's estimate needs, read once on the main thread.
  struct EstimateSettings {
    DeviceTarget target;
    std::optional<std::filesystem::path> yosys;
    std::vector<std::string> synthesis;
    std::optional<DeviceResources> resources;
  };
  EstimateSettings runYosysEstimate() const;

  // Memories, font ROMs and image ROMs share one estimate: the blocks
  // counted from their shapes on an Intel part, where yosys can't map an
  // initialised memory, else measured by yosys.
  using Shape = std::pair<std::int64_t, std::int64_t>;  ///< width × depth
  static MemoryGenerator::EstimateResult blockRAMEstimate(const EstimateSettings& settings,
                                                          const std::vector<Shape>& shapes,
                                                          std::map<std::string, std::string> files, std::string top,
                                                          bool countOnIntel, std::stop_token stop);
  /// A number shared by no other check of this run: what tells checks apart.
  static std::uint64_t nextCheckID();

  struct MemoryCheck {
    std::vector<MemoryRequest::Issue> issues;
    /// The init file read: none without one.
    std::expected<std::optional<MemoryInitFile::Image>, MemoryInitFile::Problem> contents;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    std::uint64_t id = 0;
    /// Checks are told apart by their id alone: two checks of one request differ.
    friend bool operator==(const MemoryCheck& a, const MemoryCheck& b) { return a.id == b.id; }
  };
  MemoryRequest newMemoryRequest(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const;
  std::string defaultMemoryName(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const;
  void checkMemory(const MemoryRequest& request, std::function<void(MemoryCheck)> done);
  void addMemory(const MemoryRequest& request, std::function<void(std::optional<MemoryGenerator::AddFailure>)> done);
  void editGeneratedMemory(std::string_view name);
  void removeMemory(std::string_view name, BlockDone done);
  static std::string memoryWriteProblem(const MemoryGenerator::AddFailure& failure, std::string_view name,
                                        const std::optional<std::string>& initFile);

  /// The base as a module name that no module, image ROM or font ROM has:
  /// "image_" put before a base that is no module name, "image" for one
  /// that still isn't, then _2, _3, … .
  std::string uniqueROMName(std::string_view base) const;
  /// A file's base name as a module-name base: "2024 Logo" gives image_2024_logo.
  static std::string moduleNameFromFile(std::string_view baseName);

  struct FontCheck {
    std::vector<FontROMRequest::Issue> issues;
    std::optional<std::expected<FontConverter::Contents, FontConverter::Problem>> contents;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    std::uint64_t id = 0;
    friend bool operator==(const FontCheck& a, const FontCheck& b) { return a.id == b.id; }
  };
  FontROMRequest newFontROMRequest() const;
  /// The built-in font a source names while the project has no copy of it.
  std::optional<BundledFont> builtinFontForSource(std::string_view source) const;
  using KeptCell = std::pair<std::int64_t, std::int64_t>;
  /// Draws an installed font into "assets/fonts/<family>-<size>.bdf" (a
  /// file there is replaced) with the request's characters, in `cell` when
  /// one is kept; the project path, or the file system's sentence.
  std::expected<std::string, std::string> renderSystemFont(std::string_view family, std::int64_t size,
                                                           const FontROMRequest& request,
                                                           std::optional<KeptCell> cell = std::nullopt);
  /// The codes a rendered font holds for a request: its own for a custom
  /// list, else Code Page 437 and Latin-1; each once.
  static std::vector<char32_t> renderedCodes(const FontROMRequest& request);
  void checkFontROM(const FontROMRequest& request, std::function<void(FontCheck)> done);
  void addFontROM(const FontROMRequest& request, std::function<void(std::optional<FontROMGenerator::AddFailure>)> done);
  void editGeneratedFontROM(std::string_view name);
  void removeFontROM(std::string_view name, BlockDone done);
  static std::string fontWriteProblem(const FontROMGenerator::AddFailure& failure, std::string_view name,
                                      std::string_view source);

  struct ImageCheck {
    std::vector<ImageROMRequest::Issue> issues;
    std::optional<RGBAImage> original;
    std::optional<RGBAImage> prepared;
    std::optional<std::expected<ImageConverter::Contents, ImageConverter::Problem>> contents;
    std::optional<RGBAImage> preview;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    std::uint64_t id = 0;
    friend bool operator==(const ImageCheck& a, const ImageCheck& b) { return a.id == b.id; }
  };
  /// The extensions opened in the image view, lower case.
  static const std::set<std::string>& imageFileExtensions();
  ImageROMRequest newImageROMRequest(std::string_view source, ImageROMRequest::PixelFormat format) const;
  /// Opens the image ROM sheet for a picture of the project: a PNG under
  /// build/ is imported first (build/ isn't kept), a picture that is no
  /// PNG or lies outside the project opens with no source.
  void addImageROMForFile(const Path& file);
  /// The project's image ROMs made from this file, in project order.
  std::vector<ImageROMRequest> imageROMsUsingFile(const Path& file) const;
  void editImageROMNamed(std::string_view name);
  /// `picture`, when given, is checked in place of the source's file (a
  /// picture an agent's check converted without writing it).
  void checkImageROM(const ImageROMRequest& request, std::function<void(ImageCheck)> done,
                     std::optional<RGBAImage> picture = std::nullopt);
  void addImageROM(const ImageROMRequest& request, std::function<void(std::optional<ImageROMGenerator::AddFailure>)> done);
  void removeImageROM(std::string_view name, BlockDone done);
  static std::string imageWriteProblem(const ImageROMGenerator::AddFailure& failure, std::string_view name,
                                       std::string_view source);
  /// Imports a picture into the project (off the main thread; the reader
  /// decodes what isn't PNG); the tree is read again after a new file.
  using ImportDone = std::function<void(std::expected<ImageImport::Outcome, ImageImport::Failure>)>;
  void importPicture(const Path& file, ImportDone done);
  std::shared_ptr<const ImageImport::PictureReader> pictureReader() const { return services_.pictureReader; }
  EveryWrite<std::optional<SchematicImportState>> schematicImport;
  Field<std::optional<SchematicChange>> schematicChange;
  Field<std::optional<NewFilePreset>> newFilePreset;
  Field<std::optional<FileActionRequest>> fileActionRequest;
  Field<std::optional<std::string>> fileActionFailure;
  Field<std::optional<std::string>> importFailure;

  // ---- Schematic import ----------------------------------------------------
  /// Opens the import sheet for a .kicad_sch file: its netlist is
  /// exported and the import planned off the main thread. Nothing without
  /// a project.
  void beginSchematicImport(const Path& schematic);
  void setSchematicImportUseAsTop(bool useAsTop);
  /// Adds the plan's cores, writes the module and saves the links; closes
  /// the sheet and opens the module, then, when asked, hands the agent the
  /// import's prompt. `done` gets whether it finished.
  void startSchematicImport(bool askAgent = false, std::function<void(bool)> done = {});
  void closeSchematicImport();
  static std::string kicadFailureText(const KiCadCLI::ExportProblem& problem);
  static std::string kicadExportFailureText(const KiCadCLI::ExportFailure& failure);
  /// The export through the kicad-cli chosen in Settings, or the one the
  /// user's shell, or the system's program folders, hold.
  static std::expected<void, std::string> exportWithKiCad(const Path& schematic, const Path& netlist,
                                                          std::stop_token stop,
                                                          const std::optional<Path>& chosen = std::nullopt);
  /// exportWithKiCad with the Settings location of `settings`.
  using SchematicExporter = std::function<std::expected<void, std::string>(const Path&, const Path&, std::stop_token)>;
  static SchematicExporter kicadExporter(const SettingsStore* settings);
  /// The kicad-cli chosen in Settings, if any.
  static std::optional<Path> kicadCLIChoice(const SettingsStore* settings);
  static constexpr std::string_view kicadDownload = "https://www.kicad.org/download/";

  // ---- Linked schematics ---------------------------------------------------
  // Each imported schematic stays linked to its module: a saved schematic
  // is exported again and, when the Verilog differs, the module rewritten
  // and the change shown in the bar. Without kicad-cli nothing is said and
  // the last generated file stays.
  /// The project's links with the schematic each names, in the list's order.
  std::vector<std::pair<SchematicLink, Path>> linkedSchematics() const;
  /// One folder watcher for each folder that holds a linked schematic.
  void watchSchematics();
  void stopWatchingSchematics();
  /// Checks the linked schematics after `delay`; a request within the
  /// delay replaces the pending one, so a burst of saves gives one check.
  void startSchematicChecks(Duration delay);
  /// Re-imports every linked schematic whose folder changed since it was
  /// seen last; one check at a time, a request during it gives one more pass.
  void checkSchematics(std::function<void()> done = {});
  /// The latest change time of the .kicad_sch files in the schematic's
  /// folder (any sheet of a design); none when the schematic is missing.
  static std::optional<std::filesystem::file_time_type> schematicStamp(const Path& schematic);
  void reimportSchematic(const SchematicLink& link, const Path& schematic, const Path& kicadCLI,
                         std::function<void()> done = {});
  /// Puts the new netlist in the stored one's place; failures are ignored.
  static void storeImportedNetlist(const Path& stored, const Path& fresh);
  /// The first kicad-cli of version 7 or newer: the Settings location,
  /// the login shell's PATH, then the system's program folders.
  static std::optional<Path> findKiCadCLIQuietly(const std::optional<Path>& chosen, std::stop_token stop);
  static constexpr Duration schematicWatchLatency{300};
  static constexpr Duration schematicCheckDelay{800};
  bool isCheckingSchematics() const { return isCheckingSchematics_; }
  std::size_t schematicWatcherCount() const { return schematicWatchers_.size(); }
  /// Shows the agent panel and hands it the changed schematic's prompt.
  void explainSchematicChangeWithAgent(const SchematicChange& change);

  Field<std::optional<SweepProgress>> sweepProgress;
  Field<std::optional<PinMonitorUnavailable>> pinMonitorUnavailable;
  Field<std::optional<Path>> lastPinCapture;
  std::function<void()> afterSuccessfulBuild;

  // ---- Instruments (their activities read these at start) -----------------
  /// The serial monitor's session, for the window's lifetime.
  const std::shared_ptr<SerialSession> serial;
  /// The keyboard and mouse forwarding, for the window's lifetime.
  const std::unique_ptr<HIDInputActivity> hidInput;
  /// The logic analyzer reads the board's UART now (its capture sets it).
  Field<bool> analyzerReadsUART{false};

  // ---- Serial port ---------------------------------------------------------
  /// A port offered for the project.
  struct SerialEndpoint {
    std::string path;
    std::string label;
    bool isBoard = false;  ///< the board's own UART
    friend bool operator==(const SerialEndpoint&, const SerialEndpoint&) = default;
  };
  /// The board's UART first (when the board is detected and has one), then
  /// every other serial port, labelled by its USB device.
  std::vector<SerialEndpoint> serialEndpoints() const;
  /// The serial ports of the machine now.
  std::vector<SerialPortInfo> serialPorts() const;
  /// The board's UART: the port of a UART chip the board's definition
  /// names, else the board device's own.
  std::optional<SerialPortInfo> serialPortForBoard(const USBDevice& device,
                                                   const std::optional<std::string>& boardID = std::nullopt) const;
  /// The device a choice names. A typed path is used only when it is
  /// listed or is a terminal that is there: anything else is `portGone`,
  /// so no path from outside opens another kind of device.
  std::expected<std::string, SerialUnavailable> serialPath(const SerialSession::Choice& choice) const;
  /// Opens the session's chosen port unless programming or the analyzer
  /// holds the board; none when it opened.
  std::optional<SerialUnavailable> openSerialPort();
  /// An exchange for an agent, logged with `source`: on the given port and
  /// rate, else the session's.
  struct SerialOutcome {
    SerialExchange::Result result;
    std::string path;
    std::int64_t baud = 0;
  };
  using SerialAnswer = std::function<void(std::expected<SerialOutcome, SerialUnavailable>)>;
  void serialForAgent(SerialExchange::Request request, std::optional<SerialSession::Choice> choice,
                      std::optional<std::int64_t> baud, SerialLog::Source source, SerialAnswer answer);
  void showSerialMonitor() { showPanel(Panel::serialMonitor); }

  // ---- Keyboard and mouse --------------------------------------------------
  /// Captures the keyboard and mouse for the board, opening the serial
  /// monitor's port when needed; false with the activity's problem set
  /// when the port can't be used.
  bool startHIDInput();
  /// The agent's packets, one write each, `gap` apart; answers the port's
  /// path or why it can't be used. Leaves the window's capture alone.
  using HIDAnswer = std::function<void(std::expected<std::string, SerialUnavailable>)>;
  void hidForAgent(std::vector<HIDPacket> packets, std::chrono::milliseconds gap, HIDAnswer answer);
  static constexpr std::chrono::milliseconds hidTick{8};
  static constexpr std::string_view hidStoppedText = "Keyboard and mouse stopped: the board's serial port was closed.";
  /// The live pin monitor holds the board's probe now.
  bool pinMonitorHoldsProbe() const;

  // ---- Live pin monitor ----------------------------------------------------
  /// The window's pin monitor, for the window's lifetime.
  const std::shared_ptr<PinMonitorModel> pinMonitor;
  const BSDLStore& bsdlStore() const { return *services_.bsdlStore; }
  /// Everything the monitor needs for the project, its BSDL file and the
  /// connected board, or why it can't run. Changes nothing.
  std::expected<PinMonitorSetup, PinMonitorUnavailable> pinMonitorSetup() const;
  /// The bar's Monitor Pins: a reason goes to `pinMonitorUnavailable`.
  void startPinMonitor();
  /// The JTAG probe the project's board is reached by over Wi-Fi.
  struct WiFiProbe {
    enum class Kind { probe, choose, none };
    Kind kind = Kind::none;
    std::optional<JTAGProbe> probe;
    friend bool operator==(const WiFiProbe&, const WiFiProbe&) = default;
  };
  WiFiProbe wiFiProbe() const;
  /// Unlocks the project's Wi-Fi JTAG adapter before a probe of it is
  /// used; `done` gets none when it may be used, else why not.
  void unlockWiFiProbe(const JTAGProbe& probe, std::function<void(std::optional<std::string>)> done);
  /// What the agent's pin reading gives: the capture and every signal the
  /// monitor watched.
  struct AgentPinReading {
    PinMonitor::Capture capture;
    std::vector<PinMonitor::Signal> signals;
  };
  /// The agent's timed reading: starts the monitor when it isn't running
  /// (15 s to start) and stops it again afterwards; at least 0.05 s.
  void pinsForAgent(double seconds, std::function<void(std::expected<AgentPinReading, std::string>)> done);
  /// The bar's Capture: records for `seconds`, saves the VCD under
  /// build/.reports/pins, opens it and gives its location.
  void capturePins(double seconds, Date start, std::function<void(std::optional<Path>)> done = {});
  /// "capture-<yyyyMMdd-HHmmss>" in local time: the name of a saved capture.
  static std::string captureStem(Date date);
  /// Writes a capture as "capture-<yyyyMMdd-HHmmss>.vcd" (local time) in
  /// `folder`, never replacing one: "-2", "-3" for the same second.
  static std::expected<Path, FileError> savePinCapture(const Path& folder, const PinMonitor::Capture& capture,
                                                       Date start, const std::optional<std::uint32_t>& idcode);
  static constexpr std::string_view pinsProgrammingText = "The board is being programmed; try again when it's done.";
  static constexpr std::string_view pinsStartingText = "The pin monitor is starting; try again in a moment.";
  static constexpr std::string_view pinsDidntStartText = "The pin monitor didn't start.";
  static constexpr std::string_view pinsStoppedEarlyText = "The pin monitor stopped before the reading was complete.";
  static constexpr std::string_view pinsCantBeReadTitle = "The Pins Can't Be Read";
  static constexpr std::string_view captureNotSavedTitle = "The Capture Couldn't Be Saved";

  // ---- Virtual inputs ------------------------------------------------------
  /// The window's virtual-input access, for the window's lifetime.
  const std::shared_ptr<VirtualInputActivity> virtualInputs;
  using VirtualInputValues = std::map<std::string, std::uint64_t>;
  using VirtualInputResult = std::expected<VirtualInputLayout::Readback, VirtualInputFailure>;
  /// The virtual-input layout of the newest build that got through.
  std::optional<VirtualInputLayout> lastVirtualInputLayout() const;
  /// How the board's virtual inputs are reached now, or why they can't be.
  /// Reads the project, the run history and the devices; changes nothing.
  std::expected<VirtualInputSetup, VirtualInputUnavailable> virtualInputSetup() const;
  /// One access: writes `values` and pulses `pulses` (no values: only
  /// reads), then reads back. Borrows the pin monitor's vxJTAG client on the
  /// native route; stops a pin monitor that holds the probe otherwise.
  void accessVirtualInputs(std::optional<VirtualInputValues> values, std::optional<std::set<std::string>> pulses,
                           std::function<void(VirtualInputResult)> done);
  /// The panel's access: nothing while one runs; a failure goes to the
  /// activity's `failure`.
  void writeVirtualInputs(std::optional<VirtualInputValues> values, std::optional<std::set<std::string>> pulses);
  /// Stores the settings in the project file; `done` gets the failure text.
  void setVirtualInputSettings(bool enabled, std::vector<VirtualInputSettings::Input> inputs,
                               std::optional<std::string> clock, std::function<void(std::optional<std::string>)> done);
  /// The hierarchy's and viewers' Drive Signal: adds the input (once),
  /// enables the inputs and shows the panel.
  void addVirtualInput(const std::string& path, std::function<void()> done = {});
  void showVirtualInputsPanel() { showPanel(Panel::virtualInputs); }
  /// The settings differ from the inputs of the newest build.
  bool virtualInputsNeedBuild() const;
  std::vector<VirtualInputSettings::Issue> virtualInputIssues() const;
  /// The design signals below the top that can be driven.
  std::vector<ModuleIndex::DesignSignal> drivableSignals() const;
  /// The drivable ones of `paths` that aren't inputs yet, in their order.
  std::vector<std::string> driveCandidates(const std::vector<std::string>& paths) const;
  /// Why the signal at `path` can't be driven; none when it can or isn't found.
  std::optional<std::string> virtualInputSignalProblem(const std::string& path) const;
  static constexpr std::string_view virtualInputsNoProjectText = "Open a project to use Virtual Inputs.";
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
  // ---- HDMI capture --------------------------------------------------------
  HDMIInputActivity hdmiInput;
  HDMIAudioActivity hdmiAudio;
  using HDMIFrame = std::expected<std::pair<Path, CapturedFrame>, HDMIInputFailure>;
  using HDMIFrameDone = std::function<void(HDMIFrame)>;
  using HDMIFailureDone = std::function<void(std::optional<HDMIInputFailure>)>;
  std::vector<VideoInputDevice> captureAdapters() const;
  std::vector<CaptureSize> captureSizes(const std::string& adapterID) const;
  std::vector<AudioInputDevice> captureAudioInputs() const;
  /// The chosen adapter when it is connected, else the first one.
  std::optional<VideoInputDevice> currentCaptureAdapter() const;
  /// The top module's H_ACTIVE × V_ACTIVE.
  std::optional<CaptureSize> designActiveSize() const;
  /// Of the adapter's sizes: the chosen one, the design's, 1280 × 720; none: its default.
  std::optional<CaptureSize> hdmiCaptureSize(const VideoInputDevice& adapter) const;
  /// Stores the adapter chosen (also when unchanged).
  void chooseCaptureAdapter(std::optional<std::string> id);
  /// Opens the current adapter's picture, then its sound; the outcome is in `hdmiInput`.
  void startHDMIInput(std::function<void()> done = {});
  /// Ends a recording, closes the sound and the picture, opens them again.
  void restartHDMICapture(std::function<void()> done = {});
  /// The panel went away: the recording, the sound and the picture end.
  void leaveHDMIInput();
  /// Saves the next frame under build/.reports/hdmi; with `open`, shows it.
  void takeHDMIFrame(bool open, HDMIFrameDone done);
  void prepareHDMIInputForAgent(std::optional<std::string> device, HDMIFailureDone done);
  void frameForAgent(std::optional<std::string> device, Duration wait, HDMIFrameDone done);
  static std::string hdmiFileStamp(std::chrono::system_clock::time_point date);
  static constexpr std::string_view noAdapterText = "No HDMI capture adapter is connected.";

  void startHDMIAudio(const VideoInputDevice& adapter, std::function<void()> done = {});
  std::optional<AudioInputDevice> hdmiAudioInput(const VideoInputDevice& adapter) const;
  void chooseHDMIAudio(HDMIAudioActivity::Choice choice, std::function<void()> done = {});
  void setHDMIAudioVolume(double volume);
  void setHDMIAudioMuted(bool muted);
  void applyHDMIAudioVolume();
  /// Starts a recording into build/.reports/hdmi/audio-<stamp>.wav.
  bool recordHDMIAudio();
  /// Ends the recording and says so in the notice.
  std::optional<AudioCaptureSource::Recorded> stopHDMIAudioRecording();
  void stopHDMIAudio();
  std::string audioFilePath(const Path& file) const;
  using HDMIListenDone = std::function<void(std::expected<HDMIAudioListen, HDMIInputFailure>)>;
  void listenForAgent(std::optional<std::string> device, Duration wait, double seconds, HDMIListenDone done);

  using HDMIComparisonDone = std::function<void(std::expected<HDMIComparison, HDMIInputFailure>)>;
  using HDMICalibrationDone = std::function<void(std::expected<ColourCalibration, HDMIInputFailure>)>;
  /// The panel's Compare With Simulation and Calibrate: one at a time in
  /// `compareTask`, a failure shown in the notice.
  void startHDMIComparison();
  void startHDMICalibration();
  void cancelHDMIComparison();
  void compareHDMIFrame(TaskHandle task, HDMIComparisonDone done);
  void calibrateHDMIColours(TaskHandle task, HDMICalibrationDone done);
  using HDMIAgentComparison = std::expected<std::pair<HDMIComparison, std::optional<Path>>, HDMIInputFailure>;
  void frameComparisonForAgent(std::optional<std::string> device, Duration wait,
                               std::function<void(HDMIAgentComparison)> done);
  std::optional<ColourCalibration> colourCalibration(const VideoInputDevice& adapter) const;
  void storeColourCalibration(const ColourCalibration& calibration, const VideoInputDevice& adapter);
  static HDMIInputFailure hdmiSizeMismatch(const CapturedFrame* expected, const CapturedFrame* captured);
  static HDMIInputFailure expectedFrameFailure(const ExpectedFrame::Failure& failure, const std::string& top);
  /// The simulation of the picture may run this long.
  Duration hdmiSimulationLimit{Duration{900'000}};
  /// The pause between the two frames of a comparison.
  Duration hdmiFramePause{Duration{300}};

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
  void refreshDesign();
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
  /// The per-instance usage of the last build's synthesis, if it has one.
  std::optional<InstanceUsage> lastInstanceUsage() const;
  /// The chip's figures for the last build's usage shares; none without a
  /// last build or when the built-in devices lack its device.
  std::optional<InstanceUsage::Capacity> usageCapacity() const;
  /// Of lut, ff, carry, ram and dsp, in that order, those the usage counts.
  static std::vector<CellKind> usageKinds(const InstanceUsage& usage);
  /// A module node the last build's usage knows nothing of (switched off by
  /// a parameter or removed by synthesis).
  bool isNotInLastBuild(const DesignHierarchy::Node& node) const;

  /// The first node, depth first from the root, whose instance path is
  /// `path` ("" is the top); none without a design.
  const DesignHierarchy::Node* nodeForInstancePath(std::string_view path) const;
  /// Asks the hierarchy tab to show the instance and opens its source: a
  /// module's declaration, else the node's own place. Unknown paths do nothing.
  void revealInstance(std::string_view path);

  // ---- Design and file actions of the navigator -----------------------------
  using ActionDone = std::function<void(std::optional<std::string>)>;  ///< gets the failure's sentence, if any
  /// Makes `name` the project's top module and saves the project; nothing
  /// without a project or when it already is the top.
  void setTopModule(const std::string& name, ActionDone done = {});
  /// Appends a project-relative path to the sources and saves the project;
  /// nothing without a project or when the sources list it already.
  void addSourcePath(const std::string& path, ActionDone done = {});
  /// Writes a skeleton of a module no file declares, with the ports its
  /// instance uses, as "<type>.v" in "src" (else beside the instantiating
  /// file), adds it to the sources and rescans. Failures go to `designError`.
  void createMissingModule(const DesignHierarchy::Node& node, std::function<void()> done = {});
  /// The modules a file declares, in file order: from the index, or read
  /// from a Verilog file the project doesn't list.
  std::vector<std::string> modulesDeclared(const Path& url) const;
  /// A project testbench file.
  bool isTestbench(const Path& url) const;
  /// The relative path of an item the navigator may rename or trash: inside
  /// the folder, not the folder itself, not the project file.
  std::expected<std::string, std::string> changeableRelativePath(const Path& url) const;
  /// The folder of an import's other half: "sim/<x>" for the folder
  /// "src/<x>" and back, when it exists as a folder.
  std::optional<Path> twinFolder(const Path& url) const;
  /// Renames an item in place (with its twin), moves the project's entries
  /// with it and rescans. Renaming to the same name does nothing.
  void renameItem(const Path& url, const std::string& newName, ActionDone done);
  /// Moves an item (and its twin, when asked) to the Trash, takes the
  /// project's entries for it out and rescans.
  void trashItem(const Path& url, bool includingTwin, ActionDone done);
  /// Where trashItem puts things; tests point it elsewhere.
  Path trashFolder;
  static std::string invalidNameText(std::string_view name);
  static constexpr std::string_view outsideProjectText = "Only files inside the project folder can be changed here.";
  static constexpr std::string_view projectFileText = "The project file can't be moved or renamed here.";

  // ---- New files -----------------------------------------------------------
  /// Opens the New File sheet with a preset; nothing without a project.
  void newFile(NewFilePreset preset);
  using NewFileOutcome = std::expected<NewSourceFile::Result, NewSourceFile::Problem>;
  /// What Create would do now; none without a project. A testbench gets
  /// the ports its module has in the index.
  std::optional<NewFileOutcome> newFileOutcome(NewSourceFile::Request request) const;
  /// Creates the item (never over an existing one), saves the project
  /// when it changed, rescans and opens a new file; `done` gets the new
  /// item's location or the failure's sentence.
  void createNewFile(NewSourceFile::Request request, std::function<void(std::expected<Path, std::string>)> done);
  /// The folders the sheet offers: src and every folder of the tree but
  /// hidden ones and the top-level build folder, sorted.
  std::vector<std::string> newFileFolders() const;
  /// Every file and folder of the tree, relative to the project folder.
  std::set<std::string> allProjectPaths() const;
  /// Every file of the tree, relative to the project folder.
  std::set<std::string> existingFilePaths() const;
  /// Each module of the design with the project-relative file of its first
  /// declaration; modules declared outside the folder are left out.
  std::map<std::string, std::string> moduleFilePaths() const;
  static constexpr std::string_view noProjectText = "Open a project to add files to it.";

  // ---- Adding files --------------------------------------------------------
  /// The user's Add Files: lists the chosen files off the main thread and
  /// opens the sheet, or says in `importFailure` why not. Nothing without a
  /// project or while an agent's request waits; locations inside the
  /// project are left out.
  void addFiles(std::vector<Path> chosen);
  /// The agent's add_files: the same sheet with the agent's choices;
  /// `answer` gets the outcome once (declined when `stop` is requested or
  /// the window closes).
  struct ImportAsk {
    std::vector<std::string> include;  ///< paths as the sheet shows them
    std::vector<std::string> exclude;
    std::map<std::string, SourceImport::FolderResolution> resolutions;
    std::optional<std::string> requester;
  };
  void requestImport(std::vector<Path> chosen, ImportAsk ask, std::stop_token stop,
                     std::function<void(ImportOutcome)> answer);
  /// The plan of a request under the sheet's choices; none without a project.
  std::optional<SourceImport::Plan> importPlan(const ImportRequest& request, const SourceImport::Choices& choices) const;
  /// Carries a plan out off the main thread: the files it replaces go to
  /// the Trash first (a Trash that fails stops it before anything is
  /// copied), each copy is a new file, then the project is saved when the
  /// plan changed it and the folder rescanned. `done` gets the failure's
  /// sentence; files copied before a failure stay.
  void copyImport(SourceImport::Plan plan, ActionDone done);
  static constexpr std::string_view importBusyText = "Add Files to Project is already open in the window.";
  static constexpr std::string_view importNeedsProjectText =
      "Files can only be added to a project. Set the folder up as a project first.";

  // ---- Library cores ------------------------------------------------------
  /// Copies the library core (or its variant for the project's family)
  /// with the cores it needs into the project, after the licence question
  /// when a licence has conditions. `id` and `version` may come from an
  /// agent: they are checked before anything is looked up. Without a
  /// requester (the window) the core's first rtl/ file is opened.
  void addCore(std::string id, std::optional<std::string> version, std::optional<std::string> requester,
               std::function<void(CoreAddOutcome)> done);
  std::shared_ptr<const CoreLibrary> coreLibrary() const;
  /// Every core parameter the top module also declares, bound to its name.
  std::map<std::string, std::string> coreParameterBindings(const LibraryCore& core) const;
  /// Every indexed module to the project files declaring it.
  std::map<std::string, std::vector<std::string>> projectModuleFiles() const;
  /// The project's cores that have a newer version in the library.
  std::map<std::string, LibraryCore> availableCoreUpdates() const;
  /// The files under the core's two folders (hidden ones skipped) as
  /// `CoreAdding::reader` reads them.
  std::map<std::string, CoreAdding::Existing> currentCoreFiles(const std::string& id) const;
  std::optional<CoreAdding::UpdatePlan> coreUpdatePlan(const std::string& id) const;
  std::optional<CoreAdding::RemovePlan> coreRemovalPlan(const std::string& id) const;
  /// Carries the update out: files the user edited (or may have) go to
  /// the Trash before they are replaced or removed, each write is atomic,
  /// and on any failure the earlier changes are put back from the plan so
  /// that the project stays at the old version. `done` gets the sentence.
  void applyCoreUpdate(const CoreAdding::UpdatePlan& plan, std::function<void(std::expected<void, std::string>)> done);
  /// Deletes the core's unedited files, moves edited ones to the Trash,
  /// drops emptied core folders and saves the project without the core.
  void applyCoreRemoval(const CoreAdding::RemovePlan& plan, const std::string& id,
                        std::function<void(std::expected<void, std::string>)> done);
  /// The LICENCES.md text for the project's cores; none without a project.
  std::optional<std::string> libraryLicenceList() const;

  // ---- Build ---------------------------------------------------------------
  /// A project is loaded, the built-in devices are there, and nothing else
  /// runs: no build, simulation or programming run (a build would rewrite
  /// the bitstream a programmer is reading).
  bool canBuild() const;
  /// A build's controller over the shipped device data: the database and,
  /// where they ship, the package pins; the database's load failure as a
  /// sentence when it is missing.
  static std::expected<BuildController, std::string> makeBuildController(ToolResolver resolver);
  /// Why a build can't start now, as "This folder can't be built." and
  /// the reason; none when it can.
  std::optional<std::string> cannotBuildReason() const;
  /// Starts a build and returns its task, or nothing (changing nothing)
  /// when one can't start. Its events reach the console and the run state
  /// on the main executor; finishBuild records the outcome after the last.
  std::optional<TaskHandle> build(std::optional<BuildReport::Phase> through = std::nullopt,
                                  std::optional<BuildController::Sweep> sweep = std::nullopt);
  using AgentAnswer = std::function<void(std::optional<BuildRun>, std::optional<std::string>)>;
  /// The agent's build: refuses while a build or programming run goes on,
  /// else builds and answers with the run this build recorded (none when
  /// it recorded none) and its error text after the end.
  /// Cancelling the agent's call is cancelBuildTask().
  void buildForAgent(std::optional<BuildReport::Phase> through, AgentAnswer answer);
  void cancelBuildTask();
  void handleBuildEvent(const BuildController::Event& event);
  void finishBuild(std::optional<BuildRun> run, std::optional<std::string> error, std::optional<ProblemFix> fix);
  static std::string buildActionTitle(BuildReport::Phase phase);
  static std::string seedOutcomeLine(const SeedSweep::Outcome& outcome);
  static std::optional<ProblemFix> buildFailureFix(const BuildController::Failure& failure);
  /// The Δ line's text: what changed from the earlier run to the later.
  static std::string comparisonSummary(const BuildComparison& comparison);
  static constexpr std::string_view buildBusyText = "A build or programming run is already in progress.";
  static constexpr std::string_view cannotBuildText = "This folder can't be built.";

  // ---- Seed sweep ----------------------------------------------------------
  /// The seed-sweep command: a build that places with `seeds` seeds;
  /// nothing when a build can't start or a vendor tool places the design.
  std::optional<TaskHandle> startSeedSweep(std::int64_t seeds);
  /// How many of `count` placements would run at once here: 1 without a
  /// project, else as many as the cores (two left free) and memory allow.
  std::int64_t sweepParallelism(std::int64_t count) const;
  /// Why the last sweep's placement of `seed` (none: the default seed)
  /// can't be packed now; none when it can.
  std::optional<std::string> seedPackProblem(std::optional<std::int64_t> seed) const;
  /// Packs the last sweep's placement of `seed` without a new place and
  /// route, as a build of the window; nothing while seedPackProblem has a
  /// sentence for it.
  std::optional<TaskHandle> packSweepSeed(std::optional<std::int64_t> seed);
  /// Makes later builds place with `seed`: writes it into the project;
  /// `done` gets why the write failed, if it did.
  void keepSeed(std::optional<std::int64_t> seed, std::function<void(std::optional<std::string>)> done);
  /// The agent's sweep: answers with the run it recorded and its error after the
  /// sweep, or why none started. Cancelling the agent's call is cancelBuildTask().
  void sweepForAgent(std::int64_t seeds, AgentAnswer answer);
  /// The agent's pack of a seed of the last sweep: answers with the run the
  /// pack recorded, or why none started. The agent's going away doesn't
  /// stop the pack.
  void packSeedForAgent(std::optional<std::int64_t> seed, AgentAnswer answer);
  static constexpr std::string_view cannotSweepText = "This project can't be swept now.";
  static constexpr std::string_view cannotPackText = "The window can't pack that seed now.";

  // ---- Simulation ----------------------------------------------------------
  /// The project's testbenches, relative to the project folder, in scan order.
  std::vector<std::string> testbenches() const;
  /// The open testbench, else the last one run, else the first.
  std::optional<std::string> currentTestbench() const;
  bool canSimulate() const;
  /// Starts a simulation, or returns nothing (changing nothing). The
  /// agent's testbench is taken as given; a window's missing one becomes
  /// currentTestbench().
  std::optional<TaskHandle> simulate(std::optional<std::string> testbench,
                                     std::chrono::milliseconds timeLimit = std::chrono::seconds(180),
                                     bool fromAgent = false);
  using SimulationAnswer = std::function<void(std::optional<SimulationRun>, std::optional<std::string>)>;
  /// The agent's simulate: answers with the run this call recorded, or why
  /// there is none. Cancelling the agent's call is cancelling `simulationTask`.
  void simulateForAgent(std::optional<std::string> testbench, std::chrono::milliseconds timeLimit,
                        SimulationAnswer answer);
  /// Stop: the simulation while one runs, else the build.
  void stopRun();
  void handleSimulationEvent(const SimulationController::Event& event);
  void finishSimulation(std::optional<SimulationRun> run, std::optional<std::string> error,
                        std::optional<ProblemFix> fix);
  static std::string simulationTitle(SimulationRun::Status status);
  /// The styled verdict line, without its reset and line feed.
  static std::string simulationSummary(const SimulationRun& run);
  static std::optional<ProblemFix> simulationFailureFix(const SimulationController::Failure& failure);
  std::optional<Path> lastWaveformURL() const;
  void openLastWaveform();
  /// "Run the testbench and show its waveform": simulates the current
  /// testbench and opens the dump it wrote, unless the run failed.
  void simulateAndShowWaveform();
  static constexpr std::string_view noTestbenchText = "This project has no testbench.";

  // ---- Build panel and problems ------------------------------------------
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
  /// Stop: the simulation while one runs, else the build (stopRun).
  void cancelRun() { stopRun(); }
  /// The synthesis netlist and the bitstream of `lastRun`, when on disk.
  std::optional<Path> lastNetlistURL() const;
  std::optional<Path> lastBitstreamURL() const;
  /// The first artifact of a kind in a phase's report of `lastRun`, when on disk.
  std::optional<Path> lastArtifactURL(BuildReport::Phase phase, BuildReport::Artifact::Kind kind) const;

 private:
  WorkspaceModel(Path rootURL, Executor& main, Services services);
  void readSettings();
  void setUpVirtualInputs();
  void setUpLogicAnalyzer();
  /// The analyzer's phase; the serial monitor keeps off the board while it isn't idle.
  void setAnalyzerPhase(LogicAnalyzerActivity::Phase phase);
  void beginAnalyzerCapture(LACaptureSetup setup, bool arm, std::chrono::milliseconds timeout, bool reveal,
                            std::function<void(LACaptureOutcome)> done);
  void finishAnalyzerCapture(const LACaptureSetup& setup, AnalyzerReadBack read, bool reveal,
                             const std::function<void(LACaptureOutcome)>& done);
  /// The thread's part of an access: connect (or the borrowed client),
  /// check the core, write or read, close.
  static VirtualInputResult runVirtualInputAccess(const VirtualInputSetup& setup,
                                                  const VirtualInputActivity::Connect& connect,
                                                  std::shared_ptr<VXJTAGClient> borrowed,
                                                  std::optional<VirtualInputValues> values,
                                                  std::optional<std::set<std::string>> pulses, std::stop_token stop);
  void finishVirtualInputAccess(VirtualInputResult result, std::function<void(VirtualInputResult)> done);
  void readHDMISettings();
  void watchHDMISignal(const std::shared_ptr<CaptureSource>& source, const TaskHandle& task);
  void meterHDMIAudio(const std::shared_ptr<AudioCaptureSource>& source, const TaskHandle& task);
  void releaseHDMIAfterAgent(bool panelWasShown);
  void simulateExpectedFrames(TaskHandle task, std::function<void(std::expected<ExpectedFrame::Result, HDMIInputFailure>)> done);
  void captureComparisonFrames(std::function<void(std::expected<std::vector<CapturedFrame>, HDMIInputFailure>)> done);
  /// Runs `then` on the main executor after `delay`, while the model lives.
  void hdmiAfter(Duration delay, std::function<void(WorkspaceModel&)> then);
  std::uint64_t hdmiCompareGeneration_ = 0;
  /// A build of the project with its instruments bound to the board.
  BuildController::Request buildRequest() const;
  using BuildWork = std::function<std::expected<BuildRun, BuildController::Failure>(
      const BuildController&, const BuildController::EventHandler&, std::stop_token)>;
  /// Clears the console for a build that starts in `phase` (absent: the
  /// first), heads it with `header` when given, and runs `work` on a build
  /// controller of the current toolchain off the main thread.
  TaskHandle startBuildTask(std::optional<BuildReport::Phase> phase, std::optional<std::string> header, BuildWork work);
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
  std::unique_ptr<ProgrammingModel> programming_;
  /// The window's runs (see WorkspaceContext) with `finish` given the model.
  void startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                std::function<std::function<void(WorkspaceModel&)>(std::stop_token)> work);
  template <class Event>
  static auto eventSink(std::shared_ptr<RunFeed> feed, std::weak_ptr<WorkspaceModel> weak,
                        void (WorkspaceModel::*apply)(const Event&)) {
    return [feed = std::move(feed), weak = std::move(weak), apply](const Event& event) {
      feed->push([weak, apply, event] {
        if (const auto self = weak.lock(); self && !self->isClosed()) (self.get()->*apply)(event);
      });
    };
  }
  void loadLastRuns();
  void loadProject(std::optional<FolderScanner::Result> scan, std::function<void()> done);
  void fileChangedOnDisk(const TaskHandle& task);
  std::map<std::string, std::shared_ptr<FolderWatcher>> schematicWatchers_;
  std::map<std::string, std::filesystem::file_time_type> schematicStamps_;
  std::uint64_t schematicCheckGeneration_ = 0;
  bool isCheckingSchematics_ = false;
  bool schematicRecheck_ = false;
  void checkSchematicsPass(std::function<void()> done);
  void raiseSchematicChange(SchematicChange change);
  ObserverList::Subscription selectionOpens_;
  /// Gives the pin monitor its sources and registers it as the holder of
  /// the probe that programming and identification take back.
  void setUpPinMonitor();
  void startPinMonitor(PinMonitorSetup setup);
  void awaitPinMonitorStart(std::chrono::steady_clock::time_point deadline, double seconds,
                            std::function<void(std::expected<AgentPinReading, std::string>)> done);
  void capturePinsForAgent(double seconds, bool stopAfter,
                           std::function<void(std::expected<AgentPinReading, std::string>)> done);
  // Newer runs supersede older ones: a result whose generation isn't the
  // latest is dropped.
  std::uint64_t reindexGeneration_ = 0;
  std::optional<std::uint64_t> reindexWorker_;
  std::vector<std::function<void()>> reindexWaiters_;
  std::uint64_t missingModulesGeneration_ = 0;
  std::uint64_t collectGeneration_ = 0;
  std::uint64_t lintGeneration_ = 0;
  std::uint64_t folderBatch_ = 0;
  std::unique_ptr<std::stop_callback<std::function<void()>>> importQuestionCancel_;
  std::vector<AgentAnswer> buildWaiters_;
  /// Answers the agent with `lastRun` and `buildError` once the running build ends.
  void answerAfterBuild(AgentAnswer answer);
  std::vector<SimulationAnswer> simulationWaiters_;
  /// A capture is past its checks and waits for its Wi-Fi adapter.
  bool analyzerStarting_ = false;
  /// After a generator changed the project: the project, the tree and the
  /// index reloaded in this order, then `done`.
  void reloadAfterBlockChange(std::function<void()> done);
  /// One cycle of the keyboard and mouse forwarding.
  void forwardHID();
  void hidPortLost();
  void sendHIDPacket(std::shared_ptr<std::vector<HIDPacket>> packets, std::size_t next, std::chrono::milliseconds gap,
                     HIDAnswer answer);
  template <class Request>
  void setEditor(Field<std::optional<Request>>& editor, std::optional<std::vector<Request>> Project::*list,
                 std::string_view name);
};

template <class Request>
std::set<std::string> WorkspaceModel::takenNames(std::optional<std::vector<Request>> Project::*list) const {
  auto taken = designModuleNames();
  if (const auto& open = project.get(); open && open->project.*list)
    for (const auto& request : *(open->project.*list)) taken.insert(request.name);
  return taken;
}

template <class Request>
void WorkspaceModel::setEditor(Field<std::optional<Request>>& editor, std::optional<std::vector<Request>> Project::*list,
                               std::string_view name) {
  std::optional<Request> found;
  if (const auto& open = project.get(); open && open->project.*list)
    for (const auto& request : *(open->project.*list))
      if (request.name == name) {
        found = request;
        break;
      }
  editor.set(std::move(found));
}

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
