#pragma once
// A Gowin board as a workspace reaches it: its FT2232H on USB, the chip and
// its flash behind the simulated FTDI chip, and the engine's clock, all on
// one modelled time.

#include "configuration/simulated/ModelledGowinClock.hpp"
#include "configuration/simulated/SimulatedGowin.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"
#include "usb/USBDevice.hpp"

#include <memory>
#include <optional>

namespace quarnel::test {

struct SimulatedGowinBoard {
  std::shared_ptr<SimulatedTime> time = std::make_shared<SimulatedTime>();
  std::optional<SimulatedGowin> gowin;
  std::shared_ptr<SimulatedFTDI> chip;

  /// A new chip on the board, expecting `bitstream`.
  SimulatedGowin& make(std::uint32_t idcode, const GowinBitstream& bitstream, SimulatedGowin::Faults faults = {},
                       SimulatedSPIFlash::Options spi = {}) {
    gowin.emplace(idcode, bitstream, faults, std::move(spi));
    gowin->shareTime(time);
    return *gowin;
  }
  /// The chip's FTDI channel, opened as the workspace's service opens it.
  std::unique_ptr<MPSSELink> open(std::int64_t channel) {
    chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {gowin->tap()});
    chip->setTime(time);
    return chip->openLink(channel);
  }
  /// The engine's clock on the board's time.
  std::shared_ptr<const GowinClock> clock() const { return std::make_shared<ModelledGowinClock>(time); }
  /// The board's FT2232H as USB shows it.
  static USBDevice ftdi() {
    USBDevice device;
    device.vendorID = 0x0403;
    device.productID = 0x6010;
    device.product = "Dual RS232-HS";
    device.locationID = 0x01200000;
    return device;
  }
};

}  // namespace quarnel::test
