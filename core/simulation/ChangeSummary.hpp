#pragma once
// Where a trace's changes lie in time, a bit per time bucket: the finest
// buckets span a power of two of ticks chosen so that there are about half
// as many as changes, and each coarser level halves the count. A zoomed-out
// view finds the quiet stretches between its dense runs from these bits,
// so that it neither decodes nor walks the changes of a busy stretch; the
// times it draws are still read from the changes. About 1/8 byte per change.

#include "simulation/ChangeBlocks.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

namespace quarnel {

class ChangeSummary {
 public:
  /// No levels: every search walks the changes.
  ChangeSummary() = default;
  /// Walks the changes once; a trace too short to need it gets no levels.
  explicit ChangeSummary(const ChangeBlocks& changes);
  /// The summaries of `traces`, in their order, made on up to `threads`
  /// threads (the caller's among them; new ones share its priority), the
  /// longest traces first. None once `stop` is asked, which is seen
  /// between traces.
  static std::optional<std::vector<ChangeSummary>> ofEach(const std::vector<const ChangeBlocks*>& traces,
                                                          std::size_t threads, std::stop_token stop = {});

  /// An answer `ChangeBlocks::firstGapFrom` may give (`gap` and `until` in
  /// ticks): the first gap, else an index past `until` with no gap before
  /// it, else the last. The busy stretches on the way cost a scan of bits;
  /// where no level fits `gap`, the changes answer themselves.
  std::size_t firstGapFrom(const ChangeBlocks& changes, std::size_t from, double gap, double until) const;

  /// Bytes held.
  std::size_t memoryBytes() const;
  /// The finest buckets' width, log 2; the level that serves a gap has
  /// buckets of at most a quarter of it, so that any gap holds a whole
  /// empty one.
  unsigned finestShift() const { return shift_; }
  std::size_t levelCount() const { return levels_.size(); }
  friend bool operator==(const ChangeSummary&, const ChangeSummary&) = default;

  /// Traces of fewer changes are walked: their summary would save nothing.
  static constexpr std::size_t leastChanges = 2 * ChangeBlocks::blockSize;

 private:
  /// The level of the widest buckets no wider than a quarter of `gap`;
  /// none when even the finest are wider.
  std::optional<std::size_t> levelFor(double gap) const;
  /// The start of the first empty bucket of `level` that starts after
  /// `time`; buckets past the last change are empty.
  std::uint64_t firstEmptyAfter(std::size_t level, std::uint64_t time) const;

  unsigned shift_ = 0;
  std::uint64_t lastTime_ = 0;
  /// levels_[k], bit b: whether [b, b + 1) · 2^(shift_ + k) holds a change.
  std::vector<std::vector<std::uint64_t>> levels_;
};

}  // namespace quarnel
