// The temporaries a killed write leaves beside its file go once they are
// stale; nothing else of the folder does.
#include "support/StaleTemporaries.hpp"

#include "support/Files.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(StaleTemporaries, OnlyOldTemporariesOfOurPatternGo) {
  test::TempFolder folder;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const auto aged = [&](const std::string& name) {
    const auto path = folder.write(name, "half");
    fs::last_write_time(path, old);
    return path;
  };
  aged(".p.quarnel.tmp-Ab3xZ9");
  aged(".settings.json.tmp-000000");
  folder.write(".p.quarnel.tmp-Qw8rT2", "a write under way");
  for (const char* kept : {".p.quarnel.tmp-short", "p.quarnel.tmp-Ab3xZ9", ".p.quarnel.tmp-Ab3x_9", ".tmp-Ab3xZ9", "p.quarnel"})
    aged(kept);
  fs::create_symlink(aged("target"), folder.path() / ".link.tmp-Ab3xZ9");
  fs::create_directory(folder.path() / ".folder.tmp-Ab3xZ9");
  EXPECT_EQ(removeStaleTemporaries(folder.path()), 2u);
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{".p.quarnel.tmp-Qw8rT2", ".p.quarnel.tmp-short", "p.quarnel.tmp-Ab3xZ9",
                                         ".p.quarnel.tmp-Ab3x_9", ".tmp-Ab3xZ9", "p.quarnel", "target",
                                         ".link.tmp-Ab3xZ9", ".folder.tmp-Ab3xZ9"}));
}

// A save killed midway once left "src/.big.v.tmp-XXXXXX" for good; the next
// write into a folder takes the stale ones there away, hidden folders too.
TEST(StaleTemporaries, TheFirstWriteIntoAFolderTakesItsStaleTemporariesAway) {
  test::TempFolder folder;
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* stale : {"src/.big.v.tmp-Ab3xZ9", "build/.lint/.quarnel.vlt.tmp-Qw8rT2"})
    fs::last_write_time(folder.write(stale, "half"), old);
  folder.write("src/.top.v.tmp-Zx12Yu", "a write under way");
  ASSERT_TRUE(writeFileAtomically(folder.path() / "src/top.v", "module top; endmodule\n"));
  ASSERT_TRUE(writeFileAtomically(folder.path() / "build/.lint/quarnel.vlt", "`verilator_config\n"));
  EXPECT_FALSE(fs::exists(folder.path() / "src/.big.v.tmp-Ab3xZ9"));
  EXPECT_FALSE(fs::exists(folder.path() / "build/.lint/.quarnel.vlt.tmp-Qw8rT2"));
  EXPECT_TRUE(fs::exists(folder.path() / "src/.top.v.tmp-Zx12Yu"));
}

// The temporary an atomic write makes is one of them, and a new file gets
// the umask's mode without the process's umask being touched.
TEST(StaleTemporaries, AtomicWritesUseThePatternAndTheUmask) {
  test::TempFolder folder;
  EXPECT_TRUE(isTemporaryName(".p.quarnel.tmp-Ab3xZ9"));
  const mode_t before = ::umask(027);
  ASSERT_TRUE(writeFileAtomically(folder.path() / "new.txt", "x"));
  EXPECT_EQ(::umask(before), mode_t(027));
  EXPECT_EQ(fs::status(folder.path() / "new.txt").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

}  // namespace
}  // namespace quarnel
