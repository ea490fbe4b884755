#include "bridge/Launcher.hpp"

#include "bridge/BridgeText.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace quarnel::bridge {
namespace {

// The last line of `tail` that holds more than white space, at most 300
// bytes of it.
std::string lastLine(const std::string& tail) {
  std::size_t end = tail.size();
  while (end > 0) {
    const std::size_t start = tail.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = tail.substr(from, end - from);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (!line.empty()) return line.size() > 300 ? line.substr(0, 300) + "..." : line;
    if (start == std::string::npos) break;
    end = start;
  }
  return {};
}

void keep(LaunchedApplication::State& state, const char* bytes, std::size_t n) {
  std::lock_guard lock(state.mutex);
  state.tail.append(bytes, n);
  if (state.tail.size() > LaunchedApplication::keptBytes)
    state.tail.erase(0, state.tail.size() - LaunchedApplication::keptBytes);
}

// Reads the child's error output while it lasts, keeping its tail, and
// reaps the child so it never lingers as a zombie while the bridge runs,
// saying why it ended: a bridge started by an agent often has no display.
void follow(pid_t pid, int errors, std::shared_ptr<LaunchedApplication::State> state) {
  std::thread([pid, errors, state] {
    bool open = true, exited = false;
    char buffer[4096];
    while (open || !exited) {
      if (open) {
        pollfd p{errors, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
          const ssize_t n = ::read(errors, buffer, sizeof buffer);
          if (n > 0) keep(*state, buffer, std::size_t(n));
          else if (n == 0 || (errno != EINTR && errno != EAGAIN)) open = false;
        }
      }
      if (exited) continue;
      int status = 0;
      const pid_t waited = ::waitpid(pid, &status, open ? WNOHANG : 0);
      if (waited == 0 || (waited < 0 && errno == EINTR)) continue;
      exited = true;  // or can't be waited for, which ends the wait as well
      // What it wrote just before it ended.
      for (ssize_t n; (n = ::read(errors, buffer, sizeof buffer)) > 0;) keep(*state, buffer, std::size_t(n));
      std::string how = waited < 0            ? "ended"
                        : WIFEXITED(status)   ? "exited with status " + std::to_string(WEXITSTATUS(status))
                        : WIFSIGNALED(status) ? "ended by signal " + std::to_string(WTERMSIG(status))
                                              : "ended";
      log("Quarnel " + how);
      std::lock_guard lock(state->mutex);
      const auto line = lastLine(state->tail);
      state->ending = "Quarnel " + how + (line.empty() ? std::string() : ": " + line);
    }
    ::close(errors);
  }).detach();
}

}  // namespace

std::optional<std::filesystem::path> applicationBesideBridge() {
  std::error_code error;
  auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path() / "Quarnel";
}

std::optional<std::string> LaunchedApplication::ending() const {
  std::lock_guard lock(state_->mutex);
  return state_->ending;
}

std::shared_ptr<LaunchedApplication> launchApplication(const std::optional<std::filesystem::path>& application) {
  if (!application || ::access(application->c_str(), X_OK) != 0) {
    log("Quarnel not found" + (application ? " at " + application->string() : std::string()));
    return nullptr;
  }
  log("starting " + application->string());
  int errors[2];
  if (::pipe2(errors, O_CLOEXEC) != 0) {
    log("couldn't start Quarnel: " + std::string(std::strerror(errno)));
    return nullptr;
  }
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, errors[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The ignored SIGPIPE stays ignored in the child: its error output may
  // outlive the bridge that reads it.
  sigdelset(&all, SIGPIPE);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = application->string();
  char* arguments[] = {program.data(), nullptr};
  pid_t pid = 0;
  int result = ::posix_spawn(&pid, program.c_str(), &files, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  ::close(errors[1]);
  if (result != 0) {
    ::close(errors[0]);
    log("couldn't start Quarnel: " + std::string(std::strerror(result)));
    return nullptr;
  }
  ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
  auto state = std::make_shared<LaunchedApplication::State>();
  follow(pid, errors[0], state);
  return std::make_shared<LaunchedApplication>(state);
}

}  // namespace quarnel::bridge
