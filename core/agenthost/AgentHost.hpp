#pragma once
// The one object through which agents reach the application. It switches
// the local MCP server on and off, publishes the endpoint file that the
// bridge quarnel-mcp reads, describes the server (name, version,
// instructions, tools), finds the project a tool call is about and carries
// out the tools. It lives on the main thread; tool calls arrive on the
// server's thread and are moved there.
//
// Its collaborators are injected, so that tests replace the open windows,
// the settings, the device database and the tools; the application's
// window layer only forwards change notifications.

#include "agent/AgentAttachmentLoader.hpp"
#include "answers/HierarchyAnswer.hpp"
#include "answers/LogPage.hpp"
#include "answers/PinCheckAnswer.hpp"
#include "answers/ProjectInfo.hpp"
#include "boards/BoardLibrary.hpp"
#include "flow/BuildController.hpp"
#include "library/CoreLibrary.hpp"
#include "flow/BuildRun.hpp"
#include "devices/DeviceDatabase.hpp"
#include "mcp/AgentOperations.hpp"
#include "mcp/MCPEndpointLock.hpp"
#include "mcp/MCPHTTPServer.hpp"
#include "packages/PackCatalog.hpp"
#include "project/ProjectFile.hpp"
#include "project/ProjectLayout.hpp"
#include "project/ProjectTrust.hpp"
#include "project/RunTrust.hpp"
#include "simulation/ValueFormat.hpp"
#include "simulation/Waveform.hpp"
#include "support/Executor.hpp"
#include "support/ReadableFile.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"
#include "support/SerialQueue.hpp"
#include "support/SettingsStore.hpp"
#include "tools/OpenXC7Install.hpp"
#include "tools/RemoteHost.hpp"
#include "tools/ToolResolver.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "support/Observed.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

namespace quarnel {

class PackagesModel;
class ToolchainChangesModel;
class WorkspaceModel;
class ToolArguments;
struct ProjectInfoParts;

class AgentHost final : public AgentOperations, public std::enable_shared_from_this<AgentHost> {
 public:
  /// The settings key of the switch.
  static constexpr const char* enabledKey = "agentServerEnabled";

  /// The pack material of search_packages.
  struct Packages {
    std::vector<PackCatalog::Entry> catalog;
    std::map<std::string, std::string> installed;  ///< pack id to installed version
    std::vector<std::string> unavailable;          ///< URLs of indexes that failed to load
  };
  /// The application's packages model as search_packages reads it.
  static Packages defaultPackages(const PackagesModel& model);

