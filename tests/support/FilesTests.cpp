/*
 * Exercises the helpers that write, create, copy, open and read files and that resolve paths,
 * mostly on real entries in a temporary folder; safeJoin works on text alone. The tests check the
 * result first, then the error's code or reason, since callers tell failures apart by it. Many
 * then look at the folder again: a refusal must leave the existing entry as it was, and a write
 * must leave no temporary file.
 */
#include "support/Files.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <variant>

namespace quarnel {
namespace {

TEST(AtomicWrite, ReplacesContentAndKeepsMode) {
  test::TempFolder folder;
  const auto file = folder.write("a.txt", "old");
  // The mode 0640 differs from the 0644 that a new file commonly gets under a umask of 022, so a
  // mode that was kept can be told from a default one.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_TRUE(writeFileAtomically(file, "new"));
  EXPECT_EQ(folder.read("a.txt"), "new");
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(AtomicWrite, NewFileGetsRequestedModeAndFailureLeavesNothing) {
  test::TempFolder folder;
  ASSERT_TRUE(writeFileAtomically(folder.path() / "s.json", "{}", fs::perms::owner_read | fs::perms::owner_write));
  EXPECT_EQ(fs::status(folder.path() / "s.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // The folder "missing" does not exist, and the write reports that rather than making it.
  auto failed = writeFileAtomically(folder.path() / "missing" / "x", "y");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, std::errc::no_such_file_or_directory);
}

// A private file stays private whatever it replaces: a file more open
// than it, or a link, which the new file replaces, to a file of 0644.
TEST(AtomicWrite, AFileWithAModeOfItsOwnIsNeverMoreOpenThanIt) {
  test::TempFolder folder;
  constexpr auto owner = fs::perms::owner_read | fs::perms::owner_write;
  const auto shared = folder.write("shared.json", "{}");
  fs::permissions(shared, owner | fs::perms::group_read | fs::perms::others_read);
  const auto wide = folder.write("wide.json", "{}");
  fs::permissions(wide, owner | fs::perms::group_read | fs::perms::others_read);
  const auto narrow = folder.write("narrow.json", "{}");
  fs::permissions(narrow, fs::perms::owner_read);
  fs::create_symlink("shared.json", folder.path() / "linked.json");
  // The requested 0600 is an upper bound: 0644 is narrowed to 0600, while 0400 stays 0400 and does
  // not gain the write bit. The link's own mode does not count, so its replacement gets 0600.
  for (const auto& [name, expected] : {std::pair{"linked.json", owner}, {"wide.json", owner}, {"narrow.json", fs::perms::owner_read}}) {
    ASSERT_TRUE(writeFileAtomically(folder.path() / name, "[]", owner)) << name;
    // symlink_status does not follow links, so a link left in place would be seen here instead of
    // the mode of its target.
    EXPECT_EQ(fs::symlink_status(folder.path() / name).permissions() & fs::perms::all, expected) << name;
  }
  EXPECT_EQ(folder.read("shared.json"), "{}") << "the link is replaced, not what it named";
  EXPECT_EQ(fs::status(shared).permissions() & fs::perms::all, owner | fs::perms::group_read | fs::perms::others_read);
}

// A rename would put a regular file where a device or a FIFO was: once
// /dev/null, after which every redirection on the machine wrote into it.
// Named through a link too, since the link is what gets replaced.
TEST(AtomicWrite, RefusesToReplaceWhatIsNoRegularFile) {
  test::TempFolder folder;
  const auto fifo = test::makeFifo(folder, "out.fifo");
  const auto device = folder.path() / "null";
  fs::create_symlink("/dev/null", device);
  // The FIFO is named directly, the device through the link made above; both must be refused.
  for (const auto& path : {fifo, device}) {
    const auto written = writeFileAtomically(path, "bytes");
    ASSERT_FALSE(written) << path;
    EXPECT_TRUE(isNotRegularFile(written.error().code)) << path;
  }
  // The message names the path the caller gave, here the link, and not "/dev/null".
  EXPECT_EQ(writeFileAtomically(device, "x").error().message(),
            "\u201c" + device.string() + "\u201d: It's a character device, not a regular file.");
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_symlink(device));
  EXPECT_EQ(writeFileAtomically(folder.path(), "x").error().code, std::errc::is_a_directory);
  // The two entries are the FIFO and the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 2) << "no temporary left";
}

// A whole copy keeps the file as it lies on disk: its data where it was,
// its holes holes (one at the end too), at sizes a chunk and more.
TEST(WholeCopy, KeepsTheBytesAndTheHoles) {
  test::TempFolder folder;
  const auto from = folder.path() / "sparse", to = folder.path() / "copy";
  {
    const Descriptor file(::open(from.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(file.valid());
    ASSERT_EQ(::pwrite(file.get(), "head", 4, 0), 4);
    // Written at 4 MiB, so everything between byte 4 and there is a hole.
    ASSERT_EQ(::pwrite(file.get(), "middle", 6, off_t(4) << 20), 6);
    // Extends the file to 8 MiB without writing, which makes the hole at the end.
    ASSERT_EQ(::ftruncate(file.get(), off_t(8) << 20), 0);
  }
  const Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  // O_EXCL makes sure the target is new, so its blocks can only come from the copy.
  const Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  ASSERT_TRUE(copyWholeFile(source.get(), target.get()));
  struct stat copied {};
  ASSERT_EQ(::stat(to.c_str(), &copied), 0);
  EXPECT_EQ(copied.st_size, off_t(8) << 20);
  // st_blocks counts units of 512 bytes. A copy with its holes filled would take 16384 of them for
  // 8 MiB; the bound of 1 MiB is 2048.
  EXPECT_LT(copied.st_blocks * 512, 1 << 20) << "the holes stay holes";
  const auto bytes = readFile(to).value_or("");
  EXPECT_EQ(bytes.substr(0, 4), "head");
  EXPECT_EQ(bytes.substr(std::size_t(4) << 20, 6), "middle");
  // After "head" the first byte that is not NUL must be the "m" of "middle", so the hole reads as
  // zeros throughout.
  EXPECT_EQ(bytes.find_first_not_of('\0', 4), std::size_t(4) << 20);
}

TEST(ExclusiveCreate, RefusesAnyExistingEntry) {
  test::TempFolder folder;
  folder.write("p.quarnel", "keep");
  auto existing = createFileExclusively(folder.path() / "p.quarnel", "x");
  ASSERT_FALSE(existing);
  EXPECT_EQ(existing.error().code, std::errc::file_exists);
  EXPECT_EQ(folder.read("p.quarnel"), "keep");
  fs::create_directory(folder.path() / "d");
  // A folder of that name counts as an existing entry as well.
  EXPECT_FALSE(createFileExclusively(folder.path() / "d", "x"));
  ASSERT_TRUE(createFileExclusively(folder.path() / "new", "made"));
  EXPECT_EQ(folder.read("new"), "made");
}

TEST(LimitedRead, RefusesBeforeReading) {
  test::TempFolder folder;
  folder.write("f", std::string(10, 'x'));
  // The limit is inclusive: 10 bytes pass a limit of 10 and fail one of 9. The error then carries
  // the file's size, 10, and not the limit.
  EXPECT_EQ(readFileLimited(folder.path() / "f", 10).value(), std::string(10, 'x'));
  auto large = readFileLimited(folder.path() / "f", 9);
  ASSERT_FALSE(large);
  EXPECT_EQ(std::get<ReadLimitExceeded>(large.error()).bytes, 10);
  auto dir = readFileLimited(folder.path(), 100);
  ASSERT_FALSE(dir);
  EXPECT_EQ(std::get<FileError>(dir.error()).code, std::errc::is_a_directory);
}

// A FIFO, a socket or a device named where a file is expected is refused
// with a sentence before anything waits on it.
TEST(RegularFileOpen, RefusesWhatIsNoRegularFileWithoutWaiting) {
  test::TempFolder folder;
  const auto fifo = test::makeFifo(folder, "sim/fifo_tb.v");
  // A default std::expected holds a value, so the ASSERT_FALSE below also shows that the lambda
  // ran and stored its result.
  std::expected<std::string, std::variant<FileError, ReadLimitExceeded>> read;
  // A plain open of a FIFO for reading blocks until a writer comes, which would hang the caller.
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] { read = readFileLimited(fifo, 100); }));
  ASSERT_FALSE(read);
  const auto& error = std::get<FileError>(read.error());
  EXPECT_TRUE(isNotRegularFile(error.code));
  EXPECT_EQ(error.message(), "\u201c" + fifo.string() + "\u201d: It's a named pipe (FIFO), not a regular file.");

  const auto device = openRegularFile("/dev/null");
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().code.message(), "It's a character device, not a regular file");
  EXPECT_EQ(openRegularFile(folder.path()).error().code, std::errc::is_a_directory);

