#pragma once
// The simulate tool's answer: a compact digest of one finished testbench run
// that an agent can act on.

#include "flow/AgentSummary.hpp"
#include "simulation/SimulationRun.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// A time in femtoseconds as "0 s", "10.24 µs" or "1.5 ns": one to four
/// significant digits and the largest unit not above it; "0 s" for zero,
/// negative or not-a-number times.
std::string formatTime(double femtoseconds);

namespace AgentSummary {

/// One failed check of a testbench.
struct Check {
  std::string text;               ///< at most `checkTextLength` characters
  std::optional<std::string> at;  ///< the file, or the file, ":" and the line
  std::optional<std::string> time;
  friend bool operator==(const Check&, const Check&) = default;
};

struct SimulationSummary {
  std::string id;  ///< lower case
  std::string testbench;
  SimulationRun::Status status = SimulationRun::Status::compileFailed;
  double seconds = 0;  ///< one decimal
  std::optional<std::string> simulatedTime;
  std::optional<std::vector<Check>> failures;
  std::optional<std::int64_t> moreFailures;
  std::optional<std::vector<Problem>> problems;
  std::optional<std::int64_t> moreProblems;
  std::optional<std::vector<std::string>> output;
  std::optional<std::int64_t> moreOutput;
  std::optional<std::string> vcd;
  /// What of `vcd` the reader couldn't use, or why it couldn't be read.
  std::optional<std::string> vcdUnread;
  std::optional<SimulationRun::Status> previousStatus;
  /// Where the testbench could write: "projectFolders" where the project
  /// lets its testbenches write in its folders (and that is trusted, or the
  /// project is the user's own), else "outputs"; absent where the kernel
  /// kept no wall.
  std::optional<WriteWall::Trusted> writeWall;
  friend bool operator==(const SimulationSummary&, const SimulationSummary&) = default;
};

inline constexpr std::size_t checkTextLength = 300;
inline constexpr std::size_t listedChecks = 8;
inline constexpr std::size_t listedProblems = 6;
inline constexpr std::size_t listedOutputLines = 20;

/// The answer for `run`; `previous` is the run of the same testbench recorded
/// just before it, if any. Reads nothing else and never fails.
SimulationSummary simulationSummary(const SimulationRun& run, const std::optional<SimulationRun>& previous);

void readJson(JsonIn& in, Check& check);
void writeJson(JsonOut& out, const Check& check);
void readJson(JsonIn& in, SimulationSummary& summary);
void writeJson(JsonOut& out, const SimulationSummary& summary);

}  // namespace AgentSummary

}  // namespace quarnel
