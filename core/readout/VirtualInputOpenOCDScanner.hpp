#pragma once
// Virtual-input scans through openocd's Tcl port: instruction and data scan
// in one command text, the analyzer's instruction loaded again after it
// when both share one connection.

#include "readout/VirtualInputScanning.hpp"
#include "jtag/TclRun.hpp"

#include <chrono>
#include <optional>

namespace quarnel {

class VirtualInputOpenOCDScanner final : public VirtualInputScanning {
 public:
  VirtualInputOpenOCDScanner(std::uint32_t instruction, std::optional<std::uint32_t> restore, TclRun::Function run,
                             std::chrono::milliseconds limit = std::chrono::seconds(10));

  /// The one command text of a scan.
  std::string commandText(const Bytes& data, std::int64_t count) const;
  std::expected<Bytes, VirtualInputScanFailure> write(const Bytes& data, std::int64_t count) override;

 private:
  std::uint32_t instruction_;
  std::optional<std::uint32_t> restore_;
  TclRun::Function run_;
  std::chrono::milliseconds limit_;
};

}  // namespace quarnel
