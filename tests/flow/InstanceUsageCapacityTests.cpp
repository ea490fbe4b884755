// The chip's capacity per kind of cell and the share of it that an
// instance's cells take, with the LUT share scaled to what the placer used.
#include "flow/InstanceUsage.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

InstanceUsage::Counts counts(std::int64_t lut, std::int64_t ff, std::int64_t carry = 0, std::int64_t ram = 0,
                             std::optional<std::int64_t> halves = std::nullopt, std::int64_t dsp = 0) {
  InstanceUsage::Counts c;
  c.lut = lut;
  c.ff = ff;
  c.carry = carry;
  c.ram = ram;
  c.ramHalves = halves;
  c.dsp = dsp;
  return c;
}

TEST(InstanceUsageCapacity, ComesFromTheDeviceAndTheLUTLineThatFitsIt) {
  DeviceResources device;
  device.lut6 = 5000;
  device.flipFlops = 10000;
  device.bramBlocks = 0;
  device.dsp = 4;
  auto capacity = InstanceUsage::capacity(device, "gowin", nullptr, nullptr);
  EXPECT_EQ(capacity.lut, 5000);
  EXPECT_EQ(capacity.ram, std::nullopt) << "no block RAMs: no RAM share at all";
  EXPECT_EQ(capacity.dsp, 4);
  EXPECT_EQ(capacity.lutsPerCarry, 1);
  EXPECT_EQ(capacity.share(counts(1, 1, 0, 3), CellKind::ram), std::nullopt);

  InstanceUsage usage;
  usage.totals = counts(900, 0, 100);
  // A line whose "available" is not the chip's LUT count is skipped.
  const std::vector<UtilizationLine> lines{{"LUT4", 1300, 9999}, {"FF", 1, 5000}, {"LUT4", 1200, 5000}};
  capacity = InstanceUsage::capacity(device, "gowin", &usage, &lines);
  EXPECT_EQ(capacity.lutUsedByBuild, 1200);
  EXPECT_EQ(capacity.designLUTSites, 1000);
  EXPECT_DOUBLE_EQ(*capacity.share(counts(90, 0, 10), CellKind::lut), 0.024);

  device.lut6.reset();
  capacity = InstanceUsage::capacity(device, "gowin", &usage, &lines);
  EXPECT_EQ(capacity.lut, std::nullopt);
  EXPECT_EQ(capacity.lutUsedByBuild, std::nullopt);
}

TEST(InstanceUsageCapacity, SharesPerKind) {
  InstanceUsage::Capacity capacity{1000, 200, 10, 4, 1, std::nullopt, std::nullopt};
  const auto c = counts(10, 50, 4, 3, 2, 1);
  EXPECT_DOUBLE_EQ(*capacity.share(c, CellKind::lut), 0.014);
  EXPECT_DOUBLE_EQ(*capacity.share(c, CellKind::ff), 0.25);
  EXPECT_DOUBLE_EQ(*capacity.share(c, CellKind::ram), 0.2);
  EXPECT_DOUBLE_EQ(*capacity.share(c, CellKind::dsp), 0.25);
  EXPECT_EQ(capacity.share(c, CellKind::carry), std::nullopt);
  EXPECT_EQ(capacity.share(c, CellKind::other), std::nullopt);
  // A scale without design sites would divide by zero: the plain share holds.
  capacity.lutUsedByBuild = 800;
  capacity.designLUTSites = 0;
  EXPECT_DOUBLE_EQ(*capacity.share(c, CellKind::lut), 0.014);
}

}  // namespace
}  // namespace quarnel
