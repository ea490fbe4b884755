#include "simulation/SampleTimes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <optional>
#include <span>

namespace quarnel {

void SampleTimes::assign(std::initializer_list<std::uint64_t> times) {
  gaps_.clear();
  bases_.clear();
  offsets_.clear();
  spills_.clear();
  highs_.clear();
  for (const std::uint64_t time : times) push_back(time);
}

namespace {

// Room for the widest block of high halves.
constexpr std::array<std::uint8_t, 4 * 256> zeros{};

unsigned bytesOf(std::uint32_t half) { return std::max((unsigned(std::bit_width(half)) + 7) / 8, 1u); }

}  // namespace

void SampleTimes::spill(std::uint64_t distance) {
  static_assert(zeros.size() >= std::size_t(4) << blockShift);
  const std::size_t block = bases_.size() - 1;
  const auto half = std::uint32_t(distance >> 32);
  const unsigned bytes = bytesOf(half);
  if (spills_.empty()) spills_.append(std::vector<std::uint32_t>(bases_.size(), 0));
  if (spills_[block] == 0) {
    spills_[block] = spillOf(highs_.size(), bytes);
    highs_.append(std::span(zeros.data(), std::size_t(bytes) << blockShift));
  } else if (spillBytes(spills_[block]) < bytes) {
    widen(block, bytes);
  }
  std::uint8_t* at = highAt(offsets_.size() - 1);
  for (unsigned b = 0; b < spillBytes(spills_[block]); ++b) at[b] = std::uint8_t(half >> (8 * b));
}

void SampleTimes::widen(std::size_t block, unsigned bytes) {
  const std::uint32_t spill = spills_[block];
  const std::size_t start = spillStart(spill);
  const unsigned narrow = spillBytes(spill);
  highs_.append(std::span(zeros.data(), std::size_t(bytes - narrow) << blockShift));
  // From the back, so that no half is overwritten before it moves.
  std::uint8_t* const halves = highs_.data() + start;
  for (std::size_t k = blockMask + 1; k-- > 0;) {
    std::uint8_t moved[4] = {};
    std::copy_n(halves + k * narrow, narrow, moved);
    std::copy_n(moved, bytes, halves + k * bytes);
  }
  spills_[block] = spillOf(start, bytes);
}

void SampleTimes::pop_back() {
  gaps_.clear();
  const std::size_t last = offsets_.size() - 1;
  const std::size_t block = last >> blockShift;
  if (!spills_.empty() && spills_[block] != 0) std::fill_n(highAt(last), spillBytes(spills_[block]), 0);
  offsets_.pop_back();
  if ((last & blockMask) != 0) return;
  // The block is empty: its base goes, and its high halves, which lie last.
  bases_.pop_back();
  if (spills_.empty()) return;
  if (spills_.back() != 0) highs_.truncate(spillStart(spills_.back()));
  spills_.pop_back();
}

void SampleTimes::shrink_to_fit() {
  bases_.shrink_to_fit();
  offsets_.shrink_to_fit();
  spills_.shrink_to_fit();
  highs_.shrink_to_fit();
}

std::size_t SampleTimes::memoryBytes() const {
  std::size_t gaps = 0;
  for (const auto& level : gaps_) gaps += level.capacity() * 4;
  return bases_.capacity() * 8 + offsets_.capacity() * 4 + spills_.capacity() * 4 + highs_.capacity() + gaps;
}

void SampleTimes::summarizeGaps() {
  gaps_.clear();
  const std::size_t n = size();
  if (n <= gapFanout) return;
  std::vector<std::uint32_t> blocks((n - 1 + gapFanout - 1) / gapFanout, 0);
  std::uint64_t previous = (*this)[0];
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint64_t time = (*this)[i];
    // Times that go back make no gap a search could stop at.
    const std::uint64_t gap = time > previous ? time - previous : 0;
    auto& block = blocks[(i - 1) / gapFanout];
    block = std::max(block, std::uint32_t(std::min<std::uint64_t>(gap, UINT32_MAX)));
    previous = time;
  }
  gaps_.push_back(std::move(blocks));
  while (gaps_.back().size() > gapFanout) {
    const auto& below = gaps_.back();
    std::vector<std::uint32_t> above((below.size() + gapFanout - 1) / gapFanout, 0);
    for (std::size_t i = 0; i < below.size(); ++i) above[i / gapFanout] = std::max(above[i / gapFanout], below[i]);
    gaps_.push_back(std::move(above));
  }
}

