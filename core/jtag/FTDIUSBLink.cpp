/*
 * Carries MPSSE bytes and vendor requests between a driver and one channel of an FTDI chip.
 * Opening claims the channel on a transport, and the constructor then takes from that transport
 * the chip variant and the packet size that reading relies on. Control requests, writes, reads and
 * closing share one mutex, and all but closing first check that the link is neither closed nor
 * unplugged. A read gathers answer bytes, stripped of their status bytes, in a pending buffer
 * until the wanted count is there or the time is up; what it doesn't hand out stays for the next
 * read.
 */
#include "jtag/FTDIUSBLink.hpp"

#include "support/UserFolders.hpp"
#include "usb/LibUSBTransport.hpp"

#include <algorithm>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Status = USBTransport::Status;

constexpr std::uint16_t ftdiVendor = 0x0403;
constexpr std::uint8_t vendorOut = 0x40;  // vendor request, host to device
constexpr std::size_t writeChunk = 65536;
constexpr std::size_t receiveBuffer = 16384;
// A read close to its deadline still waits this long per USB request,
// instead of spinning with zero-length waits.
constexpr auto readFloor = 50ms;

}  // namespace

std::string FTDIUSBLink::Failure::Failed::message() const {
  return "The FTDI chip didn't answer: " + text;
}
std::string FTDIUSBLink::Failure::NotFound::message() const {
  return "The FTDI chip's JTAG channel wasn't found.";
}
std::string FTDIUSBLink::Failure::InUse::message() const {
  return "Another program is using the FTDI chip's JTAG channel.";
}
std::string FTDIUSBLink::Failure::NoPermission::message() const {
  return "This user may not open the FTDI chip: install a udev rule such as "
         "SUBSYSTEM==\"usb\", ATTRS{idVendor}==\"0403\", MODE=\"0660\", TAG+=\"uaccess\" "
         "in /etc/udev/rules.d/ and plug the board in again.";
}
std::string FTDIUSBLink::Failure::message() const { return messageOf(value); }

std::string FTDIUSBLink::Failure::text() const {
  return std::visit(Overloaded{
                        [](const Failed& c) { return caseText("failed", c.text); },
                        [](const NotFound&) { return caseText("notFound"); },
                        [](const InUse&) { return caseText("inUse"); },
                        [](const NoPermission&) { return caseText("noPermission"); },
                    },
                    value);
}

// Meant for a result already known to have failed: a status of ok isn't rejected but comes out as
// Failed with the result's detail.
FTDIUSBLink::Failure FTDIUSBLink::failureFor(const USBTransport::Result& result) {
  switch (result.status) {
    case Status::busy: return {Failure::InUse{}};
    case Status::noDevice:
    case Status::notFound: return {Failure::NotFound{}};
    case Status::access: return {Failure::NoPermission{}};
    case Status::timeout: return {Failure::Failed{"the USB request timed out"}};
    case Status::ok:
    case Status::other: break;
  }
  return {Failure::Failed{result.detail}};
}

Bytes FTDIUSBLink::stripStatus(std::span<const std::uint8_t> received, std::size_t packetSize) {
  Bytes payload;
  payload.reserve(received.size());
  // Packets are cut at fixed steps from the first byte, so the span must begin on a packet
  // boundary and packetSize must not be zero, or the loop would never advance. With 64-byte
  // packets, 100 received bytes split into 64 and 36 and give 62 + 34 = 96 payload bytes.
  for (std::size_t at = 0; at < received.size(); at += packetSize) {
    const std::size_t piece = std::min(packetSize, received.size() - at);
    // A piece of two bytes or fewer is status alone, which the chip also sends when it has no data
    // waiting.
    if (piece > 2) payload.insert(payload.end(), received.begin() + at + 2, received.begin() + at + piece);
  }
  return payload;
}

std::expected<std::unique_ptr<MPSSELink>, FTDIUSBLink::Failure> FTDIUSBLink::openDevice(
    const USBDevice& device, std::int64_t channel) {
  if (isTestEnvironment()) return std::unexpected(Failure{Failure::NotFound{}});
  auto transport = LibUSBTransport::find(device.locationID, ftdiVendor, channel);
  if (!transport) return std::unexpected(Failure{Failure::NotFound{}});
  auto link = open(std::move(transport), channel);
  if (!link) return std::unexpected(link.error());
  return std::unique_ptr<MPSSELink>(std::move(*link));
}

std::expected<std::unique_ptr<FTDIUSBLink>, FTDIUSBLink::Failure> FTDIUSBLink::open(
    std::unique_ptr<USBTransport> transport, std::int64_t channel) {
  // When the claim fails, the transport is still owned by the parameter and is destroyed on
  // return; no link comes into being.
  if (const auto claimed = transport->claim(channel); claimed.status != Status::ok)
    return std::unexpected(failureFor(claimed));
  return std::unique_ptr<FTDIUSBLink>(new FTDIUSBLink(std::move(transport), channel));
}

FTDIUSBLink::FTDIUSBLink(std::unique_ptr<USBTransport> transport, std::int64_t channel)
    : transport_(std::move(transport)), channel_(channel) {
  // Release 5.00 is the full-speed FT2232C/D family; unknown means high speed.
  variant_ = transport_->bcdDevice() == 0x0500 ? MPSSE::Variant::fullSpeed : MPSSE::Variant::highSpeed;
  // A reported size of 2 or less would leave no payload behind the status bytes, so the usual bulk
  // size for the speed is used instead: 64 bytes at full speed, 512 at high speed.
  const std::size_t reported = transport_->maxPacketSize(inEndpoint(channel_));
  packetSize_ = reported > 2 ? reported : variant_ == MPSSE::Variant::fullSpeed ? 64 : 512;
}

