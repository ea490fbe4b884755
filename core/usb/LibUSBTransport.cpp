/*
 * Finds a USB device by location, vendor and interface, then runs control and bulk transfers on it
 * through libusb. `find` keeps a reference to the device, `claim` opens the handle that the
 * transfers use, and `close` undoes both. Blocking transfers pass their libusb code through
 * `result`, which turns it into a status and remembers an unplugged device. Continuous reading
 * instead keeps several transfers queued in `Reads`, whose completions hand data to the caller's
 * callbacks and queue themselves again until a stop or an error.
 */
#include "usb/LibUSBTransport.hpp"

#include "usb/USBBus.hpp"

#include <libusb.h>

#include <algorithm>
#include <sys/time.h>
#include <mutex>
#include <thread>
#include <vector>
#include <utility>

namespace quarnel {
namespace {

// Compares the number each descriptor carries, not its position in the array, since interface
// numbers need not match positions. A device without an active configuration counts as not having
// the interface.
bool hasInterface(libusb_device* device, std::int64_t number) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
  bool found = false;
  for (int i = 0; i < config->bNumInterfaces && !found; ++i)
    for (int a = 0; a < config->interface[i].num_altsetting; ++a)
      found = found || config->interface[i].altsetting[a].bInterfaceNumber == number;
  libusb_free_config_descriptor(config);
  return found;
}

// Zero and negative timeouts become 1 ms and 250 ms stays 250, so no blocking transfer here waits
// without limit.
unsigned milliseconds(std::chrono::milliseconds timeout) {
  // libusb takes 0 as "no limit".
  return unsigned(std::max<std::int64_t>(timeout.count(), 1));
}

}  // namespace

// Returns the first match, not yet opened, or null when there is no context, no list or no match.
std::unique_ptr<LibUSBTransport> LibUSBTransport::find(std::uint32_t locationID,
                                                       std::uint16_t vendorID,
                                                       std::int64_t interfaceNumber) {
  libusb_context* usb = USBBus::context();
  if (!usb) return nullptr;
  libusb_device** list = nullptr;
  const auto count = libusb_get_device_list(usb, &list);
  std::unique_ptr<LibUSBTransport> found;
  for (ssize_t i = 0; i < count && !found; ++i) {
    libusb_device_descriptor descriptor{};
    if (USBBus::locationOf(list[i]) != locationID) continue;
    if (libusb_get_device_descriptor(list[i], &descriptor) != 0) continue;
    if (descriptor.idVendor != vendorID || !hasInterface(list[i], interfaceNumber)) continue;
    // The extra reference keeps the device alive when the list is freed below, which drops the
    // list's own reference to each entry; `close` gives it back.
    found.reset(new LibUSBTransport(libusb_ref_device(list[i])));
  }
  // A negative count is an error code, and then there is no list to free.
  if (count >= 0) libusb_free_device_list(list, 1);
  return found;
}

LibUSBTransport::LibUSBTransport(libusb_device* device) : device_(device) {}

LibUSBTransport::~LibUSBTransport() { close(); }

// The byte count is passed on with a failure too: a write of 512 bytes that times out after 128
// gives `timeout` with 128 transferred.
USBTransport::Result LibUSBTransport::result(int code, std::size_t transferred) {
  Result out{Status::ok, transferred, {}};
  switch (code) {
    case LIBUSB_SUCCESS: break;
    case LIBUSB_ERROR_TIMEOUT: out.status = Status::timeout; break;
    case LIBUSB_ERROR_NO_DEVICE:
      out.status = Status::noDevice;
      unplugged_ = true;
      break;
    case LIBUSB_ERROR_NOT_FOUND: out.status = Status::notFound; break;
    case LIBUSB_ERROR_BUSY: out.status = Status::busy; break;
    case LIBUSB_ERROR_ACCESS: out.status = Status::access; break;
    default:
      out.status = Status::other;
      out.detail = libusb_error_name(code);
  }
  return out;
}

