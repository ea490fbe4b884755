/*
 * Checks that a target keeps an absent package apart from an empty one in equality, hashing and
 * JSON, and that constraint file extensions are matched with their case.
 */
#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceTarget.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quarnel {
namespace {

TEST(DeviceTarget, OptionalFieldsAreLeftOutAndAbsentDiffersFromEmpty) {
  const DeviceTarget bare{"ice40", "hx1k", std::nullopt, std::nullopt};
  EXPECT_EQ(encodeJson(bare), Json::parse(R"({"family":"ice40","device":"hx1k"})"));
  const DeviceTarget empty{"ice40", "hx1k", "", std::nullopt};
  EXPECT_NE(bare, empty);
  EXPECT_EQ(decodeJson<DeviceTarget>(encodeJson(empty)).value(), empty);
  EXPECT_FALSE(decodeJsonText<DeviceTarget>(R"({"family":"ice40"})"));
  const std::unordered_set<DeviceTarget> targets{bare, empty, DeviceTarget{"ice40", "hx1k", "", std::nullopt}};
  // Three targets go in, but the third equals empty, so two remain; bare stays separate because
  // its package is absent.
  EXPECT_EQ(targets.size(), 2u);
}

TEST(ConstraintFormat, ExtensionsMatchExactly) {
  EXPECT_EQ(constraintFormatFromExtension("pcf"), ConstraintFormat::pcf);
  EXPECT_EQ(constraintFormatFromExtension("PCF"), std::nullopt);
  EXPECT_EQ(constraintFormatFromExtension("sdc"), std::nullopt);
  EXPECT_EQ(fileExtension(ConstraintFormat::qsf), "qsf");
}

}  // namespace
}  // namespace quarnel
