/*
 * Runs one temporary folder through the life of its .mcp.json: refused while no project file is
 * there, written fresh, merged into an existing object, repeated without change, and left alone
 * when it holds something other than an object.
 */
#include "agenthost/AgentHost.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(AgentHostMCPConfig, WritesMergesAndLeavesWhatItCantMergeAlone) {
  test::TempFolder folder;
  const std::filesystem::path bridge = "/opt/Quarnel/bin/quarnel-mcp";
  // Appending an empty part leaves a trailing separator, and filename() of such a path is empty,
  // so the message has to find the folder's name another way.
  EXPECT_EQ(AgentHost::writeProjectMCPConfig(folder.path() / "", bridge),
            folder.path().filename().string() + " isn't a Quarnel project (it has no .quarnel file).");
  folder.write("blinky.vintrop", "{}");  // the older extension counts
  EXPECT_EQ(AgentHost::writeProjectMCPConfig(folder.path(), bridge),
            "Wrote .mcp.json in " + folder.path().filename().string() + ".");
  const auto written = folder.read(".mcp.json");
  EXPECT_NE(written.find("\"command\" : \"/opt/Quarnel/bin/quarnel-mcp\""), std::string::npos) << written;

  // The other server and the unrelated top-level key have to survive the merge, while the entry
  // under the older name has to disappear.
  folder.write(".mcp.json", R"({"mcpServers": {"other": {"command": "x"}, "vintrop": {}}, "keep": 1})");
  AgentHost::writeProjectMCPConfig(folder.path(), bridge);
  const auto merged = folder.read(".mcp.json");
  EXPECT_NE(merged.find("\"other\""), std::string::npos);
  EXPECT_NE(merged.find("\"keep\""), std::string::npos);
  EXPECT_EQ(merged.find("vintrop"), std::string::npos);
  EXPECT_EQ(AgentHost::writeProjectMCPConfig(folder.path(), bridge), "Wrote .mcp.json in " + folder.path().filename().string() + ".");
  EXPECT_EQ(folder.read(".mcp.json"), merged);  // written twice, the same file

  folder.write(".mcp.json", "[1, 2]");
  EXPECT_EQ(AgentHost::writeProjectMCPConfig(folder.path(), bridge),
            "The existing .mcp.json isn't a JSON object; it was left unchanged.");
  EXPECT_EQ(folder.read(".mcp.json"), "[1, 2]");
}

}  // namespace
}  // namespace quarnel
