#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace quarnel {
namespace {

// Puts QUARNEL_TESTING back as the test runner set it.
class TestingVariable {
 public:
  TestingVariable() {
    if (const char* value = std::getenv("QUARNEL_TESTING")) saved_ = value;
  }
  ~TestingVariable() { set(saved_); }
  static void set(const std::optional<std::string>& value) {
    if (value) ::setenv("QUARNEL_TESTING", value->c_str(), 1);
    else ::unsetenv("QUARNEL_TESTING");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(RunEnvironment, TestAndPreviewMarkersAreReadAtEveryCall) {
  const TestingVariable restore;
  struct Case {
    std::optional<std::string> value;
    bool testsOrPreviews;
    bool previews;
  };
  const Case cases[] = {
      {std::nullopt, false, false}, {"", true, false},        {"1", true, false},
      {"preview", true, true},      {"Preview", true, false}, {"preview ", true, false},
  };
  for (const auto& c : cases) {
    TestingVariable::set(c.value);
    EXPECT_EQ(isTestEnvironment(), c.testsOrPreviews) << c.value.value_or("(unset)");
    EXPECT_EQ(isRunningForPreviews(), c.previews) << c.value.value_or("(unset)");
  }
}

}  // namespace
}  // namespace quarnel
