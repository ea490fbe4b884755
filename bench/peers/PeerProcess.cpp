/*
 * Starts a program in its own process group, reads its memory and processor time from /proc, and
 * ends it together with what it started. The process id ties this together: it is also the group's
 * id, it names the /proc folder, and -1 marks an object that no longer owns a process. running()
 * notices an exit without reaping it, and only end(), which the destructor calls too, reaps and
 * gives up the id.
 */
#include "peers/PeerProcess.hpp"

#include "common/ProcessMemory.hpp"
#include "mcp/MCPEndpointLocation.hpp"

#include <fmt/format.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace quarnel::bench {

std::optional<std::string> sharedEndpoint() {
  const std::filesystem::path folder = mcpEndpointFilePath().parent_path();
  // A mounted file system has another device number than the folder it is mounted in. Equal
  // numbers, or a folder that can't be examined, count as shared and give the message.
  struct stat own {}, parent {};
  if (::stat(folder.c_str(), &own) == 0 && ::stat(folder.parent_path().c_str(), &parent) == 0 &&
      own.st_dev != parent.st_dev)
    return std::nullopt;
  return fmt::format("The endpoint folder {} is the user's own, shared with every Quarnel: run the benchmark "
                     "through bench/peers/run-private, which mounts a private one.",
                     folder.string());
}

std::vector<std::string> environmentWith(const std::vector<std::string>& environment) {
  std::vector<std::string> whole;
  for (char** variable = environ; *variable; ++variable) {
    const std::string_view name(*variable, std::strcspn(*variable, "="));
    // The '=' has to follow the name directly: "PATHS=x" starts with PATH but leaves the inherited
    // PATH in place.
    const bool replaced = std::ranges::any_of(
        environment, [&](const std::string& own) { return own.starts_with(name) && own.size() > name.size() && own[name.size()] == '='; });
    if (!replaced) whole.emplace_back(*variable);
  }
  whole.insert(whole.end(), environment.begin(), environment.end());
  return whole;
}

std::optional<PeerProcess> PeerProcess::start(const std::vector<std::string>& arguments,
                                              const std::filesystem::path& folder,
                                              const std::filesystem::path& output,
                                              const std::vector<std::string>& environment) {
  // argv and envp only point into arguments and whole, so both must stay unchanged until the spawn
  // returns. arguments needs at least the program's name.
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  auto whole = environmentWith(environment);
  std::vector<char*> envp;
  for (auto& entry : whole) envp.push_back(entry.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the child in this order, so a relative output path is resolved inside
  // folder, and error output joins a file that is already open.
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 means a new group numbered like the child itself, which is what lets end() signal
  // -pid_.
  posix_spawnattr_setpgroup(&attributes, 0);
  const auto started = Clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // posix_spawnp returns the error number itself, and no process is left to clean up.
  if (spawned != 0) return std::nullopt;
  return PeerProcess(pid, started);
}

// The source gives up its id so that its destructor does nothing; otherwise returning from start()
// would kill the process just started.
PeerProcess::PeerProcess(PeerProcess&& other) noexcept
    : pid_(other.pid_), started_(other.started_), exited_(other.exited_) {
  other.pid_ = -1;
}

PeerProcess::~PeerProcess() { end(); }

double PeerProcess::secondsSinceStart() const {
  return std::chrono::duration<double>(Clock::now() - started_).count();
}

bool PeerProcess::running() {
  if (pid_ < 0 || exited_) return false;
  // Not reaped yet: while it is a zombie its group's id stays its own.
  siginfo_t info{};
  // WNOWAIT leaves the zombie in place. With WNOHANG the call also returns 0 while the process
  // still runs, and then si_pid stays 0, hence the comparison.
  if (::waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_) exited_ = true;
  return !exited_;
}

double PeerProcess::peakMebibytes() const {
  return statusKilobytes("VmHWM", "/proc/" + std::to_string(pid_) + "/status") / 1024;
}

// smaps_rollup sums over all the mappings as they are at this moment, unlike the peak above.
double PeerProcess::residentMebibytes() const {
  return statusKilobytes("Rss", "/proc/" + std::to_string(pid_) + "/smaps_rollup") / 1024;
}

double PeerProcess::proportionalMebibytes() const {
  return statusKilobytes("Pss", "/proc/" + std::to_string(pid_) + "/smaps_rollup") / 1024;
}

double PeerProcess::cpuSeconds() const {
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // The command's name may hold spaces: the fields count from its ')'.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return 0;
  // Skips ") " to begin at field 3, the state; fields 14 and 15 are then user and system time in
  // clock ticks. At 100 ticks a second, 250 and 50 make 3 s.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  double user = 0, system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stod(field);
    if (i == 15) system = std::stod(field);
  }
  return (user + system) / double(::sysconf(_SC_CLK_TCK));
}

// The group is killed before the process is reaped, because the unreaped process keeps the id from
// being given to another. This happens even after a timely exit, to catch leftover children.
void PeerProcess::end(std::chrono::milliseconds grace) {
  if (pid_ < 0) return;
  if (running()) {
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Its group: whatever it started and left behind, and itself if it
  // didn't quit in time.
  ::kill(-pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
  // The id may be reused once reaped, so a second end() must find nothing to signal.
  pid_ = -1;
}

}  // namespace quarnel::bench
