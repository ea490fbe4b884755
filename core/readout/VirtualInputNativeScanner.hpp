#pragma once
// Virtual-input scans through the vxJTAG adapter's own protocol: the
// instruction and data scans go out as one batch request.

#include "readout/VirtualInputScanning.hpp"
#include "jtag/VXJTAGClient.hpp"

#include <memory>

namespace quarnel {

class VirtualInputNativeScanner final : public VirtualInputScanning {
 public:
  /// The client is shared, not owned: its owner closes it.
  VirtualInputNativeScanner(std::shared_ptr<VXJTAGClient> client, std::int64_t irLength, std::uint32_t instruction);

  /// The instruction scan and the data scan, in this order.
  std::vector<std::pair<VXJTAG::Command, Bytes>> commands(const Bytes& data, std::int64_t count) const;
  std::expected<Bytes, VirtualInputScanFailure> write(const Bytes& data, std::int64_t count) override;

 private:
  std::shared_ptr<VXJTAGClient> client_;
  std::int64_t irLength_;
  std::uint32_t instruction_;
};

}  // namespace quarnel
