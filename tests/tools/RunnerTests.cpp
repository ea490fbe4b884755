#include "tools/Runner.hpp"

#include "common/TestSupport.hpp"
#include "support/ShellQuoted.hpp"
#include "tools/NoChildLeft.hpp"
#include "tools/ReadOnlyView.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <pthread.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Stream = Runner::Stream;

class RunnerTest : public ::testing::Test {
 protected:
  void TearDown() override { test::expectNoChildLeft(); }

  fs::path script(std::string_view name, std::string_view body) {
    auto path = folder.write(name, "#!/bin/sh\n" + std::string(body) + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }

  static std::vector<Runner::Line> linesOf(const Collector& collector, Stream stream) {
    std::vector<Runner::Line> lines;
    for (auto& line : collector.lines())
      if (line.stream == stream) lines.push_back(line);
    return lines;
  }

  test::TempFolder folder;
};

Runner::Request requestFor(fs::path executable, std::vector<std::string> arguments = {}) {
  Runner::Request request;
  request.executable = std::move(executable);
  request.arguments = std::move(arguments);
  return request;
}

TEST_F(RunnerTest, DeliversLinesOfBothStreamsAndTheExitStatus) {
  Collector collector;
  auto result = Runner::run(requestFor(script("t", "echo one; echo err >&2; printf 'two\\r\\nthree'; exit 3")),
                            collector.handler());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Exited{3}});
  EXPECT_FALSE(result->wasCancelled || result->timedOut || result->succeeded());
  EXPECT_EQ(collector.text(Stream::standardOutput), "one\ntwo\r\nthree\n");
  EXPECT_EQ(collector.text(Stream::standardError), "err\n");
}

TEST_F(RunnerTest, RepairsInvalidUtf8AndKeepsEmptyLines) {
  Collector collector;
  auto result = Runner::run(requestFor(script("t", "printf 'a\\377b\\n\\n\\n'")), collector.handler());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(collector.text(Stream::standardOutput), "a\xEF\xBF\xBD" "b\n\n\n");
}

TEST_F(RunnerTest, StandardInputIsEmptyOrTheRequestsBytes) {
  const auto cat = script("cat", "cat; echo done");
  Collector empty;
  ASSERT_TRUE(Runner::run(requestFor(cat), empty.handler()));
  EXPECT_EQ(empty.text(Stream::standardOutput), "done\n");

  Collector fed;
  auto request = requestFor(cat);
  request.standardInput = std::string(200000, 'x') + "\nend\n";
  auto result = Runner::run(request, fed.handler());
  ASSERT_TRUE(result);
  auto lines = linesOf(fed, Stream::standardOutput);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text.size(), 200000u);
  EXPECT_EQ(lines[1].text, "end");
}

// The child waits for its input, which is written only once it runs, so
// the priority it reads is the one it was given after the start.
TEST_F(RunnerTest, BackgroundWorkRunsAtALowerPriority) {
  const auto niceness = script("nice", "read line; nice");
  const int own = ::getpriority(PRIO_PROCESS, 0);
  for (const bool background : {false, true}) {
    auto request = requestFor(niceness);
    request.standardInput = "go\n";
    request.background = background;
    Collector collector;
    ASSERT_TRUE(Runner::run(request, collector.handler()));
    EXPECT_EQ(collector.text(Stream::standardOutput), std::to_string(background ? std::max(own, 10) : own) + "\n");
  }
}

// Quarnel started under nice keeps its background work at least as low:
// the work is never put above its parent. Niceness is a thread's own on
// Linux, so a thread of the test's lowers only itself.
TEST_F(RunnerTest, BackgroundWorkNeverRunsAboveAQuarnelStartedUnderNice) {
  const auto niceness = script("nice", "read line; nice");
  std::string seen;
  std::thread([&] {
    ASSERT_EQ(::setpriority(PRIO_PROCESS, 0, 15), 0);
    auto request = requestFor(niceness);
    request.standardInput = "go\n";
    request.background = true;
    Collector collector;
    ASSERT_TRUE(Runner::run(request, collector.handler()));
    seen = collector.text(Stream::standardOutput);
  }).join();
  EXPECT_EQ(seen, "15\n");
}

