#pragma once
// Test-only TCP JTAG servers on 127.0.0.1 in front of a chain of model
// TAPs, so that the real openFPGALoader (Xilinx Virtual Cable) and the real
// openocd (remote_bitbang) can scan a chain without hardware.

#include "jtag/simulated/SimulatedTAP.hpp"

#include <atomic>
#include <cstdint>
#include <mutex>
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

 private:
  void serve();
  void serveXVC(int connection);
  void serveRemoteBitbang(int connection);
  bool clock(bool tms, bool tdi);

  Protocol protocol_;
  std::vector<SimulatedTAP> chain_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<std::int64_t> tckCycles_ = 0;
  std::thread thread_;
};

}  // namespace quarnel
