#pragma once
// A trace's changes kept compressed: blocks of `blockSize` changes, each a
// byte stream of time distances and values packed to the trace's width,
// with an index of every block's first time and where it starts. A read
// decodes the block it lands in into a small cache of the reading thread,
// so that a walk along a trace decodes each block once and a model of
// hundreds of megabytes of dump stays a fraction of the dump's size.
//
// A change is a varint of its distance from the previous change (the first
// of a block: from the block's first time) shifted left by two, with its
// form in the low two bits (three in a bus of two to eight bytes whose
// first block gains by it: its plain words of up to three bytes take only
// the bytes they need), then its value: nothing for a level or an all-x or
// all-z value, the word in as many bytes as the width needs, for a value
// with x or z digits its low plane so and its high plane after it (as a
// run in two bytes where its x and z digits lie in one), a real's eight
// bytes, or a wide trace's packed bit text after its length; a value with
// VHDL letters keeps its packed text after an empty low plane and a mark,
// a string trace its bytes after their length. A string in a trace of
// another kind keeps its bytes after their length too: under form 1 of a
// real or a wide trace, after an empty low plane and a mark of its own in
// a bus, and under code 9 of the four-bit form that a one-bit trace takes
// for it, as it does from its first VHDL letter on. A time that
// goes back or jumps more than 2^61 (2^62 under a two-bit form) is written
// in full after the largest distance. Distances count in a unit of their
// block, a divisor of all of them.

#include "simulation/SampleArray.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace quarnel {

class ChangeBlocks {
 public:
  static constexpr std::size_t blockSize = 2048;

  /// How a trace's values are held.
  struct Format {
    /// `nineStateLevel`: levels among VHDL's nine, four bits of form each.
    enum class Kind : std::uint8_t { level, bits, real, nineStateLevel, text };
    Kind kind = Kind::level;
    std::int64_t width = 1;
    friend bool operator==(const Format&, const Format&) = default;
  };

  /// The form of a bit value beside its time; a level trace keeps the
  /// level's code there instead. In a trace wider than 64 bits every value
  /// is a packed bit text, held as `plain`, and so is a string. `letters`,
  /// a packed bit text in a trace of at most 64 bits, is how a value with
  /// VHDL letters is given and read back; it is stored under `planes`.
  /// `text`, apart from every level's code, is a string given to a trace
  /// of another kind: its bytes, stored under a form of that kind.
  enum class Form : std::uint8_t { plain = 0, planes = 1, allX = 2, allZ = 3, letters = 4, text = 9 };

  /// One change as stored.
  struct Change {
    std::uint64_t time = 0;
    std::uint8_t form = 0;   ///< a `Form`, or a level's code
    std::uint64_t word = 0;  ///< the plain word or the low digit plane; a real's bits; a text's offset
    /// The high digit plane (x and z digits); a text's length. An empty high
    /// plane in the `planes` form keeps a word whole and apart from plain
    /// words of its value (one wider than its trace, or one written as
    /// digits); it reads back as `plain`.
    std::uint64_t high = 0;
    friend bool operator==(const Change&, const Change&) = default;
  };

  /// The times alone, read by index; a time is a value, not a place in memory.
  class Times {
   public:
    class const_iterator {
     public:
      using iterator_category = std::random_access_iterator_tag;
      using value_type = std::uint64_t;
      using difference_type = std::ptrdiff_t;
      using reference = std::uint64_t;
      using pointer = void;
      const_iterator() = default;
      const_iterator(const ChangeBlocks* blocks, std::size_t index) : blocks_(blocks), index_(index) {}
      std::uint64_t operator*() const { return blocks_->time(index_); }
      std::uint64_t operator[](difference_type n) const { return blocks_->time(std::size_t(difference_type(index_) + n)); }
      const_iterator& operator++() { return ++index_, *this; }
      const_iterator operator++(int) { return {blocks_, index_++}; }
      const_iterator& operator--() { return --index_, *this; }
      const_iterator operator--(int) { return {blocks_, index_--}; }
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
      const ChangeBlocks* blocks_ = nullptr;
      std::size_t index_ = 0;
    };

    explicit Times(const ChangeBlocks& blocks) : blocks_(&blocks) {}
    std::size_t size() const { return blocks_->size(); }
    bool empty() const { return blocks_->size() == 0; }
    std::uint64_t operator[](std::size_t i) const { return blocks_->time(i); }
    std::uint64_t back() const { return blocks_->time(size() - 1); }
    const_iterator begin() const { return {blocks_, 0}; }
    const_iterator end() const { return {blocks_, size()}; }
    std::size_t firstAfter(std::uint64_t time) const { return blocks_->firstAfter(time); }
    std::optional<std::size_t> lastIndexAtOrBefore(std::uint64_t time) const {
      return blocks_->lastIndexAtOrBefore(time);
    }
    std::size_t firstGapFrom(std::size_t from, double gap, double until) const {
      return blocks_->firstGapFrom(from, gap, until);
    }
    friend bool operator==(const Times& a, const std::vector<std::uint64_t>& b) {
      return a.size() == b.size() && std::equal(b.begin(), b.end(), a.begin());
    }

   private:
    const ChangeBlocks* blocks_;
  };

  /// The low `width` bits set, all 64 from 64 on.
  static std::uint64_t widthMask(std::int64_t width);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /// The format of the first change appended.
  const Format& format() const { return format_; }

  /// Appends a change of `format`, replacing the last one when it has the
  /// same time; with `dropRepeat`, a change whose value equals the last
  /// one's is dropped instead. `text` is a packed bit text or a string's
  /// bytes. A level of `nineStateLevel` turns the levels so far into that
  /// kind.
  void append(Format format, const Change& change, std::span<const std::uint8_t> text, bool dropRepeat);

