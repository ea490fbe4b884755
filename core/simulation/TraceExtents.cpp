/*
 * Answers minimum and maximum queries by climbing block levels computed up front. The constructor
 * fills them from the samples upward; a query reads single samples at its ragged ends, then ever
 * larger blocks. Both take samples through one filter, so unknown values and NaN count in neither.
 */
#include "simulation/TraceExtents.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnel {

namespace {

using Extent = TraceExtents::Extent;

// Widening by this changes nothing, so blocks without numbers drop out.
constexpr Extent empty{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};

void widen(Extent& extent, const Extent& by) {
  extent.min = std::min(extent.min, by.min);
  extent.max = std::max(extent.max, by.max);
}

}  // namespace

// The trace is held by reference and must outlive this object. Up to 16 samples get no level and
// are scanned.
TraceExtents::TraceExtents(const Waveform::Trace& trace, bool isSigned) : trace_(trace), isSigned_(isSigned) {
  std::size_t count = trace.size();
  if (count <= fanout) return;
  std::vector<Extent> blocks((count + fanout - 1) / fanout, empty);
  for (std::size_t i = 0; i < count; ++i)
    if (const auto v = sample(i)) widen(blocks[i / fanout], {*v, *v});
  levels_.push_back(std::move(blocks));
  while (levels_.back().size() > fanout) {
    const auto& below = levels_.back();
    std::vector<Extent> above((below.size() + fanout - 1) / fanout, empty);
    for (std::size_t i = 0; i < below.size(); ++i) widen(above[i / fanout], below[i]);
    // May reallocate the levels and leave `below` dangling, so it comes last.
    levels_.push_back(std::move(above));
  }
}

std::optional<double> TraceExtents::sample(std::size_t index) const {
  const auto v = trace_.numericValue(index, isSigned_);
  if (!v || std::isnan(*v)) return std::nullopt;
  return v;
}

// Unaligned ends are taken item by item at each level; the aligned middle
// moves up to the level above, so a query reads at most 2·fanout items a
// level.
std::optional<TraceExtents::Extent> TraceExtents::over(std::size_t from, std::size_t to) const {
  Extent extent = empty;
  to = std::min(to, trace_.size());
  const auto take = [&](std::ptrdiff_t level, std::size_t i) {
    if (level >= 0) {
      widen(extent, levels_[std::size_t(level)][i]);
    } else if (const auto v = sample(i)) {
      widen(extent, {*v, *v});
    }
  };
  // Level -1 is the samples themselves: for [5, 40) of 100, samples 5 to 15 and 39 down to 32 are
  // read singly, then block 1 covers 16 to 31.
  std::ptrdiff_t level = -1;
  while (from < to) {
    if (std::size_t(level + 1) >= levels_.size()) {
      for (std::size_t i = from; i < to; ++i) take(level, i);
      break;
    }
    for (; from < to && from % fanout != 0; ++from) take(level, from);
    for (; from < to && to % fanout != 0;) take(level, --to);
    from /= fanout;
    to /= fanout;
    ++level;
  }
  if (extent.min > extent.max) return std::nullopt;
  return extent;
}

}  // namespace quarnel
