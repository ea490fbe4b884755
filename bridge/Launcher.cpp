#include "bridge/Launcher.hpp"

#include "bridge/BridgeText.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

extern char** environ;

namespace quarnel::bridge {
namespace {

// Reaps the child so it never lingers as a zombie while the bridge runs, and
// says why it ended: a bridge started by an agent often has no display.
void watchExit(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return;
    if (WIFEXITED(status)) log("Quarnel exited with status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status)) log("Quarnel ended by signal " + std::to_string(WTERMSIG(status)));
  }).detach();
}

}  // namespace

std::optional<std::filesystem::path> applicationBesideBridge() {
  std::error_code error;
  auto self = std::filesystem::canonical("/proc/self/exe", error);
  if (error) return std::nullopt;
  return self.parent_path() / "Quarnel";
}

bool launchApplication(const std::optional<std::filesystem::path>& application) {
  if (!application || ::access(application->c_str(), X_OK) != 0) {
    log("Quarnel not found" + (application ? " at " + application->string() : std::string()));
    return false;
  }
  log("starting " + application->string());
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attributes);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&files, 3);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string program = application->string();
  char* arguments[] = {program.data(), nullptr};
  pid_t pid = 0;
  int result = ::posix_spawn(&pid, program.c_str(), &files, &attributes, arguments, environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) {
    log("couldn't start Quarnel: " + std::string(std::strerror(result)));
    return false;
  }
  watchExit(pid);
  return true;
}

}  // namespace quarnel::bridge
