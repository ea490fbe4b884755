#pragma once
// Runs a program in a process of its own, as a benchmark measures a cost
// that a process which did other work before would hide. The child's
// ru_maxrss counts the peak of the process it was started from (exec keeps
// it), so a child started from a large process reads its own peak from
// /proc/self/status ("VmHWM") instead.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace quarnel::bench {

struct Run {
  double seconds = 0;
  double cpuSeconds = 0;  ///< user and system, which load on the machine inflates less
  double peakMegabytes = 0;
  std::string output;
};

/// Runs a program with its output in a file (its errors dropped) and
/// measures its time and peak resident memory.
inline std::optional<Run> runFresh(const std::vector<std::string>& arguments, const std::filesystem::path& output) {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.peakMegabytes = double(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
  std::ifstream in(output);
  run.output.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

}  // namespace quarnel::bench
