#include "bridge/InFlight.hpp"

#include <gtest/gtest.h>

namespace quarnel::bridge {
namespace {

// Beyond the limit requests wait in order, yet stay reachable by id: the
// reader goes on storing and cancelling while nothing more runs.
TEST(InFlight, WorkBeyondTheLimitWaitsAndCanBeCancelledWhileWaiting) {
  InFlight inFlight(2);
  std::vector<InFlight::Ticket> tickets;
  for (int i = 0; i < 4; ++i) tickets.push_back(inFlight.add(std::to_string(i)));
  EXPECT_EQ(inFlight.next(), tickets[0]);
  EXPECT_EQ(inFlight.next(), tickets[1]);
  EXPECT_EQ(inFlight.next(), std::nullopt) << "both slots are taken";

  ASSERT_EQ(inFlight.find("3"), tickets[3]);
  inFlight.finish(tickets[3]);  // cancelled while waiting for a slot
  EXPECT_EQ(inFlight.find("3"), std::nullopt);
  EXPECT_EQ(inFlight.find("unknown"), std::nullopt);

  inFlight.finish(tickets[0]);
  EXPECT_EQ(inFlight.next(), tickets[2]);
  EXPECT_EQ(inFlight.next(), std::nullopt) << "the cancelled request never runs";
  EXPECT_TRUE(inFlight.isRunning(tickets[2]));
  inFlight.finish(tickets[1]);
  inFlight.finish(tickets[2]);
  EXPECT_FALSE(inFlight.hasStored());
}

// A later message with the same id takes the key over; the earlier one
// finishing leaves the later one's entry alone. Messages without an id are
// never stored.
TEST(InFlight, ALaterMessageTakesTheKeyOver) {
  InFlight inFlight;
  const auto first = inFlight.add("7");
  const auto second = inFlight.add("7");
  const auto notification = inFlight.add(std::nullopt);
  EXPECT_EQ(inFlight.find("7"), second);
  inFlight.finish(first);
  EXPECT_EQ(inFlight.find("7"), second);
  inFlight.finish(second);
  EXPECT_FALSE(inFlight.hasStored());
  EXPECT_EQ(inFlight.next(), notification) << "finished requests leave the queue";
}

// A ping written behind a burst of tool calls gets the next free slot, in
// the order quick messages came, and can be cancelled while it waits.
TEST(InFlight, QuickMessagesWaitAheadOfToolCalls) {
  InFlight inFlight(1);
  const auto running = inFlight.add("0");
  EXPECT_EQ(inFlight.next(), running);
  const auto call = inFlight.add("1");
  const auto ping = inFlight.add("p", true);
  const auto cancelled = inFlight.add("q", true);
  const auto list = inFlight.add("l", true);
  EXPECT_FALSE(inFlight.canStart()) << "the one slot is taken";
  inFlight.finish(cancelled);
  inFlight.finish(running);
  std::vector<InFlight::Ticket> order;
  while (inFlight.canStart()) {
    order.push_back(inFlight.next().value());
    inFlight.finish(order.back());
  }
  EXPECT_EQ(order, (std::vector{ping, list, call}));
}

}  // namespace
}  // namespace quarnel::bridge
