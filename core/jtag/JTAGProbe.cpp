/*
 * Works out which JTAG probe a USB device or a programmer's settings stand for. Two lookups feed
 * the public functions: USB ids are compared with the built-in probes, and cable or board names
 * are looked up in a table. fromUSB also accepts devices by their name text, while forCable
 * prefers the settings' names to the device. forSettings builds on both, then applies the device's
 * own ids and the requested clock. The shared probes and the table are constant, and callers get
 * copies they may change.
 */
#include "jtag/JTAGProbe.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <string_view>

namespace quarnel {
namespace {

JTAGProbe ftdiProbe(std::string id, std::uint16_t product, std::uint16_t value, std::uint16_t direction,
                    std::int64_t kHz) {
  // The values follow the field order of JTAGProbe, so reordering fields there would mix up the
  // neighbouring 16-bit numbers without a compile error. 0x0403 is FTDI's USB vendor id, and the 0
  // after the product selects the first channel.
  return {std::move(id), 0x0403, product, 0, value, direction, kHz, false, {JTAGProbe::Driver::FTDI{}}};
}

// The ids are parameters because a probe recognised by name keeps its own. The GPIO layout stays 0
// and the clock starts at 1000 kHz.
JTAGProbe cmsisDAPProbe(std::uint16_t vendor, std::uint16_t product) {
  return {"cmsis-dap", vendor, product, 0, 0, 0, 1000, false, {JTAGProbe::Driver::CMSISDAP{}}};
}

const JTAGProbe& ft2232() {
  static const JTAGProbe probe = ftdiProbe("ft2232", 0x6010, 0x0008, 0x000B, 6000);
  return probe;
}

const JTAGProbe& ft232h() {
  static const JTAGProbe probe = ftdiProbe("ft232h", 0x6014, 0x0008, 0x000B, 6000);
  return probe;
}

const JTAGProbe& cmsisDAP() {
  static const JTAGProbe probe = cmsisDAPProbe(0x0D28, 0x0204);
  return probe;
}

// Built once (thread-safe static) and only read afterwards.
const std::map<std::string, JTAGProbe, std::less<>>& cableTable() {
  // Keys must be lower case, since forCable lowers a name before the lookup. It leaves underscores
  // alone, so "ARTY_A7_35T" is found and "arty-a7-35t" is not.
  static const auto table = [] {
    // Has the same USB ids as ft2232 but another pin layout and clock, so only a name can select
    // it: the ids alone give ft2232.
    const JTAGProbe digilent = ftdiProbe("digilent", 0x6010, 0x0088, 0x008B, 10000);
    std::map<std::string, JTAGProbe, std::less<>> t;
    for (auto name : {"colorlight-i5", "colorlight-i9", "cmsisdap"}) t.emplace(name, cmsisDAP());
    t.emplace("gatemate_evb_jtag", ftdiProbe("gatemate-evb", 0x6010, 0x0014, 0x011B, 6000));
    for (auto name : {"ft2232", "tangnano", "tec0117", "littlebee", "tangnano9k", "tangnano20k",
                      "tangprimer20k", "tangprimer25k", "tangmega138k"})
      t.emplace(name, ft2232());
    t.emplace("ft232", ft232h());
    for (auto name : {"arty", "arty_a7_35t", "arty_a7_100t", "cmoda7_15t", "cmoda7_35t"}) t.emplace(name, digilent);
    return t;
  }();
  return table;
}

// Matches on vendor and product id together and returns a copy of the shared probe.
std::optional<JTAGProbe> knownUSBProbe(const USBDevice& device) {
  for (const JTAGProbe* probe : {&ft2232(), &ft232h(), &cmsisDAP()})
    if (probe->vendorID == device.vendorID && probe->productID == device.productID) return *probe;
  return std::nullopt;
}

bool isCMSISDAP(const std::optional<JTAGProbe>& probe) { return probe && probe->driver.isCMSISDAP(); }

// Lets differently written names compare equal: "CMSIS_DAP" and "cmsis-dap" both become
// "cmsis-dap".
std::string normalisedName(std::string_view name) {
  std::string text = asciiLower(name);
  std::ranges::replace(text, '_', '-');
  return text;
}

std::string hex16(std::uint16_t value) {
  // "0x", four digits and the terminating zero take 7 of the 8 characters; 0x0D28 gives "0x0d28".
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "0x%04x", value);
  return text.data();
}

}  // namespace

std::optional<JTAGProbe> JTAGProbe::fromUSB(const USBDevice& device) {
  // Ids come first, so a known device keeps its built-in entry whatever its names say.
  if (auto probe = knownUSBProbe(device)) return probe;
  // The views point into the strings of `device`, which outlives them here.
  std::vector<std::string_view> names;
  if (device.product) names.push_back(*device.product);
  names.insert(names.end(), device.interfaces.begin(), device.interfaces.end());
  const bool namesCMSISDAP = std::ranges::any_of(
      names, [](std::string_view name) { return asciiLower(name).find("cmsis-dap") != std::string::npos; });
  if (namesCMSISDAP) return cmsisDAPProbe(device.vendorID, device.productID);
  return std::nullopt;
}

