#include "simulation/SampleTimes.hpp"

#include <algorithm>

namespace quarnel {

void SampleTimes::assign(std::initializer_list<std::uint64_t> times) {
  bases_.clear();
  offsets_.clear();
  spills_.clear();
  highs_.clear();
  for (const std::uint64_t time : times) push_back(time);
}

void SampleTimes::spill(std::uint64_t distance) {
  const std::size_t block = bases_.size() - 1;
  if (spills_.empty()) spills_.append(std::vector<std::uint32_t>(bases_.size(), 0));
  if (spills_[block] == 0) {
    spills_[block] = std::uint32_t((highs_.size() >> blockShift) + 1);
    highs_.append(std::vector<std::uint32_t>(blockMask + 1, 0));
  }
  highs_[highIndex(offsets_.size() - 1)] = std::uint32_t(distance >> 32);
}

void SampleTimes::pop_back() {
  const std::size_t last = offsets_.size() - 1;
  const std::size_t block = last >> blockShift;
  if (!spills_.empty() && spills_[block] != 0) highs_[highIndex(last)] = 0;
  offsets_.pop_back();
  if ((last & blockMask) != 0) return;
  // The block is empty: its base goes, and its high halves when they are last.
  bases_.pop_back();
  if (spills_.empty()) return;
  if (spills_.back() != 0 && std::size_t(spills_.back()) << blockShift == highs_.size())
    highs_.truncate(highs_.size() - (blockMask + 1));
  spills_.pop_back();
}

void SampleTimes::shrink_to_fit() {
  bases_.shrink_to_fit();
  offsets_.shrink_to_fit();
  spills_.shrink_to_fit();
  highs_.shrink_to_fit();
}

std::size_t SampleTimes::memoryBytes() const {
  return bases_.capacity() * 8 + offsets_.capacity() * 4 + spills_.capacity() * 4 + highs_.capacity() * 4;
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
