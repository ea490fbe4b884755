#include "tools/Runner.hpp"

#include "support/BackgroundPriority.hpp"
#include "support/ShellQuoted.hpp"
#include "support/Utf8.hpp"
#include "tools/ChildStart.hpp"
#include "tools/LineSplitter.hpp"
#include "tools/ProjectLayer.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/SignalSupervisor.hpp"
#include "tools/SyscallFilter.hpp"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quarnel {

// Named rather than anonymous: the types here are members of a class with
// outside linkage.
namespace runner_parts {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// After SIGTERM the group gets this long before SIGKILL.
constexpr auto killDelay = 2s;
// After SIGKILL, how long output may still drain once the child itself has
// ended; whatever then still holds the pipes has left the group.
constexpr auto drainAfterKill = 1s;

void ignoreSigpipeOnce() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

struct Pipe {
  int read = -1;
  int write = -1;
  void close() { closeIfOpen(read), closeIfOpen(write); }
};

int makePipe(Pipe& pipe) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
  pipe.read = fds[0], pipe.write = fds[1];
  return 0;
}

// yosys keeps its command history in $HOME/.yosys_history and writes it on
// every run; without HOME it keeps none and runs the same, so the user's
// home folder gains nothing from a build.
bool keepsStateInHome(const std::filesystem::path& executable) { return executable.filename() == "yosys"; }

// A run with a temporary folder of its own (every walled one) names it
// under each name the tools read it by, unless the request names one itself.
std::vector<std::string> childEnvironment(const Runner::Request& request, const std::filesystem::path& runFolder) {
  std::map<std::string, std::string> variables;
  const bool withoutHome = keepsStateInHome(request.executable) && !request.environment.contains("HOME");
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    std::string name(text.substr(0, equals));
    if (withoutHome && name == "HOME") continue;
    if (!request.removedEnvironment.contains(name))
      variables.emplace(std::move(name), std::string(text.substr(equals + 1)));
  }
  if (!runFolder.empty())
    for (const char* name : {"TMPDIR", "TMP", "TEMP"}) variables[name] = runFolder.string();
  // Python in a run for a project (a nextpnr hook, a script it starts)
  // neither reads nor writes bytecode caches: a cache beside a module
  // runs in its place, and one a run wrote would be code that the trust
  // in the module's bytes never saw. No folder can be made beneath a device.
  if (request.writeWall) {
    variables["PYTHONDONTWRITEBYTECODE"] = "1";
    variables["PYTHONPYCACHEPREFIX"] = "/dev/null";
  }
  for (const auto& [name, value] : request.environment) variables[name] = value;
  if (request.writeWall)
    for (auto& [name, value] : WriteWall::sanitizerOptions(variables)) variables[name] = std::move(value);
  std::vector<std::string> list;
  list.reserve(variables.size());
  for (const auto& [name, value] : variables) list.push_back(name + "=" + value);
  return list;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> list;
  for (auto& s : strings) list.push_back(s.data());
  list.push_back(nullptr);
  return list;
}

// Writes all bytes to a non-blocking descriptor, giving up once `gaveUp`
// says the run is over. Returns 0 or the error number.
template <class GaveUp>
int writeAll(int fd, std::string_view bytes, GaveUp gaveUp) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(std::size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      if (gaveUp()) return EPIPE;
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return n < 0 ? errno : EIO;
    }
  }
  return 0;
}

// Spawn attributes for a child in a session of its own, with every signal
// at its default and nothing blocked. A session of its own also makes a
// group of its own (the child's pid is both ids) and keeps the child off
// any terminal the application was started from, where a read or an
// interactive shell would stop it.
void ownSessionWithDefaultSignals(posix_spawnattr_t& attributes) {
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
}

