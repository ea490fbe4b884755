/*
 * Checks which installed agent copies AgentInstaller lists, and that a copy's record survives
 * being written and read back. The parameterised test lays out one copy in a temporary folder,
 * with a record and a small script as its program, and compares the whole list that comes back.
 * The second test works on the record's text alone.
 */
#include "agent/AgentInstaller.hpp"
#include "agent/InstalledAgent.hpp"

#include "AgentStoreRecord.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

InstalledAgent::Record workingRecord() { return test::agentStoreRecord("2.1.300"); }

// A null value erases the key instead of storing a JSON null, which is how a case gets a record
// with a field missing.
std::string recordWith(std::string_view key, const Json& value) {
  auto json = encodeJson(workingRecord());
  if (value.is_null()) json.erase(std::string(key));
  else json[std::string(key)] = value;
  return json.dump();
}

// The defaults describe a refused copy with a runnable program, so a case spells out only what
// differs from that.
struct StoreCase {
  const char* name;
  std::string record;
  bool listed = false;
  fs::perms program = fs::perms::owner_all;
};

class AgentStoreValidity : public testing::TestWithParam<StoreCase> {};

// A copy that doesn't hold together is left out without a word, so that the
// user's own working CLI is chosen instead of it.
TEST_P(AgentStoreValidity, ListsOnlyACopyWhoseRecordNamesItsFolderAndWhoseProgramRuns) {
  const auto& c = GetParam();
  test::TempFolder folder;
  // The folder's name is the version the record has to give, so "2.1.299" in the record is refused
  // here.
  const auto copy = folder.path() / "claude-code/2.1.300";
  test::writeFile(copy / "vintrop-agent.json", c.record);
  test::writeFile(copy / "claude", "#!/bin/sh\necho '2.1.300 (Claude Code)'\n");
  fs::permissions(copy / "claude", c.program);
  const auto listed = AgentInstaller::installed(folder.path());
  if (c.listed) EXPECT_EQ(listed, (std::vector<AgentInstaller::Installed>{{"2.1.300", copy / "claude"}}));
  else EXPECT_EQ(listed, std::vector<AgentInstaller::Installed>{});
}

// Each refused case should fail for one reason. "programNotExecutable" keeps a good record and
// loses only the execute bit, while "programOutsideTheFolder" names a shell that would run, so its
// place alone rules it out.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentStoreValidity,
    testing::Values(
        StoreCase{"workingCopy", InstalledAgent::recordText(workingRecord()), true},
        StoreCase{"emptyRecord", "{}"},
        StoreCase{"notJSON", "claude-code 2.1.300"},
        StoreCase{"withoutInstalled", recordWith("installed", nullptr)},
        StoreCase{"installedNotADate", recordWith("installed", "1 March 2026")},
        StoreCase{"sourceNotAURL", recordWith("source", "npm @anthropic-ai/claude-code")},
        StoreCase{"otherVersion", recordWith("version", "2.1.299")},
        StoreCase{"otherPackage", recordWith("package", "claude-desktop")},
        StoreCase{"programNotExecutable", InstalledAgent::recordText(workingRecord()), false,
                  fs::perms::owner_read | fs::perms::owner_write},
        StoreCase{"programOutsideTheFolder", recordWith("executable", "/bin/sh")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InstalledAgentRecord, RoundTripsThroughItsTextWithAndWithoutASigningTeam) {
  auto record = workingRecord();
  const auto text = InstalledAgent::recordText(record);
  // A missing team is left out of the text rather than written as null.
  EXPECT_FALSE(text.contains("signingTeam"));
  EXPECT_TRUE(text.contains("\"installed\" : \"2026-03-01T12:00:00Z\"")) << text;
  EXPECT_EQ(decodeJsonText<InstalledAgent::Record>(text).value(), record);
  record.signingTeam = "Q6L2SF6YDW";
  EXPECT_EQ(decodeJsonText<InstalledAgent::Record>(InstalledAgent::recordText(record)).value(), record);
}

}  // namespace
}  // namespace quarnel
