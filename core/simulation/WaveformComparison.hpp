#pragma once
// The comparison of two loaded waveforms, A and B: A's signals are paired
// with B's by name and width, both time axes are lined up on an alignment
// point and walked in steps of their own (sample k lies at aAlign + k·aStep
// on A and at bAlign + k·bStep on B), and each pair counts the samples
// compared, the differing and the unknown ones and keeps its first
// difference. A pure calculation: it reads no file and keeps no state, so it
// may run on any thread.

#include "instruments/LogicAnalyzerSettings.hpp"
#include "simulation/Waveform.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct WaveformComparison {
  using TriggerCondition = LogicAnalyzerSettings::Trigger::Condition;

  /// How sample 0 is placed on each axis.
  struct Alignment {
    /// Each side starts at its own time, in ns.
    struct Times {
      double aNs = 0;
      double bNs = 0;
      friend bool operator==(const Times&, const Times&) = default;
    };
    /// Each side starts at the first change where the signal meets the
    /// condition; a logic-analyzer capture as A starts at its trigger marker.
    struct Condition {
      std::string signal;
      TriggerCondition condition = TriggerCondition::equals;
      std::optional<std::uint64_t> value;
      friend bool operator==(const Condition&, const Condition&) = default;
    };
    std::variant<Times, Condition> value;
    friend bool operator==(const Alignment&, const Alignment&) = default;
  };

  struct Difference {
    std::int64_t sample = 0;
    std::uint64_t aTime = 0;
    std::uint64_t bTime = 0;
    Waveform::Value a;
    Waveform::Value b;
    friend bool operator==(const Difference&, const Difference&) = default;
  };

  struct Pair {
    Waveform::Variable a;
    Waveform::Variable b;
    std::int64_t compared = 0;     ///< samples where both signals had a value
    std::int64_t differences = 0;  ///< of those, the differing ones
    std::int64_t unknown = 0;      ///< of those, the ones with x or z on either side
    std::optional<Difference> first;
    friend bool operator==(const Pair&, const Pair&) = default;
  };

  /// A closed range of sample indices; indices below 0 lie before the
  /// alignment point.
  struct SampleRange {
    std::int64_t lower = 0;
    std::int64_t upper = 0;
    std::int64_t count() const { return upper - lower + 1; }
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
  };

  struct Failure {
    /// Side "a" or "b" lacks the alignment's signal.
    struct NoAlignmentSignal {
      std::string signal;
      std::string side;
      std::string message() const;
      friend bool operator==(const NoAlignmentSignal&, const NoAlignmentSignal&) = default;
    };
    struct ConditionNeverHolds {
      std::string signal;
      std::string side;
      std::string message() const;
      friend bool operator==(const ConditionNeverHolds&, const ConditionNeverHolds&) = default;
    };
    /// No signal of A has a counterpart of its width in B.
    struct NothingToCompare {
      std::string message() const;
      friend bool operator==(const NothingToCompare&, const NothingToCompare&) = default;
    };
    /// A given step that is not a finite number of nanoseconds above 0.
    struct InvalidStep {
      std::string side;
      double ns = 0;
      std::string message() const;
      friend bool operator==(const InvalidStep&, const InvalidStep&) = default;
    };

    /// The walk would take more steps than the caller allows.
    struct TooManySamples {
      std::int64_t samples = 0;
      std::int64_t limit = 0;
      std::string step;  ///< "aStepNs" or "bStepNs": the side that sets the count
      double stepNs = 0;
      std::string message() const;
      friend bool operator==(const TooManySamples&, const TooManySamples&) = default;
    };

    std::variant<NoAlignmentSignal, ConditionNeverHolds, NothingToCompare, InvalidStep, Cancelled, TooManySamples>
        value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// What `compare` is asked to do besides the two waveforms.
  struct Request {
    /// Names or patterns of A's signals; empty takes all of them.
    std::vector<std::string> signals;
    /// None lines both sides up at their time 0.
    std::optional<Alignment> alignment;
    std::optional<double> aStepNs;
    std::optional<double> bStepNs;
    /// The most sample indices walked: a longer range is cut to this many
    /// around the alignment point and `limited` is set.
    std::int64_t maxSamples = defaultMaxSamples;
    /// Refuse, rather than cut, a range longer than `maxSamples`.
    bool refuseLonger = false;
  };
  static constexpr std::int64_t defaultMaxSamples = std::int64_t(1) << 22;

  std::vector<Pair> pairs;
  std::vector<std::string> unmatched;        ///< full paths of A without a counterpart
  std::vector<std::string> widthMismatches;  ///< "a (8 bits) ↔ b (16 bits)"
  std::uint64_t aAlign = 0;
  std::uint64_t bAlign = 0;
  std::uint64_t aStep = 0;  ///< may be 0 when a step given in ns is below one tick
  std::uint64_t bStep = 0;
  SampleRange samples;      ///< the indices walked
  bool limited = false;     ///< the full range was longer than `maxSamples`

  friend bool operator==(const WaveformComparison&, const WaveformComparison&) = default;

  /// Compares A with B; `stop` ends a long walk with `Cancelled`.
  static std::expected<WaveformComparison, Failure> compare(const Waveform& a, const Waveform& b,
                                                            const Request& request, std::stop_token stop = {});

  /// The pair whose first difference has the smallest sample index (the
  /// earlier pair on a tie); none when no pair differs.
  std::optional<Pair> firstDifference() const;

  /// A's waveform with one more top-level scope "compare" holding, per pair,
  /// B's signal as sampled by this comparison and placed at A's ticks.
  struct Overlay {
    Waveform waveform;
    /// Per pair: the path of A's signal and the path of its added signal.
    std::vector<std::pair<std::string, std::string>> paths;
  };
  Overlay pairSignals(const Waveform& a, const Waveform& b) const;

  // The steps of `compare`, open for callers that explain a result.

  /// B's variables that may stand for `v` of A, best first.
  static std::vector<Waveform::Variable> counterparts(const Waveform::Variable& v, const Waveform& b);
  /// The smallest non-zero gap between two changes of one trace; 1 without.
  static std::uint64_t shortestInterval(const std::vector<const Waveform::Trace*>& traces);
  /// Twice the steady gap of the first 1-bit signal (those named like a
  /// clock first) that changes at a steady pace; none without one.
  static std::optional<std::uint64_t> clockPeriod(const Waveform& waveform);
  /// The ticks of sample 0 on A and on B.
  static std::expected<std::pair<std::uint64_t, std::uint64_t>, Failure> alignmentTimes(
      const Waveform& a, const Waveform& b, const Alignment& alignment);
  /// The time of the first change of the trace where the condition holds.
  static std::optional<std::uint64_t> firstTime(const Waveform::Trace& trace, TriggerCondition condition,
                                                std::optional<std::uint64_t> value);
  /// The text two values are compared by: "0"/"1"/"x"/"z", the bit text, or
  /// a real's shortest round-trip form.
  static std::string valueText(const Waveform::Value& value);
};

}  // namespace quarnel