  /// How the host reaches the rest of the application; set once, called on
  /// the main thread.
  struct Services {
    std::shared_ptr<Executor> mainThread;
    /// Where the endpoint file goes. Default: the shared location rule.
    std::filesystem::path endpointLocation;
    /// The open workspace models. Default: the workspace registry's.
    std::function<std::vector<std::shared_ptr<WorkspaceModel>>()> workspaces;
    /// A resolver for the current toolchain settings. Default: the
    /// installed tools with default settings.
    std::function<ToolResolver()> makeResolver;
    /// Where the switch is stored; none in tests that store nothing.
    SettingsStore* defaults = nullptr;
    /// The host of Vivado and Quartus builds as Settings ▸ Toolchains holds
    /// it at the build's start. Default: read from `defaults`; none without.
    std::function<std::optional<RemoteHost>()> remoteHost;
    /// The ssh that reaches the remote host.
    std::filesystem::path ssh = RemoteHost::sshExecutable();
    /// The installed openXC7 with its add-ons at the build's start.
    /// Default: none installed.
    std::function<std::optional<OpenXC7Install>()> openXC7;
    /// The device database; none when it could not be loaded. Outlives the
    /// host.
    const DeviceDatabase* database = nullptr;
    /// The board library as it is now: a fixed one, or the board store's
    /// latest, read again on every call so that a rescan is followed.
    std::function<std::shared_ptr<const BoardLibrary>()> boards;
    /// The board with an id, from a fixed library or the board store.
    /// Default: looked up in `boards`.
    std::function<std::optional<BoardLibrary::Entry>(const std::string& id)> board;
    /// Where the search for a project file stops. Default: the home
    /// folder from the password database.
    std::filesystem::path home;
    /// The server's version. Default: the build's version.
    std::string version;
    /// The agent instructions. Default: the shipped text.
    std::optional<std::string> instructions;
    /// How long a version probe may run before it counts as no version.
    std::chrono::milliseconds probeLimit{10000};
    /// How long one lint may run before it is stopped.
    std::chrono::milliseconds lintLimit{20000};
    /// Starts the listener of a new server and answers its port; runs off
    /// the main thread. Default: the server's own start.
    std::function<std::expected<int, MCPHTTPServer::Failure>(MCPHTTPServer&)> listen;
    /// Turns what project_info gathered into its answer. Default:
    /// projectInfoAnswer.
    std::function<Json(const ProjectInfoParts&)> describeProject;
    /// What search_packages answers from: the installable packs, the
    /// installed versions and the indexes that failed to load. Default:
    /// nothing offered.
    std::function<Packages()> packages;
    /// The installed IP cores for calls without a project window. Default:
    /// no cores.
    std::function<std::shared_ptr<const CoreLibrary>()> coreLibrary;
    /// The shared model of upstream toolchain changes that toolchain_changes
    /// asks; none: every call answers that the changelog couldn't be loaded.
    ToolchainChangesModel* changelog = nullptr;
    /// The OSS CAD Suite build Quarnel offers for installation now.
    std::function<std::optional<std::string>()> offeredToolchain;
    /// Writes a schematic's netlist to a file; the sentence why not
    /// otherwise. Default: KiCad's kicad-cli as the user's shell finds it.
    std::function<std::expected<void, std::string>(const std::filesystem::path& schematic,
                                                   const std::filesystem::path& netlist, std::stop_token)>
        exportSchematic;
    /// Decodes and scales the pictures hdmi_capture sends. Default: PNG
    /// files through libpng, PNG out only.
    std::shared_ptr<const AgentAttachmentLoader::ImageCodec> imageCodec;
  };

  /// The project a tool call is about.
  struct Target {
    /// An open window: its model and the project it had loaded. Held
    /// weakly, since the window may close while a call waits.
    struct Workspace {
      std::weak_ptr<WorkspaceModel> model;
      ProjectFile project;
    };
    /// A project read from disk.
    struct Files {
      ProjectFile project;
    };
    std::variant<Workspace, Files> value;
    const ProjectFile& projectFile() const;
    /// The window's model while it is open; none for a project on disk or
    /// a window that has closed. Read again after every wait.
    std::shared_ptr<WorkspaceModel> workspace() const;
    /// The open window's shared state, as workspace() and keeping the
    /// window alive while held.
    std::shared_ptr<WorkspaceContext> context() const { return contextOf(workspace()); }
  };
  static constexpr std::string_view projectClosedText = "The project was closed.";

  /// One tool that builds the project, with where it comes from.
  using ToolInfo = AgentSummary::ToolInfo;

  static std::shared_ptr<AgentHost> create(Services services);
  /// How long a start refused by a held endpoint lock waits to try again.
  static constexpr std::chrono::milliseconds lockRetryDelay{2000};
  ~AgentHost() override;
  AgentHost(const AgentHost&) = delete;
  AgentHost& operator=(const AgentHost&) = delete;

  // ---- Observed state (main thread) ---------------------------------------
  Observed<std::shared_ptr<MCPHTTPServer>> server;
  Observed<std::optional<int>> port;
  Observed<std::optional<std::string>> startError;
  /// The switch; true when the stored value is absent or not a Bool.
  Observed<bool> isEnabled{true};

  /// Normalised folders of projects whose agent-started build runs.
  std::set<std::string> building;
  /// Tool version by executable; "" records that the probe found none.
  std::map<std::filesystem::path, std::string> versions;