// Every group the runner starts ends with this process, however it ends
// (SIGKILL included): a shell outside it reads, from a pipe whose write end
// only this process holds, each group as it starts ("+<id> <start>", the
// leader's start time) and as its leader is about to be reaped ("-<id>"),
// and kills the groups still listed once the pipe closes. It is started
// through a shell that ends at once, so it is no child of this process
// (nothing here waits for it), and it has a session of its own, out of
// reach of a signal to this process's group. A line can be lost to a full
// pipe, and the number of a group whose end was lost may since be another
// process's: a group is killed only while its leader is the process that
// started then, by its start time, and never without one.
constexpr const char* watchdogScript = R"(groups=' '
while read -r change start; do
  case $change in
    +*) groups="$groups${change#+}:$start " ;;
    -*) id=${change#-}; case $groups in *" $id:"*) rest=${groups#* $id:}; groups="${groups%% $id:*} ${rest#* }" ;; esac ;;
  esac
done
for entry in $groups; do
  id=${entry%%:*}; start=${entry#*:}
  case $id$start in *[!0-9]*) continue ;; esac
  [ -n "$start" ] && [ "$id" -gt 1 ] || continue
  read -r stat < "/proc/$id/stat" 2>/dev/null || continue
  set -- ${stat##*") "}
  [ "${20}" = "$start" ] && kill -s KILL -- "-$id" 2>/dev/null
done)";

// The write end of the watchdog's pipe, or -1 when none could be started.
int startWatchdog() {
  Pipe pipe;
  if (makePipe(pipe) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe.read, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, "/");
  posix_spawnattr_t attributes;
  ownSessionWithDefaultSignals(attributes);
  // A list run in the background reads the null device unless told
  // otherwise: the pipe goes to it on descriptor 3.
  std::string shell = "/bin/sh", dash = "-c", start = R"(exec 3<&0 </dev/null; /bin/sh -c "$1" <&3 3<&- & exit 0)",
              name = "quarnel-watchdog", script = watchdogScript;
  char* argv[] = {shell.data(), dash.data(), start.data(), name.data(), script.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  closeIfOpen(pipe.read);
  if (spawned != 0) {
    closeIfOpen(pipe.write);
    return -1;
  }
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
  // A watchdog that fell behind costs a line, never a stalled run.
  ::fcntl(pipe.write, F_SETFL, O_NONBLOCK);
  return pipe.write;
}

// This process's watchdog, started on first use; a forked child starts its
// own rather than write to its parent's.
struct Watchdog {
  std::mutex mutex;
  int fd = -1;  // the write end, -1 when none could be started
  pid_t owner = 0;
};

Watchdog& watchdog() {
  static auto* instance = new Watchdog;
  return *instance;
}

// Each child tells the watchdog of its group itself, before its program
// starts, so that no moment is left in which a group runs unknown to it.
// One that couldn't be started (no /dev/null for a moment) is tried again.
int watchdogDescriptor() {
  auto& w = watchdog();
  std::scoped_lock lock(w.mutex);
  if (w.owner != ::getpid() || w.fd < 0) {
    closeIfOpen(w.fd);
    w.owner = ::getpid();
    w.fd = startWatchdog();
  }
  return w.fd;
}

// Takes a group off the watchdog's list, before its leader is reaped.
void forgetGroup(pid_t group) {
  auto& w = watchdog();
  std::scoped_lock lock(w.mutex);
  if (w.owner != ::getpid() || w.fd < 0) return;
  const std::string line = "-" + std::to_string(group) + "\n";
  [[maybe_unused]] auto n = ::write(w.fd, line.data(), line.size());
}

// While a run goes on that neither namespaces nor Landlock keep from this
// process, this process is not dumpable: no process of the user's then
// attaches to it or opens its memory, environment or descriptors through
// /proc without CAP_SYS_PTRACE, which no run holds. Meanwhile it leaves
// no core dump, and its /proc entries but its folder belong to root,
// which its own reads pass; a user namespace's maps can't be written
// then, so a sandboxed run started meanwhile fails at its wall.
class UndumpableWhileRunning {
 public:
  UndumpableWhileRunning() { count(+1); }
  ~UndumpableWhileRunning() { count(-1); }
  UndumpableWhileRunning(const UndumpableWhileRunning&) = delete;
  UndumpableWhileRunning& operator=(const UndumpableWhileRunning&) = delete;

 private:
  static void count(int change) {
    static std::mutex mutex;
    static int runs = 0;
    static int before = 1;
    const std::scoped_lock lock(mutex);
    if (runs == 0 && change > 0) {
      before = ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0);
      ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    }
    runs += change;
    if (runs == 0 && before > 0) ::prctl(PR_SET_DUMPABLE, before, 0, 0, 0);
  }
};

// A run as another's answer names it: its program and arguments, each
// path by its last name.
std::string runLabel(const Runner::Request& request) {
  std::string label = request.executable.filename().string();
  for (const auto& argument : request.arguments) {
    const std::filesystem::path path(argument);
    label += " " + (path.is_absolute() && path.has_filename() ? path.filename().string() : argument);
    if (label.size() > 160) return Utf8::shortened(label, 160);
  }
  return label;
}

// Starts the child (input -1: the null device) in a session and group of
// its own. A child that `endsWithCaller` is killed once the calling thread
// is gone, as when this process is killed.
struct Confinement {
  int writeWall = -1;
  std::optional<sock_fprog> filter;  // points into the caller's SyscallFilter
  std::optional<ReadOnlyView> view;
  const ProjectLayer* layer = nullptr;  // a widened run's, over the project's folders
  std::filesystem::path runFolder;
  std::optional<sock_fprog> signalFilter;  // a SignalSupervisor's, pointing into the execution's
  int signalChannel = -1;                  // the child's end of the socket its listener goes on
};

// The folder the child runs in: in its view it finds the places it may
// write only by their paths, through the mounts bound over them.
std::string childFolder(const Runner::Request& request, const Confinement& confinement) {
  if (request.workingDirectory) return request.workingDirectory->string();
  std::error_code unknown;
  return confinement.view ? std::filesystem::current_path(unknown).string() : std::string();
}

std::expected<ChildStart::Child, ChildStart::Failed> spawnChild(const Runner::Request& request, int input, int output,
                                                                int error, const Confinement& confinement,
                                                                bool endsWithCaller) {
  std::string path = request.executable.string();
  std::vector<std::string> arguments{path};
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  std::vector<std::string> environment = childEnvironment(request, confinement.runFolder);
  auto argv = pointers(arguments);
  auto envp = pointers(environment);
  const std::string folder = childFolder(request, confinement);
  std::vector<ChildStart::Place> places;
  std::vector<ChildStart::Layer> layers;
  std::optional<ChildStart::View> view = confinement.view ? std::optional(confinement.view->plan(places)) : std::nullopt;
  if (view && confinement.layer) {
    confinement.layer->plan(layers);
    view->layers = layers.data();
    view->layerCount = int(layers.size());
    view->layerRights = WriteWall::layerRights();
  }
  const ChildStart::Plan plan{path.c_str(),
                              argv.data(),
                              envp.data(),
                              input,
                              output,
                              error,
                              folder.empty() ? nullptr : folder.c_str(),
                              view ? &*view : nullptr,
                              request.writeWall.has_value(),
                              confinement.writeWall,
                              confinement.filter ? &*confinement.filter : nullptr,
                              watchdogDescriptor(),
                              endsWithCaller,
                              request.background ? BackgroundPriority::programs : 0,
                              confinement.signalFilter ? &*confinement.signalFilter : nullptr,
                              confinement.signalChannel};
  return ChildStart::start(plan);
}

// The failure of a start, naming the file its step failed on.
Runner::Failure launchFailure(const Runner::Request& request, const ChildStart::Failed& failed) {
  using Step = ChildStart::Step;
  std::string path;
  switch (failed.step) {
    case Step::pipe: break;
    case Step::standardInput: path = "/dev/null"; break;
    case Step::workingFolder: path = request.workingDirectory.value_or("").string(); break;
    case Step::program: path = request.executable.string(); break;
    case Step::writeWall: break;
  }
  return Runner::Failure{Runner::Failure::LaunchFailed{std::move(path), failed.error, failed.step}};
}

// Starts a detached thread; 0 or the error number when none can be made.
template <class F>
int startThread(F work) {
  try {
    std::thread(std::move(work)).detach();
    return 0;
  } catch (const std::system_error& error) {
    return error.code().value();
  }
}

}  // namespace runner_parts
using namespace runner_parts;

