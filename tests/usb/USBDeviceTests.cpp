/*
 * Checks how a USB device's 32-bit location, its texts, its equality and its hash follow from raw
 * values, and then lists the real bus once. The property tests start from ids(), which supplies
 * the three required keys, and add, replace or erase entries before calling fromProperties. The
 * last test depends on the machine and is skipped when the listing fails.
 */
#include "usb/USBBus.hpp"
#include "usb/USBDevice.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>

namespace quarnel {
namespace {

TEST(USBDevice, LocationKeepsBusInTopByteAndOnePortPerNibble) {
  const std::array<std::uint8_t, 3> ports{2, 1, 4};
  // Ports fill nibbles from bit 20 downwards, so 2, 1, 4 on bus 3 gives 0x03214000 and the unused
  // nibbles stay zero.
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
  // The top byte 0x14 is printed in decimal, as bus 20.
  EXPECT_EQ(device.busdevText(), "20:7");
}

using Properties = USBDevice::Properties;

Properties ids(std::int64_t vendor, std::int64_t product) {
  return {{"idVendor", vendor}, {"idProduct", product}, {"locationID", std::int64_t{0x14200000}}};
}

TEST(USBDevice, FromPropertiesNeedsIdsInRangeAndALocation) {
  // The accepted row holds both ends of the 16-bit range; the others step just outside it, one id
  // at a time.
  for (auto [vendor, product, made] : {std::tuple{0, 65535, true}, {65536, 1, false}, {-1, 1, false}, {1, 65536, false},
                                       {1, -1, false}})
    EXPECT_EQ(USBDevice::fromProperties(ids(vendor, product), {}).has_value(), made) << vendor << " " << product;
  for (auto key : {"idVendor", "idProduct", "locationID"}) {
    auto missing = ids(1, 2);
    missing.erase(key);
    EXPECT_FALSE(USBDevice::fromProperties(missing, {})) << key;
  }
  auto wide = ids(1, 2);
  // A location wider than 32 bits keeps its low 32 bits, here 0x23456789, while an id out of range
  // refuses the device.
  wide["locationID"] = std::int64_t{0x1'2345'6789};
  wide["idVendor"] = std::string("1");  // a text is no number
  EXPECT_FALSE(USBDevice::fromProperties(wide, {}));
  wide["idVendor"] = std::uint64_t{1};
  EXPECT_EQ(USBDevice::fromProperties(wide, {})->locationID, 0x23456789u);
}

TEST(USBDevice, FromPropertiesReadsTextsInterfacesAndSession) {
  auto properties = ids(0x1234, 0x00ab);
  auto bare = USBDevice::fromProperties(properties, {});
  ASSERT_TRUE(bare);
  // Absent texts leave their bars standing, so the fields keep their places.
  EXPECT_EQ(bare->idText(), "0x1234:0x00ab||");
  EXPECT_FALSE(bare->sessionID);

  // A name of nothing but white space, the no-break space included, counts as absent, so the
  // product comes from kUSBProductString, trimmed.
  properties["USB Product Name"] = std::string(" \t\u00A0");
  properties["kUSBProductString"] = std::string(" Tang Nano ");
  properties["USB Vendor Name"] = std::string("  ");
  properties["kUSBSerialNumberString"] = std::string("FT1\n");
  properties["USB Address"] = std::int64_t{5};
  properties["sessionID"] = std::int64_t{-1};
  // A blank kUSBString still hides the other name of its interface, and a value that is no text is
  // passed over, so two of the four remain.
  const std::vector<Properties> interfaces{
      {{"kUSBString", std::string("  ")}, {"USB Interface Name", std::string("hidden")}},
      {{"USB Interface Name", std::string(" JTAG ")}},
      {{"USB Interface Name", USBDevice::Other{"\x01"}}},
      {{"kUSBString", std::string("UART")}}};
  auto device = USBDevice::fromProperties(properties, interfaces);
  ASSERT_TRUE(device);
  EXPECT_EQ(device->product, "Tang Nano");
  EXPECT_FALSE(device->manufacturer);
  // The serial keeps its newline: unlike the product, it isn't trimmed.
  EXPECT_EQ(device->serial, "FT1\n");
  EXPECT_EQ(device->interfaces, (std::vector<std::string>{"JTAG", "UART"}));
  // The signed -1 keeps its bit pattern as an unsigned number.
  EXPECT_EQ(device->sessionID, 0xFFFF'FFFF'FFFF'FFFFu);
  EXPECT_EQ(device->busdevText(), "20:5");
  EXPECT_EQ(device->idText(), "0x1234:0x00ab|Tang Nano|FT1\n");

  auto otherSession = *device;
  otherSession.sessionID = 1;
  auto reordered = *device;
  std::ranges::reverse(reordered.interfaces);
  EXPECT_NE(otherSession, *device);
  EXPECT_NE(reordered, *device);
  EXPECT_EQ(std::hash<USBDevice>{}(*device), std::hash<USBDevice>{}(USBDevice(*device)));
  EXPECT_NE(std::hash<USBDevice>{}(*device), std::hash<USBDevice>{}(reordered));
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
