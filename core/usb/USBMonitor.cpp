/*
 * Keeps a sorted device list current by listing everything again whenever libusb reports a plug or
 * unplug. Notices arise on the watch's own thread and are posted to the main thread, where
 * refresh() lists, sorts and publishes. LibUSBWatch owns its context, callback registration and
 * thread, and takes them down in the order stop, deregister, join, exit.
 */
#include "usb/USBMonitor.hpp"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace quarnel {

USBMonitor::USBMonitor(Executor& mainThread, List list, StartWatch startWatch)
    : mainThread_(mainThread), list_(std::move(list)), startWatch_(std::move(startWatch)) {}

void USBMonitor::start() {
  if (watch_) return;
  // The notice may come on any thread, so it only posts. It captures the executor directly and
  // leaves the monitor untouched until the posted task has found life_ still alive.
  watch_ = startWatch_([&main = mainThread_, weak = std::weak_ptr<int>(life_), this] {
    main.post([weak, this] {
      if (weak.lock()) refresh();
    });
  });
  // Listing after the watch is armed means a device that arrives in between is not missed.
  if (watch_) refresh();
}

void USBMonitor::refresh() {
  auto listed = list_();
  // A failed listing keeps the devices published before.
  if (!listed) return;
  // Sorting keeps a mere change in libusb's order across locations from looking like a changed
  // list.
  std::stable_sort(listed->begin(), listed->end(),
                   [](const USBDevice& a, const USBDevice& b) { return a.locationID < b.locationID; });
  devices.set(std::move(*listed));
}

namespace {

class LibUSBWatch final : public USBMonitor::Watch {
 public:
  static std::unique_ptr<LibUSBWatch> start(std::function<void()> changed) {
    if (!libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG)) return nullptr;
    auto watch = std::unique_ptr<LibUSBWatch>(new LibUSBWatch(std::move(changed)));
    if (libusb_init(&watch->context_) != 0) {
      // The early return still runs the destructor, which must not call libusb_exit for a context
      // that was not created.
      watch->context_ = nullptr;
      return nullptr;
    }
    const int events = LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT;
    // Without the enumerate flag libusb reports later changes only; devices already present come
    // from the refresh in start().
    if (libusb_hotplug_register_callback(watch->context_, events, LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY,
                                         LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, &LibUSBWatch::notice,
                                         watch.get(), &watch->handle_) != LIBUSB_SUCCESS)
      return nullptr;
    watch->registered_ = true;
    // Started last, once the context and callback are in place. The raw pointer stays valid
    // because the destructor joins the thread.
    watch->thread_ = std::jthread([w = watch.get()](std::stop_token stop) { w->serve(stop); });
    return watch;
  }

  ~LibUSBWatch() override {
    thread_.request_stop();
    // Deregistering wakes the event thread, which then sees the stop.
    if (registered_) libusb_hotplug_deregister_callback(context_, handle_);
    // The thread uses the context until it ends, so the join must come before libusb_exit.
    if (thread_.joinable()) thread_.join();
    if (context_) libusb_exit(context_);
  }

 private:
  explicit LibUSBWatch(std::function<void()> changed) : changed_(std::move(changed)) {}

  static int LIBUSB_CALL notice(libusb_context*, libusb_device*, libusb_hotplug_event, void* self) {
    static_cast<LibUSBWatch*>(self)->changed_();
    return 0;  // stay registered
  }

  void serve(std::stop_token stop) {
    while (!stop.stop_requested()) {
      timeval pause{0, 250'000};  // bounds the wait for a stop
      libusb_handle_events_timeout_completed(context_, &pause, nullptr);
    }
  }

  std::function<void()> changed_;
  libusb_context* context_ = nullptr;
  libusb_hotplug_callback_handle handle_{};
  bool registered_ = false;
  std::jthread thread_;
};

}  // namespace

std::unique_ptr<USBMonitor::Watch> USBMonitor::watchLibUSB(std::function<void()> changed) {
  return LibUSBWatch::start(std::move(changed));
}

}  // namespace quarnel
