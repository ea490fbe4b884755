#pragma once

#include "flow/BuildPlan.hpp"
#include "flow/BuildReport.hpp"
#include "flow/SeedSweep.hpp"
#include "tools/Runner.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

/// A placement run once per seed, side by side in seed folders under
/// "build/.seeds", with the best placement restored into the plan's paths
/// and its log made the run's place-and-route log.
struct SeedSweepRun {
  struct Request {
    SeedSweep::Candidate current;             ///< the project's own seed setting
    std::int64_t count = 2;                    ///< placements asked for
    std::optional<std::int64_t> parallel;      ///< absent: chosen for the machine
    std::string family;
    std::string device;
    BuildPlan::Step step;                      ///< the first place-and-route step
    std::filesystem::path executable;          ///< its resolved tool
    BuildPlan plan;
    std::filesystem::path folder;              ///< the project folder
    WriteWall wall;                            ///< around each placement
    std::string runLogPath;                    ///< the run's place-and-route log
    /// Judges a seed's clocks from its placer log as the build judges its
    /// own (the frequency the board runs each at); called from the seeds'
    /// threads, one call per seed.
    std::function<void(std::vector<BuildReport::ClockTiming>&, std::string_view log)> judgeClocks;
  };

  struct Started {
    std::vector<SeedSweep::Candidate> candidates;
    std::int64_t parallel = 1;
    friend bool operator==(const Started&, const Started&) = default;
  };
  struct SeedFinished {
    SeedSweep::Outcome outcome;
    friend bool operator==(const SeedFinished&, const SeedFinished&) = default;
  };
  /// Sent one at a time, never from two threads at once.
  using Event = std::variant<Started, SeedFinished>;
  using EventHandler = std::function<void(const Event&)>;

  struct Result {
    BuildReport report;                        ///< the place-and-route report
    std::optional<SeedSweep::Record> record;   ///< absent when cancelled
  };

  /// Runs the sweep to its end; a stop request stops the running seeds and
  /// starts no more. Never fails: file-system problems are ignored.
  static Result run(const Request& request, const EventHandler& events, std::stop_token stop = {});

  /// How many seeds run at once: the request, else what the machine's
  /// cores (two left free) and 60 % of its memory allow; at least 1.
  static std::int64_t parallelCount(std::optional<std::int64_t> requested, std::size_t candidates,
                                    std::string_view family, std::string_view device, std::int64_t processors,
                                    std::uint64_t memory);
  /// parallelCount with no request on this machine's cores and memory.
  static std::int64_t parallelCountHere(std::size_t candidates, std::string_view family, std::string_view device);

  /// Copies a seed's kept files back to the plan's paths.
  static void restoreSeedFiles(const SeedSweep::Candidate& candidate, const BuildPlan& plan,
                               const std::filesystem::path& folder);
};

}  // namespace quarnel
