#pragma once
// The adapter drivers an installed openocd was built with, so that a route
// needing one it lacks (Debian's openocd has no jtag_vpi) is reported as
// unsupported before openocd is started.

#include "jtag/JTAGProbe.hpp"

#include <set>
#include <string>
#include <string_view>

namespace quarnel {

struct OpenOCDAdapters {
  std::set<std::string, std::less<>> drivers;

  /// The drivers listed by `openocd -c "adapter list"` ("N: name" lines).
  static OpenOCDAdapters fromAdapterList(std::string_view text);
  bool has(std::string_view driver) const { return drivers.contains(driver); }
  /// The openocd driver a probe needs: "jtag_vpi", "ftdi" or "cmsis-dap".
  static std::string_view driverName(const JTAGProbe::Driver& driver);
  bool supports(const JTAGProbe& probe) const { return has(driverName(probe.driver)); }

  friend bool operator==(const OpenOCDAdapters&, const OpenOCDAdapters&) = default;
};

}  // namespace quarnel
