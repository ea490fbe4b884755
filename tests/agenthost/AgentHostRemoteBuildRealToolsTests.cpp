// The agent's build of a Vivado project without a window: it goes to the
// host that the settings hold, a real loopback ssh host with Vivado
// stand-ins.

#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "flow/LoopbackVivadoHost.hpp"
#include "support/SettingsStore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

class AgentHostRemoteBuildRealTools : public test::AgentHostToolsFixture {};

TEST_F(AgentHostRemoteBuildRealTools, AVivadoBuildReachesTheSettingsHost) {
  QUARNEL_NEEDS_PROGRAMS("/usr/bin/rsync", "tclsh");
  test::LoopbackVivadoHost vivadoHost;
  if (auto why = vivadoHost.start()) QUARNEL_MISSING_TOOL(*why);
  ASSERT_TRUE(test::writeVivadoProject(temp, "blinky"));
  folder = temp.path() / "blinky";
  auto s = services();
  s.makeResolver = [this] { return resolver(); };
  s.database = &*DeviceDatabase::shared();
  // What Settings ▸ Toolchains stored, read by the host's default reader.
  test::TempFolder config;
  SettingsStore settings(config.path() / "settings.json");
  ASSERT_TRUE(vivadoHost.host().save(settings));
  s.defaults = &settings;
  s.remoteHost = nullptr;
  s.ssh = vivadoHost.ssh;
  const auto host = AgentHost::create(s);
  const auto built = answer(call(*host, request(Op::runBuildTool), 120s));
  EXPECT_EQ(field(built, "status"), "succeeded") << built.encodedData();
  EXPECT_TRUE(host->building.empty());
}

}  // namespace
}  // namespace quarnel
