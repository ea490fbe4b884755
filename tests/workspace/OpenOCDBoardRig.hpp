#pragma once
// A 7-series board for the installed openocd: a simulated XC7A35T TAP (IR
// length 6, IDCODE 0x0362D093) served over openocd's remote_bitbang
// driver, whose configuration register (CFG_IN) records every bit it is
// sent; and the "openocd" the programmer runs: the installed one, with the
// CMSIS-DAP probe's USB lines of the programmer's command line replaced by
// the remote_bitbang ones and every other argument passed as written.

#include "configuration/simulated/SimulatedXilinx7.hpp"
#include "jtag/JTAGBits.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"
#include "project/Project.hpp"
#include "usb/USBDevice.hpp"

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quarnel::test {

struct OpenOCDBoardRig {
  static constexpr std::uint64_t cfgIn = 0x05;

  struct Recorded {
    std::mutex lock;
    std::vector<bool> bits;
  };
  std::shared_ptr<Recorded> recorded = std::make_shared<Recorded>();
  RemoteBitbangPeer peer{chip(recorded), 0, 0};

  static SimulatedTAP chip(const std::shared_ptr<Recorded>& recorded) {
    SimulatedTAP tap(0x0362D093, 6);
    tap.addStreamRegister(cfgIn, [recorded](const std::vector<bool>& bits) {
      std::lock_guard lock(recorded->lock);
      recorded->bits.insert(recorded->bits.end(), bits.begin(), bits.end());
    });
    return tap;
  }

  std::vector<bool> received() const {
    std::lock_guard lock(recorded->lock);
    return recorded->bits;
  }

  /// An XC7A35T project programmed through a CMSIS-DAP cable.
  static Project project() {
    auto project = Project::newProject("Blinky", {"xilinx7", "XC7A35T", std::nullopt, std::nullopt},
                                       ConstraintFormat::xdc, "blinky", std::nullopt);
    ProgrammerSettings settings;
    settings.tool = "openFPGALoader";
    settings.args = {"-c", "cmsisdap"};
    project.programmer = settings;
    return project;
  }

  /// The probe on USB: a DAPLink, which openFPGALoader can't drive.
  static USBDevice dapLink() {
    USBDevice device;
    device.vendorID = 0x0D28;
    device.productID = 0x0204;
    device.product = "DAPLink";
    device.locationID = 0x01300000;
    return device;
  }

  static std::string bitFile(const Bytes& payload) { return SimulatedXilinx7::bitFile(payload); }
  static std::vector<bool> sentBits(const Bytes& payload) { return SimulatedXilinx7::sentBits(payload); }

  /// Writes "tools/openocd" below `folder`. With "tools/openocd.hold"
  /// present, its adapter listing waits (10 s at most) for
  /// "tools/openocd.go" after making "tools/openocd.held".
  std::filesystem::path openocd(const std::filesystem::path& folder, const std::filesystem::path& installed) const {
    const auto path = folder / "tools" / "openocd";
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n"
                     "if [ -e \"$0.hold\" ]; then case \"$*\" in *\"adapter list\"*) : > \"$0.held\"; i=0\n"
                     "  while [ ! -e \"$0.go\" ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done;; esac; fi\n"
                     "for a; do\n  shift\n  case \"$a\" in\n"
                     "    \"adapter driver cmsis-dap\") a=\"adapter driver remote_bitbang\";;\n"
                     "    cmsis_dap_vid_pid*|\"cmsis-dap vid_pid\"*) a=\"remote_bitbang host localhost\";;\n"
                     "    cmsis_dap_backend*|\"cmsis-dap backend\"*) a=\"remote_bitbang port " +
                         std::to_string(peer.port()) + "\";;\n  esac\n  set -- \"$@\" \"$a\"\ndone\nexec '" +
                         installed.string() + "' \"$@\"\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }
};

}  // namespace quarnel::test
