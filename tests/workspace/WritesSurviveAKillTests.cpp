// The application killed outright while it autosaves an edited file or
// writes its project file: a child process runs those writes in a loop and
// is sent SIGKILL at a random moment, again and again. The file on disk is
// always one whole version, old or new; never empty, cut short or gone.
#include "project/ProjectFile.hpp"
#include "support/Files.hpp"
#include "support/TextFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Runs `write(round)` for rounds 0, 1, 2, ... in a child process until it is
// killed; answers once the child has written at least once, so that every
// kill falls into a write or between two.
pid_t writeUntilKilled(const std::function<void(int)>& write) {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that ended early
    ::close(ready[0]);
    for (int round = 0;; ++round) {
      write(round);
      if (round == 0) {
        (void)::write(ready[1], "x", 1);
        ::close(ready[1]);
      }
    }
  }
  ::close(ready[1]);
  char byte = 0;
  (void)::read(ready[0], &byte, 1);
  ::close(ready[0]);
  return child;
}

// Kills the writing child 50 times at random moments and checks the file
// after each kill.
void killWhileWriting(const std::function<void(int)>& write, const std::function<void()>& check) {
  std::mt19937 random(51);
  for (int kill = 0; kill < 50; ++kill) {
    const pid_t child = writeUntilKilled(write);
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 8000)(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";
    check();
    if (::testing::Test::HasFailure()) return;
  }
}

// Two versions of a source, each large enough that writing it takes a while.
std::string sourceVersion(int round) {
  std::string text = "// version " + std::to_string(round % 2) + "\n";
  const std::string line = round % 2 ? "  assign a = b & c;\n" : "  assign a = b | c | d;\n";
  while (text.size() < 256 * 1024) text += line;
  return text;
}

TEST(WritesSurviveAKill, AutosaveOfAnEditedFile) {
  test::TempFolder folder;
  const auto path = folder.write("src/top.v", sourceVersion(1));
  killWhileWriting(
      [&](int round) {
        // As the window's autosave writes: the file as last read, the
        // editor's text in its place.
        auto file = TextFile::read(path);
        if (file) (void)file->write(sourceVersion(round), false);
      },
      [&] {
        const auto text = readFile(path);
        ASSERT_TRUE(text) << "the file is gone";
        EXPECT_TRUE(*text == sourceVersion(0) || *text == sourceVersion(1)) << "a file of " << text->size() << " bytes";
      });
}

TEST(WritesSurviveAKill, ProjectFileWrites) {
  test::TempFolder folder;
  const auto path = folder.path() / "blinky.quarnel";
  const auto project = [](int round) {
    auto project = Project::newProject("Blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    // Enough sources that the file takes a while to write.
    for (int i = 0; i < 4000; ++i) project.sources.push_back("src/round" + std::to_string(round % 2) + "/f" + std::to_string(i) + ".v");
    return project;
  };
  ASSERT_TRUE(ProjectFile::save(project(1), path));
  killWhileWriting(
      [&](int round) {
        auto file = ProjectFile::load(path);
        if (file) (void)file->update(project(round), false);
      },
      [&] {
        const auto loaded = ProjectFile::load(path);
        ASSERT_TRUE(loaded) << "the project file is gone or broken: " << loaded.error().message();
        EXPECT_TRUE(loaded->project == project(0) || loaded->project == project(1));
      });
}

}  // namespace
}  // namespace quarnel
