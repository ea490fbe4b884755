// The application killed outright while it autosaves an edited file or
// writes its project file: a child process runs those writes in a loop and
// is sent SIGKILL at a random moment, again and again. The file on disk is
// always one whole version, old or new; never empty, cut short or gone.
#include "project/ProjectFile.hpp"
#include "support/Files.hpp"
#include "support/TextFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Two versions of a source, each large enough that writing it takes a while.
std::string sourceVersion(int round) {
  std::string text = "// version " + std::to_string(round % 2) + "\n";
  const std::string line = round % 2 ? "  assign a = b & c;\n" : "  assign a = b | c | d;\n";
  while (text.size() < 256 * 1024) text += line;
  return text;
}

Project projectVersion(int round) {
  auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                     "blinky", std::nullopt);
  // Enough sources that the file takes a while to write.
  for (int i = 0; i < 4000; ++i) project.sources.push_back("src/round" + std::to_string(round % 2) + "/f" + std::to_string(i) + ".v");
  return project;
}

// As the window's autosave writes: the file as last read, the editor's
// text in its place.
void autosaveRound(const fs::path& path, int round) {
  auto file = TextFile::read(path);
  if (file) (void)file->write(FolderBoundary(path.parent_path()), sourceVersion(round), false);
}

void projectRound(const fs::path& path, int round) {
  auto file = ProjectFile::load(path);
  if (file) (void)file->update(projectVersion(round), false);
}

// The writing child: this program started afresh with only this test, not
// a fork of the test process. A fork of a program with threads may start
// none of its own (ThreadSanitizer ends it), and reading a large project
// file does. It writes round after round until it is killed, and says so
// on the descriptor it is given once the first round is on disk.
TEST(WritesSurviveAKill, DISABLED_WriterChild) {
  const char* writer = std::getenv("QUARNEL_KILL_WRITER");
  const char* path = std::getenv("QUARNEL_KILL_PATH");
  const char* ready = std::getenv("QUARNEL_KILL_READY_FD");
  ASSERT_TRUE(writer && path && ready);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that ended early
  const auto write = std::string_view(writer) == "project" ? projectRound : autosaveRound;
  const int readyFD = std::atoi(ready);
  for (int round = 0;; ++round) {
    write(path, round);
    if (round == 0) {
      (void)::write(readyFD, "x", 1);
      ::close(readyFD);
    }
  }
}

// Starts the writing child; answers once it has written at least once, so
// that every kill falls into a write or between two. Its temporary folders
// go into `scratch`, since a killed child can't remove them.
pid_t startWriter(const std::string& writer, const fs::path& path, const fs::path& scratch) {
  int ready[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return -1;
  ::fcntl(ready[1], F_SETFD, 0);  // the child's end only
  std::vector<std::string> settings{"QUARNEL_KILL_WRITER=" + writer, "QUARNEL_KILL_PATH=" + path.string(),
                                    "QUARNEL_KILL_READY_FD=" + std::to_string(ready[1]), "TMPDIR=" + scratch.string()};
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e)
    if (!std::string_view(*e).starts_with("TMPDIR=")) environment.push_back(*e);
  for (auto& setting : settings) environment.push_back(setting.data());
  environment.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=WritesSurviveAKill.DISABLED_WriterChild";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  const bool started = ::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()) == 0;
  ::close(ready[1]);
  char byte = 0;
  const bool wrote = started && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (started && !wrote) ::waitpid(child, nullptr, 0);
  return wrote ? child : -1;
}

// Kills the writing child 50 times at random moments and checks the file
// after each kill.
void killWhileWriting(const std::string& writer, const fs::path& path, const std::function<void()>& check) {
  test::TempFolder scratch;
  std::mt19937 random(51);
  for (int kill = 0; kill < 50; ++kill) {
    const pid_t child = startWriter(writer, path, scratch.path());
    ASSERT_GT(child, 0) << "the writer didn't start or ended before its first write";
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 8000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";
    check();
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(WritesSurviveAKill, AutosaveOfAnEditedFile) {
  test::TempFolder folder;
  const auto path = folder.write("src/top.v", sourceVersion(1));
  killWhileWriting("autosave", path, [&] {
    const auto text = readFile(path);
    ASSERT_TRUE(text) << "the file is gone";
    EXPECT_TRUE(*text == sourceVersion(0) || *text == sourceVersion(1)) << "a file of " << text->size() << " bytes";
  });
}

TEST(WritesSurviveAKill, ProjectFileWrites) {
  test::TempFolder folder;
  const auto path = folder.path() / "blinky.quarnel";
  ASSERT_TRUE(ProjectFile::save(projectVersion(1), path));
  killWhileWriting("project", path, [&] {
    const auto loaded = ProjectFile::load(path);
    ASSERT_TRUE(loaded) << "the project file is gone or broken: " << loaded.error().message();
    EXPECT_TRUE(loaded->project == projectVersion(0) || loaded->project == projectVersion(1));
  });
}

}  // namespace
}  // namespace quarnel
