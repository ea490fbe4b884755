#pragma once
// What a testbench run printed, read into a verdict, the checks that failed,
// the warnings, the remaining output, the dump file and the end time.

#include "flow/BuildDiagnostic.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct SimulationOutcome {
  enum class Verdict { passed, failed, noVerdict, timedOut, cancelled };
  /// How the run was stopped from outside.
  enum class Stop { notStopped, timedOut, cancelled };

  struct Message {
    /// `fail`: the testbench's own FAIL line; the others are the severity tasks.
    enum class Kind { fail, error, fatal, warning };
    Kind kind = Kind::fail;
    std::string text;
    std::optional<std::string> file;
    std::optional<std::int64_t> line;
    std::optional<std::uint64_t> time;  ///< in the testbench's time units
    /// The text, or for a severity task called without one ($fatal(1)),
    /// a sentence saying which task stopped or reported there.
    std::string shownText() const;
    friend bool operator==(const Message&, const Message&) = default;
  };

  /// The simulation time printed at $finish.
  struct EndTime {
    std::uint64_t value = 0;
    std::string unit;  ///< such as "1ps" or "10ns"
    friend bool operator==(const EndTime&, const EndTime&) = default;
  };

  Verdict verdict = Verdict::noVerdict;
  std::vector<Message> failures;
  std::vector<Message> warnings;
  std::vector<std::string> output;  ///< lines no rule consumed
  std::optional<std::string> dumpFile;
  std::optional<EndTime> endTime;

  /// Reads the compile step's output into diagnostics of the tool "iverilog".
  /// Both readers take any bytes: what isn't UTF-8 is read, and kept, as
  /// U+FFFD, as the run's record stores it.
  static std::vector<BuildDiagnostic> parseCompile(std::string_view text);
  /// Reads the run step's output; `exitStatus` is -1 for a run ended by a signal.
  static SimulationOutcome parseRun(std::string_view text, std::int32_t exitStatus, Stop stop);
  /// Seconds of `count` steps of a timescale such as "10ns"; none for other texts.
  static std::optional<double> parseTimescale(std::uint64_t count, std::string_view timescale);

  friend bool operator==(const SimulationOutcome&, const SimulationOutcome&) = default;
};

constexpr auto jsonNames(SimulationOutcome::Verdict) {
  using V = SimulationOutcome::Verdict;
  using P = std::pair<V, std::string_view>;
  return std::array{P{V::passed, "passed"}, P{V::failed, "failed"}, P{V::noVerdict, "noVerdict"},
                    P{V::timedOut, "timedOut"}, P{V::cancelled, "cancelled"}};
}

constexpr auto jsonNames(SimulationOutcome::Message::Kind) {
  using K = SimulationOutcome::Message::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::fail, "fail"}, P{K::error, "error"}, P{K::fatal, "fatal"}, P{K::warning, "warning"}};
}

void readJson(JsonIn& in, SimulationOutcome::Message& message);
void writeJson(JsonOut& out, const SimulationOutcome::Message& message);
void readJson(JsonIn& in, SimulationOutcome::EndTime& endTime);
void writeJson(JsonOut& out, const SimulationOutcome::EndTime& endTime);
void readJson(JsonIn& in, SimulationOutcome& outcome);
void writeJson(JsonOut& out, const SimulationOutcome& outcome);

}  // namespace quarnel
