/*
 * Checks that stored pin names are read by exact spelling, with unknown names and repeats dropped,
 * and come out in one fixed order whatever the order stored: "i2c, sspi, jtag" gives jtag, sspi,
 * i2c.
 */
#include "design/ConfigurationPin.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using enum ConfigurationPin;

TEST(ConfigurationPin, StoredListsReadLeniently) {
  EXPECT_EQ(parseConfigurationPins({"done", "jtag", "done", "nope"}), (std::vector{jtag, done}));
  EXPECT_EQ(parseConfigurationPins({"reconfign", "reconfig", "RECONFIGN"}), (std::vector{reconfign}));
  EXPECT_EQ(parseConfigurationPins({"i2c", "sspi", "jtag"}), (std::vector{jtag, sspi, i2c}));
  EXPECT_TRUE(parseConfigurationPins({}).empty());
  EXPECT_EQ(configurationPinNames({jtag, i2c}), (std::vector<std::string>{"jtag", "i2c"}));
}

}  // namespace
}  // namespace quarnel
