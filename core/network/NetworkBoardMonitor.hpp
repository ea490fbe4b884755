#pragma once
// The boards that take bitstream uploads over the network and the Wi-Fi
// JTAG adapters, as they announce themselves: one list of each, resolved
// and in the natural order of their names (Board 2 before Board 10,
// case aside), published only when it changes. Lives on the main
// thread. Shows no errors: a browser that fails or can't start is started
// again after 2 s, then 4, 8, 16 and at most every 30 s until one runs.

#include "network/ServiceBrowser.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class NetworkBoardMonitor {
 public:
  static constexpr const char* boardType = "_quarnel-fpga._tcp";
  static constexpr const char* adapterType = "_quarnel-jtag._tcp";
  static constexpr std::chrono::milliseconds firstRetry{2000};
  static constexpr std::chrono::milliseconds longestRetry{30000};

  NetworkBoardMonitor(Executor& mainThread, ServiceBrowser::Start startBrowser);
  NetworkBoardMonitor(const NetworkBoardMonitor&) = delete;
  NetworkBoardMonitor& operator=(const NetworkBoardMonitor&) = delete;

  Observed<std::vector<ServiceBrowser::Service>> boards;
  Observed<std::vector<ServiceBrowser::Service>> jtagAdapters;

  /// Starts both browsers once; later calls do nothing.
  void start();
  bool isStarted() const { return started_; }
  /// At the application's end: the browsers end (their threads are joined)
  /// and no restart is made afterwards.
  void stop();
  /// The last reason a browser couldn't run, for a log or a test; none while both run.
  const std::optional<ServiceBrowser::Failure>& lastFailure() const { return lastFailure_; }

 private:
  struct Browsing {
    std::string type;
    Observed<std::vector<ServiceBrowser::Service>>* list = nullptr;
    std::unique_ptr<ServiceBrowser> browser;
    std::chrono::milliseconds retryDelay = firstRetry;
    bool retryPending = false;
    std::uint64_t generation = 0;  // reports of a replaced browser are ignored
  };

  void open(Browsing& browsing);
  void fail(Browsing& browsing, ServiceBrowser::Failure failure);

  Executor& mainThread_;
  ServiceBrowser::Start startBrowser_;
  bool started_ = false;
  std::optional<ServiceBrowser::Failure> lastFailure_;
  Browsing boardBrowsing_;
  Browsing adapterBrowsing_;
  std::shared_ptr<int> life_ = std::make_shared<int>(0);  // posted reports check it
};

}  // namespace quarnel
