#pragma once
// An MPSSE driver over a real FTDIUSBLink over the simulated chip, with the
// chain's TAPs taken from the device database.

#include "devices/DeviceDatabase.hpp"
#include "jtag/JTAGPrinting.hpp"
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <gtest/gtest.h>

namespace quarnel {

inline SimulatedTAP deviceTAP(std::string_view family, std::string_view id) {
  return SimulatedTAP::fromDevice(*DeviceDatabase::shared().value().deviceWithID(family, id));
}

struct DriverRig {
  std::shared_ptr<SimulatedFTDI> chip;
  std::unique_ptr<MPSSEJTAG> driver;

  DriverRig(MPSSE::Variant variant, std::vector<SimulatedTAP> chain,
            std::chrono::nanoseconds timeout = std::chrono::seconds(2))
      : chip(SimulatedFTDI::make(variant, std::move(chain))),
        driver(std::make_unique<MPSSEJTAG>(chip->openLink(), 0x08, 0x0B, timeout)) {}

  /// Opens the driver and forgets the traffic of the set-up.
  DriverRig& opened() {
    EXPECT_TRUE(driver->open());
    chip->clearWrites();
    chip->resetCounters();
    return *this;
  }
};

}  // namespace quarnel
