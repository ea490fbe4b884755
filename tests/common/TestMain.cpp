// The main of every test executable: marks the process as under test and
// points every user folder at a fresh temporary folder, so that no test
// reads or writes the real user's settings, data or caches.
#include <gtest/gtest.h>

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
  }
  ::setenv("QUARNEL_TESTING", "1", 1);
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  if (home) {
    std::error_code error;
    fs::remove_all(home, error);
  }
  return result;
}
