#pragma once
// The chip the pin monitor's tests sample: an LFE5U-85F's IDCODE and
// instruction register with a small boundary register of live pins, the
// BSDL file written for it (tests/jtag/fixtures/simulated-pins.bsd), and
// its TAP for the simulated FTDI chip, the simulated vxJTAG adapter and
// the remote_bitbang server in front of the real openocd.

#include "jtag/simulated/SimulatedTAP.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel {

struct SimulatedPinChip {
  static constexpr std::uint32_t idcode = 0x41113043;
  static constexpr std::int64_t irLength = 8;
  static constexpr std::uint64_t sampleInstruction = 0x1C;
  static constexpr std::int64_t length = 8;
  static constexpr const char* entity = "SIM_LFE5U_85F_CABGA381";
  static constexpr const char* package = "CABGA381";

  /// The BSDL file written for the chip.
  static std::string bsdlText();
  /// The pins after `capture` earlier captures, cell 0 first: BTN (cell
  /// 0) stays high, LED[0] (1) toggles at every capture, LED[1] (3) every
  /// fourth, SW (5) stays low, CLKIN (7) every other; the rest read 0.
  static std::vector<bool> levels(std::uint64_t capture);
  /// The chip's TAP: IDCODE selected at reset, SAMPLE live.
  static SimulatedTAP tap();
};

}  // namespace quarnel