  /// Hints that a change is about to be appended: its last bytes are
  /// fetched, not the untouched room behind them, whose fetch would be
  /// dropped after a costly page walk.
  void prefetchBack() const {
    if (!bytes_.empty()) __builtin_prefetch(bytes_.end() - 1, 1);
  }

  Change at(std::size_t index) const;
  std::uint64_t time(std::size_t index) const;
  /// The packed bit text of a wide trace's change or a `letters` one, a
  /// string's bytes.
  std::span<const std::uint8_t> text(const Change& change) const;
  Times times() const { return Times(*this); }

  /// The index of the first change after `time`.
  std::size_t firstAfter(std::uint64_t time) const;
  /// The last index whose time is at or before `time`; none before the first.
  std::optional<std::size_t> lastIndexAtOrBefore(std::uint64_t time) const;
  /// The first index at or after `from` whose time, as a double, is not before `time`.
  std::size_t firstReaching(std::size_t from, double time) const;

  /// The first index at or after `from` whose next time is at least `gap`
  /// later (compared as doubles: next >= time + gap), else the last index.
  /// The search may stop early at any index whose time is past `until`.
  /// It passes over blocks whose largest gap is shorter without decoding
  /// them, so a run of a million changes costs a few block reads.
  std::size_t firstGapFrom(std::size_t from, double gap, double until) const;

  /// Calls `visit(time)` for each change in order until it returns false,
  /// decoding block after block into a buffer of the walk's own: a walk
  /// over every block would only fill the reading thread's cache, which
  /// keeps what it decoded as long as the thread lives.
  template <class Visit>
  void forEachTime(Visit visit) const {
    Decoded block;
    for (std::size_t b = 0; b < blockCount(); ++b) {
      decode(b, block);
      for (const std::uint64_t time : block.times)
        if (!visit(time)) return;
    }
  }

  std::size_t blockCount() const { return starts_.size(); }
  /// Bytes held, the summary included.
  std::size_t memoryBytes() const;
  /// Gives back spare room once complete.
  void shrink();

  /// Equal changes are equal bytes, as each value has one encoding.
  friend bool operator==(const ChangeBlocks& a, const ChangeBlocks& b);

  /// A block's changes as decoded; `words` and `highs` are empty where
  /// all of the block's are 0.
  struct Decoded {
    std::vector<std::uint64_t> times;
    std::vector<std::uint64_t> words;
    std::vector<std::uint64_t> highs;
    std::vector<std::uint8_t> forms;
  };

 private:
  struct Start {
    std::uint64_t time = 0;
    std::uint64_t offset = 0;
    /// What the block's distances count in.
    std::uint64_t unit = 1;
    friend bool operator==(const Start&, const Start&) = default;
  };

  const Decoded& decoded(std::size_t block) const;
  void decode(std::size_t block, Decoded& out) const;
  std::size_t blockBegin(std::size_t block) const { return block * blockSize; }
  std::size_t blockEnd(std::size_t block) const { return std::min(size_, (block + 1) * blockSize); }
  /// The block whose first time is the last at or before `time`; none before the first.
  std::optional<std::size_t> blockAtOrBefore(std::uint64_t time) const;
  std::span<const std::uint8_t> lastPayload() const;
  /// The bytes of the value at `p` of a change of `form`.
  std::size_t valueBytes(const std::uint8_t* p, std::uint8_t form) const;
  /// Rewrites the last block with its distances counted in `unit`, which
  /// divides its unit.
  void recount(std::uint64_t unit);
  void removeLast();
  /// Appends the levels so far again as `nineStateLevel` ones.
  void widenLevels();
  /// A head's bits for the form in a trace of `format`.
  unsigned codeBits(const Format& format) const;
  void settleShortening();
  bool mayHoldGap(std::size_t block, double gap) const;

  Format format_;
  SampleArray<std::uint8_t> bytes_;
  SampleArray<Start> starts_;
  /// Per block, at least its largest gap between successive times, the
  /// one to the next block's first time included (a replaced change's gap
  /// may remain, which only makes a search look closer).
  SampleArray<std::uint64_t> gaps_;
  std::size_t size_ = 0;
  // Appending: the last change's time and where it starts, its value's
  // bytes and form, and the time its distance was taken from.
  std::uint64_t lastTime_ = 0;
  std::uint64_t beforeLast_ = 0;
  std::size_t lastOffset_ = 0;
  std::size_t lastPayload_ = 0;
  std::uint8_t lastForm_ = 0;
  /// Whether a bus's plain words may take fewer bytes than its width.
  enum class Shortening : std::uint8_t { undecided, yes, no };
  Shortening shortCodes_ = Shortening::undecided;
  /// A number no other store has had: a copy takes a new one, and a store
  /// moved from does too.
  struct Identity {
    std::uint64_t value = next();
    Identity() = default;
    Identity(const Identity&) : value(next()) {}
    Identity(Identity&& other) noexcept : value(std::exchange(other.value, next())) {}
    Identity& operator=(const Identity&) { return value = next(), *this; }
    Identity& operator=(Identity&& other) noexcept { return value = std::exchange(other.value, next()), *this; }
    static std::uint64_t next();
  };
  /// The common divisor of the distances so far, which a new block counts
  /// in: a simulator's times are mostly steps of its clock. 0 for none yet.
  std::uint64_t unit_ = 0;
  /// Name this store's decoded blocks in the readers' caches: the identity
  /// is its own, and each change counts up the version, so that a cached
  /// block is never stale.
  Identity identity_;
  std::uint64_t version_ = 0;
};

}  // namespace quarnel