  // ---- Lifecycle -----------------------------------------------------------
  /// Flips and stores the switch, then starts or stops the server; `done`
  /// runs once the start has settled.
  void setEnabled(bool value, std::function<void()> done = {});
  /// Starts the server and publishes its endpoint file; the outcome is in
  /// `server`, `port` and `startError` when `done` runs. A start while one
  /// is pending joins it; a stop cancels it.
  void startServer(std::function<void()> done = {});
  /// Stops the server and removes the endpoint file when it is this
  /// process's own. Never fails.
  void stopServer();
  /// The tools this host serves, with their schemas; the server it starts
  /// makes its own when an agent first connects.
  std::shared_ptr<const MCPServer> serverDescription();
  /// quarnel-mcp in the folder of this process's executable.
  static std::filesystem::path bridgeExecutableURL();
  std::vector<std::filesystem::path> openProjectFolders() const;
  /// The projects the "Single Project" picker offers: the project of the
  /// window the settings were asked from (`window`, its folder) alone,
  /// none when that window has none; every open one when no project window asked.
  std::vector<std::filesystem::path> singleProjectChoices(const std::optional<std::filesystem::path>& window) const;
  /// Writes or merges the bridge's entry (`bridge`, by default the one
  /// beside this program) into the folder's ".mcp.json"; answers the
  /// sentence the settings show. The file is unchanged on any failure.
  static std::string writeProjectMCPConfig(const std::filesystem::path& folder,
                                           const std::filesystem::path& bridge = bridgeExecutableURL());
  const std::filesystem::path& endpointLocation() const { return services_.endpointLocation; }

  // ---- Project of a call ---------------------------------------------------
  std::expected<Target, MCPToolError> resolveProject(const std::optional<std::filesystem::path>& projectRoot) const;
  /// A folder as calls compare it: links resolved, no trailing "/".
  static std::string normalisedPath(const std::filesystem::path& folder);

  // ---- Tool answers --------------------------------------------------------
  /// Compact JSON with sorted keys and plain slashes; a non-finite number
  /// is written as null where it stands, so the rest survives.
  static std::string encodeResult(const Json& answer);
  /// The answer as text, and as structured content when it is an object.
  static MCPToolOutput makeToolResult(const Json& answer);
  template <class T>
  static MCPToolOutput makeToolResultGeneric(const T& answer) {
    return makeToolResult(encodeJson(answer, DateStrategy::iso8601));
  }

  // ---- Tools ---------------------------------------------------------------
  void projectInfo(const MCPToolContext& context, MCPTool::Completion done);
  /// toolchain_changes: the upstream changes since the project's suite build.
  void toolchainChanges(const Request& request, MCPTool::Completion done);
  /// The tools that build `project`, with versions; `done` runs on the main
  /// thread once every probe has ended.
  void projectTools(const Project& project, std::function<void(std::vector<ToolInfo>)> done);
  /// The project_info answer of what it gathered.
  static Json projectInfoAnswer(const ProjectInfoParts& parts);

