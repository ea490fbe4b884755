#pragma once
// The window's live pin monitor: it opens a pin source for a set-up (the
// board's FTDI chip, the vxJTAG adapter's stream, or openocd), checks the
// chip's IDCODE, and samples on a thread of its own, folding every reading
// into a pin state off the main thread and publishing an immutable
// snapshot at most every publish interval through the main executor.
// Views compare snapshots by identity. A capture records the pin changes
// of a few seconds; the recorder is the one object both threads touch.

#include "jtag/FTDIUSBLink.hpp"
#include "jtag/NativePinSource.hpp"
#include "jtag/PinMonitor.hpp"
#include "jtag/PinSource.hpp"
#include "jtag/PinSourceFailure.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableThreads.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class PinMonitorModel : public std::enable_shared_from_this<PinMonitorModel> {
 public:
  struct Status {
    enum class Kind { failed, idle, starting, running };
    Kind kind = Kind::idle;
    std::string message;  ///< the user's text of a failure
    static Status failed(std::string message) { return {Kind::failed, std::move(message)}; }
    friend bool operator==(const Status&, const Status&) = default;
  };
  struct RegisterLengths {
    std::int64_t file = 0;
    std::int64_t chip = 0;
    friend bool operator==(const RegisterLengths&, const RegisterLengths&) = default;
  };
  struct CaptureProgress {
    double elapsed = 0;
    double total = 0;
    friend bool operator==(const CaptureProgress&, const CaptureProgress&) = default;
  };
  using Source = std::unique_ptr<PinSource>;
  /// How a source is opened; runs on the monitor's thread.
  using Connect = std::function<std::expected<Source, PinSourceFailure>(const PinMonitorSetup&, std::stop_token)>;
  /// What the built-in connect reaches the hardware through.
  struct Openers {
    FTDIUSBLink::Opener ftdi = FTDIUSBLink::openDevice;
    NativePinSource::Open native;
    std::shared_ptr<Executor> timers;
    /// Replaces the probe's adapter commands for openocd (a test's
    /// remote_bitbang server).
    std::optional<std::vector<std::string>> openocdAdapter;
  };

  /// `main` must outlive the model and its thread's posts.
  static std::shared_ptr<PinMonitorModel> create(Executor& main, Connect connect = {});
  ~PinMonitorModel();

  Observed<Status> status;
  /// The last published state; a new snapshot for every publication.
  Observed<std::shared_ptr<const PinMonitor::State>> state;
  Observed<std::optional<PinMonitorSetup>> setup;
  Observed<std::optional<std::uint32_t>> foundIDCODE;
  Observed<std::optional<std::string>> agentFailure;
  Observed<bool> isNative{false};
  Observed<std::int64_t> dropped{0};
  Observed<bool> isFTDI{false};
  Observed<std::optional<RegisterLengths>> registerLengths;
  Observed<std::optional<CaptureProgress>> captureProgress;

  /// Read at every start.
  Connect connect;
  std::chrono::milliseconds publishInterval{50};
  /// The clock of captures; a test's manual clock replaces it.
  std::function<std::chrono::steady_clock::time_point()> clock = [] { return std::chrono::steady_clock::now(); };

  bool isActive() const { return status->kind == Status::Kind::starting || status->kind == Status::Kind::running; }
  /// Starts unless the monitor is starting or running already.
  void start(PinMonitorSetup setup);
  /// Ends the monitor; `done` runs on the main executor once its thread
  /// has closed the source.
  void stop(std::function<void()> done = {});
  /// Ends the monitor without waiting (the window closes).
  void stopNow();
  /// The application's end: ends the monitor, starts nothing more, and
  /// waits up to `limit` for its threads, joining those that ended.
  /// Whether all did.
  bool stopWork(std::chrono::milliseconds limit);
  /// Records the pin changes for `seconds` while the monitor runs; `done`
  /// gets none when it isn't running, a capture already runs, or no scan
  /// was recorded.
  void captureFor(double seconds, std::function<void(std::optional<PinMonitor::Capture>)> done);
  /// The vxJTAG client of a running native source, for a virtual-input
  /// access that borrows it.
  std::shared_ptr<VXJTAGClient> nativeClient() const;

  /// The built-in connect: the FTDI chip when the set-up has a route, the
  /// vxJTAG's own protocol for the adapter, else openocd, falling back to
  /// openocd when a native link can't be opened.
  static std::expected<Source, PinSourceFailure> openSource(const PinMonitorSetup& setup, std::stop_token stop,
                                                            const Openers& openers);
  /// The texts of an IDCODE that isn't the project's chip.
  static std::string mismatchText(std::uint32_t found, std::uint32_t expected);
  static std::string mismatchAgentText(std::uint32_t found, std::uint32_t expected);

  struct Recorder {
    std::mutex mutex;
    std::optional<PinMonitor::Capture> capture;
  };

 private:
  struct Run;
  explicit PinMonitorModel(Executor& main, Connect connect);
  /// The monitor's thread: open, check, sample until stopped or failed.
  static void monitor(Executor& main, std::weak_ptr<PinMonitorModel> weak, std::shared_ptr<Run> run,
                      std::shared_ptr<Recorder> recorder);
  /// On the main executor, for the current run only.
  void opened(const std::shared_ptr<Run>& run, const PinSource& source, bool matches);
  void publish(const std::shared_ptr<Run>& run, PinMonitor::State snapshot, std::int64_t droppedCount);
  void ended(const std::shared_ptr<Run>& run);
  void captureTick(std::uint64_t generation, std::chrono::steady_clock::time_point started, double seconds,
                   std::function<void(std::optional<PinMonitor::Capture>)> done);

  Executor& main_;
  std::shared_ptr<Recorder> recorder_ = std::make_shared<Recorder>();
  std::shared_ptr<Run> run_;
  std::uint64_t captureGeneration_ = 0;
  StoppableThreads threads_;  // last: joined before the rest goes
};

}  // namespace quarnel
