// The quota is read from whichever control group hierarchy holds the CPU
// controller, the least of the process's group and its parents; the run
// queue and the load average from /proc/loadavg. Each case is a tree of
// those files standing in for the system's.
#include "support/CoreReadings.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace quarnel {
namespace {

// One tree of system files and the quota it must give, in processors. Paths are relative to the
// temporary root; no quota means that no limit applies or none could be read.
struct Case {
  std::string name;
  std::map<std::string, std::string> files;
  std::optional<double> quota;
};

class CoreReadingsQuota : public testing::TestWithParam<Case> {};

// Runs once for each tree. The trees describe no processors, so the usable and online counts are
// held only to their bounds: at least one usable, and no more usable than online.
TEST_P(CoreReadingsQuota, IsTheLeastOfTheGroupAndItsParents) {
  test::TempFolder root;
  for (const auto& [path, text] : GetParam().files) root.write(path, text);
  const auto readings = CoreReadings::read(root.path());
  EXPECT_EQ(readings.quota, GetParam().quota);
  EXPECT_GE(readings.usable, 1u);
  EXPECT_GE(readings.online, readings.usable);
}

// In a mountinfo line the fourth field is the group at the root of the mount and the fifth the
// mount point; the file system type follows the lone dash.
const std::string unifiedMount = "30 24 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// The optional shared:8 field stands before the dash on one line only, so what follows the dash
// can't be found by counting fields from the left.
const std::string hybridMounts =
    "25 24 0:22 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "26 25 0:23 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:8 - cgroup cgroup rw,cpu,cpuacct\n"
    "27 25 0:24 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "28 25 0:25 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// A quota is the allowed time divided by the period: 250000 / 100000 gives 2.5, set on the parent
// while the group itself says max. In the older hierarchy -1 means no limit, so the hybrid tree
// gives 1.5 from the inner group. In the container tree the mount's root is the process's own
// group, so its files lie directly at the mount point. The \040 in a mount point is an octal
// escape for a blank. A malformed line or number gives no quota rather than a failure.
INSTANTIATE_TEST_SUITE_P(
    Trees, CoreReadingsQuota,
    testing::Values(
        Case{"UnifiedParentLimits",
             {{"proc/self/mountinfo", unifiedMount},
              {"proc/self/cgroup", "0::/user.slice/app.scope\n"},
              {"sys/fs/cgroup/user.slice/cpu.max", "250000 100000\n"},
              {"sys/fs/cgroup/user.slice/app.scope/cpu.max", "max 100000\n"}},
             2.5},
        Case{"UnifiedOwnLimit",
             {{"proc/self/mountinfo", unifiedMount},
              {"proc/self/cgroup", "0::/build\n"},
              {"sys/fs/cgroup/cpu.max", "max 100000\n"},
              {"sys/fs/cgroup/build/cpu.max", "50000 100000\n"}},
             0.5},
        Case{"UnifiedWithoutLimit",
             {{"proc/self/mountinfo", unifiedMount},
              {"proc/self/cgroup", "0::/build\n"},
              {"sys/fs/cgroup/build/cpu.max", "max 100000\n"}},
             std::nullopt},
        Case{"FirstHierarchyUnderAHybridMount",
             {{"proc/self/mountinfo", hybridMounts},
              {"proc/self/cgroup", "5:cpuset:/\n4:cpu,cpuacct:/docker/abc\n0::/\n"},
              {"sys/fs/cgroup/cpu,cpuacct/docker/cpu.cfs_quota_us", "-1\n"},
              {"sys/fs/cgroup/cpu,cpuacct/docker/cpu.cfs_period_us", "100000\n"},
              {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_quota_us", "150000\n"},
              {"sys/fs/cgroup/cpu,cpuacct/docker/abc/cpu.cfs_period_us", "100000\n"},
              // The unified hierarchy holds no CPU controller here.
              {"sys/fs/cgroup/unified/cpu.max", "10000 100000\n"}},
             1.5},
        Case{"AContainersGroupMountedAsItsRoot",
             {{"proc/self/mountinfo", "40 30 0:30 /kubepods/pod1 /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"},
              {"proc/self/cgroup", "3:cpu:/kubepods/pod1\n"},
              {"sys/fs/cgroup/cpu/cpu.cfs_quota_us", "400000\n"},
              {"sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n"}},
             4.0},
        Case{"AMountPointWithABlank",
             {{"proc/self/mountinfo", "30 24 0:26 / /sys/fs/my\\040groups rw - cgroup2 cgroup2 rw\n"},
              {"proc/self/cgroup", "0::/a\n"},
              {"sys/fs/my groups/a/cpu.max", "300000 100000\n"}},
             3.0},
        Case{"NoControlGroups", {{"proc/loadavg", "0.00 0.00 0.00 1/100 7\n"}}, std::nullopt},
        Case{"UnreadableFiles",
             {{"proc/self/mountinfo", unifiedMount + "garbage\n- -\n"},
              {"proc/self/cgroup", "0::/a\nnonsense\n"},
              {"sys/fs/cgroup/a/cpu.max", "lots 100000\n"}},
             std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The first number of the fourth field counts runnable threads including the one asking, so 3/311
// gives 2 and 1/90 gives 0. The load is read on its own: it survives when the queue field is
// garbled.
TEST(CoreReadings, TheRunQueueLeavesTheAskingThreadOut) {
  const struct {
    std::string text;
    std::optional<std::size_t> runnable;
    std::optional<double> load;
  } cases[] = {
      {"0.52 0.61 0.70 3/311 4242\n", 2, 0.52},
      {"12.40 9.00 4.20 14/402 99\n", 13, 12.4},
      {"0.00 0.00 0.00 1/90 5\n", 0, 0.0},
      {"0.50 garbled\n", std::nullopt, 0.5},
      {"", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempFolder root;
    root.write("proc/loadavg", c.text);
    const auto readings = CoreReadings::read(root.path());
    EXPECT_EQ(readings.runnable, c.runnable) << c.text;
    EXPECT_EQ(readings.load, c.load) << c.text;
  }
}

TEST(CoreReadings, AQuotaAllowsWholeProcessorsWithinTheAffinity) {
  const struct {
    std::size_t usable;
    std::optional<double> quota;
    std::size_t allowed;
  } cases[] = {{15, std::nullopt, 15}, {15, 2.5, 3}, {15, 2.4, 2}, {15, 0.2, 1}, {4, 8.0, 4}, {0, std::nullopt, 1}};
  // The parentheses around the braced value keep its commas from splitting the macro's arguments.
  // A missing quota prints as -1.
  for (const auto& c : cases)
    EXPECT_EQ((CoreReadings{.usable = c.usable, .online = 15, .quota = c.quota}.allowed()), c.allowed)
        << c.usable << " usable, quota " << c.quota.value_or(-1);
}

}  // namespace
}  // namespace quarnel
