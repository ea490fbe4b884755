#pragma once

#include "flow/BuildDiagnostic.hpp"
#include "flow/InstanceUsage.hpp"
#include "flow/StepResult.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct FinishedBuildStep;

/// The outcome of one tool step of a build: status, command, diagnostics,
/// utilization, timing and the files it produced.
struct BuildReport {
  enum class Phase { synthesis, placeAndRoute, pack, simulation, program };
  enum class Status { succeeded, failed, cancelled };

  struct ClockTiming {
    std::string name;  ///< the clock net as the placer names it
    double achievedMHz = 0;
    std::optional<double> targetMHz;  ///< absent for an unconstrained clock
    /// The PLL whose output it is: the last on its way from a board clock,
    /// or one whose output frequency the placer derived.
    std::optional<std::string> pll;
    /// The frequency the board's oscillator runs it at, directly or through
    /// that PLL, as the netlist's cells and their parameters make it.
    std::optional<double> boardMHz;
    /// A cell of the netlist: its instance name and its type.
    struct Cell {
      std::string name;
      std::string type;
      friend bool operator==(const Cell&, const Cell&) = default;
    };
    /// The board clock it comes from, itself or through the PLL: the top's
    /// port that takes it and the board's frequency for that port; or the
    /// part's own oscillator, `port` then its instance and `mhz` its rate.
    struct BoardClock {
      std::string port;
      double mhz = 0;
      /// Whether a register's output lies on its way: a clock the fabric
      /// divides, which runs at no frequency the netlist settles.
      bool divided = false;
      /// The first cell on its way whose output frequency the build can't
      /// work out (a divider, an unknown cell, a PLL its parameters don't
      /// settle), where nextpnr derived none either.
      std::optional<Cell> unsettled;
      /// The type of the part's own oscillator that `port` names.
      std::optional<std::string> oscillator;
      /// The clock net the first register on its way takes, where it is a
      /// divided one: the clock its logic could run on with an enable.
      std::optional<std::string> dividedFrom;
      friend bool operator==(const BoardClock&, const BoardClock&) = default;
    };
    std::optional<BoardClock> boardClock;
    /// The frequency it must reach: the larger of its target and the
    /// frequency the board runs it at.
    std::optional<double> requiredMHz() const;
    /// Whether it reaches its target, and the frequency the board runs it at.
    bool meetsTiming() const;
    friend bool operator==(const ClockTiming&, const ClockTiming&) = default;
  };
  struct CriticalPath {
    std::string from;
    std::string to;
    double delayNs = 0;
    std::vector<std::string> sources;  ///< source locations, each once
    friend bool operator==(const CriticalPath&, const CriticalPath&) = default;
  };
  struct Timing {
    std::vector<ClockTiming> clocks;
    std::vector<CriticalPath> criticalPaths;
    friend bool operator==(const Timing&, const Timing&) = default;
  };
  using Resource = UtilizationLine;
  struct Artifact {
    enum class Kind { netlist, placed, bitstream, flashImage, report, log };
    Kind kind = Kind::netlist;
    std::string path;  ///< as the plan names it
    friend bool operator==(const Artifact&, const Artifact&) = default;
  };

  Phase phase = Phase::synthesis;
  Status status = Status::succeeded;
  Attoseconds duration = 0;
  std::vector<std::string> commandLine;  ///< executable path, then arguments
  std::optional<std::int32_t> exitStatus;  ///< absent when a signal ended the tool
  std::vector<BuildDiagnostic> diagnostics;
  std::optional<std::vector<Resource>> utilization;
  std::optional<Timing> timing;
  std::vector<Artifact> artifacts;
  std::optional<std::string> logPath;
  std::optional<InstanceUsage> instances;

  /// The status of a finished step: cancelled, then failed (signal, exit
  /// code, time-out or an error diagnostic), else succeeded.
  static Status decideStatus(const StepResult& result, const std::vector<BuildDiagnostic>& diagnostics);

  /// Turns everything known about a finished step into its report.
  static BuildReport summary(const FinishedBuildStep& step);

  /// The report's resources with "RAM_HALF" raised to the log's count when
  /// the log counted more.
  static std::vector<Resource> raiseHalfRAM(const std::vector<Resource>& reportResources,
                                            const std::vector<Resource>& logResources);

  /// The constraints file named by a placer's arguments.
  static std::optional<std::string> constraintsArgument(const std::vector<std::string>& arguments);

  friend bool operator==(const BuildReport&, const BuildReport&) = default;
};

/// The display form of a netlist name: "$iopadmap$led" and "led_IBUF_O"
/// read "led".
std::string cleanNetName(std::string_view name);

constexpr auto jsonNames(BuildReport::Phase) {
  using E = BuildReport::Phase;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::synthesis, "synthesis"}, P{E::placeAndRoute, "placeAndRoute"}, P{E::pack, "pack"},
                    P{E::simulation, "simulation"}, P{E::program, "program"}};
}

constexpr auto jsonNames(BuildReport::Status) {
  using E = BuildReport::Status;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::succeeded, "succeeded"}, P{E::failed, "failed"}, P{E::cancelled, "cancelled"}};
}

constexpr auto jsonNames(BuildReport::Artifact::Kind) {
  using E = BuildReport::Artifact::Kind;
  using P = std::pair<E, std::string_view>;
  return std::array{P{E::netlist, "netlist"}, P{E::placed, "placed"},   P{E::bitstream, "bitstream"},
                    P{E::flashImage, "flashImage"}, P{E::report, "report"}, P{E::log, "log"}};
}

void readJson(JsonIn& in, BuildReport::ClockTiming::Cell& cell);
void writeJson(JsonOut& out, const BuildReport::ClockTiming::Cell& cell);
void readJson(JsonIn& in, BuildReport::ClockTiming::BoardClock& clock);
void writeJson(JsonOut& out, const BuildReport::ClockTiming::BoardClock& clock);
void readJson(JsonIn& in, BuildReport::ClockTiming& clock);
void writeJson(JsonOut& out, const BuildReport::ClockTiming& clock);
void readJson(JsonIn& in, BuildReport::CriticalPath& path);
void writeJson(JsonOut& out, const BuildReport::CriticalPath& path);
void readJson(JsonIn& in, BuildReport::Timing& timing);
void writeJson(JsonOut& out, const BuildReport::Timing& timing);
void readJson(JsonIn& in, BuildReport::Resource& resource);
void writeJson(JsonOut& out, const BuildReport::Resource& resource);
void readJson(JsonIn& in, BuildReport::Artifact& artifact);
void writeJson(JsonOut& out, const BuildReport::Artifact& artifact);
void readJson(JsonIn& in, BuildReport& report);
void writeJson(JsonOut& out, const BuildReport& report);

}  // namespace quarnel
