/*
 * Writes the small JSON file that holds an endpoint's URL, token and process id, and reads it
 * back. The tests work in temporary folders and look at the content, the permissions, what happens
 * to an existing file, link or folder at the destination, and whether a temporary file stays
 * behind.
 */
#include "mcp/MCPEndpointFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

const std::string token(64, 'c');

// Uses lstat, so a link would show its own mode and not that of its target. The mask drops the
// file type.
unsigned modeOf(const fs::path& path) {
  struct stat s{};
  ::lstat(path.c_str(), &s);
  return s.st_mode & 07777;
}

bool hasTemporaryFiles(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".mcp-endpoint-")) return true;
  return false;
}

TEST(MCPEndpointFile, WritesCompactSortedJSONOwnerOnly) {
  test::TempFolder temp;
  // Neither folder exists yet, so write() has to create them.
  const auto path = temp.path() / "new" / "quarnel" / "mcp-endpoint.json";
  ASSERT_TRUE(MCPEndpointFile(49152, token, 123).write(path));
  EXPECT_EQ(temp.read("new/quarnel/mcp-endpoint.json"),
            R"({"pid":123,"token":")" + token + R"(","url":"http://127.0.0.1:49152/mcp"})");
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_EQ(modeOf(path.parent_path()), 0700u);
  EXPECT_EQ(MCPEndpointFile::read(path), MCPEndpointFile(49152, token, 123));
}

TEST(MCPEndpointFile, ReplacesTheOldFileAndLeavesNoTemporaryFile) {
  test::TempFolder temp;
  const auto path = temp.write("mcp-endpoint.json", "old");
  // The old file is readable by others. The new one must end up owner-only and not take over this
  // mode.
  fs::permissions(path, fs::perms(0644));
  ASSERT_TRUE(MCPEndpointFile(1, token, 1).write(path));
  ASSERT_TRUE(MCPEndpointFile(2, token, 2).write(path));
  EXPECT_EQ(MCPEndpointFile::read(path)->pid, 2);
  EXPECT_EQ(modeOf(path), 0600u);
  EXPECT_FALSE(hasTemporaryFiles(temp.path()));
}

TEST(MCPEndpointFile, ReplacesALinkAtTheDestinationWithoutFollowingIt) {
  test::TempFolder temp;
  const auto target = temp.write("elsewhere.txt", "keep me");
  // The link itself must give way to a regular file. Writing through it would overwrite
  // elsewhere.txt.
  const auto path = temp.path() / "mcp-endpoint.json";
  fs::create_symlink(target, path);
  ASSERT_TRUE(MCPEndpointFile(7, token, 7).write(path));
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(temp.read("elsewhere.txt"), "keep me");
}

TEST(MCPEndpointFile, FailedWriteLeavesNothingBehind) {
  test::TempFolder temp;
  const auto path = temp.path() / "mcp-endpoint.json";
  fs::create_directory(path);  // a folder cannot be replaced by the file
  // Makes the folder non-empty, so that it can't be replaced as an empty one might be.
  fs::create_directory(path / "inside");
  EXPECT_FALSE(MCPEndpointFile(7, token, 7).write(path));
  EXPECT_FALSE(hasTemporaryFiles(temp.path()));
}

TEST(MCPEndpointFile, ReadingNeedsEveryKeyOfItsType) {
  test::TempFolder temp;
  // The two large ids are 2^32 + 1 and -2^32 + 1. Cut to 32 bits both would become 1, a plausible
  // process id, so the range must be checked before narrowing.
  for (const char* text : {R"({"token":"t","url":"u"})", R"({"pid":"1","token":"t","url":"u"})",
                           R"({"pid":1.5,"token":"t","url":"u"})", R"({"pid":4294967297,"token":"t","url":"u"})",
                           R"({"pid":-4294967295,"token":"t","url":"u"})", "not json"}) {
    EXPECT_FALSE(MCPEndpointFile::read(temp.write("e.json", text))) << text;
  }
  EXPECT_FALSE(MCPEndpointFile::read(temp.path() / "missing.json"));
  // Unknown keys are ignored.
  EXPECT_TRUE(MCPEndpointFile::read(temp.write("e.json", R"({"pid":1,"token":"t","url":"u","extra":[]})")));
}

}  // namespace
}  // namespace quarnel
