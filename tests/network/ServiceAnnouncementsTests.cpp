#include "network/ServiceAnnouncements.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

ServiceBrowser::Service service(std::string name, std::string host) { return {std::move(name), std::move(host), 80, {}}; }

// A board on Wi-Fi and on a cable is announced once per interface: it
// stays listed until its last announcement goes.
TEST(ServiceAnnouncements, AServiceStaysWhileAnyOfItsAnnouncementsDoes) {
  ServiceAnnouncements table;
  const ServiceAnnouncements::Key wifi{3, 0, "card"}, cable{2, 0, "card"}, other{3, 0, "bench"};
  table.announce(wifi);
  table.announce(cable);
  table.announce(other);
  EXPECT_TRUE(table.resolve(wifi, service("card", "10.0.0.7")));
  EXPECT_TRUE(table.resolve(other, service("bench", "10.0.0.9")));
  EXPECT_TRUE(table.resolve(cable, service("card", "192.168.2.7")));
  EXPECT_EQ(table.services(), (std::vector{service("bench", "10.0.0.9"), service("card", "192.168.2.7")}))
      << "one entry per name, the latest resolution";

  EXPECT_FALSE(table.withdraw(wifi)) << "still announced on the cable";
  EXPECT_EQ(table.services().size(), 2u);
  EXPECT_TRUE(table.withdraw(cable));
  EXPECT_EQ(table.services(), (std::vector{service("bench", "10.0.0.9")}));
  EXPECT_FALSE(table.withdraw(cable)) << "withdrawn twice";

  // A resolution that comes back after its announcement went keeps nothing.
  table.announce(wifi);
  EXPECT_FALSE(table.withdraw(wifi)) << "never resolved: nothing was listed";
  EXPECT_FALSE(table.resolve(wifi, service("card", "10.0.0.7")));
  EXPECT_EQ(table.services().size(), 1u);
}

}  // namespace
}  // namespace quarnel
