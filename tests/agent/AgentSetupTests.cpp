#include "agent/AgentSetup.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quarnel {
namespace {

using Check = AgentSetup;

TEST(AgentSetupTest, ReadinessFromTheExecutableAndItsVersion) {
  const std::filesystem::path claude("/usr/bin/claude");
  EXPECT_EQ(Check::judge(std::nullopt, std::nullopt), (Check::Readiness{Check::NotInstalled{}}));
  EXPECT_EQ(Check::judge(claude, std::nullopt), (Check::Readiness{Check::UnknownVersion{}}));
  EXPECT_EQ(Check::judge(claude, "Claude Code"), (Check::Readiness{Check::UnknownVersion{}}));
  EXPECT_EQ(Check::judge(claude, "2.0.5 (Claude Code)"), (Check::Readiness{Check::TooOld{{2, 0, 5}}}));
  EXPECT_EQ(Check::judge(claude, "2.1.206"), (Check::Readiness{Check::TooOld{{2, 1, 206}}}));
  EXPECT_EQ(Check::judge(claude, "2.1.207 (Claude Code)"), (Check::Readiness{Check::Ready{claude, {2, 1, 207}}}));
  EXPECT_EQ(Check::judge(claude, "claude v10.0.1-beta"), (Check::Readiness{Check::Ready{claude, {10, 0, 1}}}));
  EXPECT_EQ(Check::parseVersion("1.2 then 3.0.0"), (Check::Version{3, 0, 0}));
  EXPECT_EQ(Check::parseVersion("2.1"), std::nullopt);
}

TEST(AgentSetupTest, NotReadySentences) {
  EXPECT_EQ(Check::notReadyMessage(Check::TooOld{{2, 0, 5}}),
            "Claude Code 2.0.5 is too old for the agent panel (2.1.207 or newer is needed). Install Quarnel\u2019s "
            "copy, or update yours with \u201Cclaude update\u201D.");
  EXPECT_EQ(Check::notReadyMessage(Check::Checking{}), "Looking for Claude Code\u2026");
  EXPECT_EQ(Check::notReadyMessage(Check::Ready{}), std::nullopt);
}

TEST(AgentSetupTest, OneCheckRunsOffTheMainExecutorAndRequestsWhileItRunsJoinIt) {
  ManualExecutor main;
  std::atomic<int> probes = 0;
  std::atomic<bool> release = false;
  const auto mainThread = std::this_thread::get_id();
  std::atomic<bool> probedOnMain = false;
  AgentSetup setup(
      main, [] { return std::optional<std::filesystem::path>("/bin/claude"); },
      [&](const std::filesystem::path&, std::stop_token) {
        probedOnMain = std::this_thread::get_id() == mainThread;
        ++probes;
        while (!release) std::this_thread::yield();
        return std::optional<std::string>("2.1.349 (Claude Code)");
      });
  int told = 0;
  setup.refresh([&] { ++told; });
  setup.refresh([&] { ++told; });
  EXPECT_TRUE(setup.isChecking.get());
  EXPECT_FALSE(setup.hasChecked.get());
  release = true;
  for (int i = 0; i < 2000 && !setup.hasChecked.get(); ++i) {
    main.runPending();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(setup.hasChecked.get());
  EXPECT_FALSE(setup.isChecking.get());
  EXPECT_EQ(probes, 1);
  EXPECT_FALSE(probedOnMain);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(setup.readyExecutable(), std::filesystem::path("/bin/claude"));
}

}  // namespace
}  // namespace quarnel
