#pragma once
// The window's logic analyzer: how the analyzer on the board is read, one
// capture (checks, freeing the serial port or the probe, connect, arm or
// read, save, reveal), the settings in the project file, the probe actions
// of the editor and the hierarchy, and the figures the panel shows.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "flow/instrumented/LogicAnalyzerOverhead.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "jtag/JTAGProbe.hpp"
#include "readout/LACapture.hpp"
#include "support/Date.hpp"
#include "support/Failure.hpp"
#include "support/Observed.hpp"
#include "usb/SerialPortInfo.hpp"
#include "usb/USBDevice.hpp"
#include "workspace/LogicAnalyzerActivity.hpp"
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

class PinMonitorModel;
class ProjectBoardModel;
class SerialSession;
class VirtualInputActivity;
class WorkspaceContext;

class LogicAnalyzerModel {
 public:
  using Path = std::filesystem::path;

  /// What a capture reaches of the window's other instruments: the serial
  /// monitor gives up the board's UART while a capture reads it, the pin
  /// monitor its probe, and running virtual inputs keep a capture from
  /// starting.
  struct Instruments {
    SerialSession& serial;
    /// The serial monitor's flag that the analyzer reads the board's UART.
    Observed<bool>& analyzerReadsUART;
    PinMonitorModel& pinMonitor;
    /// Virtual inputs run now.
    std::function<bool()> virtualInputsActive;
    std::function<std::vector<SerialPortInfo>()> serialPorts;
    /// The board's UART for a device and board.
    std::function<std::optional<SerialPortInfo>(const USBDevice&, const std::optional<std::string>&)> boardSerialPort;
    /// The probe of the project's Wi-Fi JTAG adapter, or why there is none.
    std::function<std::expected<JTAGProbe, LAUnavailable::Reason>()> wiFiProbe;
    std::function<void(const JTAGProbe&, std::function<void(std::optional<std::string>)>)> unlockWiFiProbe;
    /// The IDCODE the project's chip answers with, when known.
    std::function<std::optional<std::uint32_t>()> expectedIDCODE;
  };

  LogicAnalyzerModel(WorkspaceContext& context, ProjectBoardModel& board, Instruments instruments);
  LogicAnalyzerModel(const LogicAnalyzerModel&) = delete;
  LogicAnalyzerModel& operator=(const LogicAnalyzerModel&) = delete;

  /// The window's logic analyzer, for the window's lifetime.
  const std::shared_ptr<LogicAnalyzerActivity> logicAnalyzer;
  /// A capture runs, or a Wi-Fi adapter unlocks for one.
  bool isBusy() const;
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
  /// `folder` beneath the project folder, never replacing one: "-2", "-3"
  /// for the same second.
  static std::expected<Path, FileError> saveLACapture(const Path& projectFolder, const Path& folder,
                                                      const LACapture& capture,
                                                      const std::string& top, Date date, const std::string& source);
  /// Stores the settings in the project file; `done` gets the failure
  /// text (also put in the activity's `failure`), none when saved.
  void saveLogicAnalyzerSettings(LogicAnalyzerSettings settings, std::function<void(std::optional<std::string>)> done);
  /// The probe actions: adds the probe (once), enables the analyzer,
  /// saves and shows the panel.
  void probeInLogicAnalyzer(const std::string& path, std::function<void()> done = {});
  void showLogicAnalyzer();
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
  /// When the design uses the pins the analyzer would read through, the
  /// settings that read it through free pins of the board instead.
  std::optional<LogicAnalyzerSettings> laFreePinsSettings() const;
  /// Those settings as the fix the panel and a refused build's Problem
  /// offer; none when there are none.
  std::optional<ProblemFix> laFreePinsFix() const;
  /// The same fix for settings laFreePinsSettings() already gave.
  ProblemFix laFreePinsFix(const LogicAnalyzerSettings& moved) const;
  /// What the newest build with the analyzer used more than the newest
  /// without it; none when there aren't both.
  std::optional<std::vector<LogicAnalyzerOverhead::Difference>> laOverhead() const;
  static constexpr std::string_view analyzerNoProjectText = "Open a project to use the logic analyzer.";
  /// The window closed: a running capture is cancelled.
  void close();

 private:
  void setUpLogicAnalyzer();
  /// The analyzer's phase; the serial monitor keeps off the board while it isn't idle.
  void setAnalyzerPhase(LogicAnalyzerActivity::Phase phase);
  void beginAnalyzerCapture(LACaptureSetup setup, bool arm, std::chrono::milliseconds timeout, bool reveal,
                            std::function<void(LACaptureOutcome)> done);
  void finishAnalyzerCapture(const LACaptureSetup& setup, AnalyzerReadBack read, bool reveal,
                             const std::function<void(LACaptureOutcome)>& done);

  WorkspaceContext& context_;
  ProjectBoardModel& board_;
  Instruments instruments_;
  bool analyzerStarting_ = false;
};

}  // namespace quarnel
