/*
 * Picks a serial port by matching USB locations and ranking what is left. With no UART matches the
 * board device goes straight to preferred; otherwise preferred runs on the other accepted devices
 * and nearness ranks their ports.
 */
#include "programmers/SerialPortChoice.hpp"

#include "boards/BoardLibrary.hpp"

#include <algorithm>

namespace quarnel {

std::optional<SerialPortInfo> SerialPortChoice::preferred(const USBDevice& device,
                                                          const std::vector<SerialPortInfo>& ports) {
  const SerialPortInfo* chosen = nullptr;
  const auto rank = [](const SerialPortInfo& port) { return std::pair(port.interface.value_or(-1), port.path); };
  for (const auto& port : ports) {
    if (port.locationID != device.locationID) continue;
    if (!chosen || rank(port) > rank(*chosen)) chosen = &port;
  }
  return chosen ? std::optional(*chosen) : std::nullopt;
}

int SerialPortChoice::nearness(std::uint32_t location, std::uint32_t to) {
  if (USBDevice::busOf(location) != USBDevice::busOf(to)) return 0;
  int score = 1;
  for (int shift = 20; shift >= 0; shift -= 4) {
    const auto field = (location >> shift) & 0xF;
    // A zero field ends the port path; without that test the unused trailing zeros of two
    // locations would count as shared hubs. On one bus, 0x14230000 against 0x14250000 shares the 2
    // and differs at 3 and 5, so it scores 2.
    if (field == 0 || field != ((to >> shift) & 0xF)) break;
    ++score;
  }
  return score;
}

std::optional<SerialPortInfo> SerialPortChoice::forBoard(const USBDevice& boardDevice,
                                                         const std::vector<USBMatch>& uartMatches,
                                                         const std::vector<USBDevice>& connected,
                                                         const std::vector<SerialPortInfo>& ports) {
  if (uartMatches.empty()) return preferred(boardDevice, ports);
  std::optional<SerialPortInfo> chosen;
  int chosenScore = -1;
  for (const auto& device : connected) {
    if (device.locationID == boardDevice.locationID) continue;
    if (std::ranges::none_of(uartMatches, [&](const USBMatch& match) { return BoardLibrary::accepts(match, device); }))
      continue;
    auto port = preferred(device, ports);
    // An accepted device without a port is passed over, so a farther one can still be chosen.
    if (!port) continue;
    const int score = nearness(device.locationID, boardDevice.locationID);
    // The path decides equal scores, so the order of the connected list doesn't.
    if (!chosen || score > chosenScore || (score == chosenScore && port->path < chosen->path)) {
      chosen = std::move(port);
      chosenScore = score;
    }
  }
  return chosen;
}

}  // namespace quarnel
