#pragma once
// What the report of one simulation run shows, as plain values: its title,
// verdict symbol and times, the failed checks and warnings with their
// places, and the tail of the testbench's output.

#include "simulation/SimulationRun.hpp"
#include "workspace/BuildPresentation.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct SimulationReport {
  using Tone = BuildPresentation::Tone;

  /// A failed check or a warning, clickable when it names a file.
  struct MessageRow {
    std::string symbol;
    Tone tone = Tone::red;
    std::string text;
    std::optional<std::string> time;      ///< "2.5 µs"
    std::optional<std::string> location;  ///< "tb.v:12"
    /// What clicking opens; none when the message names no file.
    std::optional<BuildDiagnostic> problem;
    friend bool operator==(const MessageRow&, const MessageRow&) = default;
  };

  /// "Simulation of sim/tb.v, <date>".
  static std::string title(const SimulationRun& run);
  static std::string statusSymbol(SimulationRun::Status status);
  static Tone statusTone(SimulationRun::Status status);
  /// "· simulated 2.5 µs", when the end time's timescale reads.
  static std::optional<std::string> simulatedText(const SimulationRun& run);
  /// "· 1.2 s".
  static std::string durationText(const SimulationRun& run);
  /// A simulation time in the outcome's timescale as "2.5 µs" ("0 s" when
  /// the timescale doesn't read).
  static std::string timeText(std::uint64_t time, const std::string& unit);
  static std::vector<MessageRow> failureRows(const SimulationRun& run);
  static std::vector<MessageRow> warningRows(const SimulationRun& run);
  /// The last 40 lines of output, after a "…" line when there were more.
  static std::string outputText(const std::vector<std::string>& lines);

  static constexpr std::size_t outputLines = 40;
};

}  // namespace quarnel
