#include "usb/USBMonitor.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

USBDevice at(std::uint32_t location, std::uint16_t product) {
  USBDevice device;
  device.vendorID = 0x0403;
  device.productID = product;
  device.locationID = location;
  return device;
}

// A bus whose devices the test sets and whose notices it sends by hand.
struct FakeBus {
  std::vector<USBDevice> connected;
  bool failing = false;
  bool watchable = true;
  int listings = 0, watches = 0;
  std::function<void()> notice;

  USBMonitor monitor(Executor& main) {
    return USBMonitor(
        main,
        [this]() -> std::expected<std::vector<USBDevice>, USBBus::Failure> {
          ++listings;
          if (failing) return std::unexpected(USBBus::Failure{USBBus::Failure::Unavailable{"no bus"}});
          return connected;
        },
        [this](std::function<void()> changed) -> std::unique_ptr<USBMonitor::Watch> {
          ++watches;
          if (!watchable) return nullptr;
          notice = std::move(changed);
          return std::make_unique<USBMonitor::Watch>();
        });
  }
};

TEST(USBMonitor, StartsOnceAndListsByLocationKeepingTiesInOrder) {
  ManualExecutor main;
  FakeBus bus;
  bus.connected = {at(0x02100000, 1), at(0x01200000, 2), at(0x01200000, 3)};
  auto monitor = bus.monitor(main);
  EXPECT_TRUE(monitor.devices.get().empty());  // making it lists nothing
  EXPECT_EQ(bus.listings, 0);
  monitor.start();
  monitor.start();
  EXPECT_EQ(bus.watches, 1);
  EXPECT_EQ(bus.listings, 1);
  EXPECT_EQ(monitor.devices.get(), (std::vector{at(0x01200000, 2), at(0x01200000, 3), at(0x02100000, 1)}));
}

TEST(USBMonitor, NoticesPublishOnlyAChangedList) {
  ManualExecutor main;
  FakeBus bus;
  bus.connected = {at(0x01100000, 1)};
  auto monitor = bus.monitor(main);
  monitor.start();
  int told = 0;
  auto subscription = monitor.devices.observe([&] { ++told; });

  bus.notice();  // an interface of the same device: nothing new
  main.runPending();
  EXPECT_EQ(told, 0);

  bus.connected.push_back(at(0x01200000, 2));
  bus.notice();
  EXPECT_EQ(told, 0) << "notices reach the list on the main thread";
  main.runPending();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(monitor.devices.get().size(), 2u);

  bus.failing = true;  // a listing that fails leaves the list as it was
  bus.notice();
  main.runPending();
  EXPECT_EQ(told, 1);
  EXPECT_EQ(monitor.devices.get().size(), 2u);
}

TEST(USBMonitor, WithoutNoticesItStaysUnstartedAndTriesAgain) {
  ManualExecutor main;
  FakeBus bus;
  bus.watchable = false;
  bus.connected = {at(0x01100000, 1)};
  auto monitor = bus.monitor(main);
  monitor.start();
  EXPECT_FALSE(monitor.isStarted());
  EXPECT_TRUE(monitor.devices.get().empty());
  bus.watchable = true;
  monitor.start();
  EXPECT_TRUE(monitor.isStarted());
  EXPECT_EQ(monitor.devices.get().size(), 1u);
}

TEST(USBMonitor, NoticesAfterTheMonitorIsGoneAreDropped) {
  ManualExecutor main;
  FakeBus bus;
  {
    auto monitor = bus.monitor(main);
    monitor.start();
    bus.notice();
  }
  main.runPending();  // must not reach the destroyed monitor
  EXPECT_EQ(bus.listings, 1);
}

// The real libusb watch starts and stops cleanly, whether or not this
// machine offers hot-plug notices.
TEST(USBMonitor, TheLibUSBWatchStopsPromptly) {
  for (int i = 0; i < 2; ++i) {
    auto watch = USBMonitor::watchLibUSB([] {});
    watch.reset();
  }
}

}  // namespace
}  // namespace quarnel
