// The USB serial ports of a sysfs tree built by the test: their USB
// location from the device folder's busnum and devpath, their interface
// from bInterfaceNumber, and only ttyUSB and ttyACM devices.

#include "usb/SerialPortInfo.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct SysfsTree {
  test::TempFolder root;
  fs::path usbDevice(const std::string& name, int bus, const std::string& devpath) {
    const auto folder = root.path() / "devices/pci0000:00/usb1" / name;
    root.write(fs::relative(folder / "busnum", root.path()).string(), std::to_string(bus) + "\n");
    root.write(fs::relative(folder / "devpath", root.path()).string(), devpath + "\n");
    return folder;
  }
  fs::path interface(const fs::path& device, int number) {
    const auto folder = device / (device.filename().string() + ":1." + std::to_string(number));
    fs::create_directories(folder);
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02x", number);
    root.write(fs::relative(folder / "bInterfaceNumber", root.path()).string(), std::string(hex) + "\n");
    return folder;
  }
  void tty(const std::string& name, const fs::path& device) {
    const auto entry = root.path() / "class/tty" / name;
    fs::create_directories(entry);
    fs::create_directories(device);
    fs::create_symlink(device, entry / "device");
  }
};

TEST(SerialPortInfo, ListsUSBPortsWithTheirLocationAndInterface) {
  SysfsTree sys;
  const auto ftdi = sys.usbDevice("1-1.4", 1, "1.4");
  // An FTDI chip's channel B: the port folder sits below its interface.
  sys.tty("ttyUSB1", sys.interface(ftdi, 1) / "ttyUSB1");
  sys.tty("ttyUSB0", sys.interface(ftdi, 0) / "ttyUSB0");
  // A CDC ACM port is the interface itself, on bus 3.
  const auto acm = sys.usbDevice("3-2", 3, "2");
  sys.tty("ttyACM0", sys.interface(acm, 2));
  // A port with no USB device above it, and terminals that aren't USB serial.
  sys.tty("ttyUSB7", sys.root.path() / "devices/platform/serial8250/ttyUSB7");
  sys.tty("ttyS0", sys.root.path() / "devices/platform/serial8250/ttyS0");
  fs::create_directories(sys.root.path() / "class/tty/tty1");

  const auto ports = SerialPortInfo::all(sys.root.path(), "/dev");
  const std::uint32_t ftdiLocation = (1u << 24) | 0x140000;
  const std::uint32_t acmLocation = (3u << 24) | 0x200000;
  EXPECT_EQ(ports, (std::vector<SerialPortInfo>{{"/dev/ttyACM0", acmLocation, 2},
                                                {"/dev/ttyUSB0", ftdiLocation, 0},
                                                {"/dev/ttyUSB1", ftdiLocation, 1},
                                                {"/dev/ttyUSB7", std::nullopt, std::nullopt}}));
  EXPECT_TRUE(SerialPortInfo::all(sys.root.path() / "missing").empty());
}

}  // namespace
}  // namespace quarnel
