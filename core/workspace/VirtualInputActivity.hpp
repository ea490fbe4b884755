#pragma once
// The window's access to the virtual inputs of the design on the board:
// what the views show (an access running, the last failure, the values
// and write count read back), the connect that opens a JTAG path to the
// core's register for one access (natively over the vxJTAG adapter or
// through an openocd child), and the thread an access runs on. The
// sequence of an access and its checks are the workspace's.

#include "instruments/VirtualInputLayout.hpp"
#include "readout/VirtualInputAccess.hpp"
#include "readout/VirtualInputScanning.hpp"
#include "jtag/JTAGProbe.hpp"
#include "jtag/PinSourceFailure.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableThreads.hpp"
#include "usb/USBDevice.hpp"
#include "workspace/InstrumentOpenOCD.hpp"
#include "workspace/PinMonitorModel.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <variant>

namespace quarnel {

/// What one connection to the virtual-input register needs.
struct VirtualInputSetup {
  /// The vxJTAG adapter through its own protocol.
  struct Native {
    USBDevice device;
    friend bool operator==(const Native&, const Native&) = default;
  };
  /// A probe driven by an openocd child; no device for a Wi-Fi adapter.
  struct OpenOCD {
    JTAGProbe probe;
    std::filesystem::path openocd;
    std::optional<USBDevice> device;
    friend bool operator==(const OpenOCD&, const OpenOCD&) = default;
  };
  VirtualInputLayout layout;
  std::variant<Native, OpenOCD> route;
  std::optional<std::uint32_t> expectedIDCODE;
  friend bool operator==(const VirtualInputSetup&, const VirtualInputSetup&) = default;
};

/// Why the virtual inputs can't be reached now.
struct VirtualInputUnavailable {
  enum class Reason {
    noProject, notEnabled, notBuilt, noBoardConnected, chooseNetworkRoute, unsupportedProbe, noOpenOCD, programming, busy
  };
  Reason reason = Reason::noProject;
  std::string message() const;
  std::string agentMessage() const;
  friend bool operator==(const VirtualInputUnavailable&, const VirtualInputUnavailable&) = default;
};

/// A failed access, worded for the user and for an agent.
struct VirtualInputFailure {
  std::string message;
  std::string agentMessage;
  static VirtualInputFailure of(const VirtualInputUnavailable& reason);
  static VirtualInputFailure accessText(const VirtualInputAccess::Failure& failure);
  friend bool operator==(const VirtualInputFailure&, const VirtualInputFailure&) = default;
};

/// An open path to the register; its owner runs `close` once after the
/// last scan.
struct VirtualInputConnection {
  std::shared_ptr<VirtualInputScanning> scanner;
  std::function<void()> close;
};

/// Why a connection couldn't be opened: the route failed (worded as the
/// pin sources word it), or the chip that answered isn't the project's,
/// which is never written.
struct VirtualInputConnectFailure {
  using OtherChip = InstrumentOpenOCD::OtherChip;
  std::variant<PinSourceFailure, OtherChip> value;
  std::string message() const;
  std::string agentMessage() const;
  friend bool operator==(const VirtualInputConnectFailure&, const VirtualInputConnectFailure&) = default;
};

class VirtualInputActivity : public std::enable_shared_from_this<VirtualInputActivity> {
 public:
  using Connect = std::function<std::expected<VirtualInputConnection, VirtualInputConnectFailure>(
      const VirtualInputSetup&, std::stop_token)>;
  using Values = std::map<std::string, std::uint64_t>;

  ~VirtualInputActivity();

  Observed<bool> isActive{false};
  Observed<std::optional<std::string>> failure;
  Observed<Values> values;
  Observed<std::optional<std::int64_t>> writes;

  /// Opens the setup's route; runs on the access's thread.
  Connect connect;

  /// The built-in connect over the pin sources' openers: the native route
  /// or openocd (three starts while its port is taken). Both check the
  /// chip's IDCODE, version bits ignored, before the first scan.
  static std::expected<VirtualInputConnection, VirtualInputConnectFailure> openRoute(
      const VirtualInputSetup& setup, std::stop_token stop, const PinMonitorModel::Openers& openers);
  /// The chip found must be the expected one, version bits ignored; a chip
  /// that reports no IDCODE passes.
  static std::optional<VirtualInputConnectFailure> checkChip(const std::optional<std::uint32_t>& found,
                                                             const std::optional<std::uint32_t>& expected);

  /// Runs `work` on the activity's thread; what it returns runs on `main`.
  void run(Executor& main, std::function<std::function<void()>(std::stop_token)> work);
  /// Asks the running access to end and calls `stopped` on `main` once it
  /// has cleared `isActive`, or after about 5 s when it still runs.
  void stop(Executor& main, std::function<void()> stopped);

  /// The application's end: stops the thread, starts none more, and waits
  /// up to `limit` for it; whether it ended.
  bool stopWork(std::chrono::milliseconds limit) { return threads_.stop(limit); }

  static constexpr int stopPolls = 500;

 private:
  void awaitIdle(Executor& main, int polls, std::function<void()> stopped);
  StoppableThreads threads_;
};

/// "15 · 0xF": decimal, and for more than one bit also hexadecimal.
std::string virtualInputValueText(std::uint64_t value, std::int64_t width);

}  // namespace quarnel
