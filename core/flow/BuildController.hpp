#pragma once
// One local build of a project: preparation, the generated inputs under
// build/, the plan's steps run phase by phase as child processes, the
// checks and repairs between phases, and the run record.

#include "flow/ArtifactCheck.hpp"
#include "flow/BuildFolderLock.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/BuildReport.hpp"
#include "flow/BuildRun.hpp"
#include "flow/FlowBuilder.hpp"
#include "flow/GeneratedInstances.hpp"
#include "flow/InstrumentedBuild.hpp"
#include "flow/MachXO2Addon.hpp"
#include "flow/RemoteRun.hpp"
#include "flow/RemoteVendorBuild.hpp"
#include "flow/SeedSweep.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "devices/DeviceDatabase.hpp"
#include "generators/MemoryInitFile.hpp"
#include "library/CoreManifest.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/images/ImageConverter.hpp"
#include "devices/PackagePins.hpp"
#include "project/ProjectFile.hpp"
#include "tools/OpenXC7Install.hpp"
#include "tools/RemoteHost.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

/// The texts of a running tool's lines, written from the runner's reader
/// threads and read once the tool has ended.
class OutputLog {
 public:
  void append(const std::string& text);
  /// The lines joined by line feeds with one final line feed; empty
  /// without lines.
  std::string text() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

struct BuildController {
  /// A remark of the set-up that does not stop the build.
  struct Note {
    struct Plan {
      BuildPlan::Note note;
      friend bool operator==(const Plan&, const Plan&) = default;
    };
    struct Tool {
      ToolResolver::Note note;
      friend bool operator==(const Tool&, const Tool&) = default;
    };
    /// The installed yosys cannot measure per-instance usage; the build
    /// goes on without it.
    struct UsageUnavailable {
      std::string text;
      friend bool operator==(const UsageUnavailable&, const UsageUnavailable&) = default;
    };
    std::variant<Plan, Tool, UsageUnavailable> value;
    std::string message() const;
    friend bool operator==(const Note&, const Note&) = default;
  };

  using PhaseStarted = RemoteRun::PhaseStarted;
  using Output = RemoteRun::Output;
  using PhaseFinished = RemoteRun::PhaseFinished;
  struct SweepStarted {
    std::vector<SeedSweep::Candidate> candidates;
    std::int64_t parallel = 1;
    friend bool operator==(const SweepStarted&, const SweepStarted&) = default;
  };
  struct SeedFinished {
    SeedSweep::Outcome outcome;
    friend bool operator==(const SeedFinished&, const SeedFinished&) = default;
  };
  using Notes = std::vector<Note>;
  using Event = std::variant<Notes, PhaseStarted, Output, PhaseFinished, SweepStarted, SeedFinished>;
  /// Called from the build's thread and from the runner's reader threads;
  /// it must not block. A build without one does exactly the same.
  using EventHandler = std::function<void(const Event&)>;

