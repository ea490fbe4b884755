/*
 * Checks how a vendor tool's utilization report, whose rows hold cumulative counts per
 * hierarchical path, becomes dotted instance rows with own and total counts. The row whose path
 * becomes empty stands for the top and supplies the totals, so a report without one fails.
 */
#include "flow/InstanceUsage.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Counts = InstanceUsage::Counts;

TEST(InstanceUsageVendor, PathsOfBothToolsBecomeDottedPaths) {
  struct Case {
    std::string_view vendor;
    std::string_view dotted;
  };
  // In the bar form the first segment is the top entity and is dropped, and a segment such as
  // sub:u1 keeps what follows the colon. The slash form has no top segment. Empty segments vanish
  // in both.
  for (auto [vendor, dotted] : {Case{"", ""}, Case{"|top", ""}, Case{"|top|sub:u1|fifo:u2", "u1.u2"},
                                Case{"|top||u3", "u3"}, Case{"u1/u2", "u1.u2"}, Case{"/u1//u2/", "u1.u2"}})
    EXPECT_EQ(InstanceUsage::vendorPath(vendor), dotted) << vendor;
}

TEST(InstanceUsageVendor, OwnCellsAreTheTotalLessDirectChildren) {
  // The path u1/u2 comes twice: one row remains and the later one wins, so its lut is 5 and u1
  // keeps 6 - 5 = 1.
  auto usage = InstanceUsage::fromVendorReport(R"({"instances": [
    {"path": "", "lut": 10, "ff": 8, "carry": 2, "ram": 3, "ram18": 2, "dsp": 1},
    {"path": "u1", "lut": 6, "ff": 9, "carry": 0, "ram": 1, "ram18": 2, "dsp": 0},
    {"path": "u1/u2", "lut": 4, "ff": 1, "carry": 0, "ram": 0, "ram18": 0, "dsp": 0},
    {"path": "u1/u2", "lut": 5, "ff": 1, "carry": 0, "ram": 0, "ram18": 0, "dsp": 0}]})");
  ASSERT_TRUE(usage) << usage.error().message();
  ASSERT_EQ(usage->instances.size(), 3u);
  // Positional order is lut, ff, carry, ram, dsp, other, ramHalves; ram18 fills the last.
  EXPECT_EQ(usage->totals, (Counts{10, 8, 2, 3, 1, std::nullopt, 2}));
  EXPECT_EQ(usage->unassigned, Counts{});
  EXPECT_EQ(usage->instances[0].path, "");
  // u1's ff exceed the top's: the difference stops at zero; the grandchild
  // is not subtracted from the top.
  EXPECT_EQ(usage->instances[0].own, (Counts{4, 0, 2, 2, 1, std::nullopt, std::nullopt}));
  EXPECT_EQ(usage->instances[1].path, "u1");
  EXPECT_EQ(usage->instances[1].own, (Counts{1, 8, 0, 1, 0, std::nullopt, 2}));
  EXPECT_EQ(usage->instances[2].path, "u1.u2");
  EXPECT_EQ(usage->instances[2].total.lut, 5);

  auto quartus = InstanceUsage::fromVendorReport(
      R"({"instances": [{"path": "|blink", "lut": 3, "ff": 2, "ram": 0, "dsp": 0}]})");
  ASSERT_TRUE(quartus);
  // Without carry and ram18 keys the report still reads: carry is 0 and ramHalves stays unset.
  EXPECT_EQ(quartus->totals, (Counts{3, 2, 0, 0, 0, std::nullopt, std::nullopt}));
}

TEST(InstanceUsageVendor, UnreadableOrTopless) {
  using F = InstanceUsage::Failure;
  for (auto bytes : {"", "{}", R"({"instances": [{"path": "", "lut": "x", "ff": 0, "ram": 0, "dsp": 0}]})",
                     R"({"instances": [{"path": ""}]})"}) {
    auto usage = InstanceUsage::fromVendorReport(bytes);
    ASSERT_FALSE(usage) << bytes;
    EXPECT_TRUE(std::holds_alternative<F::Unreadable>(usage.error().value)) << bytes;
  }
  // Well-formed reports, but no row stands for the top.
  for (auto bytes : {R"({"instances": []})", R"({"instances": [{"path": "u1", "lut": 1, "ff": 0, "ram": 0, "dsp": 0}]})"})
    EXPECT_EQ(InstanceUsage::fromVendorReport(bytes).error(), F{F::NoTop{}}) << bytes;
}

}  // namespace
}  // namespace quarnel
