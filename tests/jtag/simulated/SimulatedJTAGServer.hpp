#pragma once
// Test-only TCP JTAG servers on 127.0.0.1 in front of a chain of model
// TAPs, so that the real openFPGALoader (Xilinx Virtual Cable) and the real
// openocd (remote_bitbang) can scan a chain without hardware.

#include "jtag/simulated/SimulatedTAP.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quarnel {

class SimulatedJTAGServer {
 public:
  enum class Protocol { xvc, remoteBitbang };

  /// Listens on an ephemeral port of 127.0.0.1 (device 0 of `chain` next
  /// to TDO) and serves one connection at a time until destroyed.
  SimulatedJTAGServer(Protocol protocol, std::vector<SimulatedTAP> chain);
  ~SimulatedJTAGServer();
  SimulatedJTAGServer(const SimulatedJTAGServer&) = delete;
  SimulatedJTAGServer& operator=(const SimulatedJTAGServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::int64_t tckCycles() const { return tckCycles_; }

  /// TDO reads 1 whatever the chain does (a broken wire).
  void holdTDOHigh() { stuckHigh_ = true; }
  /// The first time TDO is read with device 0 in `state`, the server
  /// answers `spell` late: a slow chip, and a driver that waits for the
  /// answer goes quiet. (Drivers stream scans they don't read back and
  /// never wait for those.) Remote bitbang only.
  void silenceOnce(SimulatedTAP::State state, std::chrono::milliseconds spell);
  /// When the first command of a driver arrived; none before.
  std::optional<std::chrono::steady_clock::time_point> firstCommand() const;

 private:
  void serve();
  void serveXVC(int connection);
  void serveRemoteBitbang(int connection);
  bool clock(bool tms, bool tdi);
  void holdSilence();

  Protocol protocol_;
  std::vector<SimulatedTAP> chain_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> stuckHigh_ = false;
  std::atomic<std::int64_t> tckCycles_ = 0;
  mutable std::mutex mutex_;
  std::optional<SimulatedTAP::State> silenceState_;
  std::chrono::milliseconds silence_{0};
  std::optional<std::chrono::steady_clock::time_point> firstCommand_;
  std::thread thread_;
};

}  // namespace quarnel
