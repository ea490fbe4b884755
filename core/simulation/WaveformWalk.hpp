#pragma once
// Pieces the waveform comparison and its overlay share: stepping through a
// trace at rising times, and where sample k of an axis lies.

#include "simulation/Waveform.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::walk {

/// The logic analyzer's own signals live under this top scope.
constexpr std::string_view analyzerScope = "quarnel_la";

inline bool underAnalyzer(const Waveform::Variable& v) {
  return !v.scope.empty() && v.scope.front() == analyzerScope;
}

/// A text of "0" and "1" read as a number of at most 64 significant bits.
inline std::optional<std::uint64_t> binaryNumber(std::string_view text) {
  if (text.empty() || text.find_first_not_of("01") != std::string_view::npos) return std::nullopt;
  const auto first = text.find('1');
  if (first == std::string_view::npos) return 0;
  text.remove_prefix(first);
  if (text.size() > 64) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : text) number = number << 1 | std::uint64_t(c == '1');
  return number;
}

/// Whether `path` ends with "." and then `tail`.
inline bool endsWithDottedTail(std::string_view path, std::string_view tail) {
  return path.size() > tail.size() && path.ends_with(tail) && path[path.size() - tail.size() - 1] == '.';
}

/// The variable's trace; an empty one for an index outside the traces.
inline const Waveform::Trace& traceOf(const Waveform& w, const Waveform::Variable& v) {
  static const Waveform::Trace none;
  return v.trace < w.traces.size() ? w.traces[v.trace] : none;
}

/// Room for sample ranges and ticks of any 64-bit axis.
__extension__ typedef __int128 Wide;

/// The tick of sample k: align + k·step. A negative k never reaches below
/// tick 0, because the walk starts no further back than the alignment
/// point allows.
inline std::uint64_t sampleTime(std::uint64_t align, std::uint64_t step, std::int64_t k) {
  // Exact in 64 bits: the true tick fits, and unsigned arithmetic wraps.
  return align + std::uint64_t(k) * step;
}

/// The first sample index whose tick reaches `time` (align + k·step ≥ time);
/// none for a step of 0, whose samples all stay at the alignment point.
inline std::optional<Wide> firstSampleReaching(std::uint64_t align, std::uint64_t step, std::uint64_t time) {
  if (step == 0) return std::nullopt;
  const Wide distance = Wide(time) - Wide(align);
  Wide k = distance / Wide(step);  // rounds towards 0, which is up below 0
  if (distance > 0 && distance % Wide(step) != 0) ++k;
  return k;
}

/// The index of the last change at or before each time asked, for times
/// that never go back. A time before the next change costs a comparison;
/// one past it a search of the block index and one block, which stays
/// decoded for the steps after it.
class Cursor {
 public:
  explicit Cursor(const Waveform::Trace& trace) : changes_(trace.changes) {}

  std::optional<std::size_t> at(std::uint64_t time) {
    if (next_ < changes_.size() && changes_.time(next_) <= time) next_ = std::max(next_ + 1, changes_.firstAfter(time));
    if (next_ == 0) return std::nullopt;
    return next_ - 1;
  }

  /// The time of the first change after the last time asked.
  std::optional<std::uint64_t> nextTime() const {
    if (next_ < changes_.size()) return changes_.time(next_);
    return std::nullopt;
  }

 private:
  const ChangeBlocks& changes_;
  std::size_t next_ = 0;
};

}  // namespace quarnel::walk
