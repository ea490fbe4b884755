#pragma once
// Every outside program runs through the runner: one child in a process
// group of its own, its output split into lines of two streams, an optional
// time limit, a stop that ends the whole group, and a reaped child in every
// case. A group still running when this process ends, however it ends (a
// crash, SIGKILL), is killed with all its processes; on an exit, before the
// process has gone.

#include "tools/WriteWall.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct Runner {
  enum class Stream { standardOutput, standardError };

  /// Text beyond this much in a command's arguments goes to the tool in a
  /// file it reads: Linux refuses an argument over 128 KiB, and a whole
  /// command line a little over 2 MiB ("Argument list too long").
  static constexpr std::size_t argumentBudget = 64 * 1024;

  /// One line of one stream, without its line feed; invalid UTF-8 is
  /// repaired with U+FFFD, a carriage return before the line feed stays.
  struct Line {
    Stream stream = Stream::standardOutput;
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
  };

  struct Request {
    std::filesystem::path executable;  ///< run as given, never looked up in PATH
    std::vector<std::string> arguments;
    std::optional<std::filesystem::path> workingDirectory;
    std::map<std::string, std::string> environment;  ///< added to, or replacing, the inherited one
    std::set<std::string> removedEnvironment;         ///< inherited names taken out
    std::optional<std::chrono::milliseconds> timeout;
    std::optional<std::string> standardInput;         ///< bytes written once the child runs
    /// Standard output reaches the handler as the bytes read, in chunks:
    /// neither cut into lines nor repaired (a file copied through ssh).
    bool rawStandardOutput = false;
    /// Work nobody is waiting on (a size estimate while the user edits)
    /// runs at a lower priority, so that it never holds up the window.
    bool background = false;
    /// Where the child may write, kept by the kernel from before its
    /// program starts; none: wherever its user may. A kernel without
    /// Landlock runs it without (WriteWall::enforced says so). A run given
    /// one is a project's, and Python in it reads and writes no bytecode
    /// caches (PYTHONPYCACHEPREFIX=/dev/null).
    std::optional<WriteWall> writeWall;
    /// Temporary files go to a folder of the run's own, removed once it
    /// ended, as a walled run's always do: a probe stopped early leaves its
    /// tool no time to remove its own.
    bool ownTemporaryFolder = false;
    /// Paths through the program's own process entries (/proc/self/fd/6,
    /// /dev/fd/3) that only it can resolve, and only while it runs: each is
    /// resolved in the program's process as lines of its output arrive,
    /// as is each such path a line names; a walled run's only.
    std::vector<std::string> ownPaths;

    /// The command line as people read it, each part shell-quoted.
    std::string commandLine() const;
    friend bool operator==(const Request&, const Request&) = default;
  };

  struct Exited {
    std::int32_t status = 0;
    friend bool operator==(const Exited&, const Exited&) = default;
  };
  struct Signaled {
    std::int32_t signal = 0;
    friend bool operator==(const Signaled&, const Signaled&) = default;
  };
  /// How the child ended. When its status could not be learnt the run
  /// reports Exited{-1}, never a clean exit.
  using Termination = std::variant<Exited, Signaled>;

  struct Result {
    std::string commandLine;
    Termination termination = Exited{-1};
    bool wasCancelled = false;  ///< stopped because the caller cancelled
    bool timedOut = false;      ///< stopped because the time limit passed
    std::chrono::steady_clock::duration duration{};
    /// Where the paths through the program's own process entries led in
    /// it, the last time each led somewhere while it ran.
    std::map<std::string, std::string> ownPaths;
    /// What kept a walled run in; none for a run without a wall.
    std::optional<WriteWall::Hold> held;

    /// Exited with status 0 and was not stopped.
    bool succeeded() const;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct Failure {
    /// The child could not be started; `path` names the file the step
    /// failed on (none for a pipe).
    struct LaunchFailed {
      enum class Step {
        pipe,           ///< a pipe to or from the child
        standardInput,  ///< the null device opened as its standard input
        workingFolder,  ///< the folder it runs in
        program,        ///< the program itself
        writeWall,      ///< the wall around its writes; `path` the folder it failed on, if one
      };
      std::string path;
      std::int32_t code = 0;
      Step step = Step::program;
      std::string message() const;
      /// What failed, shorter: the error alone when it was the program's.
      std::string reason() const;
      friend bool operator==(const LaunchFailed&, const LaunchFailed&) = default;
    };
    /// The child's standard input could not be written: 9 when it was
    /// closed already, else the write's error number (32: broken pipe).
    struct InputClosed {
      std::int32_t code = 0;
      std::string message() const;
      friend bool operator==(const InputClosed&, const InputClosed&) = default;
    };
    std::variant<LaunchFailed, InputClosed> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Called once per line on a background thread; lines of one stream come
  /// in order, so the handler must be safe to call from several threads.
  using LineHandler = std::function<void(const Line&)>;

  class Execution;

  /// A child started for interactive use. Dropping the handle neither stops
  /// nor abandons the child: it is still reaped.
  class Process {
   public:
    explicit Process(std::shared_ptr<Execution> execution);
    /// Writes `text` and a line feed to the child's standard input.
    std::expected<void, Failure> sendLine(std::string_view text) const;
    /// Closes the standard input after the writes made before.
    void closeInput() const;
    /// SIGTERM to the group, SIGKILL 2 s later if the run has not ended.
    void stop() const;
    /// Waits for the end; a stop request on `stop` cancels the child.
    Result finish(std::stop_token stop = {}) const;
    /// The child's id, which is also its process group's id.
    int pid() const;

   private:
    std::shared_ptr<Execution> execution_;
  };

  /// Runs the child to its end. Fails only when it cannot be started;
  /// every line has reached `onLine` when this returns. A stop requested
  /// before the start starts nothing: the result is cancelled, its status
  /// unknown (Exited{-1}).
  static std::expected<Result, Failure> run(const Request& request, LineHandler onLine,
                                            std::stop_token stop = {});
  /// Starts the child with its standard input kept open.
  static std::expected<Process, Failure> start(const Request& request, LineHandler onLine);

  /// The first meaningful line that `executable` prints (standard output
  /// first, then standard error); nothing when it cannot start or runs
  /// past 10 s. Used for version probes.
  static std::optional<std::string> capture(const std::filesystem::path& executable,
                                            const std::vector<std::string>& arguments,
                                            std::stop_token stop = {});
  /// Everything `executable` prints for `arguments` (standard error, then
  /// standard output), asked once per executable and arguments (again when
  /// the file was replaced, as by an upgrade); empty when it can't run or
  /// runs past 10 s. Used for probes of what an installed tool accepts.
  static std::string probe(const std::filesystem::path& executable, const std::vector<std::string>& arguments);
  /// The PATH folders that the user's login shell sets up; empty when the
  /// shell cannot start or takes longer than 5 s. Without `shell`, SHELL
  /// names it, else /bin/bash.
  static std::vector<std::filesystem::path> captureInLoginShell(
      std::optional<std::filesystem::path> shell = std::nullopt, std::stop_token stop = {});
  /// Ends every child this process still runs, for the application's quit:
  /// SIGTERM to each group at once, SIGKILL to the groups still there once
  /// `grace` has passed in total, then waits briefly for them to be reaped.
  /// Returns how many runs it found.
  static std::size_t stopAll(std::chrono::milliseconds grace);
  static std::optional<std::string> firstNonEmptyLine(std::string_view text);
  static std::vector<std::filesystem::path> parseLoginShellPath(std::string_view output);
  /// The shell script the watchdog of this process's groups runs, reading
  /// "+<group> <leader's start time>" and "-<group>" lines; for tests.
  static std::string_view watchdogScript();
};

/// Keeps the lines of a run; its `append` serves as the line handler.
class Collector {
 public:
  void append(const Runner::Line& line);
  Runner::LineHandler handler();
  /// The lines of one stream, each followed by a line feed.
  std::string text(Runner::Stream stream) const;
  /// The pieces of one stream joined as they came (raw output: its bytes).
  std::string bytes(Runner::Stream stream) const;
  std::vector<Runner::Line> lines() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Runner::Line> lines_;
};

}  // namespace quarnel
