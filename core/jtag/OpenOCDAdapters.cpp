/*
 * Turns openocd's adapter listing into a set of driver names, and maps a probe's driver kind to
 * the name looked up in that set.
 */
#include "jtag/OpenOCDAdapters.hpp"

#include <cctype>

namespace quarnel {

OpenOCDAdapters OpenOCDAdapters::fromAdapterList(std::string_view text) {
  OpenOCDAdapters adapters;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // "3: ftdi" splits into digits and a name; banner and log lines that lack a leading number, or
    // have a space in the name part, are skipped.
    const auto colon = line.find(": ");
    if (colon == std::string_view::npos || colon == 0) continue;
    bool numbered = true;
    for (char c : line.substr(0, colon)) numbered = numbered && std::isdigit(static_cast<unsigned char>(c));
    auto name = line.substr(colon + 2);
    while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.remove_suffix(1);
    if (numbered && !name.empty() && !name.contains(' ')) adapters.drivers.emplace(name);
  }
  return adapters;
}

std::string_view OpenOCDAdapters::driverName(const JTAGProbe::Driver& driver) {
  if (driver.isFTDI()) return "ftdi";
  if (driver.isCMSISDAP()) return "cmsis-dap";
  return "jtag_vpi";
}

}  // namespace quarnel