  /// synthesize, place_and_route and build: the build of the call's
  /// project up to `request.stopAfter`, answered with its summary against
  /// the previous comparable run.
  void runBuildTool(const Request& request, MCPTool::Completion done);
  using BuildAnswer = std::function<void(std::expected<BuildRun, MCPToolError>)>;
  /// Builds through the window when `workspace` is given, else with the
  /// host's own controller under `building`; answers with the run this
  /// build recorded, whatever its status, on the main thread.
  void startBuild(const ProjectFile& file, const std::shared_ptr<WorkspaceModel>& workspace,
                  std::optional<BuildReport::Phase> through, std::stop_token stop, BuildAnswer answer);
  /// The refusal of `action` for a project without a window whose
  /// settings wait for the user's trust (see ProjectTrust); none when it
  /// may run. No tool grants trust: only the window's banner does.
  std::optional<std::string> hostRestriction(const ProjectFile& file, ProjectTrust::Action action) const;
  /// Whether what the user trusted of a project without a window lets its
  /// `run`s write in its folders (RunTrust).
  WriteWall::Trusted hostTrust(const ProjectFile& file, RunTrust::Run run) const;
  /// The controller the host builds a project without a window with.
  BuildController hostBuildController() const;
  /// What the host builds of a project without a window: its enabled
  /// instruments with the board's pins, as a window builds them.
  BuildController::Request hostBuildRequest(const ProjectFile& file) const;
  /// program_device: the window programs the board once the user allowed
  /// it, answered with the programming run in short.
  void runProgramDeviceTool(const Request& request, MCPTool::Completion done);
  static constexpr std::string_view programNeedsWindowText =
      "The project isn't open in Quarnel. Programming needs its window, where the user confirms it; ask the user to "
      "open the project.";
  static constexpr std::string_view programDeclinedText =
      "The user cancelled programming in Quarnel. Don't try again unless they ask.";
  /// simulate: one testbench, compared with its previous run.
  void runSimulateTool(const Request& request, MCPTool::Completion done);
  /// open_in_editor: a project file shown in the window's editor.
  MCPTool::Result runOpenInEditorTool(const Request& request);
  /// device_info: a part named by family and device, else the project's.
  MCPTool::Result deviceInfo(const Request& request);
  /// board_info: a board named by id, else the project's.
  MCPTool::Result boardInfo(const Request& request);
  /// design_hierarchy: the module tree from `top` or the project's top.
  void designHierarchy(const Request& request, MCPTool::Completion done);
  /// What each instance used in the project's newest build, when its
  /// synthesis counted it.
  std::optional<AgentSummary::BuildUsage> lastBuildUsage(const ProjectFile& file,
                                                         const std::vector<std::filesystem::path>& sources) const;
  /// Whether any source was written a second or more after `started`.
  static bool sourcesChangedSince(const std::vector<std::filesystem::path>& sources, Date started);