  /// Why a build stops without a run record.
  struct Failure {
    struct Files {
      std::string description;
      std::string message() const;
      friend bool operator==(const Files&, const Files&) = default;
    };
    struct Plan {
      FlowBuilder::Failure failure;
      std::string message() const;
      friend bool operator==(const Plan&, const Plan&) = default;
    };
    using ToolNotFound = ToolResolver::NotFound;
    struct FileSystem {
      std::string description;
      std::string message() const;
      friend bool operator==(const FileSystem&, const FileSystem&) = default;
    };
    struct Instruments {
      InstrumentedBuild::Failure failure;
      std::string message() const { return failure.message(); }
      friend bool operator==(const Instruments&, const Instruments&) = default;
    };
    struct OpenXC7CannotBuild {
      std::string part;
      OpenXC7Install::Missing missing = OpenXC7Install::Missing::notBuildable;
      /// The folder of an installation outside the toolchain store.
      std::optional<std::filesystem::path> outside;
      std::optional<std::string> remoteHost;  ///< the host Vivado builds go to, when one is set up
      /// Whether the project, which doesn't say what to build with, last
      /// built with Vivado on the remote host.
      bool lastBuiltWithVivado = false;
      std::string message() const;
      friend bool operator==(const OpenXC7CannotBuild&, const OpenXC7CannotBuild&) = default;
    };
    struct MachXO2AddonNeeded {
      std::string part;
      MachXO2Addon::Missing missing = MachXO2Addon::Missing::addonNotInstalled;
      std::string message() const;
      friend bool operator==(const MachXO2AddonNeeded&, const MachXO2AddonNeeded&) = default;
    };
    struct NoRemoteHost {
      std::string message() const;
      friend bool operator==(const NoRemoteHost&, const NoRemoteHost&) = default;
    };
    /// A plan without Vivado or Quartus inputs handed to the remote host.
    struct NoVendorPlan {
      std::string message() const;
      friend bool operator==(const NoVendorPlan&, const NoVendorPlan&) = default;
    };
    // The remote build's own refusals, with their own sentences.
    using RemoteHost = RemoteVendorBuild::Failure::HostSettings;
    using Remote = RemoteVendorBuild::Failure::Remote;
    using OutsideProject = RemoteVendorBuild::Failure::OutsideProject;
    struct OpenXC7NotInstalled {
      /// The nextpnr-xilinx chosen or found outside the toolchain store
      /// with no installation around it.
      std::optional<std::filesystem::path> placer;
      std::filesystem::path store;  ///< where openXC7 versions are placed
      std::optional<std::string> remoteHost;
      bool offered = false;  ///< whether the settings offer an openXC7 release to install
      bool lastBuiltWithVivado = false;
      std::string message() const;
      friend bool operator==(const OpenXC7NotInstalled&, const OpenXC7NotInstalled&) = default;
    };
    /// Another build holds the project's build folder.
    struct Busy {
      std::string message() const;
      friend bool operator==(const Busy&, const Busy&) = default;
    };
    /// A memory's data file couldn't be made from its init file.
    struct Memory {
      std::string name;
      std::optional<std::string> initFile;  ///< as the first request of the name gives it
      MemoryInitFile::Problem problem;
      std::string message() const;
      friend bool operator==(const Memory&, const Memory&) = default;
    };
    /// An image ROM's files couldn't be made from its picture.
    struct Image {
      std::string name;
      std::string source;  ///< as the first request of the name gives it
      ImageConverter::Problem problem;
      std::string message() const;
      friend bool operator==(const Image&, const Image&) = default;
    };
    /// A font ROM's files couldn't be made from its font.
    struct Font {
      std::string name;
      std::string source;  ///< as the first request of the name gives it
      FontConverter::Problem problem;
      std::string message() const;
      friend bool operator==(const Font&, const Font&) = default;
    };
    /// Why another placement of a seed sweep can't be packed.
    struct Sweep {
      enum class Reason { notASweep, seedNotPlaced, notLatest, filesGone };
      Reason reason = Reason::notASweep;
      std::string message() const;
      friend bool operator==(const Sweep&, const Sweep&) = default;
    };
    /// The merged constraints would give one package pin to two ports.
    struct PinAssignedTwice {
      std::string pin;
      std::string first;
      std::string second;
      std::string message() const;
      friend bool operator==(const PinAssignedTwice&, const PinAssignedTwice&) = default;
    };
    /// The analyzer's readout takes a board signal that the project's
    /// constraints put on another pin.
    struct ReadoutPinClash {
      std::string name;        ///< the port both give a pin, "uart_rx"
      std::string readoutPin;  ///< the board's pin, which the readout takes
      std::string file;        ///< the project's constraint file, from the project folder
      std::int64_t line = 0;
      std::string pin;  ///< the pin that line gives the port
      std::string message() const;
      friend bool operator==(const ReadoutPinClash&, const ReadoutPinClash&) = default;
    };
    /// Too little space is left on the project's disk to start.
    struct DiskFull {
      std::uintmax_t free = 0;
      std::string message() const;
      friend bool operator==(const DiskFull&, const DiskFull&) = default;
    };
    std::variant<Files, Plan, ToolNotFound, FileSystem, Instruments, OpenXC7CannotBuild, MachXO2AddonNeeded,
                 NoRemoteHost, NoVendorPlan, RemoteHost, Remote, OutsideProject, OpenXC7NotInstalled, Busy, Memory,
                 Image, Font, Sweep, PinAssignedTwice, ReadoutPinClash, DiskFull>
        value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The prepared build: the plan, the instrumentation, the generated
  /// clock constraints ("build/clocks.sdc") and the problems of the
  /// sources (matched files no tool may be given, sources that no order
  /// reads as their macros need), which refuse synthesis.
  struct Prepared {
    BuildPlan plan;
    std::optional<InstrumentedBuild> instrumented;
    std::optional<std::pair<std::string, std::string>> clockConstraints;
    std::vector<BuildDiagnostic> sourceProblems;
    /// Warnings about the sources that refuse nothing (a folder scan that
    /// stopped at its limit), added to the synthesis report.
    std::vector<BuildDiagnostic> sourceNotes;
    /// Warnings about the constraints as placement reads them (a clock
    /// frequency the project's replaces), added to its report.
    std::vector<BuildDiagnostic> placementNotes;
    /// The instances of the project's generated blocks and cores, which the
    /// build warns about when synthesis leaves them without a cell.
    std::vector<GeneratedInstances::Instance> generatedInstances;
    /// The top's ports that no constraint names, each bus once: placement
    /// stops at the first of them, the problem names them all.
    std::vector<std::string> unassignedPorts;
    /// The problem of each module no source declares, by "<module> <instance>":
    /// yosys names the instance's parent by its parameters' hash.
    std::map<std::string, BuildDiagnostic> missingModules;
    /// The board's clocks named after the top's ports on their pins, whose
    /// frequencies the board fixes.
    std::vector<BoardClock> boardClockPorts;
    friend bool operator==(const Prepared&, const Prepared&) = default;
  };

