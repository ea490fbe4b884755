// Fuzz target: the build records kept under build/.reports, the instance
// counts a Vivado or Quartus script writes on the build host, a synthesized
// netlist's scope cells and the MachXO2 add-on's manifest read as values or
// failures, and a record that reads is written and read back as the same
// record. The first byte picks which.

#include "common/FuzzInput.hpp"
#include "flow/BuildRun.hpp"
#include "flow/InstanceUsage.hpp"
#include "flow/MachXO2Addon.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

namespace {

void buildRun(std::string_view bytes) {
  if (const auto run = fuzz::readsBack<BuildRun>(bytes, DateStrategy::iso8601)) {
    (void)run->bitstreamPath(true);
    (void)run->previousComparable({*run});
  }
}

void usage(const std::expected<InstanceUsage, InstanceUsage::Failure>& read) {
  if (!read) return (void)read.error().message();
  for (const auto& instance : read->instances) (void)InstanceUsage::rowForPath(instance.path, *read);
  fuzz::mustReadBack(*read);
}

void vendorReport(std::string_view bytes) { usage(InstanceUsage::fromVendorReport(bytes)); }
void netlist(std::string_view bytes) { usage(InstanceUsage::fromNetlist(bytes, bytes)); }
void addon(std::string_view bytes) { (void)decodeJsonText<MachXO2Addon>(bytes); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 4>{buildRun, vendorReport, netlist, addon});
}