// One running child. Its threads (the output reader, the reaper and an
// input writer) are detached and each holds the execution, so it lives
// until the last of them is done, and nothing joins itself.
class Runner::Execution : public std::enable_shared_from_this<Execution> {
 public:
  enum class StopReason { cancelled, timedOut };

  Execution(std::string commandLine, LineHandler onLine)
      : commandLine_(std::move(commandLine)), onLine_(std::move(onLine)) {}

  ~Execution() {
    closeIfOpen(input_);
    wake_.close();
  }

  std::optional<Failure> launch(const Request& request, bool keepsInputOpen);
  void stop(StopReason reason);
  /// SIGKILL to the group now, while its id cannot have been reused.
  void killGroup();
  /// Waits until the run is complete or `until` has come; whether it is.
  bool waitUntil(Clock::time_point until);
  Result finish(std::stop_token stop);
  std::expected<void, Failure> send(std::string_view bytes);
  void closeInput();
  int pid() const { return pid_; }

 private:
  void startInput(const Request& request, bool keepsInputOpen, int fd);
  void markStreamsDone() {
    std::scoped_lock lock(mutex_);
    streamsDone_ = true;
    changed_.notify_all();
  }
  void readOutput(int out, int err);
  void resolveOwnPaths(std::string_view line);
  void reap();
  void writeInitialInput(std::string bytes, bool closeAfter);
  std::unique_lock<std::mutex> lockInput() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !initialInputPending_; });
    lock.unlock();
    return std::unique_lock(inputMutex_);
  }
  void wakeReader() {
    const char byte = 0;
    [[maybe_unused]] auto n = ::write(wake_.write, &byte, 1);
  }
  bool complete() const { return streamsDone_ && reaped_; }
  std::optional<Failure> confine(const Request& request, Confinement& confinement, SyscallFilter& filter, Descriptor& wall);
  void dropRunFolder() {
    if (!runFolder_.empty()) WriteWall::removeRunFolder(std::exchange(runFolder_, {}));
    if (layer_) layer_->remove(), layer_.reset();
  }
  // What a widened run wrote in its layer comes back into the project
  // once it ended; what it may not keep, and what changed on both sides,
  // is told as a line each.
  // A run that was stopped brings nothing back, and says where its files went.
  void bringBack() {
    if (!layer_) return;
    const bool stopped = [&] {
      std::scoped_lock lock(mutex_);
      return stopReason_.has_value();
    }();
    const auto outcome = layer_->bringBack(stopped ? ProjectLayer::Ending::stopped : ProjectLayer::Ending::ended);
    const auto shown = [&](const std::string& path) {
      return fromProject_ || path.empty() ? path : (layer_->project / path).string();
    };
    if (onLine_) {
      const auto say = [&](std::string line) { onLine_(Line{Stream::standardError, std::move(line)}); };
      for (const auto& entry : outcome.keptBack) say(ProjectLayer::keptBackLine(shown(entry.path), entry.why));
      for (const auto& [path, copy] : outcome.copies)
        say(ProjectLayer::copiedLine(shown(path), {shown(copy.copy), copy.byRun, shown(copy.throughName)}));
      if (outcome.heldApart) say(ProjectLayer::heldApartLine({outcome.heldApart->reason, shown(outcome.heldApart->folder)}));
    }
    layer_.reset();
  }
  std::optional<Clock::time_point> nextEvent(bool killed) const;

  const Clock::time_point started_ = Clock::now();
  const std::string commandLine_;
  const LineHandler onLine_;
  bool rawOutput_ = false;  // set before the reader starts
  pid_t pid_ = -1;
  ChildStart::Child child_;  // a sandboxed child tells on its report how its program ended
  pid_t program_ = -1;  // a walled run's program, whose own entries the reader resolves
  std::vector<std::string> requestedOwnPaths_;
  Clock::time_point nextOwnPaths_{};  // the reader's, when the requested ones are resolved again
  std::map<std::string, std::string> ownPaths_;  // guarded by mutex_
  std::filesystem::path runFolder_;  // the run's own temporary folder, removed once it ended
  std::optional<ProjectLayer> layer_;  // a widened run's, brought back once it ended
  bool fromProject_ = false;           // the run started in the project's folder
  std::optional<UndumpableWhileRunning> undumpable_;  // a run that shares this process's processes, without Landlock
  std::optional<WriteWall::Hold> held_;  // set before the start
  SyscallFilter signalFilter_;           // a supervised run's, until it started
  Descriptor signalListenerEnd_, signalChildEnd_;  // the socket its listener comes on
  // The listener the started child sent, answered on a thread of its own
  // until no process of the run is left.
  int superviseSignals() {
    signalChildEnd_ = Descriptor();
    if (!signalListenerEnd_.valid()) return 0;
    const Descriptor channel = std::move(signalListenerEnd_);
    // None where the child failed before its program started.
    Descriptor received = ChildStart::receiveListener(channel.get());
    if (!received.valid()) return 0;
    const int listener = received.release();
    const int failed = startThread([listener, session = pid_] { SignalSupervisor::supervise(listener, session); });
    if (failed) ::close(listener);
    return failed;
  }
  std::optional<Clock::time_point> deadline_;
  Pipe wake_;

  mutable std::mutex mutex_;  // guards what follows, never held while signalling or writing
  std::condition_variable changed_;
  std::optional<Termination> termination_;
  std::optional<StopReason> stopReason_;
  std::optional<Clock::time_point> killAt_;
  bool streamsDone_ = false;
  bool reaped_ = false;

  bool initialInputPending_ = false;  // later writes wait for the request's bytes

  std::mutex inputMutex_;  // orders writes to the input and its closing
  int input_ = -1;
};