// When opening succeeds but claiming fails, the handle stays open until `close`, which releases an
// interface only if `claimed_` was set.
USBTransport::Result LibUSBTransport::claim(std::int64_t number) {
  if (const int code = libusb_open(device_, &handle_); code != 0) {
    handle_ = nullptr;
    return result(code);
  }
  // A kernel driver (ftdi_sio for FTDI chips) may hold the interface;
  // libusb gives it back when the interface is released.
  libusb_set_auto_detach_kernel_driver(handle_, 1);
  if (const int code = libusb_claim_interface(handle_, int(number)); code != 0) return result(code);
  claimed_ = int(number);
  return {};
}

std::uint16_t LibUSBTransport::bcdDevice() {
  libusb_device_descriptor descriptor{};
  return libusb_get_device_descriptor(device_, &descriptor) == 0 ? descriptor.bcdDevice : 0;
}

// libusb reports errors as negative numbers, which become 0 here, so a caller must expect 0 before
// dividing by the size.
std::size_t LibUSBTransport::maxPacketSize(std::uint8_t endpoint) {
  return std::size_t(std::max(0, libusb_get_max_packet_size(device_, endpoint)));
}

USBTransport::Result LibUSBTransport::control(std::uint8_t requestType, std::uint8_t request,
                                                   std::uint16_t value, std::uint16_t index,
                                                   std::chrono::milliseconds timeout) {
  const int code = libusb_control_transfer(handle_, requestType, request, value, index, nullptr, 0,
                                           milliseconds(timeout));
  // A control transfer returns its byte count on success, so only negative values are error codes.
  return result(code < 0 ? code : 0);
}

USBTransport::Result LibUSBTransport::bulkOut(std::uint8_t endpoint,
                                                   std::span<const std::uint8_t> data,
                                                   std::chrono::milliseconds timeout) {
  int moved = 0;
  // libusb has one signature for both directions, hence the cast; on an OUT endpoint it only reads
  // the buffer.
  const int code = libusb_bulk_transfer(handle_, endpoint, const_cast<std::uint8_t*>(data.data()),
                                        int(data.size()), &moved, milliseconds(timeout));
  return result(code, std::size_t(moved));
}

// A short packet ends the transfer successfully, so an `ok` result may hold fewer bytes than the
// buffer, even none: go by the transferred count.
USBTransport::Result LibUSBTransport::bulkIn(std::uint8_t endpoint,
                                                  std::span<std::uint8_t> buffer,
                                                  std::chrono::milliseconds timeout) {
  int moved = 0;
  const int code = libusb_bulk_transfer(handle_, endpoint, buffer.data(), int(buffer.size()),
                                        &moved, milliseconds(timeout));
  return result(code, std::size_t(moved));
}

// One continuous read: its transfers, each with its own buffer, and the
// thread that handles their completions. A transfer is resubmitted and
// the transfers are cancelled under one lock, so that none is submitted
// again after the cancel and left pending for ever.
struct LibUSBTransport::Reads {
  LibUSBTransport* owner = nullptr;
  Reading reading;
  std::vector<libusb_transfer*> transfers;
  std::vector<std::vector<std::uint8_t>> buffers;
  std::mutex mutex;
  // Transfers submitted whose completion hasn't been handled yet; buffers and transfers may be
  // freed only once it is 0. Guarded by `mutex`, as is `stopping`.
  std::size_t pending = 0;
  bool stopping = false;
  std::jthread events;

  /// Stops resubmitting and cancels what is pending; false when already stopping.
  bool stop() {
    std::scoped_lock lock(mutex);
    // Only the first caller gets true, so `failed` is called at most once, and not at all after a
    // requested stop.
    if (std::exchange(stopping, true)) return false;
    for (auto* transfer : transfers) libusb_cancel_transfer(transfer);
    return true;
  }

  bool done() {
    std::scoped_lock lock(mutex);
    return stopping && pending == 0;
  }

  static void completed(libusb_transfer* transfer) { static_cast<Reads*>(transfer->user_data)->complete(transfer); }