  struct Sweep {
    std::int64_t count = 2;
    std::optional<std::int64_t> parallel;  ///< absent: chosen for the machine
  };

  /// What one run builds.
  struct Request {
    ProjectFile project;
    std::optional<BuildReport::Phase> through;  ///< absent: every phase
    bool logicAnalyzer = false;
    bool virtualInputs = false;
    std::optional<Sweep> sweep;
    /// The instrument builds bound to the project's board; needed only when
    /// an instrument is asked for.
    InstrumentedBuild::Instruments instruments;
    /// The clock inputs of the project's board, whose frequencies the build
    /// gives the ports on their pins when the constraints give none.
    std::vector<BoardClock> boardClocks;
    /// The library's manifests of the project's cores, whose parameters'
    /// rules the build judges at the clock each instance runs from.
    std::vector<CoreManifest> coreManifests;
    /// Whether the user trusted the project, which decides where its tools
    /// may write (WriteWall::Trusted); the caller that judged the trust says.
    WriteWall::Trusted trusted = WriteWall::Trusted::no;
  };

  ToolResolver resolver;
  DeviceDatabase database;
  std::optional<RemoteHost> remoteHost;
  /// The installed openXC7 with the add-ons of its version; absent when
  /// openXC7 isn't installed. A nextpnr-xilinx that the resolver finds
  /// outside the store brings the installation around it instead. Its
  /// parts are looked up on the build's thread.
  std::optional<OpenXC7Install> openXC7;
  /// Whether the package index offers an openXC7 release, which the
  /// settings then install.
  bool openXC7Offered = false;
  std::optional<PackagePins> packagePins;
  /// Init files outside the project are read only when the user chose
  /// them; the workspace says so, a headless build never does.
  MemoryInitFile::Access initFileAccess = MemoryInitFile::Access::insideProject;
  /// Asked before a run and when a phase's output is cut short.
  ArtifactCheck::FreeSpace freeSpace = ArtifactCheck::systemFreeSpace;
  std::filesystem::path ssh = "/usr/bin/ssh";
  std::filesystem::path rsync = "/usr/bin/rsync";

  /// Builds the project. A failed or cancelled phase is no failure: the
  /// run ends with that phase's report last and is recorded.
  std::expected<BuildRun, Failure> run(const Request& request, const EventHandler& events = {},
                                       std::stop_token stop = {}) const;

  /// Packs another placement of the seed sweep recorded in `sweepRun`, the
  /// newest run, from the files the sweep kept for `candidate`, without
  /// placing again; records and returns the new run, whose sweep record
  /// names the candidate as chosen. `request` prepares the plan as the
  /// sweep's own build did.
  std::expected<BuildRun, Failure> packSeed(const Request& request, const BuildRun& sweepRun,
                                            const SeedSweep::Candidate& candidate, const EventHandler& events = {},
                                            std::stop_token stop = {}) const;

  /// Finds the files, builds the instrumentation and asks for the plan;
  /// writes nothing. `stop` ends the one wait on a tool it may make.
  std::expected<Prepared, Failure> prepare(const Request& request, std::stop_token stop = {}) const;