std::optional<Runner::Failure> Runner::Execution::launch(const Request& request,
                                                         bool keepsInputOpen) {
  ignoreSigpipeOnce();
  Pipe out, err, in;
  const bool hasInputPipe = keepsInputOpen || request.standardInput.has_value();
  auto pipeFailure = [&](int code) {
    out.close(), err.close(), in.close();
    return Failure{Failure::LaunchFailed{"", code, Failure::LaunchFailed::Step::pipe}};
  };
  if (int e = makePipe(out)) return pipeFailure(e);
  if (int e = makePipe(err)) return pipeFailure(e);
  if (hasInputPipe)
    if (int e = makePipe(in)) return pipeFailure(e);
  if (int e = makePipe(wake_)) return pipeFailure(e);
  Descriptor wall;
  SyscallFilter filter;
  Confinement confinement;
  if (request.writeWall) {
    if (auto failure = confine(request, confinement, filter, wall)) {
      out.close(), err.close(), in.close();
      return failure;
    }
  } else if (request.ownTemporaryFolder) {
    // Without one the run goes on as any other: only its leftovers are at stake.
    if (auto folder = WriteWall::makeRunFolder()) runFolder_ = confinement.runFolder = *folder;
  }
  // A change the project sees from here on is told from the run's own.
  if (layer_) layer_->waitForItsStart();

  std::string path = request.executable.string();
  std::expected<ChildStart::Child, ChildStart::Failed> spawned;
  {
    // Under the lock: a stop that came first starts nothing, and one that
    // comes meanwhile finds the group to signal.
    std::scoped_lock lock(mutex_);
    if (stopReason_) {
      out.close(), err.close(), in.close();
      dropRunFolder();
      streamsDone_ = reaped_ = true;
      changed_.notify_all();
      return std::nullopt;
    }
    // Only a run's caller waits for the end; a started process may outlive
    // the thread that started it.
    spawned = spawnChild(request, hasInputPipe ? in.read : -1, out.write, err.write, confinement, !keepsInputOpen);
    if (spawned) {
      child_ = *spawned;
      pid_ = child_.pid;
      if (request.writeWall) program_ = child_.program, requestedOwnPaths_ = request.ownPaths;
    }
  }
  closeIfOpen(out.write), closeIfOpen(err.write), closeIfOpen(in.read);
  if (!spawned) {
    out.close(), err.close(), in.close();
    dropRunFolder();
    return launchFailure(request, spawned.error());
  }
  if (request.timeout) deadline_ = started_ + *request.timeout;
  ::fcntl(out.read, F_SETFL, O_NONBLOCK);
  ::fcntl(err.read, F_SETFL, O_NONBLOCK);
  auto self = shared_from_this();
  auto abandon = [&](int code) {
    ::kill(-pid_, SIGKILL);
    out.close(), err.close(), in.close();
    return Failure{Failure::LaunchFailed{path, code}};
  };
  // Ended and reaped here, as no reaper will.
  auto abandonUnreaped = [&](int code) {
    auto failure = abandon(code);
    forgetGroup(pid_);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
    ChildStart::reaped(child_);
    dropRunFolder();
    return failure;
  };
  // Its signals wait for the supervisor's answer: without one it can't go on.
  if (int e = superviseSignals()) return abandonUnreaped(e);
  if (int e = startThread([self] { self->reap(); })) return abandonUnreaped(e);
  rawOutput_ = request.rawStandardOutput;
  if (int e = startThread([self, o = out.read, r = err.read] { self->readOutput(o, r); })) {
    markStreamsDone();  // lets the reaper reap
    return abandon(e);
  }
  if (hasInputPipe) startInput(request, keepsInputOpen, in.write);
  return std::nullopt;
}

