#pragma once
// A program the benchmark starts as a user would and ends when it has
// seen what it measures: in a process group of its own, so that what it
// started ends with it, its output and errors in a file.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::bench {

/// Why a Quarnel the bench starts could meet another one; none when it
/// can't. Its XDG folders (and so its single-instance lock) are the bench's
/// own; the endpoint folder follows the user alone, so it must be a mount of
/// this namespace's own (bench/peers/run-private mounts one).
std::optional<std::string> sharedEndpoint();

/// This process's environment with `environment` ("NAME=value") over it.
std::vector<std::string> environmentWith(const std::vector<std::string>& environment);

class PeerProcess {
 public:
  using Clock = std::chrono::steady_clock;

  /// Starts `arguments` in `folder` with this process's environment
  /// and `environment` ("NAME=value") over it; none when it could not start.
  static std::optional<PeerProcess> start(const std::vector<std::string>& arguments, const std::filesystem::path& folder,
                                          const std::filesystem::path& output,
                                          const std::vector<std::string>& environment = {});
  PeerProcess(PeerProcess&& other) noexcept;
  PeerProcess& operator=(PeerProcess&&) = delete;
  ~PeerProcess();

  pid_t pid() const { return pid_; }
  /// Just before the start.
  Clock::time_point started() const { return started_; }
  double secondsSinceStart() const;
  /// Whether it still runs; false once it has ended by itself.
  bool running();
  /// The processor time of its threads so far, user and system.
  double cpuSeconds() const;
  /// Its resident peak so far (VmHWM), in MiB.
  double peakMebibytes() const;
  /// What it holds now, in MiB: resident (Rss), and its proportional share
  /// (Pss: a page shared with other processes counted as its share).
  double residentMebibytes() const;
  double proportionalMebibytes() const;
  /// Asks it to quit (SIGTERM) and waits up to `grace`; then kills its group.
  void end(std::chrono::milliseconds grace = std::chrono::seconds(10));

 private:
  PeerProcess(pid_t pid, Clock::time_point started) : pid_(pid), started_(started) {}

  pid_t pid_ = -1;
  Clock::time_point started_;
  bool exited_ = false;
};

}  // namespace quarnel::bench
