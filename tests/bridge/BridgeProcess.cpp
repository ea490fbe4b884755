/*
 * Runs a child program with its standard streams on pipes, so a test can write to it, read its
 * answers by line and collect its log and exit status. Output bytes wait in pending_ until they
 * hold a whole line, while error bytes pile up in log_. Once waitExit has reaped the child, pid_
 * is -1 and the destructor neither waits nor checks a status.
 */
#include "bridge/BridgeProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarnel::test {

void endChild(pid_t pid, int signal, const std::string& name) {
  ::kill(pid, signal);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return ADD_FAILURE() << name << " could not be reaped";
  if (WIFEXITED(status)) EXPECT_EQ(WEXITSTATUS(status), 0) << name << " exited with a failure status";
  else EXPECT_EQ(WTERMSIG(status), signal) << name << " ended by another signal than the one it was sent";
}

BridgeProcess::BridgeProcess(const std::filesystem::path& program, std::vector<std::string> environment,
                             const std::filesystem::path& workingDirectory) {
  int in[2], out[2], err[2];
  // Close-on-exec keeps the parent's ends out of the child, which would otherwise hold its own
  // input open and never see it end. The dup2 copies on 0, 1 and 2 lose the flag.
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("pipe");
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_adddup2(&files, in[0], 0);
  posix_spawn_file_actions_adddup2(&files, out[1], 1);
  posix_spawn_file_actions_adddup2(&files, err[1], 2);
  posix_spawn_file_actions_addchdir_np(&files, workingDirectory.c_str());
  std::vector<char*> env;
  // The pointers lead into the strings of environment, which lives until the constructor returns.
  for (auto& entry : environment) env.push_back(entry.data());
  env.push_back(nullptr);
  std::string path = program.string();
  char* arguments[] = {path.data(), nullptr};
  if (::posix_spawn(&pid_, path.c_str(), &files, nullptr, arguments, env.data()) != 0)
    throw std::runtime_error("spawn");
  // The parent drops the child's ends next; with out[1] still open here, readLine could not see
  // the output end.
  posix_spawn_file_actions_destroy(&files);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  input_ = in[1];
  output_ = out[0];
  error_ = err[0];
}

BridgeProcess::~BridgeProcess() {
  // End of input comes before the wait, as the child's cue to finish.
  closeInput();
  closeOutput();
  if (pid_ > 0) {
    if (auto status = waitExit(std::chrono::seconds(5)))
      EXPECT_EQ(*status, 0) << "quarnel-mcp ended with a failure status; its log:\n" << log_;
    else
      endChild(pid_, SIGKILL, "quarnel-mcp");
  }
  ::close(error_);
}

void BridgeProcess::write(const std::string& bytes) {
  std::string_view rest = bytes;
  // A pipe may take only part of the bytes, so the rest is offered again.
  while (!rest.empty()) {
    auto written = ::write(input_, rest.data(), rest.size());
    if (written <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void BridgeProcess::closeInput() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

void BridgeProcess::closeOutput() {
  if (output_ >= 0) ::close(output_);
  output_ = -1;
}

std::optional<std::string> BridgeProcess::readLine(std::chrono::milliseconds timeout) {
  auto until = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Buffered text is searched before polling: after one read of "a\nb\n", the next call returns
    // "b" without touching the pipe.
    if (auto end = pending_.find('\n'); end != std::string::npos) {
      auto line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    // Recomputed each round, so the time-out bounds the whole call and not each read.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{output_, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char buffer[65536];
    auto count = ::read(output_, buffer, sizeof buffer);
    if (count <= 0) return std::nullopt;
    pending_.append(buffer, static_cast<std::size_t>(count));
  }
}

std::optional<int> BridgeProcess::waitExit(std::chrono::milliseconds timeout) {
  if (pid_ < 0) return std::nullopt;
  auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      log();
      pid_ = -1;
      // A child killed by SIGKILL (9) gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ::usleep(5000);
  }
  return std::nullopt;
}

std::string BridgeProcess::log() {
  for (;;) {
    // A zero time-out takes only what is already there.
    pollfd ready{error_, POLLIN, 0};
    if (::poll(&ready, 1, 0) <= 0) break;
    char buffer[4096];
    auto count = ::read(error_, buffer, sizeof buffer);
    if (count <= 0) break;
    log_.append(buffer, static_cast<std::size_t>(count));
  }
  return log_;
}

}  // namespace quarnel::test
