#pragma once
// An SPI NOR flash as a GW2A's JTAG port reaches it: JEDEC ID, a status
// register with write protection, write enable latch and busy bit, 64 KB
// block erases and page programs that take modelled time and are ignored
// while it is busy, and READ DATA whose bits leave one clock late. What it
// holds is kept, to be read back by the tests and booted from.

#include "jtag/JTAGBits.hpp"
#include "jtag/simulated/SimulatedTime.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quarnel::test {

class SimulatedSPIFlash {
 public:
  struct Options {
    /// Manufacturer, type, capacity; the size is 2 to the capacity byte.
    std::vector<std::uint8_t> jedec{0xEF, 0x40, 0x17};
    /// The status register at power-up: 0x1C sets the protection bits.
    std::uint8_t status = 0x00;
    std::chrono::nanoseconds pageProgramTime = std::chrono::milliseconds(2);
    std::chrono::nanoseconds blockEraseTime = std::chrono::milliseconds(100);
    /// An XOR mask for byte `address` of READ DATA number `read` (from 0).
    std::function<std::uint8_t(std::int64_t read, std::int64_t address)> readNoise;
  };
  struct Counters {
    std::int64_t pagesProgrammed = 0;
    std::int64_t blocksErased = 0;
    /// Erases and page programs that came while the flash was busy.
    std::int64_t ignoredWhileBusy = 0;
    std::int64_t reads = 0;
    /// Modelled time the flash spent busy.
    std::chrono::nanoseconds busyTime{0};
  };

  SimulatedSPIFlash(Options options, std::shared_ptr<SimulatedTime> time);

  // The SPI side: chip select, one bit each way, release.
  void select();
  /// Takes MOSI; gives the MISO bit seen at the next clock.
  bool shift(bool mosi);
  void deselect();

  const Bytes& contents() const { return contents_; }
  /// `count` bytes from `offset`.
  Bytes read(std::int64_t offset, std::int64_t count) const;
  /// Puts `bytes` at `offset` as an earlier write left them.
  void load(std::int64_t offset, const Bytes& bytes);
  std::uint8_t statusRegister() const;
  bool busy() const;
  const Counters& counters() const { return counters_; }
  void setTime(std::shared_ptr<SimulatedTime> time) { time_ = std::move(time); }

 private:
  void execute();
  std::uint8_t answerByte(std::int64_t index);

  Options options_;
  std::shared_ptr<SimulatedTime> time_;
  Bytes contents_;
  Counters counters_;
  bool writeEnabled_ = false;
  std::int64_t busyUntil_ = 0;  // femtoseconds
  // The transfer under way.
  Bytes received_;
  std::uint8_t incoming_ = 0;
  std::int64_t bits_ = 0;
  std::int64_t header_ = -1;  // command bytes before the answer, once known
  std::uint8_t answer_ = 0;
  std::int64_t readAddress_ = 0;
};

}  // namespace quarnel::test