// The run's own temporary folder, the wall around it, its read-only view
// of the files and the filter of its system calls, made before the start,
// once the places it may write hold no name of a file elsewhere.
std::optional<Runner::Failure> Runner::Execution::confine(const Request& request, Confinement& confinement,
                                                          SyscallFilter& filter, Descriptor& wall) {
  using Launch = Failure::LaunchFailed;
  const auto failure = [](const WriteWall::SetupFailure& failed) {
    return Failure{Launch{failed.path, failed.code, Launch::Step::writeWall}};
  };
  auto folder = WriteWall::makeRunFolder(request.writeWall->project);
  if (!folder) return failure(folder.error());
  runFolder_ = confinement.runFolder = *folder;
  WriteWall walled = *request.writeWall;
  walled.folders.push_back(*folder);
  const auto grants = walled.grants();
  // A tool writes its outputs in place: no name where it may write may be
  // another of a file elsewhere.
  if (auto separated = walled.separateSharedFiles(grants); !separated) {
    dropRunFolder();
    return failure(separated.error());
  }
  auto ruleset = walled.ruleset(grants);
  if (!ruleset) {
    dropRunFolder();
    return failure(ruleset.error());
  }
  wall = std::move(*ruleset);
  confinement.writeWall = wall.get();
  if (ReadOnlyView::available()) {
    auto view = ReadOnlyView::of(walled, grants);
    if (!view) {
      dropRunFolder();
      return failure(view.error());
    }
    confinement.view = std::move(*view);
    if (walled.trusted == WriteWall::Trusted::yes && !walled.project.empty()) {
      auto layer = ProjectLayer::over(walled.project, runLabel(request));
      if (!layer) {
        dropRunFolder();
        return failure(layer.error());
      }
      layer_ = std::move(*layer);
      confinement.layer = &*layer_;
      std::error_code unknown;
      fromProject_ = request.workingDirectory &&
                     std::filesystem::weakly_canonical(*request.workingDirectory, unknown) == walled.project;
    }
  }
  const int landlock = WriteWall::kernelVersion();
  if (!confinement.view && landlock == 0) undumpable_.emplace();
  held_ = WriteWall::Hold{confinement.view ? confinement.view->made : WriteWall::Sandbox::none, landlock, false};
  if (!SyscallFilter::available()) return std::nullopt;
  // Sharing the user's processes, with no Landlock to scope its signals:
  // each waits for this process's answer.
  const bool supervised = !confinement.view && landlock < 6 && SignalSupervisor::available();
  if (supervised) {
    auto signals = SignalSupervisor::filter();
    int pair[2];
    if (!signals || ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
      dropRunFolder();
      return failure({"", signals ? errno : signals.error()});
    }
    signalFilter_ = std::move(*signals);
    signalListenerEnd_ = Descriptor(pair[0]);
    signalChildEnd_ = Descriptor(pair[1]);
    confinement.signalFilter = signalFilter_.program();
    confinement.signalChannel = signalChildEnd_.get();
  }
  auto made = SyscallFilter::forRun(landlock, confinement.view.has_value(), supervised);
  if (!made) {
    dropRunFolder();
    return failure({"", made.error()});
  }
  filter = std::move(*made);
  confinement.filter = filter.program();
  held_->filtered = true;
  return std::nullopt;
}

