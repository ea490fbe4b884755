#pragma once
// The times of a trace's samples, in four bytes a sample: each block of
// samples keeps the first one's time, and its samples their distance from
// it. A block whose distances outgrow four bytes (a slow signal over a long
// run, or times that go back) keeps their high halves beside them, in as
// few bytes each as its longest distance needs, so that a slow signal still
// takes no more than a plain time. Reads and searches see plain 64-bit times.

#include "simulation/SampleArray.hpp"

#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

namespace quarnel {

class SampleTimes {
 public:
  using value_type = std::uint64_t;

  /// Reads times by index; a time is a value, not a place in memory.
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using iterator_concept = std::random_access_iterator_tag;
    using value_type = std::uint64_t;
    using difference_type = std::ptrdiff_t;
    using reference = std::uint64_t;
    using pointer = void;

    const_iterator() = default;
    const_iterator(const SampleTimes* times, std::size_t index) : times_(times), index_(index) {}
    std::uint64_t operator*() const { return (*times_)[index_]; }
    std::uint64_t operator[](difference_type n) const { return (*times_)[std::size_t(difference_type(index_) + n)]; }
    const_iterator& operator++() { return ++index_, *this; }
    const_iterator operator++(int) { return {times_, index_++}; }
    const_iterator& operator--() { return --index_, *this; }
    const_iterator operator--(int) { return {times_, index_--}; }
    const_iterator& operator+=(difference_type n) { return index_ = std::size_t(difference_type(index_) + n), *this; }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
    friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
    friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a.index_) - difference_type(b.index_);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

   private:
    const SampleTimes* times_ = nullptr;
    std::size_t index_ = 0;
  };
  using iterator = const_iterator;

  SampleTimes() = default;
  SampleTimes(std::initializer_list<std::uint64_t> times) { assign(times); }
  SampleTimes& operator=(std::initializer_list<std::uint64_t> times) {
    assign(times);
    return *this;
  }

  std::size_t size() const { return offsets_.size(); }
  bool empty() const { return size() == 0; }
  std::uint64_t operator[](std::size_t i) const {
    const std::size_t block = i >> blockShift;
    if (spills_.empty() || spills_[block] == 0) return bases_[block] + offsets_[i];
    return bases_[block] + (std::uint64_t(high(i)) << 32 | offsets_[i]);
  }
  std::uint64_t back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void push_back(std::uint64_t time) {
    if (!gaps_.empty()) gaps_.clear();
    const std::size_t n = offsets_.size();
    if ((n & blockMask) == 0) {
      bases_.push_back(time);
      if (!spills_.empty()) spills_.push_back(0);
    }
    // Wraps for a time before the base, which the high half then restores.
    const std::uint64_t distance = time - bases_.back();
    offsets_.push_back(std::uint32_t(distance));
    if (distance > UINT32_MAX) spill(distance);
  }
  void pop_back();
  void shrink_to_fit();
  /// Bytes held.
  std::size_t memoryBytes() const;
  /// Hints that the last time is about to be read and a time written after it.
  void prefetchBack() const { __builtin_prefetch(offsets_.end() - 1, 1); }

  /// The index of the first time after `time`.
  std::size_t firstAfter(std::uint64_t time) const;
  /// The last index whose time is at or before `time`; none before the first.
  std::optional<std::size_t> lastIndexAtOrBefore(std::uint64_t time) const;

  /// Summarizes the gaps between successive times for `firstGapFrom`, once
  /// the times are complete; any later change drops the summary.
  void summarizeGaps();
  /// The first index at or after `from` whose next time is at least `gap`
  /// later (compared as doubles: next >= time + gap), else the last index.
  /// The search may stop early at any index whose time is past `until`.
  /// With the summary it skips runs of short gaps a block at a time, so a
  /// run of a million changes costs a few block reads.
  std::size_t firstGapFrom(std::size_t from, double gap, double until) const;

  friend bool operator==(const SampleTimes& a, const SampleTimes& b);
  friend bool operator==(const SampleTimes& a, const std::vector<std::uint64_t>& b);

 private:
  static constexpr unsigned blockShift = 8;
  static constexpr std::size_t blockMask = (std::size_t(1) << blockShift) - 1;

  void assign(std::initializer_list<std::uint64_t> times);
  /// Keeps the high half of the last sample's distance, giving its block
  /// room for high halves of that many bytes first (zeros, as the halves of
  /// short distances).
  void spill(std::uint64_t distance);
  /// Lays a block's high halves out `bytes` wide instead of narrower. Only
  /// the last block grows, and its high halves lie last in `highs_`.
  void widen(std::size_t block, unsigned bytes);
  /// Sample `i`'s high half, in a block that has room for them.
  std::uint32_t high(std::size_t i) const {
    const std::uint8_t* at = highAt(i);
    std::uint32_t half = 0;
    for (unsigned b = spillBytes(spills_[i >> blockShift]); b > 0; --b) half = half << 8 | at[b - 1];
    return half;
  }
  std::uint8_t* highAt(std::size_t i) { return const_cast<std::uint8_t*>(std::as_const(*this).highAt(i)); }
  const std::uint8_t* highAt(std::size_t i) const {
    const std::uint32_t spill = spills_[i >> blockShift];
    return highs_.data() + spillStart(spill) + (i & blockMask) * spillBytes(spill);
  }
  // A block's entry in `spills_`: where its high halves start in `highs_`,
  // in steps of a block's sample count, plus one, and above it their width
  // less one in the low two bits.
  static std::uint32_t spillOf(std::size_t start, unsigned bytes) {
    return std::uint32_t(((start >> blockShift) + 1) << 2 | (bytes - 1));
  }
  static std::size_t spillStart(std::uint32_t spill) { return std::size_t((spill >> 2) - 1) << blockShift; }
  static unsigned spillBytes(std::uint32_t spill) { return (spill & 3) + 1; }

  SampleArray<std::uint64_t> bases_;
  SampleArray<std::uint32_t> offsets_;
  /// Per block, once one needed it: 0, or where and how wide its high halves are.
  SampleArray<std::uint32_t> spills_;
  /// High halves, little-endian, of as many bytes as their block's longest needs.
  SampleArray<std::uint8_t> highs_;
  /// gaps_[0] holds the largest gap after each of the first `gapFanout`
  /// samples, then the next `gapFanout`, and so on; each higher level the
  /// largest of `gapFanout` entries below. A gap that doesn't fit is held
  /// as UINT32_MAX, which no search skips.
  static constexpr std::size_t gapFanout = 16;
  std::vector<std::vector<std::uint32_t>> gaps_;
};

}  // namespace quarnel
