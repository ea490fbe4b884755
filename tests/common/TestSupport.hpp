#pragma once
// Helpers shared by every test executable.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

/// A temporary folder ("quarnel-test-*") removed with its contents at the
/// end of the scope.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Writes a file below the folder, creating its parent folders.
  std::filesystem::path write(std::string_view relative, std::string_view contents) const;
  /// Reads a file below the folder whole.
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

/// The ids of the live processes in a process group, from /proc (zombies
/// run nothing and wait for their new parent to reap them).
std::vector<int> liveProcessesInGroup(int group);
/// The ids of the live processes whose command line is `arguments`.
std::vector<int> processesRunning(const std::vector<std::string>& arguments);
/// The id here of a live process this one started, itself or through
/// others, that calls itself `id` (its `$$`): a walled run is a process
/// namespace of its own, where its program is 2. -1 when there is none.
int idOutside(int id);

/// Whether the C library's own malloc serves this process: not under a
/// sanitizer (or another allocator put ahead of it), whose heap has none of
/// the C library's arenas, so that what glibc's malloc does with freed
/// memory (trimming it, counting it) is no property of the process.
bool glibcAllocates();
/// The process's resident size now, in bytes.
std::int64_t residentBytes();

/// Whether an outside program is on PATH; tests that need it skip without.
bool hasProgram(std::string_view name);
/// Where an outside program is on PATH.
std::optional<std::filesystem::path> programPath(std::string_view name);

/// Whether a missing outside tool or a test rig that did not start fails
/// the test instead of skipping it: set by scripts/test (and so in CI)
/// through QUARNEL_REQUIRE_TOOLS, so that a green run means every real-tool
/// test ran.
bool toolsRequired();

/// The Debian package that installs an outside program the tests run.
std::string_view debianPackage(std::string_view program);

/// One sentence naming each program with its package; empty for none.
std::string notInstalled(const std::vector<std::string_view>& programs);

/// Whether a program that only a part of a test runs is on PATH. Without it
/// the part is left out; under scripts/test the test also fails, naming the
/// package, and goes on with the rest.
bool hasProgramForPart(std::string_view name);

/// notInstalled() of the programs that are not on PATH (or, given as an
/// absolute path, not there).
std::string missingPrograms(std::initializer_list<std::string_view> programs);

}  // namespace quarnel::test

/// Ends the test for a missing tool or rig: a skip, or under scripts/test a
/// failure, with the reason.
#define QUARNEL_MISSING_TOOL(reason)                          \
  do {                                                        \
    if (::quarnel::test::toolsRequired()) GTEST_FAIL() << (reason); \
    else GTEST_SKIP() << (reason);                            \
  } while (false)

/// Ends the test unless every program named is on PATH.
#define QUARNEL_NEEDS_PROGRAMS(...)                                                              \
  do {                                                                                           \
    if (const std::string missing_ = ::quarnel::test::missingPrograms({__VA_ARGS__}); !missing_.empty()) \
      QUARNEL_MISSING_TOOL(missing_);                                                            \
  } while (false)

namespace quarnel::test {

/// Writes `contents` to `path`, making its folders.
void writeFile(const std::filesystem::path& path, std::string_view contents);

/// A shell command's exit status (-1 when it did not exit) and its standard
/// output, with its standard error merged in or left alone.
struct ShellRun {
  int status = -1;
  std::string output;
};
enum class ShellErrors { merged, leftAlone };
ShellRun runShell(const std::string& command, ShellErrors errors = ShellErrors::merged);

/// A shell script "tools/<name>" below the folder, made executable.
std::filesystem::path writeTool(const TempFolder& folder, const std::string& name, const std::string& body);

/// Gone, or a zombie waiting for a parent that is no longer ours.
bool processGone(int pid);

/// Every entry below `folder`, by its path relative to it, with a file's
/// bytes, a link's target ("-> target", never followed) or "/" for a folder:
/// what a test compares before and after to see that nothing changed there.
std::map<std::string, std::string> folderContents(const std::filesystem::path& folder);

/// Makes a FIFO (named pipe) below the folder, with its parent folders.
std::filesystem::path makeFifo(const TempFolder& folder, std::string_view relative);

/// Runs `work` on a thread of its own and says whether it returned within
/// `limit`. When it did not, it is waiting on the FIFO at `fifo`: the FIFO
/// is opened for writing and closed, so that the work ends before this
/// returns false.
bool returnsWithoutWaitingOn(const std::filesystem::path& fifo, const std::function<void()>& work,
                             std::chrono::milliseconds limit = std::chrono::seconds(5));

}  // namespace quarnel::test
