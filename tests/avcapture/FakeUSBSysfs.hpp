#pragma once
// A sysfs tree as Linux lays out USB capture adapters: the USB device
// folder with its ids and strings, a V4L2 node and an ALSA card on its
// interfaces, and the class and bus folders linking to them.

#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>

namespace quarnel::test {

class FakeUSBSysfs {
 public:
  struct USBDevice {
    std::string port;  ///< "1-2"
    std::string vendor = "534d", product = "2109";
    std::string manufacturer = "MACROSILICON", name = "USB Video", serial;
  };

  std::filesystem::path root() const { return folder_.path() / "sys"; }

  /// The device's sysfs folder, as identification reports it.
  std::string device(const std::string& port) const {
    return std::filesystem::canonical(folder_.path() / devices / port).string();
  }

  void add(const USBDevice& usb) {
    const auto device = devices + usb.port;
    folder_.write(device + "/idVendor", usb.vendor + "\n");
    folder_.write(device + "/idProduct", usb.product + "\n");
    folder_.write(device + "/manufacturer", usb.manufacturer + "\n");
    folder_.write(device + "/product", usb.name + "\n");
    if (!usb.serial.empty()) folder_.write(device + "/serial", usb.serial + "\n");
    link("sys/bus/usb/devices/" + usb.port, device);
  }

  /// A capture adapter: the USB device with its video node and sound card.
  void addAdapter(const USBDevice& usb, const std::string& video, const std::string& card, const std::string& cardID) {
    add(usb);
    const auto device = devices + usb.port;
    folder_.write(device + "/" + usb.port + ":1.0/video4linux/" + video + "/name", usb.name + "\n");
    folder_.write(device + "/" + usb.port + ":1.2/sound/" + card + "/id", cardID + "\n");
    link("sys/class/video4linux/" + video + "/device", device + "/" + usb.port + ":1.0");
    link("sys/class/sound/" + card, device + "/" + usb.port + ":1.2/sound/" + card);
    link("sys/class/sound/" + card + "/device", device + "/" + usb.port + ":1.2");
  }

 private:
  static constexpr std::string_view devicesFolder = "sys/devices/pci0000:00/usb1/";
  const std::string devices{devicesFolder};

  void link(const std::string& from, const std::string& to) {
    std::filesystem::create_directories((folder_.path() / from).parent_path());
    std::filesystem::create_symlink(folder_.path() / to, folder_.path() / from);
  }

  TempFolder folder_;
};

}  // namespace quarnel::test
