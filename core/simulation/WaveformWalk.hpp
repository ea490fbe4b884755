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
  return std::uint64_t(Wide(align) + Wide(k) * Wide(step));
}

/// The index of the last change at or before each time asked, for times
/// that never go back: one binary search over what lies ahead, none when
/// the next change is still to come.
class Cursor {
 public:
  explicit Cursor(const Waveform::Trace& trace) : times_(trace.times) {}

  std::optional<std::size_t> at(std::uint64_t time) {
    if (next_ < times_.size() && times_[next_] <= time)
      next_ = std::size_t(std::upper_bound(times_.begin() + next_, times_.end(), time) - times_.begin());
    if (next_ == 0) return std::nullopt;
    return next_ - 1;
  }

 private:
  const SampleArray<std::uint64_t>& times_;
  std::size_t next_ = 0;
};

}  // namespace quarnel::walk
