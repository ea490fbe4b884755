/*
 * Drives a NetworkBoardMonitor by hand. FakeNetwork takes the place of the service browsers and
 * keeps the callbacks the monitor hands over, while ManualExecutor holds back posted work and
 * moves the clock. A test starts the monitor, fires a kept callback and then runs the executor,
 * because a report reaches the lists in that last step. The Avahi test at the end uses neither and
 * starts the real browser.
 */
#include "network/NetworkBoardMonitor.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Service = ServiceBrowser::Service;

// Browsers that the test drives by hand: each start is recorded with its
// callbacks, and can be made to fail.
struct FakeNetwork {
  // One start that succeeded. Tests pick a browser by its index in `started`, so the index follows
  // the order in which starts succeeded.
  struct Started {
    std::string type;
    ServiceBrowser::Changed changed;
    ServiceBrowser::Failed failed;
  };
  // Has no behaviour of its own: the callbacks stay in `started`, so a test can still fire them
  // after the monitor has replaced the browser.
  struct Browser final : ServiceBrowser {};
  std::vector<Started> started;
  std::map<std::string, int> refusals;  // by type, the starts still to refuse

  // The returned function keeps `this`, so the network has to outlive the monitor; the tests
  // declare it first for that.
  ServiceBrowser::Start start() {
    return [this](const std::string& type, ServiceBrowser::Changed changed,
                  ServiceBrowser::Failed failed) -> std::expected<std::unique_ptr<ServiceBrowser>, ServiceBrowser::Failure> {
      // operator[] adds a zero for a type that is not in the map, so a type without an entry
      // starts at once.
      if (refusals[type] > 0) {
        // A refused start uses up one refusal and is not recorded, so started.size() counts
        // successful starts alone.
        --refusals[type];
        return std::unexpected(ServiceBrowser::Failure{"no daemon"});
      }
      started.push_back({type, std::move(changed), std::move(failed)});
      return std::make_unique<Browser>();
    };
  }
};

Service board(std::string name, std::string host = "10.0.0.1") {
  return {std::move(name), std::move(host), 80, {{"path", "/upload"}}};
}

TEST(NetworkBoardMonitor, PublishesEachKindSortedByNameAndOnlyWhenItChanges) {
  ManualExecutor main;
  FakeNetwork network;
  NetworkBoardMonitor monitor(main, network.start());
  int told = 0;
  // Observing must not call the observer by itself: the first report alone has to bring the count
  // to 1.
  auto subscription = monitor.boards.observe([&] { ++told; });
  monitor.start();
  monitor.start();
  ASSERT_EQ(network.started.size(), 2u) << "a second start does nothing";
  EXPECT_EQ(network.started[0].type, "_quarnel-fpga._tcp");
  EXPECT_EQ(network.started[1].type, "_quarnel-jtag._tcp");

  network.started[0].changed({board("ulx3s"), board("icebreaker")});
  EXPECT_TRUE(monitor.boards->empty()) << "reports reach the list on the main thread";
  main.runPending();
  EXPECT_EQ(*monitor.boards, (std::vector<Service>{board("icebreaker"), board("ulx3s")}));
  EXPECT_TRUE(monitor.jtagAdapters->empty());
  // Sent unsorted once more, while the list now holds the sorted order. The monitor has to sort
  // before it compares, or this report would count as a change.
  network.started[0].changed({board("ulx3s"), board("icebreaker")});
  main.runPending();
  EXPECT_EQ(told, 1) << "the same list again tells no one";
  network.started[0].changed({board("ulx3s", "10.0.0.9"), board("icebreaker")});
  main.runPending();
  EXPECT_EQ(told, 2) << "a new address is a change";

  network.started[1].changed({board("wifi-jtag")});
  main.runPending();
  EXPECT_EQ(*monitor.jtagAdapters, (std::vector<Service>{board("wifi-jtag")}));
}

TEST(NetworkBoardMonitor, ListsNamesAsAFileManagerDoes) {
  ManualExecutor main;
  FakeNetwork network;
  NetworkBoardMonitor monitor(main, network.start());
  monitor.start();
  // Case is ignored and digits compare as numbers. Plain byte order would put "Board 10" before
  // "Board 2" and "alpha" last.
  network.started[0].changed({board("Board 10"), board("alpha"), board("Board 2"), board("Beta")});
  network.started[1].changed({board("jtag-10"), board("JTAG-9")});
  main.runPending();
  const auto names = [](const std::vector<Service>& services) {
    std::vector<std::string> out;
    for (const auto& service : services) out.push_back(service.name);
    return out;
  };
  EXPECT_EQ(names(*monitor.boards), (std::vector<std::string>{"alpha", "Beta", "Board 2", "Board 10"}));
  EXPECT_EQ(names(*monitor.jtagAdapters), (std::vector<std::string>{"JTAG-9", "jtag-10"}));
}

TEST(NetworkBoardMonitor, ABrowserThatCannotRunIsStartedAgainWithGrowingPauses) {
  ManualExecutor main;
  FakeNetwork network;
  // Five refusals cover the board browser's first start and its retries at 2, 6, 14 and 30 s, so
  // it runs at 60 s, after a last pause of 30 s. The adapter's browser runs at 2 s.
  network.refusals = {{"_quarnel-fpga._tcp", 5}, {"_quarnel-jtag._tcp", 1}};
  NetworkBoardMonitor monitor(main, network.start());
  monitor.start();
  // The refusal is known as soon as start() returns; the executor has not run yet.
  EXPECT_EQ(monitor.lastFailure(), ServiceBrowser::Failure{"no daemon"});
  // The board browser retries after 2, 4, 8, 16, 30 s; the adapter's after 2 s.
  const std::vector<std::pair<std::chrono::milliseconds, std::size_t>> steps{
      {1999ms, 0}, {1ms, 1}, {4s, 1}, {8s, 1}, {16s, 1}, {29999ms, 1}, {1ms, 2}};
  for (const auto& [wait, running] : steps) {
    main.advance(wait);
    EXPECT_EQ(network.started.size(), running) << "after " << main.now().count() << " ms";
  }
  // The adapter's browser comes first here, unlike in a start without refusals, because it was the
  // first to succeed.
  EXPECT_EQ(network.started[0].type, "_quarnel-jtag._tcp");
  EXPECT_EQ(network.started[1].type, "_quarnel-fpga._tcp");
  EXPECT_FALSE(monitor.lastFailure());

  // A running browser that fails is replaced after 2 s again, and what the
  // failed one still reports is ignored.
  network.started[1].failed({"daemon gone"});
  // Handles the failure before the clock moves, so that the whole 2 s pause lies in the advance
  // that follows.
  main.runPending();
  main.advance(2s);
  ASSERT_EQ(network.started.size(), 3u);
  network.started[1].changed({board("stale")});
  network.started[2].changed({board("fresh")});
  main.runPending();
  EXPECT_EQ(*monitor.boards, (std::vector<Service>{board("fresh")}));
}

TEST(AvahiServiceBrowser, SaysNotAvailableWhenNoDaemonRuns) {
  if (std::filesystem::exists("/run/avahi-daemon/socket")) GTEST_SKIP() << "an Avahi daemon runs on this machine";
  // The callbacks can be empty, since the missing daemon has to show in the returned value and not
  // through `failed`.
  auto browser = ServiceBrowser::startAvahi(NetworkBoardMonitor::boardType, [](auto) {}, [](auto) {});
  ASSERT_FALSE(browser);
  EXPECT_NE(browser.error().message().find("Avahi is not available"), std::string::npos) << browser.error().message();
}

}  // namespace
}  // namespace quarnel
