#pragma once
// The adapter through which a JTAG chain is reached, recognised from a
// connected USB device or from a board's openFPGALoader cable and board
// names.

#include "devices/ProgrammerSettings.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct JTAGProbe {
  struct Driver {
    /// An OpenOCD jtag_vpi endpoint.
    struct JTAGVPI {
      std::string host;
      std::int64_t port = 0;
      friend bool operator==(const JTAGVPI&, const JTAGVPI&) = default;
    };
    struct FTDI {
      friend bool operator==(const FTDI&, const FTDI&) = default;
    };
    struct CMSISDAP {
      friend bool operator==(const CMSISDAP&, const CMSISDAP&) = default;
    };
    std::variant<FTDI, CMSISDAP, JTAGVPI> kind;

    bool isFTDI() const { return std::holds_alternative<FTDI>(kind); }
    bool isCMSISDAP() const { return std::holds_alternative<CMSISDAP>(kind); }
    friend bool operator==(const Driver&, const Driver&) = default;
  };

  /// The probe kind's short name: "ft2232", "ft232h", "cmsis-dap",
  /// "gatemate-evb", "digilent" or "wifi-jtag".
  std::string id;
  std::uint16_t vendorID = 0;
  std::uint16_t productID = 0;
  /// FTDI channel (interface) index, 0 for the first.
  std::int64_t channel = 0;
  /// Initial levels and directions (bit set = output) of the channel's 16
  /// GPIO pins, the lower bank in the low byte.
  std::uint16_t layoutValue = 0;
  std::uint16_t layoutDirection = 0;
  std::int64_t speedKHz = 0;
  bool unconfirmed = false;
  Driver driver;

  /// The probe of a connected device: a known FTDI or CMSIS-DAP id, or any
  /// device whose product or interface names say CMSIS-DAP.
  static std::optional<JTAGProbe> fromUSB(const USBDevice& device);

  /// The openFPGALoader board and cable names the settings carry: `cable`,
  /// then the values of -b/--board/-c/--cable in `args`.
  static std::vector<std::string> cableNames(const ProgrammerSettings& settings);

  /// The probe the settings name; without settings or names, the probe of
  /// a device with a known id. Settings for another tool give none.
  static std::optional<JTAGProbe> forCable(const ProgrammerSettings* settings, const USBDevice* device);

  /// `forCable`, with a connected CMSIS-DAP probe taking the cable's place
  /// and the settings' frequency (from 1 kHz) as the clock.
  static std::optional<JTAGProbe> forSettings(const ProgrammerSettings* settings, const USBDevice* device);

  /// "--vid 0x….. --pid 0x…." pointing a CMSIS-DAP cable at a connected
  /// CMSIS-DAP probe whose ids differ from the cable's; empty otherwise.
  static std::vector<std::string> cmsisDAPIDArguments(const ProgrammerSettings* settings,
                                                      const USBDevice* device);

  /// A CMSIS-DAP probe that openFPGALoader cannot drive (only v1 probes
  /// naming themselves CMSIS-DAP work there): openocd must be used.
  static bool cmsisDAPNeedsOpenOCD(const USBDevice& device);

  /// The devices that are probes, in order, leaving out the one at the
  /// location of `excluding`.
  static std::vector<std::pair<USBDevice, JTAGProbe>> connectedProbes(const std::vector<USBDevice>& devices,
                                                                      const USBDevice* excluding);

  /// "bus-port.port…" as OpenOCD's adapter usb location takes it; none for
  /// bus 0 or a location without ports.
  static std::optional<std::string> usbLocationText(std::uint32_t locationID);

  friend bool operator==(const JTAGProbe&, const JTAGProbe&) = default;
};

}  // namespace quarnel
