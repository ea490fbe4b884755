/*
 * Provides continuous reading for transports without queued reads, by looping over bulkIn() on a
 * thread that stopReading() ends.
 */
#include "usb/USBTransport.hpp"

#include <vector>

namespace quarnel {
namespace {

// Reads wait this long at a time so that a stop is noticed.
constexpr std::chrono::milliseconds readSlice{100};

}  // namespace

USBTransport::Result USBTransport::startReading(std::uint8_t endpoint, std::size_t size, std::size_t,
                                                Reading reading) {
  // Ends an earlier read first, so two threads never share reader_.
  stopReading();
  reader_ = std::jthread([this, endpoint, size, reading = std::move(reading)](std::stop_token stop) {
    std::vector<std::uint8_t> buffer(size);
    while (!stop.stop_requested()) {
      const auto result = bulkIn(endpoint, buffer, readSlice);
      // A timeout is normal on a quiet endpoint and may carry bytes, which are delivered below.
      if (result.status != Status::ok && result.status != Status::timeout) {
        if (!stop.stop_requested()) reading.failed(result);
        return;
      }
      if (result.transferred > 0 && !stop.stop_requested())
        reading.chunk(std::span<const std::uint8_t>(buffer.data(), result.transferred));
    }
  });
  return {};
}

void USBTransport::stopReading() {
  if (!reader_.joinable()) return;
  // The join can take up to one read slice, plus any running delivery.
  reader_.request_stop();
  reader_.join();
}

}  // namespace quarnel
