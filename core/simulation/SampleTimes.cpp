#include "simulation/SampleTimes.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <span>

namespace quarnel {

void SampleTimes::assign(std::initializer_list<std::uint64_t> times) {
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
  return bases_.capacity() * 8 + offsets_.capacity() * 4 + spills_.capacity() * 4 + highs_.capacity();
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
