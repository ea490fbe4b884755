#pragma once
// The built quarnel-mcp run as an agent runs it: pipes on its standard
// streams and an environment of the test's choosing.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

/// Sends `signal` to the child `pid`, reaps it and fails the test unless it
/// exited with status 0 or was ended by that signal: a sanitizer's report in
/// a child ends it with another status.
void endChild(pid_t pid, int signal, const std::string& name);

class BridgeProcess {
 public:
  BridgeProcess(const std::filesystem::path& program, std::vector<std::string> environment,
                const std::filesystem::path& workingDirectory = std::filesystem::current_path());
  ~BridgeProcess();

  pid_t pid() const { return pid_; }
  void write(const std::string& bytes);
  void closeInput();
  void closeOutput();
  /// The next answer line, or nothing after the time-out or at the end.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  /// The exit status (128 + the signal that ended it), or nothing when it
  /// has not exited in time. A status nobody asked for fails the test at the
  /// end unless it is 0.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  /// Everything logged so far.
  std::string log();

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, error_ = -1;
  std::string pending_, log_;
};

}  // namespace quarnel::test