std::size_t SampleTimes::firstGapFrom(std::size_t from, double gap, double until) const {
  const std::size_t n = size();
  if (n == 0) return 0;
  // Gap m lies between times m and m + 1; level -1 is the gaps themselves.
  const std::size_t gapCount = n - 1;
  const auto count = [&](std::ptrdiff_t level) { return level < 0 ? gapCount : gaps_[std::size_t(level)].size(); };
  const auto span = [](std::ptrdiff_t level) {
    std::size_t gaps = 1;
    for (std::ptrdiff_t l = 0; l <= level; ++l) gaps *= gapFanout;
    return gaps;
  };
  const auto isGap = [&](std::size_t m) { return double((*this)[m + 1]) >= double((*this)[m]) + gap; };
  // A held largest gap short of `gap` by more than a double's rounding of
  // the times has no gap the exact test would take.
  const auto mayHold = [&](std::uint32_t largest) { return largest == UINT32_MAX || double(largest) + 1 >= gap; };
  // The first gap under entry `e` of `level`.
  const auto within = [&](auto& self, std::ptrdiff_t level, std::size_t e) -> std::optional<std::size_t> {
    if (level < 0) return isGap(e) ? std::optional(e) : std::nullopt;
    if (!mayHold(gaps_[std::size_t(level)][e])) return std::nullopt;
    const std::size_t last = std::min((e + 1) * gapFanout, count(level - 1));
    for (std::size_t c = e * gapFanout; c < last; ++c)
      if (const auto found = self(self, level - 1, c)) return found;
    return std::nullopt;
  };
  std::ptrdiff_t level = -1;
  std::size_t e = from;
  while (e < count(level)) {
    // Aligned entries move up a level, so a long run of short gaps costs
    // a few entries a level.
    if (e % gapFanout == 0 && std::size_t(level + 1) < gaps_.size()) {
      e /= gapFanout;
      ++level;
      continue;
    }
    const std::size_t first = e * span(level);
    if (double((*this)[first]) > until) return first;
    if (const auto found = within(within, level, e)) return *found;
    ++e;
  }
  return n - 1;
}

std::size_t SampleTimes::firstAfter(std::uint64_t time) const {
  // The block first, then the distances within it, which mostly stay in
  // four bytes.
  const auto block = std::size_t(std::upper_bound(bases_.begin(), bases_.end(), time) - bases_.begin());
  if (block == 0) return 0;
  const std::size_t from = (block - 1) << blockShift;
  const std::size_t to = std::min(offsets_.size(), block << blockShift);
  if (!spills_.empty() && spills_[block - 1] != 0)
    return std::size_t(std::upper_bound(begin() + std::ptrdiff_t(from), begin() + std::ptrdiff_t(to), time) - begin());
  const std::uint64_t distance = time - bases_[block - 1];
  if (distance > UINT32_MAX) return to;
  return std::size_t(std::upper_bound(offsets_.begin() + from, offsets_.begin() + to, std::uint32_t(distance)) -
                     offsets_.begin());
}

std::optional<std::size_t> SampleTimes::lastIndexAtOrBefore(std::uint64_t time) const {
  const std::size_t after = firstAfter(time);
  if (after == 0) return std::nullopt;
  return after - 1;
}

bool operator==(const SampleTimes& a, const SampleTimes& b) {
  // Without high halves equal times are held alike; with them, a block may
  // keep room that an earlier, removed time needed.
  if (a.spills_.empty() && b.spills_.empty()) return a.bases_ == b.bases_ && a.offsets_ == b.offsets_;
  return std::ranges::equal(a, b);
}

bool operator==(const SampleTimes& a, const std::vector<std::uint64_t>& b) { return std::ranges::equal(a, b); }

}  // namespace quarnel
