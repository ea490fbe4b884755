/*
 * Runs a scan as a single Tcl script and converts the text that comes back into bytes. The write
 * method builds the script, runs it with a deadline and has the reply parsed for the expected bit
 * count. Run errors become IO failures, and text that doesn't parse becomes a BadReply carrying
 * that text.
 */
#include "readout/VirtualInputOpenOCDScanner.hpp"

#include "jtag/OpenOCD.hpp"
#include "support/Failure.hpp"

namespace quarnel {

std::string VirtualInputScanFailure::message() const { return messageOf(value); }

VirtualInputOpenOCDScanner::VirtualInputOpenOCDScanner(std::uint32_t instruction,
                                                       std::optional<std::uint32_t> restore, TclRun::Function run,
                                                       std::chrono::milliseconds limit)
    : instruction_(instruction), restore_(restore), run_(std::move(run)), limit_(limit) {}

std::string VirtualInputOpenOCDScanner::commandText(const Bytes& data, std::int64_t count) const {
  const auto scan = OpenOCD::drscanCommand(data, count);
  const auto select = OpenOCD::irscanInstruction(instruction_);
  // A Tcl script results in the value of its last command, so here the data scan must come last.
  // The longer form ends with a one-argument set for the same reason: it yields the stored bits,
  // not the result of the second instruction scan.
  if (!restore_) return select + "; " + scan;
  // The captured bits wait in a variable while the analyzer's instruction is loaded again.
  return select + "; set quarnel_vin [" + scan + "]; " + OpenOCD::irscanInstruction(*restore_) + "; set quarnel_vin";
}

std::expected<VirtualInputScanning::Bytes, VirtualInputScanFailure> VirtualInputOpenOCDScanner::write(
    const Bytes& data, std::int64_t count) {
  // The deadline is taken anew for each scan.
  auto reply = run_(commandText(data, count), std::chrono::steady_clock::now() + limit_, {});
  if (!reply) {
    const auto& failure = reply.error();
    const auto text = failure.kind == TclRun::Failure::Kind::timedOut ? "openocd didn't answer in time (" + failure.text + ")"
                                                                      : failure.text;
    return std::unexpected(VirtualInputScanFailure{VirtualInputScanFailure::IO{text}});
  }
  auto bits = OpenOCD::replyBits(*reply, count);
  if (!bits) return std::unexpected(VirtualInputScanFailure{VirtualInputScanFailure::BadReply{*reply}});
  return std::move(*bits);
}

}  // namespace quarnel
