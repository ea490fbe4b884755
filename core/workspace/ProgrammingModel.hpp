#pragma once
// Programming the project's board as a window does it: the Program, Build &
// Program and Write Flash Data commands with the once-a-window flash
// confirmation, the agent's programming as the user confirmed it, the
// native loads that need no programmer tool, the flash data images and
// their checks, uploads to network boards, and the previews of what a run
// would do. One programming run at a time; the run state itself is the
// window's (WorkspaceContext).
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "configuration/GowinConfigurationPhase.hpp"
#include "devices/FlashDataImage.hpp"
#include "devices/ProgrammerSettings.hpp"
#include "flow/BuildRun.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/NativeFTDI.hpp"
#include "programmers/NetworkRoute.hpp"
#include "programmers/ProgrammerController.hpp"
#include "project/FlashData.hpp"
#include "support/Observed.hpp"
#include "usb/USBDevice.hpp"
#include "workspace/TaskHandle.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class RunFeed;
class SerialSession;
class WorkspaceContext;
struct ToolResolver;

class ProgrammingModel {
 public:
  using Path = std::filesystem::path;

  /// What programming needs of the window's build, handed over by the window.
  struct Build {
    std::function<bool()> canBuild;
    /// Starts a build that runs `then` once it succeeded; false when none started.
    std::function<bool(std::function<void()> then)> buildThen;
    /// The last run's bitstream, when on disk.
    std::function<std::optional<Path>()> lastBitstreamURL;
  };

  ProgrammingModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, SerialSession& serial, Build build);
  ProgrammingModel(const ProgrammingModel&) = delete;
  ProgrammingModel& operator=(const ProgrammingModel&) = delete;

  // ---- Programming requests -----------------------------------------------
  Observed<std::optional<FlashRequest>> flashRequest;
  /// One flash write was confirmed in this window; later ones do not ask
  /// while the board and the device it is reached through stay the same.
  bool flashConfirmed = false;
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
  /// and no build or programming run (a simulation doesn't block it); and
  /// the project isn't restricted, as last judged.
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
  void showProgrammerPanel();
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
    std::optional<GowinConfigurationPhase> lastPhase;
    /// The line for a progress report, or none when it adds nothing.
    std::optional<std::string> progress(std::int64_t done, std::int64_t total, GowinConfigurationPhase phase);
  };
  static constexpr std::string_view flashDataUnreadableText = "A flash data file couldn't be read. Nothing was written.";
  static constexpr std::string_view noBitstreamYetText = noBitstreamText;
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

  // ---- The probe -----------------------------------------------------------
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

  /// The window closed: an agent waiting on a programming run learns from
  /// the state as it stands.
  void close();

 private:
  /// In a restricted project: shows why programming won't run where its
  /// failure shows, and says so.
  /// The file a run loads from the build whose outputs build/ holds, as
  /// that build records it; none before a build succeeded.
  std::optional<std::string> builtBitstream(bool preferFlashImage) const;
  bool refusedWhileRestricted(bool byAgent = false);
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
  static std::optional<std::function<void()>> loadNatively(NativeLoad& load, const std::shared_ptr<RunFeed>& feed,
                                                          const std::weak_ptr<ProgrammingModel>& weak,
                                                          std::stop_token stop);
  std::optional<ChainExpectation> chainCheckFor(const std::optional<DetectedBoard>& detected,
                                                const ProgrammerSettings& settings, const ToolResolver& resolver) const;
  /// What the user allowed for the agent, handed to the next program():
  /// the device, the file's content and the commands.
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
  void takeProbeBackFrom(std::size_t step, std::function<void()> then, std::function<void(std::string)> refused);

  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
  SerialSession& serial_;
  Build build_;
};

}  // namespace quarnel
