#pragma once
// The window's logic analyzer: what the panel shows (the phase of the
// running capture, the last failure, the last capture file and its sample
// count, the adapter picks), the connect that opens the readout link to the
// analyzer on the board (the design's UART through a serial port, or its
// JTAG register through an openocd child), and the thread a capture runs
// on. The checks, arming, reading and saving of a capture are
// LogicAnalyzerModel's.

#include "instruments/LogicAnalyzerLayout.hpp"
#include "readout/LACapture.hpp"
#include "readout/LATransport.hpp"
#include "jtag/JTAGProbe.hpp"
#include "jtag/PinSourceFailure.hpp"
#include "jtag/TclRun.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableThreads.hpp"
#include "support/SerialPort.hpp"
#include "usb/USBDevice.hpp"
#include "workspace/InstrumentOpenOCD.hpp"
#include "workspace/PinMonitorModel.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace quarnel {

/// What one capture needs: the analyzer of the newest build, the USB device
/// the readout goes through (none for a Wi-Fi JTAG adapter) and the link.
struct LACaptureSetup {
  struct JTAG {
    JTAGProbe probe;
    std::filesystem::path openocd;
    friend bool operator==(const JTAG&, const JTAG&) = default;
  };
  struct UART {
    std::string path;
    std::int64_t baud = 115200;
    friend bool operator==(const UART&, const UART&) = default;
  };
  LogicAnalyzerLayout layout;
  std::optional<USBDevice> device;
  std::variant<JTAG, UART> readout;
  std::string top;
  /// The project's chip; a JTAG readout checks it before the first scan.
  std::optional<std::uint32_t> expectedIDCODE;
  friend bool operator==(const LACaptureSetup&, const LACaptureSetup&) = default;
};

/// Why no capture can be taken now.
struct LAUnavailable {
  enum class Reason {
    noProject, notEnabled, notBuilt, noBoardConnected, noBoardOnUSB, chooseNetworkRoute, unsupportedProbe, noOpenOCD,
    noSerialPort, noJTAGAdapter, chooseJTAGAdapter, noSerialAdapter, chooseSerialAdapter, programming, busy
  };
  Reason reason = Reason::noProject;
  std::string message() const;
  std::string agentMessage() const;
  friend bool operator==(const LAUnavailable&, const LAUnavailable&) = default;
};

/// A failed capture, worded for the user and for an agent.
struct LACaptureFailure {
  std::string message;
  std::string agentMessage;
  static LACaptureFailure of(const LAUnavailable& reason) { return {reason.message(), reason.agentMessage()}; }
  friend bool operator==(const LACaptureFailure&, const LACaptureFailure&) = default;
};

/// A saved capture: the VCD file and what was read.
struct LACaptureResult {
  std::filesystem::path url;
  LACapture capture;
  friend bool operator==(const LACaptureResult&, const LACaptureResult&) = default;
};

/// The openocd session of a JTAG readout, lent to the virtual inputs while
/// the capture waits for its trigger. Whoever sends commands holds `lock`
/// for a whole exchange (the analyzer for each poll, the virtual inputs for
/// their scans and the instruction they load again afterwards).
struct LASharedJTAG {
  TclRun::Function run;
  std::uint32_t instruction = 0x32;
  std::shared_ptr<std::mutex> lock;
};

/// One open readout link; its owner runs `close` once after the capture.
struct LAConnection {
  std::shared_ptr<LATransport> transport;
  std::string source;  ///< "UART <path>" or "JTAG (<probe id>)", written into the VCD
  std::function<void()> close;
  std::optional<LASharedJTAG> jtag;
};

/// Why the readout link couldn't be opened.
struct LAConnectFailure {
  /// The chip that answered isn't the project's; nothing was shifted in.
  using OtherChip = InstrumentOpenOCD::OtherChip;
  std::variant<JTAGSession::Failure, SerialPort::Failure, LATransportFailure, OtherChip> value;
  std::string message() const;
  std::string agentMessage() const;
  friend bool operator==(const LAConnectFailure&, const LAConnectFailure&) = default;
};

class LogicAnalyzerActivity : public std::enable_shared_from_this<LogicAnalyzerActivity> {
 public:
  /// Where the running capture is; `reading` counts the samples read.
  struct Phase {
    enum class Kind { idle, connecting, waitingForTrigger, reading };
    Kind kind = Kind::idle;
    std::int64_t done = 0;
    std::int64_t of = 0;
    static Phase idle() { return {}; }
    static Phase connecting() { return {Kind::connecting}; }
    static Phase waitingForTrigger() { return {Kind::waitingForTrigger}; }
    static Phase reading(std::int64_t done, std::int64_t of) { return {Kind::reading, done, of}; }
    bool isIdle() const { return kind == Kind::idle; }
    friend bool operator==(const Phase&, const Phase&) = default;
  };
  using Connect = std::function<std::expected<LAConnection, LAConnectFailure>(const LACaptureSetup&, std::stop_token)>;

  ~LogicAnalyzerActivity();

  Observed<Phase> phase;
  /// The user sentence of the last failed panel capture or settings save.
  Observed<std::optional<std::string>> failure;
  Observed<std::optional<std::filesystem::path>> lastCapture;
  Observed<std::optional<std::int64_t>> lastSampleCount;
  /// USB location IDs the user picked among several adapters.
  Observed<std::optional<std::uint32_t>> adapter;
  Observed<std::optional<std::uint32_t>> serialAdapter;
  /// Only while a JTAG readout link is open.
  std::optional<LASharedJTAG> sharedJTAG;
  /// Opens the readout link; runs on the capture's thread.
  Connect connect;

  /// The built-in connect: the serial port at the setup's baud rate, or
  /// openocd (three starts while its Tcl port is taken) with the chip's
  /// IDCODE checked, version bits ignored, before the transport opens.
  static std::expected<LAConnection, LAConnectFailure> openLink(const LACaptureSetup& setup, std::stop_token stop,
                                                                const PinMonitorModel::Openers& openers);

  /// Runs `work` on the capture's thread; what it returns runs on `main`.
  void run(Executor& main, std::function<std::function<void()>(std::stop_token)> work);
  /// A panel capture is running (from its start until its end reached main).
  bool hasTask() const { return hasTask_; }
  /// The panel's Cancel: asks the running capture to end, without waiting.
  void cancel();
  /// Cancels the panel's capture and calls `stopped` on `main` once the
  /// phase is idle again (after about 5 s at most).
  void stop(Executor& main, std::function<void()> stopped);

  /// The application's end: stops the thread, starts none more, and waits
  /// up to `limit` for it; whether it ended.
  bool stopWork(std::chrono::milliseconds limit) { return threads_.stop(limit); }

  static constexpr int stopPolls = 500;

 private:
  friend class LogicAnalyzerModel;
  void awaitIdle(Executor& main, int polls, std::function<void()> stopped);
  bool hasTask_ = false;
  StoppableThreads threads_;
};

}  // namespace quarnel
