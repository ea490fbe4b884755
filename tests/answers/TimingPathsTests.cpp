// The timing_paths answer: the slowest paths first, a clamped count, and
// every clock.
#include "answers/AnswerEncoding.hpp"
#include "answers/TimingPaths.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

// Delays repeat 0, 1, 2, so several paths tie, and the numbered names show which of them came
// first in the report.
BuildRun runWithPaths(std::size_t count) {
  BuildRun run;
  run.id = *Uuid::parse("ABCDEF01-1111-1111-1111-111111111111");
  BuildReport placement;
  placement.phase = BuildReport::Phase::placeAndRoute;
  placement.timing = BuildReport::Timing{};
  for (std::size_t i = 0; i < count; ++i)
    placement.timing->criticalPaths.push_back({"a" + std::to_string(i), "b", double(i % 3), {}});
  run.reports = {placement};
  return run;
}

TEST(AgentTimingPaths, CountIsClampedAndTheRestCounted) {
  struct Case {
    std::size_t paths;
    std::int64_t count;
    std::size_t shown;
    std::optional<std::int64_t> more;
  };
  // The count is held to 1 to 20: 0 shows one of 12 and leaves 11, 50 shows 20 of 30 and leaves
  // 10. With nothing left over, morePaths is absent, not 0.
  const Case cases[] = {{12, 0, 1, 11}, {30, 50, 20, 10}, {3, 5, 3, std::nullopt}, {12, 5, 5, 7}, {0, 5, 0, std::nullopt}};
  for (const auto& c : cases) {
    const auto answer = timingPaths(runWithPaths(c.paths), c.count).value();
    EXPECT_EQ(answer.paths.size(), c.shown) << c.paths << " paths, count " << c.count;
    EXPECT_EQ(answer.morePaths, c.more) << c.paths << " paths, count " << c.count;
  }
}

TEST(AgentTimingPaths, SlowestFirstInReportOrderAndClocksAlwaysPresent) {
  const auto answer = timingPaths(runWithPaths(6), 4).value();
  std::vector<std::string> from;
  for (const auto& p : answer.paths) from.push_back(p.from);
  // a2 and a5 share delay 2, a1 and a4 delay 1: ties must keep the report's order.
  EXPECT_EQ(from, (std::vector<std::string>{"a2", "a5", "a1", "a4"}));
  EXPECT_EQ(answer.id, "abcdef01-1111-1111-1111-111111111111");
  EXPECT_TRUE(answerText(answer).value().contains(R"("clocks":[])"));
  // A default report gives no answer at all, unlike runWithPaths(0), whose timing without paths
  // gives an empty list.
  BuildRun synthesisOnly;
  synthesisOnly.reports = {BuildReport{}};
  EXPECT_EQ(timingPaths(synthesisOnly, 5), std::nullopt);
}

}  // namespace
}  // namespace quarnel::AgentSummary