void Runner::Execution::startInput(const Request& request, bool keepsInputOpen, int fd) {
  ::fcntl(fd, F_SETFL, O_NONBLOCK);
  input_ = fd;
  if (!request.standardInput && keepsInputOpen) return;
  initialInputPending_ = true;
  const int failed = startThread([self = shared_from_this(), bytes = request.standardInput.value_or(""),
                                  close = !keepsInputOpen] { self->writeInitialInput(bytes, close); });
  if (failed) {  // like a failed write: the input is given up
    initialInputPending_ = false;
    closeIfOpen(input_);
  }
}

std::optional<Clock::time_point> Runner::Execution::nextEvent(bool killed) const {
  std::scoped_lock lock(mutex_);
  if (!stopReason_) return deadline_;
  if (!killed) return killAt_;
  // Once killed, output drains until the child's end is known, then briefly.
  if (!termination_) return std::nullopt;
  return *killAt_ + drainAfterKill;
}

void Runner::Execution::readOutput(int out, int err) {
  std::array<int, 2> fds{out, err};
  std::array<LineSplitter, 2> splitters;
  std::array<char, 65536> buffer;
  bool killed = false;
  auto deliver = [&](std::size_t index, std::string text) {
    if (program_ > 0) resolveOwnPaths(text);
    if (onLine_) onLine_(Line{index == 0 ? Stream::standardOutput : Stream::standardError, std::move(text)});
  };
  auto endStream = [&](std::size_t index) {
    if (auto rest = splitters[index].flush()) deliver(index, std::move(*rest));
    closeIfOpen(fds[index]);
  };
  // Reads what is available now; false once the stream has ended.
  auto drain = [&](std::size_t index) {
    for (;;) {
      const ssize_t n = ::read(fds[index], buffer.data(), buffer.size());
      if (n > 0 && index == 0 && rawOutput_) {
        deliver(index, std::string(buffer.data(), std::size_t(n)));
        continue;
      }
      if (n > 0) {
        for (auto& line : splitters[index].append(std::string_view(buffer.data(), std::size_t(n))))
          deliver(index, std::move(line));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) return true;
      endStream(index);
      return false;
    }
  };

  while (fds[0] >= 0 || fds[1] >= 0) {
    int timeout = -1;
    if (auto event = nextEvent(killed)) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*event - Clock::now());
      timeout = int(std::clamp<std::int64_t>(left.count(), 0, 60000));
    }
    std::array<pollfd, 3> polled{pollfd{fds[0], POLLIN, 0}, pollfd{fds[1], POLLIN, 0},
                                 pollfd{wake_.read, POLLIN, 0}};
    if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
    if (polled[2].revents & POLLIN) {
      char sink[64];
      [[maybe_unused]] auto n = ::read(wake_.read, sink, sizeof sink);
    }
    for (std::size_t i = 0; i < 2; ++i)
      if (fds[i] >= 0 && polled[i].revents) drain(i);

    const auto now = Clock::now();
    std::unique_lock lock(mutex_);
    if (!stopReason_ && deadline_ && now >= *deadline_) {
      lock.unlock();
      stop(StopReason::timedOut);
    } else if (stopReason_ && !killed && now >= *killAt_) {
      // The leader may be gone while the rest of its group still holds the
      // pipes or ignores SIGTERM; the group id stays reserved because the
      // leader is only reaped after the pipes have closed.
      killed = true;
      lock.unlock();
      ::kill(-pid_, SIGKILL);
    } else if (killed && termination_ && now >= *killAt_ + drainAfterKill) {
      lock.unlock();
      for (std::size_t i = 0; i < 2; ++i)
        if (fds[i] >= 0 && drain(i)) endStream(i);
    }
  }
  closeIfOpen(fds[0]), closeIfOpen(fds[1]);
  markStreamsDone();
}

// While the program runs, the paths through its own entries lead where
// they lead in it: the requested ones, resolved again at most every 20 ms
// (a testbench may print a line per cycle), and those the line names.
void Runner::Execution::resolveOwnPaths(std::string_view line) {
  auto paths = WriteWall::ownPathsIn(line);
  if (const auto now = Clock::now(); !requestedOwnPaths_.empty() && now >= nextOwnPaths_) {
    paths.insert(paths.end(), requestedOwnPaths_.begin(), requestedOwnPaths_.end());
    nextOwnPaths_ = now + 20ms;
  }
  for (const auto& path : paths) {
    std::scoped_lock lock(mutex_);
    // Once the run's end is known, its program's id may be another's.
    if (termination_) return;
    if (auto led = WriteWall::resolvedIn(path, program_)) ownPaths_[path] = std::move(*led);
  }
}

