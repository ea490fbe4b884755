#include "instruments/VirtualInputSettings.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

TEST(VirtualInputSettings, FullRecordRoundTripsThroughText) {
  const VirtualInputSettings s{
      true,
      {{"u_core.mode", 9}, {"sw", std::nullopt}, {"wide", std::numeric_limits<std::uint64_t>::max()}},
      "sys_clk"};
  const Json json = encodeJson(s);
  EXPECT_EQ(json, Json::parse(R"({"enabled": true, "clock": "sys_clk", "inputs": [
    {"path": "u_core.mode", "defaultValue": 9}, {"path": "sw"},
    {"path": "wide", "defaultValue": 18446744073709551615}]})"));
  EXPECT_EQ(decodeJsonText<VirtualInputSettings>(json.dump()).value(), s);
}

TEST(VirtualInputSettings, MissingKeysTakeDefaultsAndOnlyClockIsLeftOut) {
  const auto empty = decodeJsonText<VirtualInputSettings>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, VirtualInputSettings{});
  EXPECT_EQ(encodeJson(*empty), Json::parse(R"({"enabled": false, "inputs": []})"));

  const auto onlyInputs = decodeJsonText<VirtualInputSettings>(R"({"inputs": [{"path": "a"}]})");
  ASSERT_TRUE(onlyInputs);
  EXPECT_FALSE(onlyInputs->enabled);
  EXPECT_EQ(onlyInputs->clock, std::nullopt);
  EXPECT_EQ(encodeJson(*onlyInputs), Json::parse(R"({"enabled": false, "inputs": [{"path": "a"}]})"));
}

TEST(VirtualInputSettings, EqualityCoversTheDefaultValue) {
  EXPECT_NE((VirtualInputSettings::Input{"a", std::nullopt}), (VirtualInputSettings::Input{"a", 0}));
  EXPECT_EQ((VirtualInputSettings::Input{"a", 0}), (VirtualInputSettings::Input{"a", 0}));
}

TEST(VirtualInputSettings, MalformedDocumentsFailWhole) {
  for (const char* text : {
           R"({"inputs": [{"defaultValue": 1}]})",          // an input needs its path
           R"({"inputs": [{"path": "a", "defaultValue": -1}]})",
           R"({"inputs": [{"path": "a", "defaultValue": "0xff"}]})",
           R"({"inputs": {"path": "a"}})",
           R"({"enabled": "true"})",
           R"({"clock": 5})",
       })
    EXPECT_FALSE(decodeJsonText<VirtualInputSettings>(text)) << text;
}

}  // namespace
}  // namespace quarnel
