#pragma once
// The configuration logic of a Gowin chip as a model TAP for the simulated
// FTDI chip: instructions decoded at Update-IR, a status register whose
// bits follow the steps a few status reads late, XFER_WRITE rebuilding the
// shifted bytes most significant bit first and comparing them with the
// bitstream, the checksum, then LOAD_END and DONE. Faults can be chosen.

#include "jtag/JTAGBits.hpp"
#include "jtag/simulated/SimulatedTAP.hpp"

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
  };
  struct Model {
    std::uint32_t status = 0x00011000;  // Gowin VLD, POR
    std::uint32_t usercode = 0;
    Bytes expected;
    std::uint16_t expectedChecksum = 0;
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
    Faults faults;
  };

  /// A chip answering `idcode` that expects `stream` and `checksum`.
  SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum, Faults faults);
  SimulatedGowin(std::uint32_t idcode, Bytes stream, std::uint16_t checksum)
      : SimulatedGowin(idcode, std::move(stream), checksum, Faults{}) {}

  SimulatedTAP tap() const;
  Model& model() { return *model_; }
  const Model& model() const { return *model_; }

 private:
  std::uint32_t idcode_;
  std::shared_ptr<Model> model_;
};

}  // namespace quarnel::test