FTDIUSBLink::~FTDIUSBLink() { close(); }

// Called with mutex_ held, since it reads and sets the state flags. Being unplugged is remembered:
// once seen, later calls fail the same way whatever the transport reports. Closed is tested first,
// so a link that is both reports "closed".
std::expected<void, JTAGScanFailure> FTDIUSBLink::usable() {
  if (closed_) return std::unexpected(JTAGScanFailure::link("closed"));
  if (unplugged_ || transport_->unplugged()) {
    unplugged_ = true;
    return std::unexpected(JTAGScanFailure::link("the board was unplugged"));
  }
  return {};
}

// Only noDevice marks the link as unplugged for good. After another failure, such as a timeout,
// the next call may try again.
JTAGScanFailure FTDIUSBLink::failed(const USBTransport::Result& result) {
  if (result.status == Status::noDevice) {
    unplugged_ = true;
    return JTAGScanFailure::link("the board was unplugged");
  }
  return JTAGScanFailure::link(failureFor(result).message());
}

std::expected<void, JTAGScanFailure> FTDIUSBLink::control(std::uint8_t request,
                                                         std::uint16_t value) {
  std::lock_guard lock(mutex_);
  if (auto ok = usable(); !ok) return ok;
  // The request's index names the channel counted from 1, as FTDI's vendor requests expect it:
  // channel 0 sends 1 and channel 1 sends 2.
  const auto result =
      transport_->control(vendorOut, request, value, std::uint16_t(channel_ + 1), 2000ms);
  if (result.status != Status::ok) return std::unexpected(failed(result));
  return {};
}

std::expected<void, JTAGScanFailure> FTDIUSBLink::write(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (auto ok = usable(); !ok) return ok;
  // Each chunk is a request with its own 5 s limit, so a long write may take longer in total:
  // 150000 bytes go out as 65536, 65536 and 18928. When one fails, the chunks before it have
  // already gone out and are not taken back.
  for (std::size_t at = 0; at < bytes.size(); at += writeChunk) {
    const auto chunk = bytes.subspan(at, std::min(writeChunk, bytes.size() - at));
    const auto result = transport_->bulkOut(outEndpoint(channel_), chunk, 5000ms);
    if (result.status != Status::ok) return std::unexpected(failed(result));
  }
  return {};
}

std::expected<Bytes, JTAGScanFailure> FTDIUSBLink::read(std::int64_t count,
                                                       std::chrono::nanoseconds timeout) {
  // The deadline is set before the lock is taken, so time spent waiting for another call counts
  // against the timeout.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::lock_guard lock(mutex_);
  if (auto ok = usable(); !ok) return std::unexpected(ok.error());
  Bytes buffer;
  while (true) {
    const std::size_t held = pending_.size() - pendingStart_;
    // Held bytes are checked before the deadline, so even a zero timeout returns an answer that
    // has already arrived, and a count of 0 returns an empty one without a USB request.
    if (held >= std::size_t(std::max<std::int64_t>(count, 0))) {
      const auto first = pending_.begin() + std::ptrdiff_t(pendingStart_);
      Bytes answer(first, first + count);
      // Taken bytes are skipped by moving the offset, which saves shifting the rest on every small
      // read. With 10 bytes held, a read of 4 sets the offset to 4, and a read of 6 then empties
      // the buffer and resets it.
      pendingStart_ += std::size_t(count);
      if (pendingStart_ == pending_.size()) pending_.clear(), pendingStart_ = 0;
      return answer;
    }
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= 0ns) {
      pending_.clear(), pendingStart_ = 0;  // a partial answer is worth nothing
      return std::unexpected(JTAGScanFailure::timeout());
    }
    buffer.resize(receiveBuffer);
    // The time left is rounded up to whole milliseconds and raised to the floor: with 3 ms left
    // the request still waits up to 50 ms, so a read can end somewhat after its deadline. An
    // answer that completes in that last wait still counts.
    const auto wait = std::max(std::chrono::ceil<std::chrono::milliseconds>(left),
                               std::chrono::milliseconds(readFloor));
    const auto result = transport_->bulkIn(inEndpoint(channel_), buffer, wait);
    // A timed-out request is no error here, since it may have delivered part of the data; the
    // count and the deadline decide whether the loop goes on.
    if (result.status != Status::ok && result.status != Status::timeout)
      return std::unexpected(failed(result));
    if (pendingStart_ > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(pendingStart_));
      pendingStart_ = 0;
    }
    // Status bytes are stripped per request, before the payload joins the pending bytes, because
    // packet boundaries are lost afterwards. The receive buffer of 16384 bytes is a multiple of
    // both 64 and 512, so a full one ends on a packet boundary at these sizes.
    const auto payload =
        stripStatus(std::span(buffer).first(std::min(result.transferred, buffer.size())), packetSize_);
    pending_.insert(pending_.end(), payload.begin(), payload.end());
  }
}

void FTDIUSBLink::close() {
  // A running read keeps the lock until it returns, so closing waits for it and doesn't interrupt
  // it.
  std::lock_guard lock(mutex_);
  if (closed_) return;
  closed_ = true;
  transport_->close();
}

}  // namespace quarnel