TEST_F(RunnerTest, EnvironmentAndWorkingFolderReachTheChild) {
  ::setenv("QUARNEL_RUNNER_GONE", "inherited", 1);
  ::setenv("QUARNEL_RUNNER_BOTH", "inherited", 1);
  auto request = requestFor(script("env", "echo \"${QUARNEL_RUNNER_GONE-absent} $QUARNEL_RUNNER_BOTH $ADDED\"; pwd"));
  request.removedEnvironment = {"QUARNEL_RUNNER_GONE", "QUARNEL_RUNNER_BOTH"};
  request.environment = {{"QUARNEL_RUNNER_BOTH", "added"}, {"ADDED", "a b"}};
  fs::create_directory(folder.path() / "work");
  request.workingDirectory = folder.path() / "work";
  Collector collector;
  ASSERT_TRUE(Runner::run(request, collector.handler()));
  EXPECT_EQ(collector.text(Stream::standardOutput),
            "absent added a b\n" + (folder.path() / "work").string() + "\n");
}

// A cache beside a module runs in its place when it says it is of the
// module's bytes (their size and time): Python in a project's run runs the
// module itself and writes no cache.
TEST_F(RunnerTest, PythonInAProjectsRunReadsAndWritesNoBytecodeCache) {
  QUARNEL_NEEDS_PROGRAMS("python3");
  const auto module = folder.write("lib/helper.py", "print('cache')\n");
  folder.write("lib/other.py", "pass\n");
  auto compile = requestFor(*test::programPath("python3"),
                            {"-c", "import importlib.util, py_compile; "
                                   "py_compile.compile('lib/helper.py', importlib.util.cache_from_source('lib/helper.py'))"});
  compile.workingDirectory = folder.path();
  ASSERT_TRUE(Runner::run(compile, nullptr).value_or(Runner::Result{}).succeeded());
  const auto time = fs::last_write_time(module);
  folder.write("lib/helper.py", "print('sourc')\n");
  fs::last_write_time(module, time);

  auto request = requestFor(*test::programPath("python3"), {"-c", "import sys; sys.path.insert(0, 'lib'); import helper, other"});
  request.workingDirectory = folder.path();
  request.environment = {{"PYTHONDONTWRITEBYTECODE", ""}};
  Collector unwalled;
  ASSERT_TRUE(Runner::run(request, unwalled.handler()));
  EXPECT_EQ(unwalled.text(Stream::standardOutput), "cache\n") << "the cache would run in the module's place";
  for (const auto& entry : fs::directory_iterator(folder.path() / "lib/__pycache__"))
    if (entry.path().filename().string().starts_with("other.")) fs::remove(entry.path());

  request.writeWall = WriteWall::around(folder.path(), WriteWall::Trusted::yes);
  Collector walled;
  ASSERT_TRUE(Runner::run(request, walled.handler()));
  EXPECT_EQ(walled.text(Stream::standardOutput), "sourc\n");
  std::vector<std::string> caches;
  for (const auto& entry : fs::directory_iterator(folder.path() / "lib/__pycache__"))
    caches.push_back(entry.path().filename().string());
  EXPECT_EQ(caches.size(), 1u) << "none written for other.py";
}

TEST_F(RunnerTest, ChildStartsWithCleanDescriptorsSignalsAndGroup) {
  const int leaked = ::open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(leaked, 3);
  sigset_t blocked, previous;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &blocked, &previous);
  ::signal(SIGINT, SIG_IGN);

  Collector collector;
  auto body = fmt::format(
      "[ -e /proc/self/fd/{} ] && echo leaked || echo closed\n"
      "grep -E '^(SigBlk|SigIgn)' /proc/self/status\n"
      "yes | head -n 1\n"
      "ps -o pgid= -p $$ | tr -d ' '; echo $$",
      leaked);
  auto result = Runner::run(requestFor(script("state", body)), collector.handler());
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::signal(SIGINT, SIG_DFL);
  ::close(leaked);
  ASSERT_TRUE(result);
  auto lines = linesOf(collector, Stream::standardOutput);
  ASSERT_EQ(lines.size(), 6u) << collector.text(Stream::standardOutput);
  EXPECT_EQ(lines[0].text, "closed");
  EXPECT_EQ(lines[1].text, "SigBlk:\t0000000000000000");
  // Nothing of the standard signals is ignored (SIGPIPE, SIGINT were in the
  // parent); the C library's own real-time signals above 31 may be.
  ASSERT_TRUE(lines[2].text.starts_with("SigIgn:\t"));
  EXPECT_EQ(std::stoull(lines[2].text.substr(8), nullptr, 16) & 0x7FFFFFFFu, 0u) << lines[2].text;
  EXPECT_EQ(lines[3].text, "y");
  EXPECT_EQ(lines[4].text, lines[5].text) << "the child leads its own group";
}

