#include "usb/USBBus.hpp"
#include "usb/USBDevice.hpp"

#include <gtest/gtest.h>

#include <array>

namespace quarnel {
namespace {

TEST(USBDevice, LocationKeepsBusInTopByteAndOnePortPerNibble) {
  const std::array<std::uint8_t, 3> ports{2, 1, 4};
  EXPECT_EQ(USBDevice::locationFrom(3, ports), 0x03214000u);
  EXPECT_EQ(USBDevice::locationFrom(1, {}), 0x01000000u);
  // Seven hub levels do not fit: the seventh port is left out.
  const std::array<std::uint8_t, 7> deep{1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(USBDevice::locationFrom(255, deep), 0xFF123456u);
}

TEST(USBDevice, BusdevTextNeedsAnAddress) {
  USBDevice device;
  device.locationID = 0x14210000;
  EXPECT_EQ(device.busdevText(), std::nullopt);
  device.address = 7;
  EXPECT_EQ(device.busdevText(), "20:7");
}

// Runs libusb for real on this machine: whatever is plugged in is listed
// with a location whose bus byte is a real bus.
TEST(USBBus, ListsTheMachinesDevices) {
  const auto devices = USBBus::listDevices();
  if (!devices) GTEST_SKIP() << devices.error().message();
  for (const auto& device : *devices) {
    EXPECT_GT(USBDevice::busOf(device.locationID), 0) << device.vendorID;
    EXPECT_TRUE(device.address.has_value());
  }
}

}  // namespace
}  // namespace quarnel
