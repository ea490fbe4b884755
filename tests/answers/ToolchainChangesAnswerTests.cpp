/*
 * Checks how a toolchain's changelog is cut down to a limit for the agent. The limit is spent on
 * the offered builds first, then on those not offered, while the totals still count every change.
 */
#include "answers/ToolchainChangesAnswer.hpp"

#include "answers/AnswerEncoding.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

// deviceEvery marks items 0, n, 2n and so on; 0 marks none, and is tested first to avoid dividing
// by it.
ToolchainChangelog::Entry entry(std::string build, int items, int deviceEvery = 0) {
  ToolchainChangelog::Entry made{std::move(build), false, {}};
  for (int i = 0; i < items; ++i)
    made.items.push_back({ToolchainChangelog::Commit{.repo = "yosys", .sha = "0123456789" + std::to_string(i), .subject = "s"},
                          {"ice40"}, deviceEvery > 0 && i % deviceEvery == 0});
  return made;
}

TEST(ToolchainChangesAnswer, OfferedBuildsTakeTheLimitFirst) {
  ToolchainChangelog::Changes changes{.family = "ice40", .installed = "2025-01-01", .offered = "2025-02-01"};
  changes.withOffered = {entry("2025-02-01", 60, 10), entry("2025-01-15", 40)};
  changes.notOffered = {entry("2025-03-01", 5, 5)};
  const auto all = toolchainChanges(changes, false, 80);
  ASSERT_EQ(all.offeredBuilds.size(), 2u);
  // The first build takes 60 of the 80, leaving 20 of 40 here; those 20 and the 5 not offered make
  // 25 omitted.
  EXPECT_EQ(all.offeredBuilds[1].changes.size(), 20u);
  EXPECT_TRUE(all.notOfferedBuilds.empty());  // spent: counted as omitted
  EXPECT_EQ(all.omitted, 25);
  EXPECT_EQ(all.changeCount, 105);
  EXPECT_EQ(all.deviceChanges, 7);
  EXPECT_TRUE(all.updateOffered);
  EXPECT_EQ(all.offeredBuilds[0].changes[0].sha, "01234567");

  // Only marked changes remain, 6 and 1, and a build left with none disappears.
  const auto device = toolchainChanges(changes, true, 80);
  EXPECT_EQ(device.offeredBuilds.size(), 1u);
  EXPECT_EQ(device.notOfferedBuilds.size(), 1u);
  EXPECT_EQ(device.omitted, std::nullopt);  // filtered changes are not omitted ones
  EXPECT_EQ(device.offeredBuilds[0].changes[0].affectsDevice, true);

  // Offering the installed version is no update, whatever the lists hold.
  changes.offered = "2025-01-01";
  const auto none = toolchainChanges(changes, false, 0);
  EXPECT_FALSE(none.updateOffered);
  EXPECT_EQ(none.omitted, 105);
  const auto text = answerText(none).value();
  EXPECT_EQ(text.find("olderNotListed"), std::string::npos);
  EXPECT_EQ(text.find("affectsDevice"), std::string::npos);
}

}  // namespace
}  // namespace quarnel::AgentSummary