TEST_F(RunnerTest, TimeOutEndsTheChildBySigterm) {
  auto request = requestFor(script("sleep", "exec sleep 30"));
  request.timeout = 200ms;
  auto result = Runner::run(request, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Signaled{SIGTERM}});
  EXPECT_TRUE(result->timedOut);
  EXPECT_FALSE(result->wasCancelled);
}

TEST_F(RunnerTest, ChildThatIgnoresSigtermIsKilledTwoSecondsLater) {
  auto request = requestFor(script("stubborn", "trap '' TERM\necho ready\nwhile :; do sleep 0.05; done"));
  request.timeout = 100ms;
  auto result = Runner::run(request, nullptr);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Signaled{SIGKILL}});
  EXPECT_TRUE(result->timedOut);
  EXPECT_GE(result->duration, 2s);
}

// The leader exits at once; a grandchild that ignores SIGTERM keeps the
// output open. The stop must still end the run by killing the group: the
// grandchild never gets to its last line.
TEST_F(RunnerTest, StopEndsTheRunWhenAGrandchildHoldsThePipes) {
  auto request = requestFor(script("fork", "sh -c \"trap '' TERM; echo child; sleep 30; echo ended\" &\nexit 0"));
  request.timeout = 300ms;
  Collector collector;
  auto result = Runner::run(request, collector.handler());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Exited{0}});
  EXPECT_TRUE(result->timedOut);
  EXPECT_GE(result->duration, 2s);
  EXPECT_EQ(collector.text(Stream::standardOutput), "child\n");
}

// Quitting must not leave a child that ignores SIGTERM, nor its
// grandchildren, running after the application has gone.
TEST_F(RunnerTest, StopAllEndsEveryGroupWithinTheGrace) {
  Collector collector;
  auto stubborn = Runner::start(
      requestFor(script("stubborn",
                        "trap '' TERM\nsh -c \"trap '' TERM; sleep 30; echo ended\" &\necho ready\nwhile :; do sleep 0.05; done")),
      collector.handler());
  auto plain = Runner::start(requestFor("/bin/sleep", {"30"}), nullptr);
  ASSERT_TRUE(stubborn && plain);
  const int groups[] = {stubborn->pid(), plain->pid()};
  // The script and its grandchild at least; a busy machine may take a while to start them.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (test::liveProcessesInGroup(groups[0]).size() < 2 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_GE(test::liveProcessesInGroup(groups[0]).size(), 2u);

  EXPECT_GE(Runner::stopAll(2s), 2u);
  // The run is complete once the last of its pipes has closed, and the
  // kernel closes a dying process's files before it has become a zombie:
  // a killed process may still be on its way out, for as long as a loaded
  // machine keeps it from running. The group's processes are waited for
  // here, far below the 30 s that the one ignoring SIGTERM would run on.
  const auto goneBy = std::chrono::steady_clock::now() + 10s;
  const auto allGone = [&] {
    return std::ranges::all_of(groups, [](int group) { return test::liveProcessesInGroup(group).empty(); });
  };
  while (!allGone() && std::chrono::steady_clock::now() < goneBy) std::this_thread::sleep_for(20ms);
  for (int group : groups) EXPECT_EQ(test::liveProcessesInGroup(group), std::vector<int>{}) << "group " << group;
  EXPECT_TRUE(stubborn->finish().wasCancelled);
  EXPECT_EQ(collector.text(Stream::standardOutput).find("ended"), std::string::npos) << "killed, not waited for";
  EXPECT_EQ(plain->finish().termination, Runner::Termination{Runner::Signaled{SIGTERM}});
}

