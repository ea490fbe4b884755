#pragma once
// A simulated chip with live pins behind openocd's remote_bitbang driver,
// served by SimulatedJTAGServer on 127.0.0.1.

#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// A listening TCP socket on 127.0.0.1 at a port the system picks.
struct LoopbackListener {
  int socket = -1;
  int port = 0;
  static LoopbackListener open();
};

/// The session arguments of an openocd that drives a remote_bitbang server
/// on `port` (host "localhost") with one TAP of `irLength` bits.
JTAGSession::Arguments remoteBitbangArguments(int port, std::int64_t irLength);

class RemoteBitbangPeer {
 public:
  /// Live pins: `liveInstruction` selects a boundary register of
  /// `liveLength` pins (none when 0) whose levels follow the TCK count, so
  /// consecutive samples differ. `stuckHigh`: TDO reads 1 whatever the TAP
  /// does.
  RemoteBitbangPeer(SimulatedTAP tap, std::uint64_t liveInstruction, std::int64_t liveLength,
                    bool stuckHigh = false);
  RemoteBitbangPeer(const RemoteBitbangPeer&) = delete;
  RemoteBitbangPeer& operator=(const RemoteBitbangPeer&) = delete;

  /// The pin levels of every capture of the live register, in order.
  std::vector<std::vector<bool>> captures() const;
  /// The levels the live register shows after `tck` clocks.
  static std::vector<bool> pinLevels(std::uint64_t tck, std::int64_t length);

  /// A BSDL file that describes this chip: its IDCODE and instruction
  /// register, with one input cell per live pin (cell i reads pin P<i>).
  std::string bsdl() const;

  int port() const { return server_->port(); }
  std::uint64_t clocks() const { return static_cast<std::uint64_t>(server_->tckCycles()); }

  /// See SimulatedJTAGServer::silenceOnce.
  void silenceOnce(SimulatedTAP::State state, std::chrono::milliseconds spell) { server_->silenceOnce(state, spell); }
  /// When the first command of a driver arrived; none before.
  std::optional<std::chrono::steady_clock::time_point> firstCommand() const { return server_->firstCommand(); }

 private:
  std::int64_t irLength_;
  std::optional<std::uint32_t> idcode_;
  std::uint64_t liveInstruction_;
  std::int64_t liveLength_;
  mutable std::mutex mutex_;
  std::vector<std::vector<bool>> captures_;
  // Last, so that its thread ends before the captures it records into.
  std::unique_ptr<SimulatedJTAGServer> server_;
};

}  // namespace quarnel
