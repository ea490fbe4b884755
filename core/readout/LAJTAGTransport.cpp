/*
 * Reads the analyzer over JTAG by sending Tcl scan texts through the run function and decoding the
 * bits that come back. A successful open has to come first: it selects the instruction, then
 * measures offset_, where register data starts in a reply, and inputDelay_, how many bits late
 * scanned-in data reaches the register. Later calls use both to place commands and cut replies. A
 * reply answers the scan before it, so lastWasRead_ tracks whether the register may still hold
 * sample data. The public operations lock mutex_, which isn't recursive, so they must not call one
 * another.
 */
#include "readout/LAJTAGTransport.hpp"

#include "instruments/InstrumentConstants.hpp"
#include "jtag/OpenOCD.hpp"
#include "support/BitVector.hpp"

#include <algorithm>

namespace quarnel {

namespace C = InstrumentConstants;

namespace {

LATransportFailure badReply(std::string text) { return {LATransportFailure::BadReply{std::move(text)}}; }

std::string byteList(const LAProtocol::Bytes& bytes) {
  std::string text = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) text += (i ? ", " : "") + std::to_string(bytes[i]);
  return text + "]";
}

}  // namespace

// The register holds at least the 64-bit status word and is rounded up to whole bytes; a scan adds
// 8 bits of room for the measured shifts. A width of 10 gives 64 data bits and 72 scan bits, a
// width of 65 gives 72 and 80.
LAJTAGTransport::LAJTAGTransport(TclRun::Function run, std::uint32_t instruction, std::int64_t width,
                                 std::chrono::milliseconds roundTripLimit)
    : run_(std::move(run)),
      instruction_(instruction),
      width_(width),
      dataBits_((std::max<std::int64_t>(width, 64) + 7) / 8 * 8),
      roundTripLimit_(roundTripLimit) {}

// The register keeps the tail of the longer scan, so command bit 0 belongs at scan bit 8, and one
// bit earlier for each bit of input delay. With a delay of 2 it goes to scan bit 6. The delays of
// 0 to 4 that open accepts keep every position inside the vector.
LAProtocol::Bytes LAJTAGTransport::placeCommand(std::uint8_t code, std::uint64_t address) const {
  const auto command = LAProtocol::command(code, address, dataBits_);
  Bytes vector(static_cast<std::size_t>(scanBits() / 8), 0);
  for (std::int64_t i = 0; i < dataBits_; ++i)
    if (bitAt(command, i)) {
      const auto at = i + 8 - inputDelay_;
      vector[static_cast<std::size_t>(at / 8)] |= static_cast<std::uint8_t>(1u << (at % 8));
    }
  return vector;
}

std::expected<std::string, LATransportFailure> LAJTAGTransport::runScan(const std::string& text,
                                                                        const std::stop_token& stop) {
  if (stop.stop_requested()) return std::unexpected(LATransportFailure{LATransportFailure::Cancelled{}});
  // The deadline starts afresh with each text, so a long read is limited per batch and not as a
  // whole.
  auto reply = run_(text, std::chrono::steady_clock::now() + roundTripLimit_, stop);
  if (reply) return std::move(*reply);
  switch (reply.error().kind) {
    case TclRun::Failure::Kind::timedOut: return std::unexpected(LATransportFailure{LATransportFailure::NoAnswer{}});
    case TclRun::Failure::Kind::cancelled: return std::unexpected(LATransportFailure{LATransportFailure::Cancelled{}});
    case TclRun::Failure::Kind::failed: break;
  }
  return std::unexpected(LATransportFailure{LATransportFailure::IO{reply.error().text}});
}

std::expected<LAProtocol::Bytes, LATransportFailure> LAJTAGTransport::readReply(const std::string& reply) const {
  auto bits = OpenOCD::replyBits(reply, scanBits());
  if (!bits) return std::unexpected(badReply(reply));
  return std::move(*bits);
}

std::expected<LAProtocol::Bytes, LATransportFailure> LAJTAGTransport::scanCommand(std::uint8_t code,
                                                                                  const std::stop_token& stop) {
  auto reply = runScan(OpenOCD::drscanCommand(placeCommand(code, 0), scanBits()), stop);
  if (!reply) return std::unexpected(reply.error());
  return readReply(*reply);
}