// The program of the next tests: this test program started afresh with only
// this test, not a fork of the test process (a fork of a program with
// threads may start none of its own). Through the runner it starts a shell
// whose background child ignores SIGTERM and holds no pipe of the run,
// writes the group's id on the descriptor it is given, waits for a byte on
// the other one, and then ends as QUARNEL_TREE_END says: waiting to be killed, quitting as the application
// does (every run stopped, then an exit), or exiting with the run going.
TEST(RunnerEndsWithTheProcess, DISABLED_StartsATreeAndEnds) {
  const char* ready = std::getenv("QUARNEL_TREE_READY_FD");
  const char* go = std::getenv("QUARNEL_TREE_GO_FD");
  const std::string end = std::getenv("QUARNEL_TREE_END") ? std::getenv("QUARNEL_TREE_END") : "";
  const char* marker = std::getenv("QUARNEL_TREE_WALLED");
  ASSERT_TRUE(ready && go);
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that ended early
  std::string script = "(trap '' TERM; exec sleep 1000) </dev/null >/dev/null 2>&1 & exec sleep 1000";
  // A walled run's tree also leaves a process in a session of its own, out of reach of its group.
  if (marker) script = fmt::format("setsid sleep {} </dev/null >/dev/null 2>&1 & {}", marker, script);
  auto request = requestFor("/bin/sh", {"-c", script});
  const test::TempFolder scratch;
  if (marker) request.writeWall = WriteWall::within(scratch.path());
  auto tree = Runner::start(request, nullptr);
  ASSERT_TRUE(tree);
  const std::string group = std::to_string(tree->pid()) + "\n";
  const int fd = std::atoi(ready);
  // The shell has started its background children once it has become sleep.
  const auto startBy = std::chrono::steady_clock::now() + 10s;
  const auto started = [&] {
    return test::liveProcessesInGroup(tree->pid()).size() >= (marker ? 3u : 2u) &&
           (!marker || !test::processesRunning({"sleep", marker}).empty());
  };
  while (!started() && std::chrono::steady_clock::now() < startBy) std::this_thread::sleep_for(10ms);
  (void)::write(fd, group.data(), group.size());
  ::close(fd);
  char byte = 0;
  (void)::read(std::atoi(go), &byte, 1);
  if (end == "quit") Runner::stopAll(300ms);
  if (end == "quit" || end == "exit") std::exit(0);
  for (;;) ::pause();
}

// The tree of a test program started to end as `end` says: the program
// and the processes of the tree's group, once it has started them.
struct TreeProgram {
  pid_t program = 0;
  std::vector<int> tree;
  int group = 0;
  int go = -1;  // a byte on it lets the program end
  std::string read;  // what the program wrote, and how the read ended
};

// `marker` set: the tree is a walled run's, in a sandbox of its own, which
// leaves a `sleep <marker>` in a session of its own.
TreeProgram startTreeProgram(const std::string& end, const std::string& marker = "") {
  TreeProgram started;
  int ready[2], go[2];
  if (::pipe2(ready, O_CLOEXEC) != 0) return started;
  if (::pipe2(go, O_CLOEXEC) != 0) return started;
  ::fcntl(ready[1], F_SETFD, 0);  // the child's ends only
  ::fcntl(go[0], F_SETFD, 0);
  std::string setting = "QUARNEL_TREE_READY_FD=" + std::to_string(ready[1]);
  std::string going = "QUARNEL_TREE_GO_FD=" + std::to_string(go[0]);
  std::string ending = "QUARNEL_TREE_END=" + end;
  std::vector<char*> environment;
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  environment.push_back(setting.data());
  environment.push_back(ending.data());
  environment.push_back(going.data());
  std::string walled = "QUARNEL_TREE_WALLED=" + marker;
  if (!marker.empty()) environment.push_back(walled.data());
  environment.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RunnerEndsWithTheProcess.DISABLED_StartsATreeAndEnds";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  const bool spawned = ::posix_spawn(&started.program, self.c_str(), nullptr, nullptr, arguments, environment.data()) == 0;
  ::close(ready[1]);
  ::close(go[0]);
  started.go = go[1];
  std::string text;
  char byte = 0;
  ssize_t got = 0;
  while (spawned && (got = ::read(ready[0], &byte, 1)) == 1 && byte != '\n') text += byte;
  const int readError = errno;
  ::close(ready[0]);
  started.read = "\"" + text + "\", then " +
                 (got == 1 ? std::string("the line's end") : got == 0 ? std::string("the end of the pipe")
                                                                     : std::string(std::strerror(readError)));
  started.group = std::atoi(text.c_str());
  if (started.group > 0) started.tree = test::liveProcessesInGroup(started.group);
  if (!marker.empty())
    for (const int pid : test::processesRunning({"sleep", marker})) started.tree.push_back(pid);
  return started;
}

