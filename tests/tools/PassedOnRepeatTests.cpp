// scripts/test's list of the tests that passed only when ctest ran them a
// second time, and the last lines of what the failed ones printed, both read
// from ctest's own output.

#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Runs one of the scripts with the log as its standard input and returns what it printed. The log
// file is overwritten by each call, so a test can ask for several reports in one folder.
std::string reportOf(const test::TempFolder& folder, std::string_view log,
                     std::string_view script = "passed-on-repeat") {
  const auto input = folder.write("ctest.log", log);
  Collector output;
  // The shell is here only for the redirection. Script and log arrive as $0 and $1 and are quoted
  // there, so spaces in either path do no harm.
  const auto result = Runner::run({.executable = "/bin/sh",
                                   .arguments = {"-c", "\"$0\" < \"$1\"",
                                                 std::string(QUARNEL_TESTS_DIR) + "/../scripts/" + std::string(script),
                                                 input.string()}},
                                  output.handler());
  // EXPECT and not ASSERT, because a fatal assertion can't be used in a function that returns a
  // value; the caller still gets whatever was printed.
  EXPECT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  return output.text(Runner::Stream::standardOutput);
}

TEST(PassedOnRepeat, ListsTheTestsThatFailedFirstAndPassedOnTheirRepeat) {
  test::TempFolder folder;
  // The first run and the repeat share one log, the repeat's result lines lacking the "1/4"
  // counter. Flaky and FailedOnce fail and then pass, Slow times out and then passes, Broken fails
  // twice, and Good and ShowsFailed pass at once.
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
                               "    Test #4: Suite.Slow .......................   Passed   12.00 sec\n"
                               "5/6 Test #5: Suite.FailedOnce .................***Failed    0.01 sec\n"
                               "    Test #5: Suite.FailedOnce .................   Passed    0.01 sec\n"
                               "6/6 Test #6: Suite.ShowsFailed ................   Passed    0.01 sec\n");
  // The three are Flaky, Slow and FailedOnce; a timeout counts as a first failure like any other.
  EXPECT_NE(report.find("PASSED ONLY ON THEIR REPEAT (3)"), std::string::npos) << report;
  EXPECT_NE(report.find("  Suite.Flaky\n  Suite.Slow\n  Suite.FailedOnce\n"), std::string::npos) << report;
  // It passed at its first try and only its name holds "Failed", so the result column must be read
  // and not the whole line.
  EXPECT_EQ(report.find("Suite.ShowsFailed"), std::string::npos) << report;
  EXPECT_EQ(report.find("Suite.Good"), std::string::npos) << report;
  EXPECT_EQ(report.find("Suite.Broken"), std::string::npos) << report;

  // A log without repeats gives a plain sentence, not an empty report or a heading with a zero.
  EXPECT_NE(reportOf(folder, "2/4 Test #2: Suite.Good ....   Passed    0.00 sec\n")
                .find("No test passed only on its repeat."),
            std::string::npos);
}

// The repeat's output is what counts; a test that passed on its repeat, and
// ctest's own closing lines, are left out.
TEST(FailedOutput, EndsWithTheLastLinesOfEachTestThatNeverPassed) {
  test::TempFolder folder;
  // Broken's second failure has to stay the last result line, because the numbered lines appended
  // below belong to whichever test came last.
  std::string log = "    Start 1: Suite.Broken\n"
                    "1/3 Test #1: Suite.Broken .....................***Failed    0.01 sec\n"
                    "first run's reason\n"
                    "    Start 2: Suite.Flaky\n"
                    "2/3 Test #2: Suite.Flaky ......................***Failed    0.01 sec\n"
                    "flaky reason\n"
                    "    Start 2: Suite.Flaky\n"
                    "    Test #2: Suite.Flaky ......................   Passed    0.01 sec\n"
                    "    Start 1: Suite.Broken\n"
                    "    Test #1: Suite.Broken .....................***Failed    0.01 sec\n";
  // Neither a name with "Failed" in it nor a disabled test has failed.
  log = "3/5 Test #3: Suite.FailedStartIsTold ..........   Passed    0.01 sec\n"
        "told\n"
        "4/5 Test #4: Suite.Hangs ......................***Not Run (Disabled)   0.00 sec\n" +
        log;
  for (int line = 1; line <= 20; ++line) log += "line " + std::to_string(line) + "\n";
  log += "\n67% tests passed, 1 tests failed out of 3\n"
         "The following tests FAILED:\n"
         "\t  1 - Suite.Broken (Failed)\n";
  const auto report = reportOf(folder, log, "failed-output");
  EXPECT_NE(report.find("Suite.Broken printed last:\n  line 6\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  line 20\n"), std::string::npos) << report;
  // The search minds case: "Flaky" and "Told" look for the tests' names, while their output is
  // written in lower case. "first run's reason" shows that Broken's earlier output gave way to its
  // repeat's.
  for (const auto* absent : {"line 5\n", "first run's reason", "Flaky", "tests passed", "FAILED", "Told", "Hangs"})
    EXPECT_EQ(report.find(absent), std::string::npos) << absent << " in " << report;
}

}  // namespace
}  // namespace quarnel
