/*
 * Turns the transport's read callbacks into a blocking queue of chunks. received() and end() run
 * on the transport's side, nextChunk() takes from the other, and mutex_ guards the queue and the
 * end state between them. open() claims the interface before it starts reading, and close() shares
 * end() with read failures, so the first ending recorded is the one reported.
 */
#include "jtag/VXJTAGUSBLink.hpp"

#include "usb/LibUSBTransport.hpp"

#include <algorithm>

namespace quarnel {
namespace {

using Status = USBTransport::Status;

}  // namespace

ByteLink::Failure VXJTAGUSBLink::failure(const USBTransport::Result& result) {
  switch (result.status) {
    case Status::busy:
    case Status::access: return {Failure::InUse{}};
    case Status::noDevice: return {Failure::Unplugged{}};
    case Status::notFound: return {Failure::NotFound{}};
    case Status::timeout: return {Failure::Failed{"the USB request timed out"}};
    case Status::ok:
    case Status::other: break;
  }
  return {Failure::Failed{result.detail.empty() ? "USB error" : result.detail}};
}

// The position in device.interfaces serves as the interface number, so that list has to be in
// interface order.
std::optional<std::int64_t> VXJTAGUSBLink::findInterface(const USBDevice& device) {
  const auto found = std::ranges::find(device.interfaces, interfaceName);
  if (found == device.interfaces.end()) return std::nullopt;
  return std::int64_t(found - device.interfaces.begin());
}

std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure> VXJTAGUSBLink::openDevice(const USBDevice& device) {
  const auto number = findInterface(device);
  if (!number) return std::unexpected(Failure{Failure::NotFound{}});
  auto transport = LibUSBTransport::find(device.locationID, device.vendorID, *number);
  if (!transport) return std::unexpected(Failure{Failure::NotFound{}});
  auto link = open(std::move(transport), *number);
  if (!link) return std::unexpected(link.error());
  return std::shared_ptr<ByteLink>(std::move(*link));
}

std::expected<std::shared_ptr<VXJTAGUSBLink>, ByteLink::Failure> VXJTAGUSBLink::open(
    std::unique_ptr<USBTransport> transport, std::int64_t interfaceNumber) {
  if (const auto claimed = transport->claim(interfaceNumber); claimed.status != Status::ok) {
    transport->close();
    return std::unexpected(failure(claimed));
  }
  std::shared_ptr<VXJTAGUSBLink> link(new VXJTAGUSBLink(std::move(transport)));
  // The callbacks hold a plain pointer, since a shared_ptr kept by the transport the link owns
  // would form a cycle. The destructor stops reading before the link goes away.
  auto* raw = link.get();
  const auto started = raw->transport_->startReading(
      inEndpoint, readSize, readsInFlight,
      {[raw](std::span<const std::uint8_t> chunk) { raw->received(chunk); },
       [raw](const USBTransport::Result& result) { raw->end(failure(result)); }});
  if (started.status != Status::ok) return std::unexpected(failure(started));
  return link;
}

VXJTAGUSBLink::~VXJTAGUSBLink() {
  close();
  transport_->stopReading();
  transport_->close();
}

void VXJTAGUSBLink::received(std::span<const std::uint8_t> chunk) {
  {
    std::lock_guard lock(mutex_);
    // Chunks that arrive after the end are dropped.
    if (closed_) return;
    chunks_.emplace_back(chunk.begin(), chunk.end());
  }
  arrived_.notify_all();
}

void VXJTAGUSBLink::end(std::optional<Failure> failure) {
  {
    std::lock_guard lock(mutex_);
    if (!end_) end_ = std::move(failure);
    closed_ = true;
  }
  arrived_.notify_all();
}

std::expected<void, ByteLink::Failure> VXJTAGUSBLink::send(std::span<const std::uint8_t> bytes) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(Failure{Failure::Unplugged{}});
  }
  // The lock is released by now, so a send that takes up to its two-second limit does not hold up
  // reception.
  const auto result = transport_->bulkOut(outEndpoint, bytes, sendTimeout);
  if (result.status != Status::ok) return std::unexpected(failure(result));
  return {};
}

std::expected<std::optional<Bytes>, ByteLink::Failure> VXJTAGUSBLink::nextChunk() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !chunks_.empty() || end_; });
  // Queued chunks go out before the end is reported, so data received ahead of a failure is not
  // lost.
  if (!chunks_.empty()) {
    auto chunk = std::move(chunks_.front());
    chunks_.pop_front();
    return chunk;
  }
  // The outer optional says the stream ended; the inner one holds a failure, or nothing after
  // close().
  if (*end_) return std::unexpected(**end_);
  return std::optional<Bytes>{};
}

void VXJTAGUSBLink::close() { end(std::nullopt); }

}  // namespace quarnel
