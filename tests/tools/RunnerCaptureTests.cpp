/*
 * Checks the runner's helpers that start a program briefly and keep only a little of its output:
 * the first line with text, or the folders of a login shell's PATH. The two parsers are tested on
 * plain strings first, then through small scripts acting as the tool or the shell. After each
 * script test the fixture checks that no child process is left.
 */
#include "tools/Runner.hpp"

#include "common/TestSupport.hpp"
#include "tools/NoChildLeft.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stop_token>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Folders = std::vector<fs::path>;

class RunnerCapture : public ::testing::Test {
 protected:
  void TearDown() override { test::expectNoChildLeft(); }
  fs::path script(std::string_view name, std::string_view body) {
    auto path = folder.write(name, "#!/bin/sh\n" + std::string(body) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  test::TempFolder folder;
};

TEST(RunnerFirstNonEmptyLine, TrimsBlanksAndSkipsEmptyLines) {
  EXPECT_EQ(Runner::firstNonEmptyLine("\n \t\n  tool 1.2.3 \n next"), "tool 1.2.3");
  // Unicode blanks are trimmed like ASCII ones. U+0085 ends the line, so the x after it belongs to
  // the next line and the result is "v2".
  EXPECT_EQ(Runner::firstNonEmptyLine("\r\x0b\x0c\xe2\x80\xa8\xc2\xa0v2\xe3\x80\x80\xc2\x85x"), "v2");
  EXPECT_EQ(Runner::firstNonEmptyLine(" \n\t\n"), std::nullopt);
}

TEST(RunnerParseLoginShellPath, TakesTheTextBetweenTheMarkers) {
  // The empty entry and the relative "bin" are dropped, and the second "/usr/bin" is a repeat,
  // which leaves two folders in their first order.
  EXPECT_EQ(Runner::parseLoginShellPath(
                "Welcome!\n__VINTROP_PATH__/usr/bin::bin:/usr/bin:/opt/tools/bin__VINTROP_PATH__bye"),
            (Folders{"/usr/bin", "/opt/tools/bin"}));
  // Without the closing marker the list may be cut short, so none of it is used.
  EXPECT_EQ(Runner::parseLoginShellPath("__VINTROP_PATH__/usr/bin"), Folders{});
  EXPECT_EQ(Runner::parseLoginShellPath("/usr/bin"), Folders{});
}

TEST_F(RunnerCapture, FirstLineOfStandardOutputElseStandardError) {
  // The exit status of 1 doesn't matter: a line that was printed still counts.
  EXPECT_EQ(Runner::capture(script("out", "echo; echo; echo '  tool 1.2.3  '; exit 1"), {}), "tool 1.2.3");
  EXPECT_EQ(Runner::capture(script("err", "echo \"v$1\" >&2"), {"9.1"}), "v9.1");
  EXPECT_EQ(Runner::capture(folder.path() / "missing", {}), std::nullopt);
}

// A tool's temporary files go to the probe's own folder, gone after it
// whether the tool ended or the probe was stopped before it could tidy up.
TEST_F(RunnerCapture, AProbesTemporaryFilesGoWithItHoweverItEnds) {
  // Notes the folder's path outside it, then leaves a file inside, so the folder isn't empty when
  // it has to be removed.
  const std::string tells = "echo \"$TMPDIR\" > '" + (folder.path() / "where").string() + "'; touch \"$TMPDIR/left\"; ";
  for (const bool stopped : {false, true}) {
    // The file from the first round would let the stopper stop the second run before the tool had
    // started.
    fs::remove(folder.path() / "where");
    std::stop_source source;
    std::jthread stopper([&] {
      while (stopped && !fs::exists(folder.path() / "where")) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (stopped) source.request_stop();
    });
    const auto line = Runner::capture(script("tool", tells + (stopped ? "exec sleep 30" : "echo v1")), {}, source.get_token());
    stopper.join();
    EXPECT_EQ(line, stopped ? std::nullopt : std::optional<std::string>("v1"));
    auto where = folder.read("where");
    if (!where.empty() && where.back() == '\n') where.pop_back();
    EXPECT_NE(fs::path(where), fs::temp_directory_path()) << stopped;
    // An empty path doesn't exist either, so it is ruled out lest a tool that never ran pass the
    // test.
    EXPECT_FALSE(where.empty() || fs::exists(where)) << where;
  }
}

TEST_F(RunnerCapture, LoginShellGetsItsOptionsAndGreetingsAreIgnored) {
  // Fails unless called with -l -i -c, then runs the command it was given under a PATH of its own,
  // after a greeting.
  const auto shell = script("shell",
                            "echo 'Hello from the profile'\n"
                            "[ \"$1 $2 $3\" = '-l -i -c' ] || exit 1\n"
                            "PATH='/usr/bin::bin:/usr/bin:/opt/tools/bin' eval \"$4\"");
  EXPECT_EQ(Runner::captureInLoginShell(shell), (Folders{"/usr/bin", "/opt/tools/bin"}));
}

TEST_F(RunnerCapture, ShellFromTheEnvironmentElseBash) {
  const auto shell = script("shell", "printf '__VINTROP_PATH__/from/env__VINTROP_PATH__'");
  ::setenv("SHELL", shell.c_str(), 1);
  EXPECT_EQ(Runner::captureInLoginShell(), Folders{"/from/env"});
  ::unsetenv("SHELL");
  // These folders depend on the machine, so only their form is checked.
  const Folders bashFolders = Runner::captureInLoginShell();
  EXPECT_FALSE(bashFolders.empty());
  for (const auto& folder : bashFolders) EXPECT_TRUE(folder.is_absolute()) << folder;
}

// The shell would take an hour: the capture's own limit ended it (the
// bound only tells the two apart).
TEST_F(RunnerCapture, ShellThatHangsYieldsNothing) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Runner::captureInLoginShell(script("shell", "exec sleep 3600")), Folders{});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(5));
}

}  // namespace
}  // namespace quarnel