void Runner::Execution::reap() {
  // Learn the status without reaping, so that the pid and with it the group
  // id cannot be reused while a stop may still signal the group.
  siginfo_t info{};
  int waited;
  do waited = ::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOWAIT);
  while (waited != 0 && errno == EINTR);
  Termination termination = Exited{-1};
  if (waited == 0)
    termination = info.si_code == CLD_EXITED ? Termination{Exited{info.si_status}}
                                             : Termination{Signaled{info.si_status}};
  // A sandbox's first process ends with its program and tells how it ended.
  if (child_.report >= 0 && waited == 0)
    if (const auto program = ChildStart::programEnd(child_.report)) termination = *program;
  {
    std::unique_lock lock(mutex_);
    termination_ = termination;
    changed_.notify_all();
    wakeReader();
    changed_.wait(lock, [&] { return streamsDone_; });
    // A stopped run ends its whole group: a process of it that ignored
    // SIGTERM and holds no pipe would outlive the run, and the group's id
    // is free once the leader is reaped.
    if (stopReason_) ::kill(-pid_, SIGKILL);
  }
  // Before the reaping, which frees the group's id for another process.
  forgetGroup(pid_);
  if (waited == 0) {
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
    ChildStart::reaped(child_);
  }
  bringBack();
  dropRunFolder();
  undumpable_.reset();
  std::scoped_lock lock(mutex_);
  reaped_ = true;
  changed_.notify_all();
}

void Runner::Execution::stop(StopReason reason) {
  pid_t group = -1;
  {
    std::scoped_lock lock(mutex_);
    if (complete() || stopReason_) return;
    stopReason_ = reason;
    killAt_ = Clock::now() + killDelay;
    group = pid_;
  }
  // Before the launch there is nothing to signal: the launch sees the stop.
  if (group <= 0) return;
  ::kill(-group, SIGTERM);
  wakeReader();
}

Runner::Result Runner::Execution::finish(std::stop_token stop) {
  std::stop_callback onCancel(stop, [this] { this->stop(StopReason::cancelled); });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return complete(); });
  return Result{commandLine_, termination_.value_or(Exited{-1}),
                stopReason_ == StopReason::cancelled, stopReason_ == StopReason::timedOut,
                Clock::now() - started_, ownPaths_, held_};
}

void Runner::Execution::writeInitialInput(std::string bytes, bool closeAfter) {
  {
    std::scoped_lock input(inputMutex_);
    writeAll(input_, bytes, [this] { std::scoped_lock lock(mutex_); return complete(); });
    if (closeAfter) closeIfOpen(input_);
  }
  std::scoped_lock lock(mutex_);
  initialInputPending_ = false;
  changed_.notify_all();
}

std::expected<void, Runner::Failure> Runner::Execution::send(std::string_view bytes) {
  auto input = lockInput();
  if (input_ < 0) return std::unexpected(Failure{Failure::InputClosed{EBADF}});
  const int error = writeAll(input_, bytes, [this] {
    std::scoped_lock lock(mutex_);
    return termination_.has_value();
  });
  if (error != 0) return std::unexpected(Failure{Failure::InputClosed{error}});
  return {};
}

void Runner::Execution::killGroup() {
  // Signalled under the lock: the reaper reaps the leader only after it has
  // seen both the child's end and the streams' end under this lock, so the
  // group id is still ours here.
  std::scoped_lock lock(mutex_);
  if (pid_ > 0 && !reaped_ && (!streamsDone_ || !termination_)) ::kill(-pid_, SIGKILL);
}

bool Runner::Execution::waitUntil(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  return changed_.wait_until(lock, until, [&] { return complete(); });
}

void Runner::Execution::closeInput() {
  auto input = lockInput();
  closeIfOpen(input_);
}

// --- Runner ---

bool Runner::Result::succeeded() const {
  return termination == Termination{Exited{0}} && !wasCancelled && !timedOut;
}

std::string Runner::Failure::LaunchFailed::message() const {
  const char* error = std::strerror(code);
  switch (step) {
    case Step::pipe: return fmt::format("A pipe for a tool could not be made: {}.", error);
    case Step::standardInput: return fmt::format("its standard input \"{}\" could not be opened: {}.", path, error);
    case Step::workingFolder: return fmt::format("its working folder \"{}\" could not be entered: {}.", path, error);
    case Step::writeWall:
      if (path.empty()) return fmt::format("the wall around its writes could not be raised: {}.", error);
      return fmt::format("the wall around its writes could not take in \"{}\": {}.", path, error);
    case Step::program: break;
  }
  return fmt::format("\"{}\" could not be started: {}.", path, error);
}

std::string Runner::Failure::LaunchFailed::reason() const {
  return step == Step::program ? std::string(std::strerror(code)) : message();
}

std::string Runner::Failure::InputClosed::message() const {
  return code == EBADF ? "The tool's input is closed."
                       : fmt::format("The tool's input could not be written: {}.", std::strerror(code));
}

std::string Runner::Failure::message() const {
  return std::visit([](const auto& c) { return c.message(); }, value);
}

Runner::Process::Process(std::shared_ptr<Execution> execution) : execution_(std::move(execution)) {}

std::expected<void, Runner::Failure> Runner::Process::sendLine(std::string_view text) const {
  std::string bytes(text);
  bytes += '\n';
  return execution_->send(bytes);
}

