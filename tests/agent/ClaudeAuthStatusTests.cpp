/*
 * Checks how the command-line tool's output is turned into a sign-in state, and its sign-in lines
 * into an address or a problem to show. The first two tests feed text straight to the parsers from
 * a table; the last runs a small shell script through query and cancels it.
 */
#include "agent/ClaudeAuthStatus.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

using ClaudeAuthStatus = ClaudeAuthStatus;

TEST(ClaudeAuthStatusTest, StatusFromTheAnswerAndTheExitStatus) {
  struct Case {
    std::string output;
    int exit;
    std::optional<ClaudeAuthStatus> expected;
  };
  // A Boolean loggedIn decides, except that the method "none" means signed out and is dropped.
  // Without a Boolean the exit status decides: 0 is signed in, 1 signed out. Text that isn't a
  // JSON object gives an answer only with status 1, so status 2, or an array with status 0, yields
  // nothing.
  const std::vector<Case> cases{
      {R"({"loggedIn":true,"authMethod":"claude.ai","subscriptionType":"max"})", 0,
       ClaudeAuthStatus{true, "claude.ai", "max"}},
      {R"({"loggedIn":true,"authMethod":"none"})", 0, ClaudeAuthStatus{false, std::nullopt, std::nullopt}},
      {R"({"authMethod":"api_key"})", 0, ClaudeAuthStatus{true, "api_key", std::nullopt}},
      {R"({"authMethod":"api_key"})", 1, ClaudeAuthStatus{false, "api_key", std::nullopt}},
      {R"({"loggedIn":"yes"})", 1, ClaudeAuthStatus{}},  // a string is no Boolean: the exit status decides
      {R"({"loggedIn":true,"subscriptionType":3})", 0, ClaudeAuthStatus{true, std::nullopt, std::nullopt}},
      {"Not logged in", 1, ClaudeAuthStatus{}},
      {"Not logged in", 2, std::nullopt},
      {"", 0, std::nullopt},
      {"[true]", 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClaudeAuthStatus::parse(c.output, c.exit), c.expected) << c.output << " " << c.exit;
}

TEST(ClaudeAuthStatusTest, SignInLinesGiveTheAddressOrTheProblem) {
  using Line = ClaudeAuthStatus::LoginLine;
  struct Case {
    std::string line;
    std::optional<Line> expected;
  };
  const std::vector<Case> cases{
      {"  \tVisit https://claude.ai/oauth/authorize?code=true&state=x1 to sign in",
       ClaudeAuthStatus::Address{"https://claude.ai/oauth/authorize?code=true&state=x1"}},
      {"https://claude.ai/a", ClaudeAuthStatus::Address{"https://claude.ai/a"}},
      {"  Login failed: the code expired \t", ClaudeAuthStatus::Problem{"Login failed: the code expired"}},
      {"ERROR: no network", ClaudeAuthStatus::Problem{"ERROR: no network"}},
      {"the request timed out", ClaudeAuthStatus::Problem{"the request timed out"}},
      {"Failed: https://claude.ai/retry", ClaudeAuthStatus::Address{"https://claude.ai/retry"}},
      {"see http://claude.ai/plain", std::nullopt},
      {"https:// error: nothing after the scheme", ClaudeAuthStatus::Problem{"https:// error: nothing after the scheme"}},
      {"That code was not valid", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ClaudeAuthStatus::parseLoginLine(c.line), c.expected) << c.line;
}

// A status run that passes its limit is stopped; if it then exits by itself
// with status 1 that is no answer, not "signed out".
TEST(ClaudeAuthStatusTest, AStatusRunStoppedAtItsLimitCantTell) {
  test::TempFolder folder;
  // The sleep runs in the background because a shell runs its trap only after a foreground command
  // ends, whereas wait is interrupted at once.
  const auto claude = test::writeTool(folder, "claude", "trap 'exit 1' TERM\nsleep 30 & wait");
  std::stop_source stop;
  std::thread cancel([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop.request_stop();
  });
  EXPECT_EQ(ClaudeAuthStatus::query(claude, {}, stop.get_token()), std::nullopt);
  // Destroying a thread that is still joinable would terminate the program.
  cancel.join();
}

}  // namespace
}  // namespace quarnel