  /// compare_builds: two runs of the history, the later by default the
  /// newest and the earlier its previous comparable run.
  void runCompareBuildsTool(const Request& request, MCPTool::Completion done);
  /// The run an id names, whole or by its first 8 or more characters.
  static std::expected<BuildRun, MCPToolError> findBuild(const std::string& id, const std::vector<BuildRun>& runs);
  /// "1a2b3c4d (2025-03-01T10:15:00Z, succeeded)".
  static std::string describeBuild(const BuildRun& run);
  /// read_log and timing_paths.
  MCPTool::Result runReadLogTool(const Request& request);
  MCPTool::Result runTimingPathsTool(const Request& request);
  /// The run of the build history with this whole id, else the newest.
  static std::expected<BuildRun, MCPToolError> findRun(const std::optional<std::string>& id, const ProjectFile& file);
  /// A programming run's own record: the newest, or the one of `id`.
  static std::expected<BuildRun, MCPToolError> findProgramming(const std::optional<std::string>& id,
                                                               const ProjectFile& file);
  static std::optional<BuildReport::Phase> buildPhaseNamed(std::string_view text);
  /// search_packages: the board packs the indexes offer for the query.
  MCPTool::Result searchPackages(const Request& request);
  /// search_library: the cores matching the words, ordered for the family.
  MCPTool::Result searchLibrary(const Request& request);
  /// schematic_netlist: the parts, nets, ports and issues of a schematic,
  /// or one net or part in full.
  void schematicNetlist(const Request& request, MCPTool::Completion done);
  /// The text of a link's generated file: a .v inside the project only.
  static std::optional<std::string> linkedSchematicText(const SchematicLink& link,
                                                        const std::filesystem::path& projectFolder);
  /// add_core: the window adds the core after the user's licence answer.
  void addCore(const Request& request, MCPTool::Completion done);
  static constexpr std::string_view addCoreNotOpenText =
      "Open the project in Quarnel first: cores are added through its window, where the user accepts their licences.";
  /// lint: Verilator over the saved sources, or a testbench as the top.
  void lint(const Request& request, MCPTool::Completion done);
  /// add_files: the window's Add Files sheet for files outside the project,
  /// answered with what the user copied.
  void addFiles(const Request& request, MCPTool::Completion done);
  /// serial: the ports the project can use, or one exchange on the board's
  /// UART through the window's serial session.
  void serial(const Request& request, MCPTool::Completion done);
  /// hid_input: keys, text and pointer actions as HID packets on the board's UART.
  void hidInput(const Request& request, MCPTool::Completion done);
  /// hdmi_capture: a frame of the board's HDMI output as an image, or its
  /// comparison with the simulated picture; hdmi_audio: the sound measured.
  void hdmiCapture(const Request& request, MCPTool::Completion done);
  void hdmiAudio(const Request& request, MCPTool::Completion done);
  /// A saved picture prepared as the agent's image; none when it can't be.
  std::optional<MCPImage> imageOfFile(const std::filesystem::path& file) const;
  /// pin_check: the pin report of the project as saved, as its answer.
  void pinCheck(const Request& request, MCPTool::Completion done);
  /// pin_assign: a bus onto a board group, then each assignment in order
  /// through the window's pin operations; answered with the new pin check.
  void pinAssign(const Request& request, MCPTool::Completion done);
  /// vin_configure: stores the Virtual Inputs in the window's project or
  /// on disk, checks them against the design and builds unless told not to.
  void runVinConfigureTool(const Request& request, MCPTool::Completion done);
  void answerVinConfigure(const VirtualInputSettings& settings, bool build, const ProjectFile& saved,
                          const ModuleIndex& index, const std::shared_ptr<WorkspaceModel>& window,
                          std::stop_token stop, MCPTool::Completion done);
  /// la_configure: stores the analyzer settings in the window's project or
  /// on disk, checks them and builds with the analyzer unless told not to.
  void runLAConfigureTool(const Request& request, MCPTool::Completion done);
  void answerLAConfigure(bool build, const ProjectFile& saved, const ModuleIndex& index,
                         const std::shared_ptr<WorkspaceModel>& window, std::stop_token stop,
                         MCPTool::Completion done);
  /// The project's board with its clocks on the design's own ports, as the
  /// project's constraints put them on the board clocks' pins.
  std::optional<BoardDefinition> designBoard(const ProjectFile& file, const ModuleIndex& index) const;
  /// The analyzer settings' problems in the project, as if they were on,
  /// with the pins its constraint files give the design, as the window has them.
  std::vector<LogicAnalyzerSettings::Issue> analyzerIssues(LogicAnalyzerSettings settings, const ProjectFile& file,
                                                           const ModuleIndex& index) const;
  /// la_arm (`arm`) and la_read: one capture through the window, answered
  /// with its summary around the trigger.
  void runLACaptureTool(const Request& request, bool arm, MCPTool::Completion done);
  /// `timeoutS` limited to 1 to 600 s, 30 s when it is no whole number.
  static std::chrono::seconds laCaptureTimeout(const JSONValue& arguments);
  /// `radix` by its exact name, else unsigned.
  static ValueFormat::Radix laCaptureRadix(const JSONValue& arguments);
  static constexpr std::string_view captureNeedsWindowText =
      "Open the project in Quarnel first: the board is read through its window.";
  /// The next step after a build that succeeded without the analyzer: every
  /// build asks for it, so only settings turned off since they were stored
  /// leave it out.
  static constexpr std::string_view analyzerLeftOutText =
      "The bitstream has no logic analyzer: the project's analyzer settings were off when the build read them "
      "(changed since la_configure stored them), so there is nothing on the board to capture from. Call "
      "la_configure again to build with it.";
  static constexpr std::string_view virtualInputsLeftOutText =
      "The bitstream has no Virtual Inputs: the project's settings for them were off when the build read them "
      "(changed since vin_configure stored them), so there is nothing on the board to drive. Call vin_configure "
      "again to build with them.";
  /// vin_set: drives the inputs of the build on the board through the
  /// window and answers what the chip holds.
  void runVinSetTool(const Request& request, MCPTool::Completion done);
  /// pin_states: the window's pin monitor samples for the asked window.
  void pinStates(const Request& request, MCPTool::Completion done);
  /// The board's signal of that name, else its clock of that name as a
  /// signal of the group "Clocks".
  static std::optional<BoardSignal> boardSignalNamed(const BoardDefinition& board, std::string_view name);
  void setUpClock(const Request& request, MCPTool::Completion done);
  void setUpFifo(const Request& request, MCPTool::Completion done);
  void setUpFilter(const Request& request, MCPTool::Completion done);
  void setUpMemory(const Request& request, MCPTool::Completion done);
  void setUpImageROM(const Request& request, MCPTool::Completion done);
  void setUpFontROM(const Request& request, MCPTool::Completion done);
  /// The window's workspace of a generator tool's call, or the failure to
  /// answer with: a project only found on disk gets the tool's sentence.
  static std::expected<std::shared_ptr<WorkspaceModel>, MCPTool::Failure> generatorWorkspace(
      const std::expected<Target, MCPToolError>& target, std::string_view blocks);
  static constexpr std::string_view addFilesNotOpenText =
      "Open the project in Quarnel first: files are added through its window, where the user reviews them.";
  /// seed_sweep: a sweep, or a pack of another seed of the latest sweep,
  /// answered with the new run's build summary.
  void runSeedSweepTool(const Request& request, MCPTool::Completion done);
  /// Sweeps (or, with `pack` and the newest run, packs) through the window
  /// when `workspace` is given, else with the host's own controller.
  void startSeedSweep(const ProjectFile& file, const std::shared_ptr<WorkspaceModel>& workspace, std::int64_t count,
                      std::optional<SeedSweep::Candidate> pack, std::optional<BuildRun> newest, std::stop_token stop,
                      BuildAnswer answer);
  /// Writes a seed into the project for later builds; the failure's text.
  std::optional<std::string> keepSweepSeed(const ProjectFile& file, const SeedSweep::Candidate& seed);

