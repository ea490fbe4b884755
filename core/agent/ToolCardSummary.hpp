#pragma once
// What a tool card shows under a finished call of the application's
// build, simulation and programming tools, read back from the tool's JSON
// answer. An answer that is not such a record gives no summary.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct BuildCardSummary {
  struct Clock {
    std::string name;
    std::optional<double> achievedMHz;
    std::optional<double> targetMHz;
    bool passed = false;
    friend bool operator==(const Clock&, const Clock&) = default;
  };
  struct Problem {
    std::optional<std::string> at;
    std::string message;
    friend bool operator==(const Problem&, const Problem&) = default;
  };
  bool succeeded = false;
  std::vector<Clock> clocks;
  std::optional<Problem> problem;  ///< the first error, else the first problem
  std::int64_t errorCount = 0;
  std::optional<std::string> bitstream;
  friend bool operator==(const BuildCardSummary&, const BuildCardSummary&) = default;

  /// The bare tool names whose answers are build answers.
  static const std::set<std::string, std::less<>>& toolNames();
  static std::optional<BuildCardSummary> parse(std::string_view answer);
};

struct SimulationCardSummary {
  std::string status;
  std::string testbench;
  std::optional<std::string> simulatedTime;
  std::optional<std::string> failure;  ///< the first failure, else the first error, on one line
  std::int64_t failureCount = 0;
  std::optional<std::string> vcd;
  friend bool operator==(const SimulationCardSummary&, const SimulationCardSummary&) = default;

  static std::optional<SimulationCardSummary> parse(std::string_view answer);
};

struct ProgramCardSummary {
  std::string status;
  std::string board;
  std::string target;
  std::optional<std::string> problem;
  friend bool operator==(const ProgramCardSummary&, const ProgramCardSummary&) = default;

  static std::optional<ProgramCardSummary> parse(std::string_view answer);
};

}  // namespace quarnel