  // Runs on the event thread only.
  void complete(libusb_transfer* transfer) {
    int code = LIBUSB_SUCCESS;
    if (transfer->status == LIBUSB_TRANSFER_COMPLETED) {
      // The callback runs without the lock, so a slow one doesn't block `stop`. Empty completions
      // are queued again without a call.
      if (transfer->actual_length > 0 && !isStopping())
        reading.chunk(std::span<const std::uint8_t>(transfer->buffer, std::size_t(transfer->actual_length)));
      std::scoped_lock lock(mutex);
      // If a stop came first, `code` remains success and the transfer just leaves the count, with
      // nothing reported.
      if (!stopping && (code = libusb_submit_transfer(transfer)) == 0) return;
      --pending;
    } else {
      std::scoped_lock lock(mutex);
      --pending;
      if (transfer->status == LIBUSB_TRANSFER_CANCELLED || stopping) return;
      // Translates the transfer status into a libusb error code, so that `result` serves both
      // kinds of failure.
      code = transfer->status == LIBUSB_TRANSFER_NO_DEVICE  ? LIBUSB_ERROR_NO_DEVICE
             : transfer->status == LIBUSB_TRANSFER_TIMED_OUT ? LIBUSB_ERROR_TIMEOUT
             : transfer->status == LIBUSB_TRANSFER_OVERFLOW  ? LIBUSB_ERROR_OVERFLOW
             : transfer->status == LIBUSB_TRANSFER_STALL     ? LIBUSB_ERROR_PIPE
                                                             : LIBUSB_ERROR_IO;
    }
    // `stop` takes the mutex again, which isn't recursive, so the locks above must have ended by
    // here.
    if (code != LIBUSB_SUCCESS && stop()) reading.failed(owner->result(code));
  }

  bool isStopping() {
    std::scoped_lock lock(mutex);
    return stopping;
  }
};

USBTransport::Result LibUSBTransport::startReading(std::uint8_t endpoint, std::size_t size, std::size_t inFlight,
                                                   Reading reading) {
  stopReading();
  libusb_context* usb = USBBus::context();
  if (!handle_ || !usb) return result(LIBUSB_ERROR_NO_DEVICE);
  reads_ = std::make_unique<Reads>();
  reads_->owner = this;
  reads_->reading = std::move(reading);
  int failed = LIBUSB_SUCCESS;
  {
    // Holding the lock makes an early completion wait until its transfer is counted in `pending`.
    std::scoped_lock lock(reads_->mutex);
    for (std::size_t i = 0; i < std::max<std::size_t>(inFlight, 1) && failed == LIBUSB_SUCCESS; ++i) {
      // Growing the outer vector moves the inner ones but not their heap storage, so pointers
      // given to earlier transfers stay valid.
      auto& buffer = reads_->buffers.emplace_back(size);
      auto* transfer = libusb_alloc_transfer(0);
      if (!transfer) {
        failed = LIBUSB_ERROR_NO_MEM;
        break;
      }
      // No time limit: a read waits for the device as long as reading lasts.
      libusb_fill_bulk_transfer(transfer, handle_, endpoint, buffer.data(), int(size), &Reads::completed,
                                reads_.get(), 0);
      // Stored before submitting, so that `stopReading` frees it even when the submit fails.
      reads_->transfers.push_back(transfer);
      if ((failed = libusb_submit_transfer(transfer)) == LIBUSB_SUCCESS) ++reads_->pending;
    }
  }
  // Started even after a failed submit: if the third of four fails, two are pending, and their
  // cancellations complete only while events are handled. The 100 ms slice makes the loop check
  // `done` again when no event arrives.
  reads_->events = std::jthread([reads = reads_.get(), usb] {
    timeval slice{0, 100'000};
    while (!reads->done()) libusb_handle_events_timeout_completed(usb, &slice, nullptr);
  });
  if (failed == LIBUSB_SUCCESS) return {};
  stopReading();
  return result(failed);
}

// The order matters: cancel, join the thread once nothing is pending, then free, since libusb may
// use a transfer and its buffer until it completes. The reading callbacks must not call this, as a
// thread can't join itself.
void LibUSBTransport::stopReading() {
  if (!reads_) return;
  reads_->stop();
  if (reads_->events.joinable()) reads_->events.join();
  for (auto* transfer : reads_->transfers) libusb_free_transfer(transfer);
  reads_.reset();
}

// Reading ends before the handle its transfers use is closed. A repeated call does nothing, as the
// pointers are nulled.
void LibUSBTransport::close() {
  stopReading();
  if (handle_) {
    if (claimed_ >= 0) libusb_release_interface(handle_, claimed_);
    libusb_close(handle_);
    handle_ = nullptr;
  }
  if (device_) libusb_unref_device(std::exchange(device_, nullptr));
}

}  // namespace quarnel