  const auto file = folder.write("a.v", "module a; endmodule\n");
  fs::create_symlink(file, folder.path() / "link.v");
  struct stat status{};
  ASSERT_TRUE(openRegularFile(folder.path() / "link.v", &status));
  // The size is that of the file the link names: the text of "a.v" has 20 bytes, its newline
  // included.
  EXPECT_EQ(status.st_size, 20);
  // By default a link as the last component is followed; with FinalLink::refuse the same path
  // fails, with the code for ELOOP.
  EXPECT_EQ(openRegularFile(folder.path() / "link.v", nullptr, FinalLink::refuse).error().code,
            std::errc::too_many_symbolic_link_levels);
}

struct JoinCase {
  const char* name;
  const char* relative;
  // Empty when the join must succeed; only then is joined compared.
  std::optional<UnsafePath::Reason> refused;
  const char* joined;
};

class SafeJoinCases : public testing::TestWithParam<JoinCase> {};

TEST_P(SafeJoinCases, JoinsOrRefuses) {
  const auto& c = GetParam();
  auto joined = safeJoin("/root/p", c.relative);
  if (c.refused) {
    ASSERT_FALSE(joined);
    EXPECT_EQ(joined.error().reason, *c.refused);
  } else {
    ASSERT_TRUE(joined) << joined.error().message();
    EXPECT_EQ(joined->string(), c.joined);
  }
}

// A ".." component is refused even where the path would end at the root itself, as "src/.." does,
// while "a..b" is an ordinary name. "./" names nothing below the root and so counts as empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, SafeJoinCases,
    testing::Values(JoinCase{"plain", "src/top.v", {}, "/root/p/src/top.v"},
                    JoinCase{"dots", "./src//a.v", {}, "/root/p/src/a.v"},
                    JoinCase{"dotsInName", "a..b/c", {}, "/root/p/a..b/c"},
                    JoinCase{"empty", "", UnsafePath::Reason::empty, ""},
                    JoinCase{"onlyDot", "./", UnsafePath::Reason::empty, ""},
                    JoinCase{"absolute", "/etc/passwd", UnsafePath::Reason::absolute, ""},
                    JoinCase{"parent", "../x", UnsafePath::Reason::leavesRoot, ""},
                    JoinCase{"innerParent", "src/../../x", UnsafePath::Reason::leavesRoot, ""},
                    JoinCase{"trailingParent", "src/..", UnsafePath::Reason::leavesRoot, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SafeJoin, RefusesNul) {
  // The length is given because a view made from the bare literal would end at the NUL and hold
  // just "a".
  EXPECT_EQ(safeJoin("/r", std::string_view("a\0b", 3)).error().reason, UnsafePath::Reason::invalidCharacter);
}

// A folder "real/sub" with the file "real/file", beside it "link" to
// "real/sub", and the links "loop" and "loop2" naming each other.
class CanonicalPath : public testing::Test {
 protected:
  void SetUp() override {
    folder.write("real/file", "");
    std::filesystem::create_directories(folder.path() / "real/sub");
    std::filesystem::create_directory_symlink("real/sub", folder.path() / "link");
    std::filesystem::create_symlink("loop2", folder.path() / "loop");
    std::filesystem::create_symlink("loop", folder.path() / "loop2");
    // The temporary folder may itself be reached through a link, so the expected texts start from
    // its resolved path.
    base = std::filesystem::canonical(folder.path()).string();
  }
  std::string resolved(const std::string& relative) const { return canonicalPath(folder.path() / relative); }
  test::TempFolder folder;
  std::string base;
};

TEST_F(CanonicalPath, FollowsLinksAndResolvesDots) {
  EXPECT_EQ(resolved("link"), base + "/real/sub");
  EXPECT_EQ(resolved("link/"), base + "/real/sub");
  EXPECT_EQ(resolved("real/./sub/../file"), base + "/real/file");
  // ".." after a link leaves the link's target, as the system does, not the
  // folder that holds the link.
  EXPECT_EQ(resolved("link/.."), base + "/real");
  // "link" leads to real/sub, ".." from there to real, and "file" is found in it. Cancelling
  // "link/.." as text would give base + "/file", which does not exist.
  EXPECT_EQ(resolved("link/../file"), base + "/real/file");
  EXPECT_EQ(canonicalPath("/"), "/");
}

TEST_F(CanonicalPath, KeepsAMissingTailAsWritten) {
  EXPECT_EQ(resolved("link/missing/more/"), base + "/real/sub/missing/more");
  // Within the missing tail ".." can only work on names: it cancels "missing" and leaves "x" below
  // the link's target.
  EXPECT_EQ(resolved("link/missing/../x"), base + "/real/sub/x");
  // Nothing can lie below a regular file, yet the rest is appended just as for a missing folder.
  EXPECT_EQ(resolved("real/file/below"), base + "/real/file/below");
}

// A loop of links resolves nothing past it, but what comes before still
// resolves: the same place reached through a link gives the same text.
TEST_F(CanonicalPath, StopsAtALoopOfLinks) {
  EXPECT_EQ(resolved("loop"), base + "/loop");
  // "x" and ".." cancel each other, and "loop" stays under its own name.
  EXPECT_EQ(resolved("loop/x/.."), base + "/loop");
  // Read from real/sub, "../../loop" climbs to the temporary folder and enters the loop there. In
  // the next line "link" still resolves to real/sub, and "loop/x" is kept as written.
  std::filesystem::create_symlink("../../loop", folder.path() / "real/sub/loop");
  EXPECT_EQ(resolved("link/loop/x"), base + "/real/sub/loop/x");
}

}  // namespace
}  // namespace quarnel
