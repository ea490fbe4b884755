// The window's Build of a Vivado project: it goes to the host that the
// settings hold, a real loopback ssh host with Vivado stand-ins.

#include "workspace/WorkspaceTestSupport.hpp"

#include "flow/LoopbackVivadoHost.hpp"
#include "support/SettingsStore.hpp"
#include "workspace/BuildModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(WorkspaceRemoteBuildRealTools, AVivadoBuildFromTheWindowReachesTheSettingsHost) {
  QUARNEL_NEEDS_PROGRAMS("/usr/bin/rsync", "tclsh");
  test::LoopbackVivadoHost vivadoHost;
  if (auto why = vivadoHost.start()) QUARNEL_MISSING_TOOL(*why);
  // The host is what Settings ▸ Toolchains stored, read by the model's own
  // default reader, not handed in.
  test::TempFolder config;
  SettingsStore settings(config.path() / "settings.json");
  ASSERT_TRUE(vivadoHost.host().save(settings));
  WorkspaceModel::Services services;
  services.settings = &settings;
  // A test run drops the settings it is given, so this one runs as the
  // window does, with nothing of the user's machine behind it.
  services.isTestRun = false;
  services.networkPasswords = NetworkPasswordStore::none();
  services.serialPorts = [] { return std::vector<SerialPortInfo>{}; };
  services.ssh = vivadoHost.ssh;
  test::WorkspaceFixture fixture{services};
  ASSERT_TRUE(test::writeVivadoProject(fixture.folder));
  ASSERT_TRUE(fixture.load());
  auto& model = *fixture.model;

  ASSERT_TRUE(model.builds().build());
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return !model.isBuilding.get(); }, std::chrono::seconds(120)));
  EXPECT_EQ(model.buildError.get(), std::nullopt);
  ASSERT_TRUE(model.lastRun.get());
  EXPECT_EQ(model.lastRun.get()->status(), BuildReport::Status::succeeded);
  EXPECT_EQ(model.lastRun.get()->reports.size(), 3u);
}

}  // namespace
}  // namespace quarnel
