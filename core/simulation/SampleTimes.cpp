#include "simulation/SampleTimes.hpp"

#include <algorithm>

namespace quarnel {

void SampleTimes::assign(std::initializer_list<std::uint64_t> times) {
  bases_.clear();
  offsets_.clear();
  whole_.clear();
  wide_ = false;
  for (const std::uint64_t time : times) push_back(time);
}

void SampleTimes::widen() {
  whole_.reserve(std::max<std::size_t>(16, offsets_.size() * 2));
  for (std::size_t i = 0; i < offsets_.size(); ++i) whole_.push_back(bases_[i >> blockShift] + offsets_[i]);
  wide_ = true;
  bases_ = SampleArray<std::uint64_t>();
  offsets_ = SampleArray<std::uint32_t>();
}

void SampleTimes::pop_back() {
  if (wide_) {
    whole_.pop_back();
    return;
  }
  offsets_.pop_back();
  if ((offsets_.size() & blockMask) == 0) bases_.pop_back();
}

void SampleTimes::shrink_to_fit() {
  bases_.shrink_to_fit();
  offsets_.shrink_to_fit();
  whole_.shrink_to_fit();
}

std::size_t SampleTimes::memoryBytes() const {
  return bases_.capacity() * 8 + offsets_.capacity() * 4 + whole_.capacity() * 8;
}

std::size_t SampleTimes::firstAfter(std::uint64_t time) const {
  if (wide_) return std::size_t(std::upper_bound(whole_.begin(), whole_.end(), time) - whole_.begin());
  // The block first, then the distances within it, which stay in four bytes.
  const auto block = std::size_t(std::upper_bound(bases_.begin(), bases_.end(), time) - bases_.begin());
  if (block == 0) return 0;
  const std::size_t from = (block - 1) << blockShift;
  const std::size_t to = std::min(offsets_.size(), block << blockShift);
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
  if (!a.wide_ && !b.wide_) return a.bases_ == b.bases_ && a.offsets_ == b.offsets_;
  return std::ranges::equal(a, b);
}

bool operator==(const SampleTimes& a, const std::vector<std::uint64_t>& b) { return std::ranges::equal(a, b); }

}  // namespace quarnel