void expectTreeGone(const TreeProgram& started) {
  const auto endBy = std::chrono::steady_clock::now() + 10s;
  const auto allGone = [&] { return std::ranges::all_of(started.tree, test::processGone); };
  while (!allGone() && std::chrono::steady_clock::now() < endBy) std::this_thread::sleep_for(10ms);
  for (const int pid : started.tree)
    EXPECT_TRUE(test::processGone(pid)) << "process " << pid << " of group " << started.group;
  ::kill(-started.group, SIGKILL);
}

// The tools of a process end with it, however it ends: the whole group,
// the shell's background child that ignores SIGTERM included, and for a
// walled run in a sandbox of its own also one in a session of its own. A
// process that is killed can't stop them; one that quits or exits ends
// them before it has gone.
TEST_F(RunnerTest, TheToolsOfAProcessEndWithItHoweverItEnds) {
  QUARNEL_NEEDS_PROGRAMS("sleep", "setsid");
  std::vector<std::string> markers{""};
  if (ReadOnlyView::available()) markers.push_back(std::to_string(100000 + ::getpid()));
  for (const auto& marker : markers)
  for (const std::string end : {"kill", "quit", "exit"}) {
    SCOPED_TRACE(marker.empty() ? "unwalled" : "in a sandbox");
    const auto started = startTreeProgram(end, marker);
    ASSERT_GT(started.program, 0) << end;
    // How the program ended when it wrote no group: by itself (its own
    // failure is in the output above), or not at all until killed here.
    std::string ended;
    if (started.group <= 0) {
      int status = 0;
      const auto endBy = std::chrono::steady_clock::now() + 5s;
      while (::waitpid(started.program, &status, WNOHANG) != started.program) {
        if (std::chrono::steady_clock::now() < endBy) {
          std::this_thread::sleep_for(10ms);
          continue;
        }
        ended = "was still running; ";
        ::kill(started.program, SIGKILL);
        ::waitpid(started.program, &status, 0);
        break;
      }
      ended += WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                 : "ended by signal " + std::to_string(WTERMSIG(status));
    }
    ASSERT_GT(started.group, 0) << end << ": the program started no tree; read " << started.read << "; it " << ended;
    EXPECT_GE(started.tree.size(), marker.empty() ? 2u : 4u) << end;
    // A killed program reads no byte: writing one to its closed pipe would end the test on SIGPIPE.
    if (end == "kill")
      ::kill(started.program, SIGKILL);
    else
      (void)::write(started.go, "g", 1);
    ::close(started.go);
    int status = 0;
    ::waitpid(started.program, &status, 0);
    if (end != "kill") {
      EXPECT_EQ(status, 0) << end;
    }
    expectTreeGone(started);
  }
}

// A process of its own session and group, as the runner starts its tools.
pid_t sessionLeader(const char* program, std::vector<std::string> arguments) {
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  arguments.insert(arguments.begin(), program);
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawnp(&pid, program, nullptr, &attributes, argv.data(), environ) != 0) pid = -1;
  posix_spawnattr_destroy(&attributes);
  return pid;
}

// Field 22 of the process's /proc/<pid>/stat.
std::string startTimeOf(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) fields >> field;
  return field;
}

