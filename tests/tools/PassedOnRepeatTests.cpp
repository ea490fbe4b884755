// scripts/test's list of the tests that passed only when ctest ran them a
// second time, read from ctest's own output.

#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

std::string reportOf(const test::TempFolder& folder, std::string_view log) {
  const auto input = folder.write("ctest.log", log);
  Collector output;
  const auto result = Runner::run({.executable = "/bin/sh",
                                   .arguments = {"-c", "\"$0\" < \"$1\"",
                                                 std::string(QUARNEL_TESTS_DIR) + "/../scripts/passed-on-repeat",
                                                 input.string()}},
                                  output.handler());
  EXPECT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  return output.text(Runner::Stream::standardOutput);
}

TEST(PassedOnRepeat, ListsTheTestsThatFailedFirstAndPassedOnTheirRepeat) {
  test::TempFolder folder;
  const auto report = reportOf(folder,
                               "Test project /work/build\n"
                               "    Start 1: Suite.Flaky\n"
                               "1/4 Test #1: Suite.Flaky ......................***Failed    0.01 sec\n"
                               "    Start 2: Suite.Good\n"
                               "2/4 Test #2: Suite.Good .......................   Passed    0.00 sec\n"
                               "    Start 3: Suite.Broken\n"
                               "3/4 Test #3: Suite.Broken .....................***Failed    0.01 sec\n"
                               "    Start 4: Suite.Slow\n"
                               "4/4 Test #4: Suite.Slow .......................***Timeout 300.01 sec\n"
                               "    Start 1: Suite.Flaky\n"
                               "    Test #1: Suite.Flaky ......................   Passed    0.01 sec\n"
                               "    Start 3: Suite.Broken\n"
                               "    Test #3: Suite.Broken .....................***Failed    0.01 sec\n"
                               "    Start 4: Suite.Slow\n"
                               "    Test #4: Suite.Slow .......................   Passed   12.00 sec\n");
  EXPECT_NE(report.find("PASSED ONLY ON THEIR REPEAT (2)"), std::string::npos) << report;
  EXPECT_NE(report.find("  Suite.Flaky\n  Suite.Slow\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("Suite.Good"), std::string::npos) << report;
  EXPECT_EQ(report.find("Suite.Broken"), std::string::npos) << report;

  EXPECT_NE(reportOf(folder, "2/4 Test #2: Suite.Good ....   Passed    0.00 sec\n")
                .find("No test passed only on its repeat."),
            std::string::npos);
}

}  // namespace
}  // namespace quarnel
