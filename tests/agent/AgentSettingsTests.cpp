/*
 * Checks that AgentSettings survives a trip through a SettingsStore file, replaces values it can't
 * use, and splits the allowlist text into commands. The fixture gives the store tests a file of
 * their own, missing at the start of a test and removed after it. The allowlist test needs no
 * file.
 */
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
  // One entry of the wrong type discards the whole list: "ls" isn't kept, the default list is
  // used.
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
  // The last member is an empty allowlist. It has to load as empty and not turn back into the six
  // default entries.
  AgentSettings settings{"/opt/claude", "fable", "low", AgentSettings::EditPolicy::autoWithCheckpoint, {}};
  settings.save(store);
  // A second store over the same file shows that save reached the disk.
  EXPECT_EQ(AgentSettings::load(SettingsStore(file)), settings);
  settings.model.reset();
  settings.save(store);
  // Saving an unset model removes the key, or else the earlier "fable" would load again.
  EXPECT_FALSE(store.value("agent.model"));
}

TEST(AgentSettingsAllowlist, TextSplitsAtEveryLineBreakTrimmedAndWithoutBlanks) {
  EXPECT_EQ(AgentSettings::allowlistFromText("  git status \t\n\n\tls\n"),
            (std::vector<std::string>{"git status", "ls"}));
  // Besides \n, these bytes cover \r, \r\n, \v, \f and the UTF-8 forms of U+0085, U+2028 and
  // U+2029. The literal is broken before "f" because the hex escape would otherwise take that
  // letter as a further digit.
  EXPECT_EQ(AgentSettings::allowlistFromText("a\rb\r\nc\vd\fe\xC2\x85" "f\xE2\x80\xA8g\xE2\x80\xA9h"),
            (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(AgentSettings::allowlistFromText(" \n\t"), std::vector<std::string>{});
  // Other characters with the same first byte stay inside the command.
  EXPECT_EQ(AgentSettings::allowlistFromText("echo \xE2\x80\x94 done"), (std::vector<std::string>{"echo \xE2\x80\x94 done"}));
}

}  // namespace
}  // namespace quarnel