std::vector<std::string> JTAGProbe::cableNames(const ProgrammerSettings& settings) {
  std::vector<std::string> names;
  if (settings.cable) names.push_back(*settings.cable);
  const auto& args = settings.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "-b" || arg == "--board" || arg == "-c" || arg == "--cable") {
      // An option at the very end has no value and adds no name.
      if (i + 1 == args.size()) break;
      names.push_back(args[++i]);
    } else if (arg.starts_with("--board=")) {
      // Both "--board=" and "--cable=" are 8 characters long, so "--cable=ft232" gives "ft232".
      names.emplace_back(arg.substr(8));
    } else if (arg.starts_with("--cable=")) {
      names.emplace_back(arg.substr(8));
    }
  }
  return names;
}

std::optional<JTAGProbe> JTAGProbe::forCable(const ProgrammerSettings* settings, const USBDevice* device) {
  if (settings) {
    if (settings->tool != "openFPGALoader") return std::nullopt;
    const auto names = cableNames(*settings);
    if (!names.empty()) {
      // The first name the table knows wins, with `cable` ahead of the arguments. If none is known
      // the answer is empty, and the connected device is not consulted, because the settings asked
      // for something else.
      for (const auto& name : names)
        if (auto found = cableTable().find(asciiLower(name)); found != cableTable().end()) return found->second;
      return std::nullopt;
    }
  }
  if (device) return knownUSBProbe(*device);
  return std::nullopt;
}

std::optional<JTAGProbe> JTAGProbe::forSettings(const ProgrammerSettings* settings, const USBDevice* device) {
  auto probe = forCable(settings, device);
  if (!probe) return std::nullopt;
  // Must come before the clock is set, because it replaces the whole probe and would discard the
  // requested speed.
  if (probe->driver.isCMSISDAP() && device)
    if (auto own = fromUSB(*device); isCMSISDAP(own)) probe = std::move(own);
  // The division drops the remainder: 1500 Hz becomes 1 kHz. Below 1000 Hz it would give 0, so the
  // probe's own speed stays.
  if (settings && settings->frequencyHz && *settings->frequencyHz >= 1000)
    probe->speedKHz = *settings->frequencyHz / 1000;
  return probe;
}

std::vector<std::string> JTAGProbe::cmsisDAPIDArguments(const ProgrammerSettings* settings,
                                                        const USBDevice* device) {
  if (!device || !isCMSISDAP(fromUSB(*device))) return {};
  // Passing no device makes the result depend on the names alone. Without a cable name there is
  // nothing to redirect and the list stays empty.
  const auto cable = forCable(settings, nullptr);
  if (!isCMSISDAP(cable)) return {};
  if (device->vendorID == cable->vendorID && device->productID == cable->productID) return {};
  return {"--vid", hex16(device->vendorID), "--pid", hex16(device->productID)};
}

bool JTAGProbe::cmsisDAPNeedsOpenOCD(const USBDevice& device) {
  if (!isCMSISDAP(fromUSB(device))) return false;
  if (normalisedName(device.product.value_or("")).contains("cmsis-dap")) return false;
  // One interface name must hold both parts: "CMSIS-DAP v1" is enough, "CMSIS-DAP v2" is not. A
  // device without interface names ends up needing openocd.
  return std::ranges::none_of(device.interfaces, [](const std::string& name) {
    const auto text = normalisedName(name);
    return text.contains("cmsis-dap") && text.contains("v1");
  });
}

std::vector<std::pair<USBDevice, JTAGProbe>> JTAGProbe::connectedProbes(const std::vector<USBDevice>& devices,
                                                                        const USBDevice* excluding) {
  std::vector<std::pair<USBDevice, JTAGProbe>> probes;
  for (const auto& device : devices) {
    // Compares locations rather than ids, so a second adapter of the same model is still listed.
    if (excluding && excluding->locationID == device.locationID) continue;
    if (auto probe = fromUSB(device)) probes.emplace_back(device, std::move(*probe));
  }
  return probes;
}

std::optional<std::string> JTAGProbe::usbLocationText(std::uint32_t locationID) {
  // The top byte is the bus and each of the six lower hex digits a port, read from the left up to
  // the first 0. 0x01230000 gives bus 1, then ports 2 and 3, so "1-2.3".
  const std::uint32_t bus = locationID >> 24;
  std::string ports;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const std::uint32_t port = (locationID >> shift) & 0xF;
    if (port == 0) break;
    if (!ports.empty()) ports += '.';
    ports += std::to_string(port);
  }
  if (bus == 0 || ports.empty()) return std::nullopt;
  return std::to_string(bus) + "-" + ports;
}

}  // namespace quarnel