  /// Hands a Vivado or Quartus plan (its steps already cut to the stage
  /// asked for) to the remote host and records the run there like a local
  /// one; its events are those of a local build.
  std::expected<BuildRun, Failure> runRemote(const Request& request, const BuildPlan& plan, Date started,
                                             const EventHandler& events, std::stop_token stop) const;

  /// The openXC7 part data when the project builds with openXC7, from the
  /// installation around the nextpnr-xilinx the resolver picks.
  std::expected<std::optional<OpenXC7Install::PartLocation>, Failure> openXC7Part(const Project& project) const;
  /// The refusal of an openXC7 build with no installation to use.
  Failure::OpenXC7NotInstalled notInstalled() const;
  /// The remote host's name when its settings would take a build.
  std::optional<std::string> setUpRemoteHost() const;

  /// Runs the steps of one phase one after the other, relaying each line as
  /// an `Output` event, writes the phase log and returns the phase's
  /// report. Never fails: a tool that cannot start or a stop request
  /// becomes the report's status.
  static BuildReport runPhase(const std::vector<BuildPlan::Step>& steps, const std::vector<Runner::Request>& requests,
                              const BuildPlan& plan, const std::filesystem::path& folder, const std::string& logPath,
                              const EventHandler& emit, std::stop_token stop = {});

  /// The state the phase loop works on, made by the run's set-up.
  struct Loop {
    BuildPlan plan;
    Project project;
    std::filesystem::path folder;
    std::map<std::string, std::filesystem::path> tools;
    Uuid runId;
    std::optional<std::pair<std::string, std::string>> clockConstraints;
    std::optional<Sweep> sweep;
    std::vector<BuildDiagnostic> sourceProblems;
    std::vector<GeneratedInstances::Instance> generatedInstances;
    std::vector<BoardClock> boardClockPorts;
    std::vector<BuildDiagnostic> placementNotes;
    WriteWall wall;  ///< around every tool run of the build
    DesignClockNames names;  ///< the timed clocks as the design names them
  };
  /// What the phase loop leaves to the end of the run.
  struct LoopResult {
    std::vector<BuildReport> reports;
    std::optional<SeedSweep::Record> sweep;
    std::optional<InstanceUsage> usage;
    /// The warnings for generated instances the usage shows without a cell.
    std::vector<BuildDiagnostic> removedBlocks;
  };
  /// Runs the plan's steps group by group with the checks and repairs
  /// between phases, then waits for the count of the synthesized netlist's
  /// usage (none when the build was stopped).
  LoopResult runLoop(const Loop& loop, const EventHandler& emit, std::stop_token stop) const;

  /// The board's clocks of a placement judged where the board runs them,
  /// from the placer's log and the synthesized netlist: a fresh placement
  /// and a packed seed of a sweep alike. The problems found go into the
  /// report, and an error fails it; they are returned for the console.
  /// `before` are the clocks as judged when the netlist was at hand (a
  /// seed's in its sweep), for a placement whose netlist a failed build
  /// took back.
  static std::vector<BuildDiagnostic> judgeBoardClocks(BuildReport& placement, const Loop& loop, const std::string& tool,
                                                       const std::vector<BuildReport::ClockTiming>& before = {});
  /// A problem of our own checks as the console shows it beside the tools'
  /// lines: "ERROR: ", "WARNING: " or "Info: " before its message.
  static std::string consoleLine(const BuildDiagnostic& problem);

  /// The consecutive steps of one phase starting at `first`.
  static std::size_t groupEnd(const std::vector<BuildPlan::Step>& steps, std::size_t first);
  /// The plan's steps cut after the last step of `through`; all of them
  /// when no step has that phase.
  static std::vector<BuildPlan::Step> cutSteps(const std::vector<BuildPlan::Step>& steps,
                                               std::optional<BuildReport::Phase> through);
  /// Holds the project's build folder for one build, its files with
  /// another name (hard links) removed first.
  static std::expected<BuildFolderLock, Failure> lockBuildFolder(const std::filesystem::path& projectFolder);
  static constexpr std::string_view lockPath = "build/.build.lock";
  /// The warning of a synthesis that left not one cell of the design.
  static constexpr std::string_view noLogicLeftText =
      "Synthesis removed all of the design's logic: nothing but wires and constants is left to place.";
};

}  // namespace quarnel
