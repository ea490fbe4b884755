#include "simulation/ChangeSummary.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <numeric>
#include <thread>

namespace quarnel {

namespace {

// Times below this compare exactly as doubles, as the view's searches do.
constexpr std::uint64_t exactTimes = std::uint64_t(1) << 52;

// The even bits of `x` packed into its low half.
std::uint64_t evenBits(std::uint64_t x) {
  x &= 0x5555555555555555;
  x = (x | x >> 1) & 0x3333333333333333;
  x = (x | x >> 2) & 0x0F0F0F0F0F0F0F0F;
  x = (x | x >> 4) & 0x00FF00FF00FF00FF;
  x = (x | x >> 8) & 0x0000FFFF0000FFFF;
  return (x | x >> 16) & 0x00000000FFFFFFFF;
}

// Buckets twice as wide: each holds a change where either half does.
std::vector<std::uint64_t> coarser(const std::vector<std::uint64_t>& bits) {
  std::vector<std::uint64_t> out((bits.size() + 1) / 2);
  for (std::size_t i = 0; i < bits.size(); ++i) out[i / 2] |= evenBits(bits[i] | bits[i] >> 1) << (32 * (i % 2));
  return out;
}

}  // namespace

ChangeSummary::ChangeSummary(const ChangeBlocks& changes) {
  const std::size_t n = changes.size();
  if (n < leastChanges) return;
  lastTime_ = changes.time(n - 1);
  if (lastTime_ >= exactTimes) return;
  const std::uint64_t buckets = n / 2;
  while ((lastTime_ >> shift_) + 1 > buckets) ++shift_;
  std::vector<std::uint64_t> finest(((lastTime_ >> shift_) + 64) / 64);
  std::uint64_t previous = 0;
  bool ordered = true;
  changes.forEachTime([&](std::uint64_t time) {
    // A time going back leaves only the walk right; one past the last
    // time means a later one goes back.
    ordered = time >= previous && time <= lastTime_;
    previous = time;
    const std::uint64_t bucket = time >> shift_;
    if (ordered) finest[bucket / 64] |= std::uint64_t(1) << (bucket % 64);
    return ordered;
  });
  if (!ordered) return;
  levels_.push_back(std::move(finest));
  while (levels_.back().size() > 1) levels_.push_back(coarser(levels_.back()));
}

// A large dump's summaries take seconds on one thread. One trace may hold
// a fifth of the changes, so the longest are begun first.
std::optional<std::vector<ChangeSummary>> ChangeSummary::ofEach(const std::vector<const ChangeBlocks*>& traces,
                                                                std::size_t threads, std::stop_token stop) {
  std::vector<std::size_t> order(traces.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::ranges::stable_sort(order, std::greater{}, [&](std::size_t t) { return traces[t]->size(); });
  std::vector<ChangeSummary> made(traces.size());
  std::atomic<std::size_t> next = 0;
  const auto work = [&] {
    for (std::size_t i = next++; i < order.size() && !stop.stop_requested(); i = next++)
      made[order[i]] = ChangeSummary(*traces[order[i]]);
  };
  {
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < std::min(threads, traces.size()); ++i) helpers.emplace_back(work);
    work();
  }
  if (stop.stop_requested()) return std::nullopt;
  return made;
}

std::size_t ChangeSummary::memoryBytes() const {
  std::size_t bytes = sizeof(*this) + levels_.capacity() * sizeof(levels_[0]);
  for (const auto& level : levels_) bytes += level.capacity() * 8;
  return bytes;
}

std::optional<std::size_t> ChangeSummary::levelFor(double gap) const {
  if (levels_.empty() || !(gap / 4 >= double(std::uint64_t(1) << shift_))) return std::nullopt;
  if (!std::isfinite(gap)) return levels_.size() - 1;
  const int widest = std::ilogb(gap / 4);
  return std::min(std::size_t(widest) - shift_, levels_.size() - 1);
}

std::uint64_t ChangeSummary::firstEmptyAfter(std::size_t level, std::uint64_t time) const {
  const unsigned shift = shift_ + unsigned(level);
  const auto& bits = levels_[level];
  const std::uint64_t first = (time >> shift) + 1;
  std::size_t word = std::size_t(first / 64);
  if (word >= bits.size()) return first << shift;
  std::uint64_t empty = ~bits[word] & (~std::uint64_t(0) << (first % 64));
  while (empty == 0) {
    if (++word == bits.size()) return std::uint64_t(word) * 64 << shift;
    empty = ~bits[word];
  }
  return (std::uint64_t(word) * 64 + std::uint64_t(std::countr_zero(empty))) << shift;
}

std::size_t ChangeSummary::firstGapFrom(const ChangeBlocks& changes, std::size_t from, double gap,
                                        double until) const {
  const auto level = levelFor(gap);
  if (!level) return changes.firstGapFrom(from, gap, until);
  // A gap of at least `gap` holds a whole empty bucket, so none lies
  // between a change and the last change before the first empty bucket
  // after it: only that change's gap is looked at.
  const std::size_t n = changes.size();
  for (std::size_t m = from; m + 1 < n;) {
    const std::uint64_t time = changes.time(m);
    if (double(time) > until) return m;
    const std::size_t last = *changes.lastIndexAtOrBefore(firstEmptyAfter(*level, time));
    if (last + 1 >= n) break;
    const std::uint64_t at = changes.time(last);
    if (double(at) > until || double(changes.time(last + 1)) >= double(at) + gap) return last;
    m = last + 1;
  }
  return n == 0 ? 0 : n - 1;
}

}  // namespace quarnel
