#include "agent/AgentSettings.hpp"

#include "support/SettingsStore.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

class AgentSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file = fs::temp_directory_path() / ("agent-settings-" + std::to_string(::getpid()) + ".json");
    fs::remove(file);
  }
  void TearDown() override { fs::remove(file); }
  fs::path file;
};

TEST_F(AgentSettingsTest, LoadsDefaultsAndRefusesUnknownValues) {
  SettingsStore store(file);
  EXPECT_EQ(AgentSettings::load(store), AgentSettings{});
  EXPECT_EQ(AgentSettings{}.bashAllowlist.size(), 6u);

  store.setValue("agent.model", "Opus");
  store.setValue("agent.effort", "max");
  store.setValue("agent.editPolicy", "auto");
  store.setValue("agent.bashAllowlist", Json::array({"ls", 3}));
  store.setValue("agent.claudePath", "");
  const auto odd = AgentSettings::load(store);
  EXPECT_EQ(odd.model, std::nullopt);
  EXPECT_EQ(odd.effort, "max");
  EXPECT_EQ(odd.editPolicy, AgentSettings::EditPolicy::ask);
  EXPECT_EQ(odd.bashAllowlist, AgentSettings::defaultAllowlist());
  EXPECT_EQ(odd.claudePath, "");
}

TEST_F(AgentSettingsTest, SavedSettingsLoadEqual) {
  SettingsStore store(file);
  AgentSettings settings{"/opt/claude", "fable", "low", AgentSettings::EditPolicy::autoWithCheckpoint, {}};
  settings.save(store);
  EXPECT_EQ(AgentSettings::load(SettingsStore(file)), settings);
  settings.model.reset();
  settings.save(store);
  EXPECT_FALSE(store.value("agent.model"));
}

}  // namespace
}  // namespace quarnel
