#pragma once
// The configuration logic of a Gowin chip as a model TAP for the simulated
// FTDI chip: instructions decoded at Update-IR, a status register whose
// bits follow the steps a few status reads late, XFER_WRITE rebuilding the
// shifted bytes most significant bit first and comparing them with the
// bitstream, the checksum, then LOAD_END and DONE. A GW1N keeps an
// embedded flash (erase passes, EF_PROGRAM pages), a GW2A an SPI NOR
// flash behind instruction 0x16; RELOAD configures the chip from either.
// Faults can be chosen.

#include "configuration/GowinBitstream.hpp"
#include "configuration/simulated/SimulatedSPIFlash.hpp"
#include "jtag/JTAGBits.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"
#include "jtag/simulated/SimulatedTime.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quarnel::test {

class SimulatedGowin {
 public:
  struct Faults {
    /// The status starts with this word (an earlier load's error, say).
    std::optional<std::uint32_t> initialStatus;
    bool errorSurvivesReload = false;
    /// DONE comes with a CRC error.
    bool crcErrorAfterLoad = false;
    bool neverDone = false;
    bool noSecurityFinal = false;
    bool eraseNeverEnds = false;
    /// USERCODE reads this after a load instead of the checksum.
    std::optional<std::uint32_t> usercode;
    /// Erase passes the embedded flash takes before it reads empty; 0: never.
    int embeddedErasePasses = 1;
    /// A flash holding a design other than the expected one starts it with
    /// this USERCODE; without it such a flash gives a CRC error.
    std::optional<std::uint32_t> foreignDesignUsercode;
  };
  struct Model {
    std::uint32_t idcode = 0;
    std::uint32_t status = 0x00011000;  // Gowin VLD, POR
    std::uint32_t usercode = 0;
    Bytes expected;
    std::uint16_t expectedChecksum = 0;
    /// USERCODE of the expected design when the chip starts it from flash.
    std::uint32_t bootUsercode = 0;
    /// The bytes of the last XFER_WRITE scan.
    Bytes received;
    std::optional<std::uint32_t> checksumReceived;
    bool loadEnded = false;
    int reloads = 0;
    int erases = 0;
    int statusReads = 0;
    // Status reads left before a step shows in the status word.
    int editPending = -1;
    int erasePending = -1;
    int endPending = -1;
    int latency = 2;
    /// The embedded flash; bytes beyond its end read 0xFF.
    Bytes embeddedFlash;
    int embeddedErases = 0;
    std::int64_t embeddedWords = 0;
    // EF_PROGRAM: the next word is the address, else data at `wordAddress`.
    bool expectAddress = true;
    std::int64_t wordAddress = 0;
    /// Modelled time from RELOAD until the design from flash shows.
    std::chrono::nanoseconds bootTime = std::chrono::milliseconds(20);
    struct Boot {
      std::int64_t at = 0;  // femtoseconds
      std::uint32_t status = 0;
      std::uint32_t usercode = 0;
    };
    std::optional<Boot> booting;
    std::shared_ptr<SimulatedTime> time;
    std::shared_ptr<SimulatedSPIFlash> spi;
    Faults faults;
  };

  /// A chip answering `idcode` that expects `stream` and `checksum`.
  SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum, Faults faults,
                 SimulatedSPIFlash::Options spi);
  SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum, Faults faults)
      : SimulatedGowin(idcode, std::move(stream), checksum, faults, SimulatedSPIFlash::Options{}) {}
  SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum)
      : SimulatedGowin(idcode, std::move(stream), checksum, Faults{}) {}
  /// A chip that expects `bitstream` and starts it from flash with its USERCODE.
  SimulatedGowin(std::uint32_t idcode, const GowinBitstream& bitstream, Faults faults,
                 SimulatedSPIFlash::Options spi)
      : SimulatedGowin(idcode, bitstream.stream, bitstream.checksum, faults, std::move(spi)) {
    model_->bootUsercode = bitstream.usercode.value_or(bitstream.checksum);
  }

  SimulatedTAP tap() const;
  Model& model() { return *model_; }
  const Model& model() const { return *model_; }
  SimulatedSPIFlash& spiFlash() { return *model_->spi; }
  /// The board's modelled time, to be shared with the FTDI chip.
  std::shared_ptr<SimulatedTime> time() const { return model_->time; }
  /// Runs the chip and its flash on `time` instead (one a test keeps).
  void shareTime(std::shared_ptr<SimulatedTime> time) {
    model_->time = time;
    model_->spi->setTime(std::move(time));
  }
  /// The embedded flash's first `count` bytes, 0xFF past what was written.
  Bytes embeddedFlash(std::int64_t count) const;

 private:
  std::uint32_t idcode_;
  std::shared_ptr<Model> model_;
};

}  // namespace quarnel::test
