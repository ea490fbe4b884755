#pragma once
// What an agent reads of a waveform: its scopes and signals, or per signal
// the value at the start of a window and its changes, a regular clock in
// one line, or statistics of sampled data.

#include "simulation/ValueFormat.hpp"
#include "simulation/Waveform.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::AgentSummary {

struct SignalStats {
  bool isSigned = false;  ///< "signed"
  double min = 0;
  double max = 0;
  double mean = 0;
  std::int64_t changes = 0;
  std::optional<std::int64_t> unknown;
  std::optional<std::int64_t> cycles;
  std::optional<double> periodNs;
  std::optional<double> frequencyHz;
  std::optional<double> changesPerPeriod;
  friend bool operator==(const SignalStats&, const SignalStats&) = default;
};

struct SignalChanges {
  std::string path;
  std::int64_t width = 1;
  std::optional<std::vector<std::string>> aliases;
  std::optional<std::string> atStart;
  std::optional<std::vector<std::string>> changes;
  std::optional<std::int64_t> moreChanges;
  /// With `moreChanges`: where their page starts, the time of the last
  /// change listed (the window's start when none is), as `fromNs` reads it
  /// back to that tick; left out where no double holds the tick.
  std::optional<double> nextFromNs;
  /// The same time exactly, for `cursor`, at any time.
  std::optional<std::string> nextCursor;
  std::optional<std::string> clock;
  std::optional<SignalStats> stats;
  friend bool operator==(const SignalChanges&, const SignalChanges&) = default;
};

struct WaveformSignals {
  std::string vcd;
  std::string timescale;
  double endNs = 0;
  std::vector<std::string> scopes;
  std::optional<std::int64_t> moreScopes;
  /// What of the dump the reader could not use or took otherwise than
  /// written (`Waveform::skippedText`), and the first of each.
  std::optional<std::string> unread;
  friend bool operator==(const WaveformSignals&, const WaveformSignals&) = default;
};

struct WaveformQuery {
  std::string vcd;
  std::string timescale;
  double endNs = 0;
  double fromNs = 0;
  double toNs = 0;
  ValueFormat::Radix radix = ValueFormat::Radix::unsigned_;
  std::vector<SignalChanges> signals;
  std::optional<std::vector<std::string>> unknown;
  std::optional<std::int64_t> moreSignals;
  std::optional<std::string> unread;
  /// A window's end asked between two of the dump's ticks: which tick it
  /// took, the nearest, exactly.
  std::optional<std::string> rounded;
  friend bool operator==(const WaveformQuery&, const WaveformQuery&) = default;
};

inline constexpr std::size_t waveformScopeLimit = 80;
/// The heading of the listing's line of variables declared outside every scope.
inline constexpr std::string_view unscopedHeading = "(outside every scope)";
inline constexpr std::size_t waveformSignalLimit = 32;
inline constexpr std::int64_t waveformChangeLimit = 1000;
inline constexpr std::int64_t waveformAnswerChangeLimit = 3000;

/// Ticks of the timescale in ns, rounded to six decimals.
double nsOfTicks(std::uint64_t ticks, const Waveform::Timescale& timescale);
/// The same as `formatDecimal` writes it, but exact to the femtosecond at
/// any time, where a double drifts past 2^53 fs.
std::string nsText(std::uint64_t ticks, const Waveform::Timescale& timescale);
/// Nanoseconds in ticks, exactly as the decimal they are written as
/// (`Timescale::ticksAtNs`): the nearest, never below 0; a time too large
/// for a tick count (1e300, infinity) saturates at the largest one.
std::optional<std::uint64_t> ticksForNs(std::optional<double> ns, const Waveform::Timescale& timescale);

WaveformSignals waveformSignals(const Waveform& waveform, const std::string& vcd);
/// `names` holds no empty name; `fromNs` equal to `toNs` asks for one
/// instant. A window starts after its start: a page from a `nextCursor`,
/// which `cursor` takes in place of `fromNs`, lists the change after it.
/// Times are the ticks that name them exactly, else the nearest, which
/// `rounded` says.
WaveformQuery waveformQuery(const Waveform& waveform, const std::string& vcd, const std::vector<std::string>& names,
                            std::optional<double> fromNs, std::optional<double> toNs, std::int64_t maxChanges,
                            std::optional<ValueFormat::Radix> radix, bool stats,
                            const std::optional<ExactNs>& cursor = std::nullopt);

/// Range, time-weighted mean and cycles over [start, end] in ticks; none
/// without a known sample.
std::optional<SignalStats> signalStats(const Waveform::Trace& trace, std::uint64_t start, std::uint64_t end,
                                       bool isSigned, const Waveform::Timescale& timescale);
/// One line for a one-bit trace that toggles at a steady pace between the
/// changes [first, after); none otherwise.
std::optional<std::string> clockDescription(const Waveform::Trace& trace, std::size_t first, std::size_t after,
                                            const Waveform::Timescale& timescale);

void readJson(JsonIn& in, SignalStats& value);
void writeJson(JsonOut& out, const SignalStats& value);
void readJson(JsonIn& in, SignalChanges& value);
void writeJson(JsonOut& out, const SignalChanges& value);
void readJson(JsonIn& in, WaveformSignals& value);
void writeJson(JsonOut& out, const WaveformSignals& value);
void readJson(JsonIn& in, WaveformQuery& value);
void writeJson(JsonOut& out, const WaveformQuery& value);

}  // namespace quarnel::AgentSummary
