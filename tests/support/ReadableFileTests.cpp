// Files that tool calls read by a name from an agent or a stored record:
// confined to a folder after links are resolved, regular files only, and
// never read past their limit.
#include "support/ReadableFile.hpp"

#include "common/TestSupport.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(ReadableFile, StaysInsideItsFolderByComponentsAfterLinks) {
  test::TempFolder temp;
  const auto project = temp.path() / "proj";
  temp.write("proj/build/log.txt", "ok");
  temp.write("proj2/secret.txt", "secret");
  fs::create_symlink(temp.path() / "proj2" / "secret.txt", project / "link.txt");
  struct Case {
    const char* path;
    bool inside;
  };
  const Case cases[] = {{"build/log.txt", true},     {"build/../build/log.txt", true}, {"../proj2/secret.txt", false},
                        {"link.txt", false},          {"/etc/passwd", false}};
  for (const auto& c : cases) {
    const auto file = ReadableFile::openInside(project, c.path, c.path);
    EXPECT_EQ(file.has_value(), c.inside) << c.path;
    if (!c.inside) {
      EXPECT_EQ(file.error().message(), std::string(c.path) + " is outside the project.");
    }
  }
}

// Whether a path outside exists is never told: leading out is answered
// first, through links too, even a link to nothing.
TEST(ReadableFile, OutsideIsAnsweredBeforeWhetherAFileExists) {
  test::TempFolder temp;
  const auto project = temp.path() / "proj";
  temp.write("proj/src/a.v", "");
  temp.write("secret.txt", "secret");
  fs::create_symlink(temp.path() / "nowhere" / "x", project / "dangling");
  fs::create_symlink(temp.path(), project / "up");
  struct Case {
    const char* path;
    const char* sentence;
  };
  const Case cases[] = {
      {"../secret.txt", "../secret.txt is outside the project."},
      {"../none.txt", "../none.txt is outside the project."},
      {"/etc/none/at/all", "/etc/none/at/all is outside the project."},
      {"up/none.txt", "up/none.txt is outside the project."},
      {"dangling", "dangling is outside the project."},
      {"src/none.v", "src/none.v doesn't exist."},
      {"src/a.v/x", "src/a.v/x doesn't exist."},
  };
  for (const auto& c : cases) {
    const auto file = ReadableFile::openArgument(project, c.path, 1 << 20, temp.path());
    ASSERT_FALSE(file) << c.path;
    EXPECT_EQ(file.error().message(), c.sentence) << c.path;
  }
  EXPECT_EQ(ReadableFile::openArgument(project, "~/secret.txt", 1 << 20, temp.path()).error().message(),
            "~/secret.txt is outside the project.");
  EXPECT_EQ(ReadableFile::openArgument(project, std::string("src/a.v\0../../secret.txt", 24), 1 << 20, temp.path())
                .error()
                .message(),
            "A file name can't hold a NUL character.");
  EXPECT_TRUE(ReadableFile::openArgument(project, "src/../src/a.v", 1 << 20, temp.path()));
}

TEST(ReadableFile, ReadsRegularFilesOnlyAndNeverPastTheLimit) {
  test::TempFolder temp;
  const auto fifo = temp.path() / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Neither opening a FIFO without a writer nor a device may block or read
  // without end.
  EXPECT_EQ(ReadableFile::open(fifo, "pipe").error().message(), "pipe isn't a regular file.");
  EXPECT_EQ(ReadableFile::open("/dev/zero", "/dev/zero").error().message(), "/dev/zero isn't a regular file.");
  EXPECT_FALSE(ReadableFile::open(temp.path(), "folder").has_value());

  const auto file = ReadableFile::open(temp.write("data", "0123456789"), "data").value();
  EXPECT_EQ(file.read(10).value(), "0123456789");
  EXPECT_EQ(file.read(9).error().message(), "data is larger than 9 bytes.");
  EXPECT_EQ(file.read(2, 5).value(), "234");
  EXPECT_EQ(file.read(8, 100).value(), "89");
  EXPECT_EQ(file.identity().size, 10);
}

TEST(ReadableFile, IdentityChangesWithASameSizeRewrite) {
  test::TempFolder temp;
  const auto path = temp.write("w.vcd", "aaaa");
  const auto before = ReadableFile::open(path, "w.vcd").value().identity();
  // Same size and, on a coarse clock, the same modification time: the
  // change time still moves.
  struct stat info{};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Past the kernel's timestamp granularity, so the change time can move.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  temp.write("w.vcd", "bbbb");
  const struct timespec times[2] = {info.st_atim, info.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  const auto after = ReadableFile::open(path, "w.vcd").value().identity();
  EXPECT_EQ(after.modified, before.modified);
  EXPECT_EQ(after.size, before.size);
  EXPECT_NE(after, before);
}

}  // namespace
}  // namespace quarnel
