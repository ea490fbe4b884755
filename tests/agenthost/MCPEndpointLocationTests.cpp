// The application and the bridge each hold the endpoint location rule (the
// two programs share no code); both must name the same file.
#include "mcp/MCPEndpointLocation.hpp"

#include "bridge/EndpointLocation.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The rows are steps rather than independent cases: each one changes what the row before left at
// the same path, so their order matters. The 0755 row only changes the mode of the folder the 0700
// row made, and the file row first removes the link.
TEST(MCPEndpointLocation, TheApplicationAndTheBridgeFollowOneRule) {
  test::TempFolder temp;
  const auto run = temp.path() / "run";
  const auto home = temp.path() / "home";
  const uid_t uid = ::getuid();
  const auto own = run / std::to_string(uid);
  struct Row {
    const char* name;
    std::function<void()> make;
    bool runtime;
  };
  const std::vector<Row> rows{
      {"no runtime folder", [] {}, false},
      {"0700 of this user", [&] { fs::create_directories(own), ::chmod(own.c_str(), 0700); }, true},
      {"0755", [&] { ::chmod(own.c_str(), 0755); }, false},
      {"a link to a 0700 folder",
       [&] {
         // The real folder has to go first, because a link can't be created at a path that exists.
         fs::remove_all(own);
         fs::create_directories(temp.path() / "real");
         ::chmod((temp.path() / "real").c_str(), 0700);
         fs::create_directory_symlink(temp.path() / "real", own);
       },
       false},
      {"a file", [&] { fs::remove(own), test::writeTool(temp, "x", ""), fs::copy_file(temp.path() / "tools/x", own); },
       false},
  };
  for (const auto& row : rows) {
    row.make();
    const auto application = mcpEndpointFolder(uid, run, home);
    EXPECT_EQ(application, bridge::endpointFolder(uid, run, home)) << row.name;
    // Only a real folder with mode 0700 that belongs to the user is taken. A wider mode, a link, a
    // plain file or nothing at all falls back to the home folder.
    EXPECT_EQ(application, row.runtime ? own / "quarnel" : home / ".local/share/quarnel") << row.name;
    // Another user's folder is never taken.
    EXPECT_EQ(mcpEndpointFolder(uid + 1, run, home), bridge::endpointFolder(uid + 1, run, home)) << row.name;
  }
  EXPECT_EQ(mcpEndpointFilePath(), bridge::endpointFilePath());
  EXPECT_EQ(mcpEndpointFilePath().filename(), "mcp-endpoint.json");
  EXPECT_EQ(mcpEndpointLockName, bridge::endpointLockName);
}

}  // namespace
}  // namespace quarnel
