#pragma once
// openocd command lines for loading a bitstream into a chip through a JTAG
// probe. Every value that comes from a project, a board or a device (paths,
// serials, hosts) goes through `tclWord`, so it reaches openocd unchanged
// and can never add a Tcl command of its own.

#include "jtag/JTAGProbe.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct OpenOCD {
  /// The configuration file that declares a family's chip and the pld
  /// driver that loads it.
  struct PLDTarget {
    std::string configFile;
    std::string pldName;
    friend bool operator==(const PLDTarget&, const PLDTarget&) = default;
  };

  /// What the installed openocd accepts where versions differ.
  struct Dialect {
    /// Up to 0.12 a pld device is named by its index ("pld load 0") and the
    /// CMSIS-DAP options are the "cmsis_dap_…" commands.
    bool numberedPLDs = false;
    /// Debian builds openocd without the jtag_vpi driver.
    bool hasJTAGVPI = true;
    friend bool operator==(const Dialect&, const Dialect&) = default;
  };

  /// The families openocd can load: "xilinx7" only.
  static std::optional<PLDTarget> pldTarget(std::string_view family);

  /// The adapter commands, then the fixed session commands, each after
  /// "-c"; "-f" and the configuration file; "init", the pld load of the
  /// bitstream and "shutdown".
  static std::vector<std::string> programArguments(const JTAGProbe& probe, const std::optional<std::string>& serial,
                                                   const PLDTarget& target, const std::string& bitstream,
                                                   const Dialect& dialect);

  /// The dialect of an openocd from its "--version" text ("Open On-Chip
  /// Debugger 0.12.0"); the newest dialect when no version is found.
  static Dialect dialectFromVersion(std::string_view versionText);

  /// A Tcl word that reads back as exactly `value`: braces, brackets,
  /// dollars, quotes, semicolons, backslashes and white space are escaped
  /// one by one; the empty text becomes "{}".
  static std::string tclWord(std::string_view value);

  /// ceil(n / 8) bytes with flag i in bit i mod 8 of byte i div 8.
  static std::vector<std::uint8_t> packBits(const std::vector<bool>& bits);
};

}  // namespace quarnel