  /// The last waveform parsed by a waveform tool, with what tells its file
  /// from a rewritten one.
  struct CachedWaveform {
    ReadableFile::Identity identity;
    std::shared_ptr<const Waveform> waveform;
  };
  std::optional<CachedWaveform> cachedWaveform;
  /// How many parses the waveform tools ran.
  std::int64_t waveformParses = 0;
  /// The largest dump the waveform tools read: they keep its model cached
  /// beside the window's, so they stay below the window's limit.
  static constexpr std::int64_t agentWaveformLimit = std::int64_t(512) * 1024 * 1024;
  /// The most sample steps waveform_compare walks.
  static constexpr std::int64_t waveformCompareLimit = 10'000'000;
  /// waveform_query and waveform_compare.
  void runWaveformQueryTool(const Request& request, MCPTool::Completion done);
  void runWaveformCompareTool(const Request& request, MCPTool::Completion done);
  /// The waveform of an opened file, from the cache while the file is
  /// unchanged, else parsed off the main thread; failures start with `path`.
  void loadWaveform(ReadableFile file, const std::string& path, std::stop_token stop,
                    std::function<void(std::expected<std::shared_ptr<const Waveform>, MCPToolError>)> done);
  /// What of a simulation's VCD (`path` in `folder`) the reader couldn't
  /// use, or why it couldn't be read; none when it was read whole. The
  /// parse is the cache's that the waveform tools use next.
  void tellUnreadWaveform(const std::filesystem::path& folder, const std::string& path, std::stop_token stop,
                          std::function<void(std::optional<std::string>)> done);
  /// The VCD of the newest simulation that wrote one.
  static std::optional<std::string> latestSimulationVCD(const std::filesystem::path& folder);
  /// The newest "build/.reports/la/capture-….vcd".
  static std::optional<std::string> latestAnalyzerCapture(const std::filesystem::path& folder);
  /// The key of a project in `building`: its folder, normalised.
  static std::string projectKey(const ProjectFile& file);

  static constexpr std::string_view hostBuildBusyText = "A build of this project is already running.";
  static constexpr std::string_view hostRunBusyText = "A build or simulation of this project is already running.";
  static constexpr std::string_view noDatabaseText = "The device database couldn't be loaded.";
  static constexpr std::string_view buildDidNotStartText = "The build didn't start.";
  static constexpr std::string_view simulationDidNotStartText = "The simulation didn't start.";
  static constexpr std::string_view notOpenText = "The project isn't open in Quarnel; open it there first.";

