#pragma once
// A simulated chip behind openocd's remote_bitbang driver: a TCP server on
// 127.0.0.1 that reads the driver's one-letter commands (0-7 set TCK, TMS
// and TDI; R reads TDO) and clocks a SimulatedTAP on each rising TCK edge.

#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"

#include <atomic>
#include <chrono>
#include <optional>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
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
  ~RemoteBitbangPeer();
  RemoteBitbangPeer(const RemoteBitbangPeer&) = delete;
  RemoteBitbangPeer& operator=(const RemoteBitbangPeer&) = delete;

  /// The pin levels of every capture of the live register, in order.
  std::vector<std::vector<bool>> captures() const;
  /// The levels the live register shows after `tck` clocks.
  static std::vector<bool> pinLevels(std::uint64_t tck, std::int64_t length);

  /// A BSDL file that describes this chip: its IDCODE and instruction
  /// register, with one input cell per live pin (cell i reads pin P<i>).
  std::string bsdl() const;

  int port() const { return port_; }
  std::uint64_t clocks() const { return clocks_; }

  /// The first time TDO is read in `state`, the peer answers `spell`
  /// late: a slow chip, and a driver that waits for the answer goes quiet.
  /// (Drivers stream scans they don't read back into the socket and never
  /// wait for those.)
  void silenceOnce(SimulatedTAP::State state, std::chrono::milliseconds spell);
  /// When the first command of a driver arrived; none before.
  std::optional<std::chrono::steady_clock::time_point> firstCommand() const;

 private:
  void serve();
  void handle(int connection);
  void holdSilence();

  SimulatedTAP tap_;
  std::uint64_t liveInstruction_;
  std::int64_t liveLength_;
  bool stuckHigh_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<std::uint64_t> clocks_ = 0;
  mutable std::mutex mutex_;
  std::vector<std::vector<bool>> captures_;
  std::optional<SimulatedTAP::State> silenceState_;
  std::chrono::milliseconds silence_{0};
  std::optional<std::chrono::steady_clock::time_point> firstCommand_;
  std::thread thread_;
};

}  // namespace quarnel
