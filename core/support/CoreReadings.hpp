#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace quarnel {

/// What the system tells of the processors this process can get now: those
/// it may run on, the time its control group's quota allows, and how many
/// other threads want one. Work that is shared out asks before it starts.
struct CoreReadings {
  /// The processors this process may run on (its affinity), at least one.
  std::size_t usable = 1;
  /// The machine's processors on line.
  std::size_t online = 1;
  /// The processors' worth of time that the control group's CPU quota
  /// allows, the least of its own and its parents'; none without one.
  std::optional<double> quota;
  /// The threads of the machine that run or wait for a processor now, the
  /// asking one not counted; none when unknown.
  std::optional<std::size_t> runnable;
  /// The load average of the last minute; none when unknown.
  std::optional<double> load;
  friend bool operator==(const CoreReadings&, const CoreReadings&) = default;

  /// The processors the process may use at once: its affinity, within
  /// the quota rounded to whole processors (one at least).
  std::size_t allowed() const;

  /// Reads them: the affinity and the processors on line from the system,
  /// the rest from the files of /proc and the control groups' mounts found
  /// beneath `root`, which tests replace.
  static CoreReadings read(const std::filesystem::path& root = "/");
};

}  // namespace quarnel
