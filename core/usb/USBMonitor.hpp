#pragma once
// The application's one list of connected USB devices, kept current while
// devices are plugged in and pulled out. Every arrival or removal lists
// the devices again; the list, ordered by location, is published only when
// it differs from the one before. Lives on the main thread; nothing here
// reports an error: when USB cannot be watched the list stays as it was.

#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "usb/USBBus.hpp"
#include "usb/USBDevice.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <vector>

namespace quarnel {

class USBMonitor {
 public:
  /// Lists the connected devices in any order.
  using List = std::function<std::expected<std::vector<USBDevice>, USBBus::Failure>()>;
  /// Arrival and removal notices until the watch is destroyed; `changed`
  /// may be called on any thread.
  struct Watch {
    virtual ~Watch() = default;
  };
  /// Starts a watch; none when notices cannot be had (start tries again later).
  using StartWatch = std::function<std::unique_ptr<Watch>(std::function<void()> changed)>;

  USBMonitor(Executor& mainThread, List list, StartWatch startWatch);
  USBMonitor(const USBMonitor&) = delete;
  USBMonitor& operator=(const USBMonitor&) = delete;

  /// The devices, ordered by location id; devices at one location keep the
  /// order they were listed in.
  Observed<std::vector<USBDevice>> devices;

  /// Arms the notices and fills the list once; later calls do nothing.
  void start();
  bool isStarted() const { return watch_ != nullptr; }
  /// Lists the devices again and publishes a changed list.
  void refresh();
  /// Ends the notices (the watch joins its thread); a later start arms them again.
  void stop() { watch_.reset(); }

  /// libusb's hot-plug notices on a context of the watch's own, served by
  /// a thread of its own; none where libusb has no hot-plug support.
  static std::unique_ptr<Watch> watchLibUSB(std::function<void()> changed);

 private:
  Executor& mainThread_;
  List list_;
  StartWatch startWatch_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // posted notices check it
  std::unique_ptr<Watch> watch_;
};

}  // namespace quarnel