void Runner::Process::closeInput() const { execution_->closeInput(); }
void Runner::Process::stop() const { execution_->stop(Execution::StopReason::cancelled); }
Runner::Result Runner::Process::finish(std::stop_token stop) const { return execution_->finish(stop); }
int Runner::Process::pid() const { return execution_->pid(); }

namespace {

// Every child started in this process, so that quitting can end them all;
// finished ones are dropped at the next start. Never destroyed: a worker
// left to end on its own may still start or stop a child while the
// process exits.
struct Running {
  std::mutex mutex;
  std::vector<std::weak_ptr<Runner::Execution>> executions;
  pid_t owner = ::getpid();
  bool exiting = false;  // nothing starts any more
};

void endAllAtExit();

Running& running() {
  static auto* instance = [] {
    auto* made = new Running;
    std::atexit(endAllAtExit);
    return made;
  }();
  return *instance;
}

std::vector<std::shared_ptr<Runner::Execution>> liveExecutions(Running& list) {
  std::vector<std::shared_ptr<Runner::Execution>> live;
  for (const auto& weak : list.executions)
    if (auto execution = weak.lock()) live.push_back(std::move(execution));
  return live;
}

// However the process exits, every group it still runs is killed and its
// leader reaped first: the watchdog learns of an exit only once the process
// has gone, and a loaded machine may take a while to let it act. A forked
// child's exit leaves its parent's runs alone.
void endAllAtExit() {
  auto& list = running();
  std::vector<std::shared_ptr<Runner::Execution>> live;
  {
    std::scoped_lock lock(list.mutex);
    if (list.owner != ::getpid()) return;
    list.exiting = true;
    live = liveExecutions(list);
  }
  for (const auto& execution : live) {
    execution->stop(Runner::Execution::StopReason::cancelled);
    execution->killGroup();
  }
  const auto deadline = Clock::now() + drainAfterKill;
  for (const auto& execution : live) execution->waitUntil(deadline);
}

// Listed before its start, so that a quit that comes during the start
// stops it too; once the process exits, it never starts.
std::shared_ptr<Runner::Execution> track(const Runner::Request& request, Runner::LineHandler onLine) {
  auto execution = std::make_shared<Runner::Execution>(request.commandLine(), std::move(onLine));
  auto& list = running();
  std::scoped_lock lock(list.mutex);
  std::erase_if(list.executions, [](const auto& e) { return e.expired(); });
  list.executions.push_back(execution);
  if (list.exiting) execution->stop(Runner::Execution::StopReason::cancelled);
  return execution;
}

}  // namespace

std::string_view Runner::watchdogScript() { return quarnel::watchdogScript; }

std::size_t Runner::stopAll(std::chrono::milliseconds grace) {
  std::vector<std::shared_ptr<Execution>> live;
  {
    auto& list = running();
    std::scoped_lock lock(list.mutex);
    live = liveExecutions(list);
  }
  const auto deadline = Clock::now() + grace;
  for (const auto& execution : live) execution->stop(Execution::StopReason::cancelled);
  for (const auto& execution : live)
    if (!execution->waitUntil(deadline)) execution->killGroup();
  for (const auto& execution : live) execution->waitUntil(Clock::now() + drainAfterKill);
  return live.size();
}

std::expected<Runner::Result, Runner::Failure> Runner::run(const Request& request, LineHandler onLine,
                                                           std::stop_token stop) {
  auto execution = track(request, std::move(onLine));
  // Heard from before the start: a stop requested earlier starts nothing,
  // one during the start ends what it started.
  std::stop_callback onCancel(stop, [&execution] { execution->stop(Execution::StopReason::cancelled); });
  if (auto failure = execution->launch(request, false)) return std::unexpected(*failure);
  return execution->finish({});
}

std::expected<Runner::Process, Runner::Failure> Runner::start(const Request& request, LineHandler onLine) {
  auto execution = track(request, std::move(onLine));
  if (auto failure = execution->launch(request, true)) return std::unexpected(*failure);
  return Process(std::move(execution));
}

std::string Runner::Request::commandLine() const {
  std::string line = shellQuoted(executable.string());
  for (const auto& argument : arguments) line += " " + shellQuoted(argument);
  return line;
}

// --- Collector ---

void Collector::append(const Runner::Line& line) {
  std::scoped_lock lock(mutex_);
  lines_.push_back(line);
}

Runner::LineHandler Collector::handler() {
  return [this](const Runner::Line& line) { append(line); };
}

std::string Collector::text(Runner::Stream stream) const {
  std::scoped_lock lock(mutex_);
  std::string text;
  for (const auto& line : lines_)
    if (line.stream == stream) text += line.text + "\n";
  return text;
}

std::string Collector::bytes(Runner::Stream stream) const {
  std::scoped_lock lock(mutex_);
  std::string bytes;
  for (const auto& line : lines_)
    if (line.stream == stream) bytes += line.text;
  return bytes;
}

std::vector<Runner::Line> Collector::lines() const {
  std::scoped_lock lock(mutex_);
  return lines_;
}

}  // namespace quarnel