// Runs the watchdog's script on `lines`, as if the process that wrote them
// had then ended; whether it ended by itself.
bool watchdogRuns(const std::string& lines) {
  int input[2];
  if (::pipe2(input, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  std::string shell = "/bin/sh", dash = "-c", script(Runner::watchdogScript());
  char* argv[] = {shell.data(), dash.data(), script.data(), nullptr};
  pid_t pid = -1;
  const bool spawned = ::posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  (void)::write(input[1], lines.data(), lines.size());
  ::close(input[1]);
  int status = 0;
  return spawned && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status);
}

// A group still listed when the process ends is killed only while its
// leader is the process that started then: one whose end was lost and
// whose number another process has since taken (the same number with
// another start time stands for it) is left alone, as is one without a
// start time, and the list keeps the others as lines come and go.
TEST(RunnerWatchdog, KillsOnlyTheGroupsItsProcessStarted) {
  QUARNEL_NEEDS_PROGRAMS("sleep");
  pid_t gone = sessionLeader("true", {});
  ASSERT_GT(gone, 0);
  ::waitpid(gone, nullptr, 0);
  struct Case {
    const char* name;
    std::string (*lines)(const std::string& group, long start, const std::string& gone);
    bool killed;
  };
  const Case cases[] = {
      {"Listed", [](const std::string& g, long t, const std::string&) { return "+" + g + " " + std::to_string(t) + "\n"; },
       true},
      {"NumberTakenSince",
       [](const std::string& g, long t, const std::string&) { return "+" + g + " " + std::to_string(t - 1) + "\n"; },
       false},
      {"Ended",
       [](const std::string& g, long t, const std::string&) { return "+" + g + " " + std::to_string(t) + "\n-" + g + "\n"; },
       false},
      {"WithoutAStartTime", [](const std::string& g, long, const std::string&) { return "+" + g + "\n"; }, false},
      {"AmongOthersComingAndGoing",
       [](const std::string& g, long t, const std::string& d) {
         return "+" + d + " 5\n+" + g + " " + std::to_string(t - 1) + "\n+" + g + " " + std::to_string(t) + "\n-" + d +
                "\n+" + d + " 6\n";
       },
       true},
  };
  for (const auto& c : cases) {
    const pid_t leader = sessionLeader("sleep", {"30"});
    ASSERT_GT(leader, 0) << c.name;
    const long start = std::stol(startTimeOf(leader));
    EXPECT_TRUE(watchdogRuns(c.lines(std::to_string(leader), start, std::to_string(gone)))) << c.name;
    int status = 0;
    EXPECT_EQ(::waitpid(leader, &status, c.killed ? 0 : WNOHANG), c.killed ? leader : 0) << c.name;
    if (!c.killed) {
      ::kill(leader, SIGKILL);
      ::waitpid(leader, &status, 0);
    }
    EXPECT_EQ(WIFSIGNALED(status) ? WTERMSIG(status) : 0, SIGKILL) << c.name;
  }
}

// With SIGCHLD ignored the system reaps the child itself and its status is
// lost; that must not read as a clean exit.
TEST_F(RunnerTest, LostExitStatusIsNeverSuccess) {
  ::signal(SIGCHLD, SIG_IGN);
  auto result = Runner::run(requestFor(script("ok", "exit 0")), nullptr);
  ::signal(SIGCHLD, SIG_DFL);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Exited{-1}});
  EXPECT_FALSE(result->succeeded());
}

// A grandchild that left the group cannot be killed with it; once the child
// itself has ended, the run stops waiting for the pipes it holds: it
// returns while the grandchild still runs.
TEST_F(RunnerTest, StopEndsTheRunWhenAProcessOutsideTheGroupHoldsThePipes) {
  QUARNEL_NEEDS_PROGRAMS("setsid");
  const auto pidFile = folder.path() / "escaped.pid";
  auto request = requestFor(script(
      "escape", "setsid sh -c \"trap '' TERM; echo \\$\\$ > '" + pidFile.string() + "'; exec sleep 30\" &\necho started"));
  request.timeout = 200ms;
  Collector collector;
  auto result = Runner::run(request, collector.handler());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->timedOut);
  EXPECT_EQ(collector.text(Stream::standardOutput), "started\n");
  int escaped = 0;
  for (int i = 0; i < 500 && escaped == 0; ++i) {
    std::ifstream(pidFile) >> escaped;
    if (escaped == 0) std::this_thread::sleep_for(20ms);
  }
  ASSERT_GT(escaped, 0);
  EXPECT_FALSE(test::processGone(escaped));
  ::kill(escaped, SIGKILL);
}

