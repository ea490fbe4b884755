#include "project/RunTrust.hpp"

#include "common/TestSupport.hpp"
#include "support/SettingsStore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Only the user's trust widens what a run may write: a project whose
// settings ask for none was never trusted, one whose settings wait isn't,
// and one the user trusted is until a trusted file changes.
TEST(RunTrust, OnlyAProjectTheUserTrustedRunsAsTrusted) {
  using Trusted = WriteWall::Trusted;
  test::TempFolder config;
  test::TempFolder folder;
  SettingsStore store(config.path() / "settings.json");
  const ProjectTrust trust(&store);
  const auto file = folder.path() / "p.quarnel";
  const auto judged = [&](const Project& project) {
    return RunTrust::judge(file, project, trust.untrustedSettings(file, project));
  };
  Project plain = Project::newProject("Blinky", DeviceTarget{"ice40", "hx1k", "tq144"}, ConstraintFormat::pcf,
                                      "blinky", std::nullopt);
  EXPECT_EQ(judged(plain), Trusted::no);

  Project hooked = plain;
  hooked.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
  folder.write("hook.py", "print('placed')\n");
  EXPECT_EQ(judged(hooked), Trusted::no);
  ASSERT_TRUE(ProjectTrust(&store).trust(file, trust.untrustedSettings(file, hooked)));
  EXPECT_EQ(judged(hooked), Trusted::yes);
  folder.write("hook.py", "print('changed')\n");
  EXPECT_EQ(judged(hooked), Trusted::no);
  EXPECT_EQ(judged(plain), Trusted::no) << "a trust recorded before leaves a project that needs none untrusted";
}

}  // namespace
}  // namespace quarnel
