// The main of every test executable: marks the process as under test and
// points the home and every user folder at a fresh temporary folder, so
// that no test reads or writes the real user's settings, data or caches; a watchdog
// ends a test case that runs too long and every process a test left behind.
#include "common/TestWatchdog.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::temp_directory_path() / "quarnel-home-XXXXXX").string();
  const char* home = ::mkdtemp(pattern.data());
  if (home) {
    ::setenv("XDG_CONFIG_HOME", (fs::path(home) / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (fs::path(home) / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (fs::path(home) / "cache").c_str(), 1);
    // Login shells started by tests read this folder's (absent) profile, not
    // the user's, whose start-up scripts may be slow or hold locks.
    fs::create_directories(fs::path(home) / "home");
    ::setenv("HOME", (fs::path(home) / "home").c_str(), 1);
  }
  ::setenv("QUARNEL_TESTING", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  // QUARNEL_TEST_LIMIT: seconds a test case may run, 0 for no limit.
  const char* limit = std::getenv("QUARNEL_TEST_LIMIT");
  auto* watchdog = new quarnel::test::TestWatchdog(std::chrono::seconds(limit ? std::atoi(limit) : 240));
  ::testing::UnitTest::GetInstance()->listeners().Append(watchdog);
  const int result = RUN_ALL_TESTS();
  if (const int left = quarnel::test::TestWatchdog::endDescendants(); left > 0)
    std::fprintf(stderr, "Ended %d process(es) that the tests left running.\n", left);
  if (home) {
    std::error_code error;
    fs::remove_all(home, error);
  }
  return result;
}
