/*
 * Checks how AgentUsageStore merges incoming usage reports, announces them to observers and keeps
 * them in a SettingsStore. Stores built on a null settings pointer exercise the merge in memory
 * alone; the others write through the fixture's settings file. A second SettingsStore opened on
 * the same file plays the part of a restart.
 */
#include "agent/AgentUsageStore.hpp"

#include "common/TestSupport.hpp"
#include "support/SettingsStore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Window = AgentUsageLimits::Window;

Date sinceReference(double secondsSince2001) { return dateFromReferenceSeconds(secondsSince2001); }

class AgentUsageStoreTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder.path() / "settings.json"; }
  // Must be declared before settings, whose initializer calls file() and so reads the folder's
  // path; members are built in declaration order.
  test::TempFolder folder;
  SettingsStore settings{file()};
};

TEST_F(AgentUsageStoreTest, AReportKeepsTheWindowsItLacksAndTakesItsOwnStatus) {
  // Windows are replaced whole: the session 0.9 with a reset date gives way to 0.1 without one,
  // while the week the report lacks stays at 0.4.
  AgentUsageStore store(nullptr, AgentUsageLimits{"rejected", true, Window{0.9, sinceReference(10)}, Window{0.4, sinceReference(20)}});
  store.load(AgentUsageLimits{"allowed", false, Window{0.1, std::nullopt}, std::nullopt});
  EXPECT_EQ(store.limits.get(),
            (AgentUsageLimits{"allowed", false, Window{0.1, std::nullopt}, Window{0.4, sinceReference(20)}}));

  AgentUsageStore empty(nullptr);
  EXPECT_EQ(empty.limits.get(), std::nullopt);
  const AgentUsageLimits weekOnly{"allowed", false, std::nullopt, Window{0.2, std::nullopt}};
  empty.load(weekOnly);
  EXPECT_EQ(empty.limits.get(), weekOnly);
}

// Each report that changes something is published and saved as JSON with
// dates as seconds since 2001; an equal one is neither.
TEST_F(AgentUsageStoreTest, ChangedReportsAreSavedAndEqualOnesAreNot) {
  AgentUsageStore store(&settings);
  int published = 0, written = 0;
  auto subscription = store.limits.observe([&] { ++published; });
  auto observation = settings.observe(std::string(AgentUsageStore::settingsKey), [&](const std::string&) { ++written; });

  const AgentUsageLimits report{"allowed", false, Window{0.42, sinceReference(90)}, std::nullopt};
  store.load(report);
  store.load(report);
  EXPECT_EQ(published, 1);
  EXPECT_EQ(written, 1);
  // The absent week is left out of the JSON instead of being written as null.
  EXPECT_EQ(settings.value("agentUsageLimits"),
            Json::parse(R"({"status":"allowed","isUsingOverage":false,"session":{"utilization":0.42,"resetsAt":90}})"));

  auto later = report;
  later.session->resetsAt = sinceReference(91);
  store.load(later);
  EXPECT_EQ(published, 2);
  EXPECT_EQ(written, 2);
  // A restart starts from the saved copy.
  SettingsStore reopened(file());
  EXPECT_EQ(AgentUsageStore(&reopened).limits.get(), later);
}

TEST_F(AgentUsageStoreTest, AMissingOrUnreadableCopyGivesNoLimits) {
  EXPECT_EQ(AgentUsageStore(&settings).limits.get(), std::nullopt);
  // In turn: a value that is no object, an object without isUsingOverage, and a utilization that
  // is a string. One bad field discards the whole copy, so the readable status isn't kept on its
  // own.
  for (const char* stored : {R"("not an object")", R"({"status":"allowed"})",
                             R"({"status":"allowed","isUsingOverage":false,"week":{"utilization":"1"}})"}) {
    settings.setValue("agentUsageLimits", Json::parse(stored));
    EXPECT_EQ(AgentUsageStore(&settings).limits.get(), std::nullopt) << stored;
  }
  // Limits given at creation win over the saved copy.
  const AgentUsageLimits given{"allowed", false, Window{0.5, std::nullopt}, std::nullopt};
  EXPECT_EQ(AgentUsageStore(&settings, given).limits.get(), given);
}

}  // namespace
}  // namespace quarnel