std::expected<void, LATransportFailure> LAJTAGTransport::open(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  // A JTAG reset also replaces the loaded instruction, so the instruction scan has to come last.
  for (const auto& text : {std::string("pathmove RESET"), std::string("pathmove IDLE"),
                           OpenOCD::irscanInstruction(instruction_)})
    if (auto done = runScan(text, stop); !done) return std::unexpected(done.error());
  Bytes reply;
  // The first reply holds what the register captured before the status command arrived; the second
  // one answers it.
  for (int i = 0; i < 2; ++i) {
    auto scanned = scanCommand(C::commandStatus, stop);
    if (!scanned) return std::unexpected(scanned.error());
    reply = std::move(*scanned);
  }
  const auto found = LAProtocol::findStatus(reply, scanBits());
  if (!found) return std::unexpected(LATransportFailure::protocol(found.error()));
  if (found->offset > 4) return std::unexpected(LATransportFailure::protocol({LAProtocol::Failure::NoMagic{}}));

  Bytes probe(static_cast<std::size_t>(scanBits() / 8), 0);
  // Four set bits at the front are the marker. With a delay of up to 4 they pass right through,
  // and the register is left holding zeros.
  probe[0] = 0x0F;
  auto probed = runScan(OpenOCD::drscanCommand(probe, scanBits()), stop);
  if (!probed) return std::unexpected(probed.error());
  auto bits = readReply(*probed);
  if (!bits) return std::unexpected(bits.error());
  std::int64_t delay = -1;
  // Register data fills dataBits_ bits from the offset, and the marker follows it, later by the
  // input delay. With 64 data bits and an offset of 1 the search starts at bit 65, and a first set
  // bit at 67 means a delay of 2.
  for (auto p = dataBits_ + found->offset; p <= dataBits_ + 7; ++p)
    if (bitAt(*bits, p)) {
      delay = p - dataBits_ - found->offset;
      break;
    }
  if (delay < 0 || delay > 4) return std::unexpected(badReply("no marker in " + byteList(*bits)));
  offset_ = found->offset;
  inputDelay_ = delay;
  lastWasRead_ = false;
  return {};
}

std::expected<LAProtocol::Bytes, LATransportFailure> LAJTAGTransport::statusReply(const std::stop_token& stop) {
  Bytes reply;
  // After a sample read the next reply may still carry sample data, so the status needs a second
  // scan.
  for (int i = 0; i < (lastWasRead_ ? 2 : 1); ++i) {
    auto scanned = scanCommand(C::commandStatus, stop);
    if (!scanned) return std::unexpected(scanned.error());
    reply = std::move(*scanned);
  }
  lastWasRead_ = false;
  return reply;
}

std::expected<LAProtocol::Status, LATransportFailure> LAJTAGTransport::readStatus(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  auto reply = statusReply(stop);
  if (!reply) return std::unexpected(reply.error());
  auto status = LAProtocol::decodeStatus(LAProtocol::word(*reply, offset_, 64));
  if (!status) return std::unexpected(LATransportFailure::protocol(status.error()));
  return *status;
}

std::expected<void, LATransportFailure> LAJTAGTransport::sendCommand(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  auto reply = scanCommand(C::commandArm, stop);
  if (!reply) return std::unexpected(reply.error());
  lastWasRead_ = false;
  return {};
}

std::expected<std::vector<LAProtocol::Bytes>, LATransportFailure> LAJTAGTransport::readSamples(
    std::int64_t start, std::int64_t count, std::int64_t depth, const std::function<void(std::int64_t)>& progress,
    std::stop_token stop) {
  std::lock_guard lock(mutex_);
  count = std::max<std::int64_t>(count, 0);
  depth = std::max<std::int64_t>(depth, 1);
  // Set before the first scan, so a read that ends halfway makes the next status scan twice.
  lastWasRead_ = true;
  std::vector<Bytes> samples;
  samples.reserve(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
  // n samples take n + 1 scans: each reply carries the sample the scan before asked for.
  std::int64_t replies = 0;
  // The bound includes count because of the extra scan. 100 samples go out as batches of 64 and 37
  // scans, with progress 63 and then 100. A count of 0 still sends the closing status scan.
  for (std::int64_t first = 0; first <= count; first += scansPerBatch) {
    const auto last = std::min(first + scansPerBatch, count + 1);
    std::vector<std::string> scans;
    for (auto i = first; i < last; ++i) {
      const auto command = i < count ? placeCommand(C::commandRead, static_cast<std::uint64_t>((start + i) % depth))
                                     : placeCommand(C::commandStatus, 0);
      scans.push_back(OpenOCD::drscanCommand(command, scanBits()));
    }
    auto reply = runScan(OpenOCD::listCommand(scans), stop);
    if (!reply) return std::unexpected(reply.error());
    const auto items = OpenOCD::tclWords(*reply);
    // A missing or extra item would shift the samples after it against their addresses.
    if (static_cast<std::int64_t>(items.size()) != last - first) return std::unexpected(badReply(*reply));
    for (const auto& item : items) {
      auto bits = readReply(item);
      if (!bits) return std::unexpected(bits.error());
      if (replies++ > 0) samples.push_back(LAProtocol::bits(*bits, offset_, width_));
    }
    if (progress) progress(std::max<std::int64_t>(replies - 1, 0));
  }
  lastWasRead_ = false;
  return samples;
}

}  // namespace quarnel
