#pragma once
// The live pin monitor of a project window: whether the design's pins can
// be read on the connected board and the set-up that reads them, the Wi-Fi
// JTAG probe the board is reached by and its unlock, the agent's timed
// reading, and the captures saved as VCD files under build/.reports/pins.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "jtag/JTAGProbe.hpp"
#include "jtag/PinMonitor.hpp"
#include "jtag/PinSource.hpp"
#include "support/Date.hpp"
#include "support/Failure.hpp"
#include "support/Observed.hpp"
#include "workspace/PinMonitorModel.hpp"
#include "workspace/WorkspaceRecords.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct BSDLStore;
class PinsModel;
class ProjectBoardModel;
class WorkspaceContext;

class LivePinsModel {
 public:
  using Path = std::filesystem::path;
  /// What the monitor takes from parts of the window that have no model of
  /// their own yet.
  struct WindowParts {
    /// The IDCODE the project's chip answers with.
    std::function<std::optional<std::uint32_t>()> expectedIDCODE;
  };

  /// Gives the monitor its sources and registers it as the holder of the
  /// probe that programming and identification take back.
  LivePinsModel(WorkspaceContext& context, ProjectBoardModel& board, PinsModel& pins, WindowParts window);
  LivePinsModel(const LivePinsModel&) = delete;
  LivePinsModel& operator=(const LivePinsModel&) = delete;
  /// Stops the monitor at once: the window closes.
  void close();

  /// The window's pin monitor, for the window's lifetime.
  const std::shared_ptr<PinMonitorModel> pinMonitor;
  Observed<std::optional<PinMonitorUnavailable>> pinMonitorUnavailable;
  Observed<std::optional<Path>> lastPinCapture;
  /// The live pin monitor holds the board's probe now.
  bool pinMonitorHoldsProbe() const;

  // ---- Live pin monitor ----------------------------------------------------
  const BSDLStore& bsdlStore() const;
  /// Everything the monitor needs for the project, its BSDL file and the
  /// connected board, or why it can't run. Changes nothing.
  std::expected<PinMonitorSetup, PinMonitorUnavailable> pinMonitorSetup() const;
  /// `noBSDL` while the project's chip has JTAG but no BSDL file is stored
  /// for it, so that the bar can say so before the monitor is started.
  std::optional<PinMonitorUnavailable> missingBSDL() const;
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
  /// `folder` beneath the project folder, never replacing one: "-2", "-3"
  /// for the same second.
  static std::expected<Path, FileError> savePinCapture(const Path& projectFolder, const Path& folder,
                                                       const PinMonitor::Capture& capture,
                                                       Date start, const std::optional<std::uint32_t>& idcode);
  static constexpr std::string_view pinsProgrammingText = "The board is being programmed; try again when it's done.";
  static constexpr std::string_view pinsStartingText = "The pin monitor is starting; try again in a moment.";
  static constexpr std::string_view pinsDidntStartText = "The pin monitor didn't start.";
  static constexpr std::string_view pinsStoppedEarlyText = "The pin monitor stopped before the reading was complete.";
  static constexpr std::string_view pinsCantBeReadTitle = "The Pins Can't Be Read";
  static constexpr std::string_view captureNotSavedTitle = "The Capture Couldn't Be Saved";

 private:
  void setUpPinMonitor();
  void startPinMonitor(PinMonitorSetup setup);
  void awaitPinMonitorStart(std::chrono::steady_clock::time_point deadline, double seconds,
                            std::function<void(std::expected<AgentPinReading, std::string>)> done);
  void capturePinsForAgent(double seconds, bool stopAfter,
                           std::function<void(std::expected<AgentPinReading, std::string>)> done);

  WorkspaceContext& context_;
  ProjectBoardModel& board_;
  PinsModel& pins_;
  WindowParts window_;
};

}  // namespace quarnel