TEST_F(RunnerTest, FirstStopReasonWins) {
  const auto sleeper = script("sleep", "exec sleep 30");
  {  // time limit first, then the caller cancels
    std::stop_source source;
    auto request = requestFor(sleeper);
    request.timeout = 100ms;
    std::jthread canceller([&] { std::this_thread::sleep_for(400ms); source.request_stop(); });
    auto result = Runner::run(request, nullptr, source.get_token());
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->timedOut);
    EXPECT_FALSE(result->wasCancelled);
  }
}

// A stop requested before the start starts nothing: a step after it (the
// next of a programming run, a write to a board) must never begin.
TEST_F(RunnerTest, AStopBeforeTheStartStartsNothing) {
  const auto marker = folder.path() / "ran";
  auto request = requestFor(script("mark", "touch '" + marker.string() + "'"));
  request.timeout = 300ms;
  std::stop_source source;
  source.request_stop();
  bool called = false;
  auto result = Runner::run(request, [&](const Runner::Line&) { called = true; }, source.get_token());
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->wasCancelled);
  EXPECT_FALSE(result->timedOut);
  EXPECT_FALSE(result->succeeded());
  EXPECT_EQ(result->termination, Runner::Termination{Runner::Exited{-1}}) << "no process, no status";
  EXPECT_EQ(result->commandLine, request.commandLine());
  EXPECT_FALSE(called);
  EXPECT_FALSE(fs::exists(marker));

  auto plain = Runner::run(request, nullptr);
  ASSERT_TRUE(plain);
  EXPECT_TRUE(plain->succeeded());
  EXPECT_TRUE(fs::exists(marker));
}

// A start that fails names the file it failed on and what that file was for:
// a missing null device once read as a missing program.
TEST_F(RunnerTest, LaunchFailuresRunNothingAndNameTheirFile) {
  using Launch = Runner::Failure::LaunchFailed;
  bool called = false;
  auto handler = [&](const Runner::Line&) { called = true; };
  const auto missing = folder.path() / "missing";
  auto result = Runner::run(requestFor(missing), handler);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), (Runner::Failure{Launch{missing.string(), ENOENT, Launch::Step::program}}));
  EXPECT_EQ(result.error().message(), "\"" + missing.string() + "\" could not be started: No such file or directory.");

  auto notExecutable = folder.write("plain", "echo hi\n");
  EXPECT_EQ(Runner::run(requestFor(notExecutable), handler).error(),
            (Runner::Failure{Launch{notExecutable.string(), EACCES, Launch::Step::program}}));

  auto badFolder = requestFor(script("ok", "true"));
  badFolder.workingDirectory = folder.path() / "nowhere";
  const auto folderFailure = Runner::start(badFolder, handler);
  ASSERT_FALSE(folderFailure);
  EXPECT_EQ(folderFailure.error(),
            (Runner::Failure{Launch{badFolder.workingDirectory->string(), ENOENT, Launch::Step::workingFolder}}));
  EXPECT_EQ(folderFailure.error().message(), "its working folder \"" + badFolder.workingDirectory->string() +
                                                 "\" could not be entered: No such file or directory.");
  EXPECT_FALSE(called);
}

