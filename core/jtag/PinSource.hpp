#pragma once
// Where the live pin monitor takes its captures of the boundary register
// from: one interface over the FTDI chip driven directly, the vxJTAG
// adapter's own stream and an openocd session, with the set-up they are
// opened with and one reading they hand out.

#include "devices/BSDL.hpp"
#include "devices/BoundaryRegister.hpp"
#include "jtag/FTDIRoute.hpp"
#include "jtag/JTAGProbe.hpp"
#include "jtag/PinMonitor.hpp"
#include "usb/USBDevice.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

namespace quarnel {

struct PinSourceFailure;

/// Everything the pin monitor needs to run, built by the workspace.
struct PinMonitorSetup {
  std::vector<PinMonitor::Signal> signals;
  BoundaryRegister boundaryRegister;
  BSDL bsdl;
  JTAGProbe probe;
  std::optional<USBDevice> device;
  std::optional<std::filesystem::path> openocd;
  std::optional<std::uint32_t> expectedIDCODE;
  /// Present for boards driven natively over an FTDI chip.
  std::optional<FTDIRoute> ftdiRoute;
  friend bool operator==(const PinMonitorSetup&, const PinMonitorSetup&) = default;
};

/// One capture of the whole register as a source hands it out.
struct PinReading {
  std::vector<bool> bits;  ///< one per cell, cell 0 first
  /// Seconds since the source's own origin; none: the monitor's clock.
  std::optional<double> time;
  std::int64_t dropped = 0;
  /// How many captures the reading stands for; at least 1.
  std::int64_t captures = 1;
  friend bool operator==(const PinReading&, const PinReading&) = default;
};

/// The IDCODE rule both native sources hand to the chain builder: the
/// BSDL's instruction length for a chip its IDCODE pattern matches (the
/// version field ignored) or that is the target in its low 28 bits.
std::optional<std::int64_t> bsdlIRLength(std::uint32_t idcode, const BSDL& bsdl, std::uint32_t target);
/// A BSDL opcode as a number (first character most significant); none
/// with an X in it or more than `bits` digits of value.
std::optional<std::uint64_t> opcodeValue(const BSDL& bsdl, std::string_view instruction, int bits);
/// SAMPLE, else SAMPLE/PRELOAD.
std::optional<std::uint64_t> sampleOpcode(const BSDL& bsdl, int bits);
/// "0x%08x".
std::string idcodeText(std::uint32_t idcode);
/// Every IDCODE as idcodeText, joined by ", ".
std::string idcodeListText(const std::vector<std::uint32_t>& idcodes);
/// The chain's target: the expected IDCODE, else a lone device's, else 0.
std::uint32_t chainTarget(const std::optional<std::uint32_t>& expected, const std::vector<std::uint32_t>& idcodes);

class PinSource {
 public:
  virtual ~PinSource() = default;
  /// The IDCODE of the sampled chip as the chain showed it.
  virtual std::optional<std::uint32_t> foundIDCODE() const = 0;
  /// The next capture; blocks until it is there. A stop request ends a
  /// wait early.
  virtual std::expected<PinReading, PinSourceFailure> nextSample(std::stop_token stop) = 0;
  /// Ends sampling and releases the probe; cannot fail.
  virtual void close() = 0;
};

}  // namespace quarnel
