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
  /// The exit status, or nothing when it has not exited in time.
  std::optional<int> waitExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  /// Everything logged so far.
  std::string log();

 private:
  pid_t pid_ = -1;
  int input_ = -1, output_ = -1, error_ = -1;
  std::string pending_, log_;
};

}  // namespace quarnel::test