// A null device that can't be opened, in a mount namespace of one thread's
// own: the machine's /dev/null stays as it is. The watchdog is started
// first, outside it.
TEST_F(RunnerTest, ANullDeviceThatCantBeOpenedIsNamedAsTheStandardInput) {
  using Launch = Runner::Failure::LaunchFailed;
  bool called = false;
  auto handler = [&](const Runner::Line&) { called = true; };
  ASSERT_TRUE(Runner::run(requestFor(script("ok", "true")), nullptr));
  std::optional<std::expected<Runner::Result, Runner::Failure>> withoutNull;
  std::thread([&] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    const auto socket = folder.path() / "socket";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (bound && ::mount(socket.c_str(), "/dev/null", nullptr, MS_BIND, nullptr) == 0)
      withoutNull = Runner::run(requestFor(script("ok", "true")), handler);
    ::close(fd);
  }).join();
  if (!withoutNull) QUARNEL_MISSING_TOOL("a mount namespace of its own, which needs CAP_SYS_ADMIN");
  ASSERT_FALSE(*withoutNull);
  EXPECT_EQ(withoutNull->error(), (Runner::Failure{Launch{"/dev/null", ENXIO, Launch::Step::standardInput}}));
  EXPECT_EQ(withoutNull->error().message(),
            "its standard input \"/dev/null\" could not be opened: No such device or address.");
  EXPECT_FALSE(called);
}

TEST_F(RunnerTest, InteractiveInputInOrderThenClosed) {
  Collector collector;
  auto request = requestFor(script("echo", "while read -r line; do echo \"got $line\"; done; echo eof"));
  request.standardInput = "first\n";
  auto process = Runner::start(request, collector.handler());
  ASSERT_TRUE(process);
  EXPECT_GT(process->pid(), 0);
  EXPECT_TRUE(process->sendLine("second"));
  EXPECT_TRUE(process->sendLine("third"));
  process->closeInput();
  EXPECT_EQ(process->sendLine("late").error(), Runner::Failure{Runner::Failure::InputClosed{EBADF}});
  auto result = process->finish();
  EXPECT_TRUE(result.succeeded());
  EXPECT_EQ(collector.text(Stream::standardOutput), "got first\ngot second\ngot third\neof\n");
}

TEST_F(RunnerTest, SendingToAChildThatHasExitedFailsWithBrokenPipe) {
  auto process = Runner::start(requestFor(script("quit", "exit 0")), nullptr);
  ASSERT_TRUE(process);
  process->finish();
  EXPECT_EQ(process->sendLine("anyone").error(), Runner::Failure{Runner::Failure::InputClosed{EPIPE}});
}

TEST_F(RunnerTest, ProcessStopAndSeveralFinishers) {
  auto process = Runner::start(requestFor(script("sleep", "exec sleep 30")), nullptr);
  ASSERT_TRUE(process);
  Runner::Result other;
  std::jthread second([&] { other = process->finish(); });
  process->stop();
  process->stop();
  auto result = process->finish();
  second.join();
  EXPECT_EQ(result.termination, Runner::Termination{Runner::Signaled{SIGTERM}});
  EXPECT_TRUE(result.wasCancelled);
  EXPECT_EQ(other.termination, result.termination);
}

TEST(ShellQuoted, DisplayForms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/usr/bin/yosys", "/usr/bin/yosys"},
      {"-p=a,b+c@d%e:f", "-p=a,b+c@d%e:f"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xE2\x86\x92", "a\xE2\x86\x92"},
      {"tab\there", "'tab\there'"},
      {"two words", "'two words'"},
      {"a;b", "'a;b'"},
      {"", "''"},
      {"it's", "'it'\\''s'"},
      {"$HOME", "'$HOME'"},
  };
  for (const auto& [argument, shown] : cases) EXPECT_EQ(shellQuoted(argument), shown) << argument;
  EXPECT_EQ(requestFor("/bin/echo", {"a b", ""}).commandLine(), "/bin/echo 'a b' ''");
}

// yosys wrote ~/.yosys_history in the user's home on every build.
TEST(RunnerRealTools, YosysKeepsNoHistoryInTheHomeFolder) {
  QUARNEL_NEEDS_PROGRAMS("yosys");
  test::TempFolder home;
  const std::string before = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.path().c_str(), 1);
  Collector collector;
  const auto ran = Runner::run(requestFor(*test::programPath("yosys"), {"-q", "-p", "read_verilog -lib /dev/null"}),
                               collector.handler());
  ::setenv("HOME", before.c_str(), 1);
  ASSERT_TRUE(ran && ran->succeeded()) << collector.text(Stream::standardError);
  EXPECT_FALSE(fs::exists(home.path() / ".yosys_history"));
}

}  // namespace
}  // namespace quarnel