  // ---- AgentOperations -----------------------------------------------------
  void perform(Request request, MCPTool::Completion done) override;
  MCPTool::Result performNow(const Request& request) override;
  std::vector<BoardListEntry> boardList() override;

 private:
  explicit AgentHost(Services services);
  class Operations;
  void finishStart(std::uint64_t attempt, std::shared_ptr<MCPHTTPServer> candidate,
                   std::expected<int, MCPHTTPServer::Failure> listened);
  void settleStart();
  void retryLock();
  MCPHTTPServer::Describe describer();
  std::vector<std::string> projectToolNames(const Project& project) const;

  Services services_;
  std::shared_ptr<const MCPServer> description_;
  std::optional<MCPEndpointLock> lock_;
  bool lockRetryPending_ = false;
  std::uint64_t startAttempt_ = 0;
  bool startPending_ = false;
  std::vector<std::function<void()>> startWaiters_;
  std::stop_source stopProbes_;
  // Starts and probes leave the main thread; each has one thread of its own.
  std::unique_ptr<SerialQueue> listener_;
  std::unique_ptr<SerialQueue> probes_;
  // What the probe thread has found already; touched on that thread only.
  std::shared_ptr<std::map<std::filesystem::path, std::string>> probed_;
  /// Runs `work` on a thread of its own, stopped by `stop` or the host's
  /// end; the closure it returns runs on the main thread.
  void runAside(std::stop_token stop, std::function<std::function<void()>(std::stop_token)> work);
  /// The answer of a record, or an unexpected failure when a number in it
  /// has no JSON form (it would otherwise reach the agent as null).
  static MCPTool::Result checkedResult(std::expected<Json, JsonWriteError> answer);
  AgentSummary::PinCheck pinCheckOf(const PinReport& report, const Project& project,
                                    const std::optional<BoardLibrary::Entry>& board) const;
  struct PinAssignment;
  static std::optional<std::string> assignBus(PinAssignment& state, WorkspaceModel& model, const JSONValue& arguments);
  static void nextAssignment(const std::shared_ptr<PinAssignment>& state);
  static std::optional<std::string> assignOnePin(const PinAssignment& state, WorkspaceModel& model,
                                                 const JSONValue& element);
  /// What `assignOnePin` would refuse in `element`, found before anything is written.
  static std::optional<std::string> assignmentProblem(const PinAssignment& state, WorkspaceModel& model,
                                                      const JSONValue& element);
  static std::optional<std::string> applyOneSetting(WorkspaceModel& model, const JSONValue& element);
  struct LogIndexes;
  std::shared_ptr<LogIndexes> logIndexes_;
  std::expected<AgentSummary::LogPage, MCPToolError> logPageOf(const std::filesystem::path& folder,
                                                               const std::string& logPath, BuildReport::Phase phase,
                                                               const ToolArguments& arguments,
                                                               std::string_view unavailable);
  // The host's own builds and simulations; joined at the host's end.
  std::map<std::uint64_t, std::jthread> runs_;
  std::uint64_t nextRun_ = 0;
};

/// Adds each pair whose key isn't there yet: for a repeated key, the
/// first value met stays.
void mergeKeepingFirst(const std::vector<std::pair<std::string, std::string>>& pairs,
                       std::map<std::string, std::string>& into);

/// What project_info gathers for its answer.
struct ProjectInfoParts {
  Project project;
  std::filesystem::path folder;
  std::optional<ProjectLayout::Files> files;
  std::optional<BoardLibrary::Entry> board;
  const DeviceDatabase* database = nullptr;
  std::vector<AgentHost::ToolInfo> tools;
  std::optional<BuildRun> lastBuild;
  std::optional<BuildRun> lastSucceeded;
  std::vector<ProjectTrust::Setting> untrusted;  ///< the settings that wait for the user's trust
  bool writeWall = false;                        ///< whether the kernel walls in the tools' writes
  WriteWall::Trusted trusted = WriteWall::Trusted::no;  ///< as the project's builds are walled in
  WriteWall::Trusted testbenchesTrusted = WriteWall::Trusted::no;  ///< as its simulations are
};

}  // namespace quarnel
