#include "simulation/SampleArray.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>

namespace quarnel::sampleMemory {

namespace {

// Below a page an array takes a small block, which is cheap to copy as it
// grows. Above it, a copy on each regrowth would touch fresh pages, where
// a slot grows in place.
constexpr std::size_t mappedFrom = smallBelow;

// How much address space a growing array takes beyond what it is asked
// for: its untouched pages cost no memory.
constexpr std::size_t spareFactor = 16;

// A mapped array shrunk below this moves beside others, packed: the part
// of a last page that each of a model's thousands of arrays left unused
// added up to a twelfth of the model.
constexpr std::size_t packedBelow = std::size_t(1) << 18;

std::size_t pageBytes() {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return page;
}

std::size_t pages(std::size_t bytes) { return (bytes + pageBytes() - 1) / pageBytes() * pageBytes(); }

void* mapFresh(std::size_t bytes) {
  void* fresh = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return fresh == MAP_FAILED ? nullptr : fresh;
}

// Mapped arrays take slots of a few large mappings rather than a mapping
// each. Every unmapping or moving remap costs a flush of the address caches
// of every processor the process ran on, so a model of thousands of arrays
// that each had their own mapping took longer to free than to read. A slot
// is a power of two of pages; freed slots are kept for the next array of
// their size, and a region whose slots are all free is unmapped whole.
class Slots {
 public:
  static Slots& shared() {
    // Never destroyed: arrays in other static objects may outlive it.
    static Slots* const slots = new Slots;
    return *slots;
  }

  /// A slot of at least `bytes`, which becomes its size; null when the
  /// request is too large for a slot or no region can be mapped.
  void* take(std::size_t& bytes) {
    const std::size_t size = std::bit_ceil(pages(bytes));
    if (size > largestSlot) return nullptr;
    const std::lock_guard lock(mutex_);
    auto& spare = free_[classOf(size)];
    char* slot = nullptr;
    if (!spare.empty()) {
      slot = spare.back();
      spare.pop_back();
    } else {
      if (regions_.empty() || regions_.back().used + size > regionBytes) {
        void* region = mapFresh(regionBytes);
        if (!region) return nullptr;
        regions_.push_back({static_cast<char*>(region), 0, 0});
      }
      Region& region = regions_.back();
      slot = region.start + region.used;
      region.used += size;
    }
    ++regionOf(slot)->live;
    bytes = size;
    return slot;
  }

  /// Room for `bytes` behind the arrays packed last; null when no region
  /// can be mapped.
  void* pack(std::size_t bytes) {
    const std::size_t size = (bytes + packAlignment - 1) / packAlignment * packAlignment;
    const std::lock_guard lock(mutex_);
    if (packed_.empty() || packed_.back().used + size > packedRegionBytes) {
      void* region = mapFresh(packedRegionBytes);
      if (!region) return nullptr;
      packed_.push_back({static_cast<char*>(region), 0, 0});
    }
    Region& region = packed_.back();
    char* const block = region.start + region.used;
    region.used += size;
    ++region.live;
    return block;
  }

  /// Takes back a slot of `bytes` or a packed block; false when `data` is
  /// neither. `moved` tells that its array grew out of it.
  bool give(void* data, std::size_t bytes, bool moved) {
    char* const slot = static_cast<char*>(data);
    if (givePacked(slot)) return true;
    // Large slots give their pages back at once; small ones keep them for
    // the next array of their size, unless their array grew out of them:
    // while a model is read, arrays grow out of small slots faster than
    // new arrays take them, and the pages left behind added up to a
    // quarter of the model.
    if ((moved || bytes >= returnedFrom) && owns(slot)) ::madvise(slot, bytes, MADV_DONTNEED);
    const std::lock_guard lock(mutex_);
    Region* const region = regionOf(slot);
    if (!region) return false;
    free_[classOf(bytes)].push_back(slot);
    if (--region->live == 0) release(*region);
    return true;
  }

  bool owns(const void* data) {
    const std::lock_guard lock(mutex_);
    const char* const block = static_cast<const char*>(data);
    return regionOf(block) != nullptr || packedRegionOf(block) != nullptr;
  }

  /// Whether `data` is a packed block.
  bool isPacked(const void* data) {
    const std::lock_guard lock(mutex_);
    return packedRegionOf(static_cast<const char*>(data)) != nullptr;
  }

  std::size_t mappedBytes() {
    const std::lock_guard lock(mutex_);
    return regions_.size() * regionBytes + packed_.size() * packedRegionBytes;
  }

 private:
  // Address space, not memory: only pages written to are. A region shared
  // by a freed model and a live one keeps the freed one's pages for reuse,
  // so regions stay small enough for that to matter little.
  static constexpr std::size_t regionBytes = std::size_t(1) << 26;
  static constexpr std::size_t largestSlot = regionBytes / 8;
  static constexpr std::size_t returnedFrom = std::size_t(1) << 20;
  // Packed blocks are never reused: a region is unmapped once all of its
  // blocks are freed, so a region shared by a freed model and a live one
  // keeps at most this much of the freed one.
  static constexpr std::size_t packedRegionBytes = std::size_t(1) << 22;
  static constexpr std::size_t packAlignment = 16;

  struct Region {
    char* start = nullptr;
    std::size_t used = 0;
    std::size_t live = 0;  ///< slots taken and not given back
  };

  static std::size_t classOf(std::size_t size) { return std::size_t(std::countr_zero(size)); }

  Region* regionOf(const char* slot) {
    for (Region& region : regions_)
      if (slot >= region.start && slot < region.start + regionBytes) return &region;
    return nullptr;
  }

  Region* packedRegionOf(const char* block) {
    for (Region& region : packed_)
      if (block >= region.start && block < region.start + packedRegionBytes) return &region;
    return nullptr;
  }

  bool givePacked(const char* block) {
    const std::lock_guard lock(mutex_);
    Region* const region = packedRegionOf(block);
    if (!region) return false;
    if (--region->live == 0) {
      char* const start = region->start;
      ::munmap(start, packedRegionBytes);
      std::erase_if(packed_, [&](const Region& r) { return r.start == start; });
    }
    return true;
  }

  void release(Region& region) {
    char* const start = region.start;
    for (auto& spare : free_)
      std::erase_if(spare, [&](char* slot) { return slot >= start && slot < start + regionBytes; });
    ::munmap(start, regionBytes);
    std::erase_if(regions_, [&](const Region& r) { return r.start == start; });
  }

  std::mutex mutex_;
  std::vector<Region> regions_;
  std::vector<Region> packed_;
  std::array<std::vector<char*>, 64> free_;
};

// Arrays below a page take blocks from spans of three pages, each span
// cut into blocks of one size: a power of two or three times one, as
// arrays grow from 48 or 64 bytes by doubling, so that each fills its
// block as it did on the heap. There, the blocks that the thousands of
// small arrays of a model being read left behind as they grew stayed
// resident between live ones, a megabyte and more of a dense dump's load;
// here a span whose blocks are all free serves any size again, such spans
// are given back once there are many, and a region whose spans are all
// free is unmapped.
class SmallBlocks {
 public:
  static SmallBlocks& shared() {
    // Never destroyed, as `Slots`.
    static SmallBlocks* const blocks = new SmallBlocks;
    return *blocks;
  }

  /// A block of at least `bytes` (less than a page), which becomes its
  /// size; null when no region can be mapped or pages are not of the size
  /// the spans are laid out in.
  void* take(std::size_t& bytes) {
    if (pageBytes() != pageSize) return nullptr;
    const std::size_t kind = classOf(bytes);
    const std::size_t size = sizeOf(kind);
    const std::lock_guard lock(mutex_);
    auto& partial = partial_[kind];
    if (partial.empty()) {
      const auto fresh = freshSpan();
      if (!fresh) return nullptr;
      ++regions_[*fresh / regionSpans].used;
      Span& span = spans_[*fresh];
      span.size = std::uint16_t(size);
      span.live = 0;
      span.free = {};
      const std::size_t blocks = spanBytes / size;
      for (std::size_t word = 0; word * 64 < blocks; ++word)
        span.free[word] = blocks - word * 64 >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << (blocks - word * 64)) - 1;
      span.partialAt = std::uint32_t(partial.size());
      partial.push_back(*fresh);
    }
    const std::uint32_t index = partial.back();
    Span& span = spans_[index];
    std::size_t word = 0;
    while (span.free[word] == 0) ++word;
    const std::size_t block = word * 64 + std::size_t(std::countr_zero(span.free[word]));
    span.free[word] &= span.free[word] - 1;
    ++span.live;
    if (span.live == spanBytes / size) {
      partial.pop_back();
      span.partialAt = none;
    }
    bytes = size;
    return start(index) + block * size;
  }

  /// Takes back a block; false when `data` is none.
  bool give(void* data) {
    const std::lock_guard lock(mutex_);
    const auto index = spanOf(static_cast<const char*>(data));
    if (!index) return false;
    Span& span = spans_[*index];
    const auto block = std::size_t(static_cast<const char*>(data) - start(*index)) / span.size;
    span.free[block / 64] |= std::uint64_t(1) << (block % 64);
    --span.live;
    auto& partial = partial_[classOf(span.size)];
    if (span.live == 0) {
      if (span.partialAt != none) {
        const std::uint32_t last = partial.back();
        partial[span.partialAt] = last;
        spans_[last].partialAt = span.partialAt;
        partial.pop_back();
        span.partialAt = none;
      }
      if (--regions_[*index / regionSpans].used == 0) {
        unmap(*index / regionSpans);
      } else {
        resident_.push_back(*index);
          if (resident_.size() >= releasedTogether) release();
      }
    } else if (span.partialAt == none) {
      span.partialAt = std::uint32_t(partial.size());
      partial.push_back(*index);
    }
    return true;
  }

  bool owns(const void* data) {
    const std::lock_guard lock(mutex_);
    return spanOf(static_cast<const char*>(data)).has_value();
  }

  std::size_t mappedBytes() {
    const std::lock_guard lock(mutex_);
    return std::size_t(std::ranges::count_if(regions_, [](const Region& r) { return r.start != nullptr; })) * regionBytes;
  }

 private:
  static constexpr std::size_t pageSize = 4096;
  static constexpr std::size_t spanBytes = 3 * pageSize;
  static constexpr std::size_t smallest = 32;
  static constexpr std::size_t classes = 15;  ///< 32, 48, 64, 96, ... 3072, 4096
  static constexpr std::size_t regionSpans = 256;
  static constexpr std::size_t regionBytes = regionSpans * spanBytes;
  /// Free spans kept resident for reuse at most: giving back costs a flush
  /// of address caches, which spans given back together share.
  static constexpr std::size_t releasedTogether = 4;
  static constexpr std::uint32_t none = ~std::uint32_t(0);

  struct Span {
    std::array<std::uint64_t, spanBytes / smallest / 64> free{};  ///< a bit per block
    std::uint16_t size = 0;
    std::uint16_t live = 0;
    std::uint32_t partialAt = none;  ///< its place among its size's spans with free blocks
  };

  /// Spans are numbered across regions, a region's at its place times
  /// `regionSpans`; the place of an unmapped region is taken by the next.
  struct Region {
    char* start = nullptr;
    std::size_t carved = 0;  ///< spans handed out so far
    std::size_t used = 0;    ///< spans with live blocks
  };

  // The smallest class whose blocks hold `bytes`.
  static std::size_t classOf(std::size_t bytes) {
    const std::size_t power = std::bit_ceil(std::max(bytes, smallest));
    const bool third = power > smallest && bytes <= power / 4 * 3;
    return 2 * std::size_t(std::countr_zero(power / smallest)) - (third ? 1 : 0);
  }

  static std::size_t sizeOf(std::size_t kind) {
    return kind % 2 == 0 ? smallest << (kind / 2) : (smallest << (kind / 2)) / 2 * 3;
  }

  char* start(std::uint32_t index) const {
    return regions_[index / regionSpans].start + std::size_t(index % regionSpans) * spanBytes;
  }

  std::optional<std::uint32_t> spanOf(const char* data) const {
    for (std::size_t r = 0; r < regions_.size(); ++r)
      if (regions_[r].start && data >= regions_[r].start && data < regions_[r].start + regionBytes)
        return std::uint32_t(r * regionSpans + std::size_t(data - regions_[r].start) / spanBytes);
    return std::nullopt;
  }

  // A span with no live block: one freed last, one given back, or a new one.
  std::optional<std::uint32_t> freshSpan() {
    for (auto* spare : {&resident_, &released_}) {
      if (spare->empty()) continue;
      const std::uint32_t index = spare->back();
      spare->pop_back();
      return index;
    }
    if (current_ >= regions_.size() || regions_[current_].carved == regionSpans) {
      void* mapped = mapFresh(regionBytes);
      if (!mapped) return std::nullopt;
      const auto unused = std::ranges::find(regions_, nullptr, &Region::start);
      current_ = std::size_t(unused - regions_.begin());
      if (unused == regions_.end()) regions_.emplace_back();
      if (spans_.size() < regions_.size() * regionSpans) spans_.resize(regions_.size() * regionSpans);
      regions_[current_] = {static_cast<char*>(mapped), 0, 0};
    }
    return std::uint32_t(current_ * regionSpans + regions_[current_].carved++);
  }

  // Gives back the free spans kept resident, neighbours in one call.
  void release() {
    std::ranges::sort(resident_);
    for (std::size_t i = 0; i < resident_.size();) {
      std::size_t j = i + 1;
      while (j < resident_.size() && resident_[j] == resident_[j - 1] + 1 && resident_[j] % regionSpans != 0) ++j;
      ::madvise(start(resident_[i]), (j - i) * spanBytes, MADV_DONTNEED);
      i = j;
    }
    released_.insert(released_.end(), resident_.begin(), resident_.end());
    resident_.clear();
  }

  void unmap(std::size_t r) {
    const auto inRegion = [&](std::uint32_t index) { return index / regionSpans == r; };
    std::erase_if(resident_, inRegion);
    std::erase_if(released_, inRegion);
    ::munmap(regions_[r].start, regionBytes);
    regions_[r] = {};
    if (current_ == r) current_ = regions_.size();
  }

  std::mutex mutex_;
  std::vector<Region> regions_;
  std::size_t current_ = 0;  ///< the region new spans are carved from
  std::vector<Span> spans_;
  std::array<std::vector<std::uint32_t>, classes> partial_;  ///< by class, spans with free blocks
  std::vector<std::uint32_t> resident_;
  std::vector<std::uint32_t> released_;
};

// Frees a block of `resize`: a slot, a small block, a mapping of its own,
// or heap memory; `moved` when its array moved to another.
void freeBlock(void* data, std::size_t mapping, bool moved) {
  if (mapping == 0) return std::free(data);
  if (mapping <= mappedFrom && SmallBlocks::shared().give(data)) return;
  if (!Slots::shared().give(data, mapping, moved)) ::munmap(data, mapping);
}

// Copies `bytes` of an array that moves; a mapped block's pages are given
// back as they are copied, or an array would be resident twice while it
// moves, and the busy signals' arrays that move near a load's end, a few
// at once, would add their sizes to its peak. They go back a megabyte at a
// time: each giving back flushes the address caches of every core the
// process runs on, and at 64 KiB a busy signal's move held up its storing,
// and the read's other threads, for milliseconds.
void moveOut(void* to, const void* from, std::size_t bytes, bool mapped) {
  constexpr std::size_t step = std::size_t(1) << 20;
  const auto* source = static_cast<const char*>(from);
  auto* target = static_cast<char*>(to);
  if (!mapped || bytes <= step || reinterpret_cast<std::uintptr_t>(source) % pageBytes() != 0) {
    if (bytes > 0) std::memcpy(target, source, bytes);
    return;
  }
  for (std::size_t done = 0; done < bytes; done += step) {
    const std::size_t n = std::min(step, bytes - done);
    std::memcpy(target + done, source + done, n);
    if (n == step) ::madvise(const_cast<char*>(source + done), step, MADV_DONTNEED);
  }
}

}  // namespace

std::size_t mappedBytes() { return Slots::shared().mappedBytes() + SmallBlocks::shared().mappedBytes(); }

void* resize(void* data, std::size_t bytes, std::size_t capacity, bool growing, std::size_t& mapping) {
  if (capacity == 0) {
    freeBlock(data, mapping, false);
    mapping = 0;
    return nullptr;
  }
  // A mapped block keeps its size when the array shrinks, since its
  // untouched pages cost nothing and moving would copy, unless the array
  // is small enough to be packed.
  if (mapping != 0 && capacity <= mapping) {
    if (growing || capacity >= packedBelow || Slots::shared().isPacked(data)) return data;
    void* packed = Slots::shared().pack(capacity);
    if (!packed) return data;
    std::memcpy(packed, data, bytes);
    freeBlock(data, mapping, true);
    mapping = capacity;
    return packed;
  }
  if (capacity < mappedFrom) {
    std::size_t size = capacity;
    void* block = SmallBlocks::shared().take(size);
    const bool small = block != nullptr;
    if (!small && mapping == 0) {
      void* grown = std::realloc(data, capacity);
      if (!grown) throw std::bad_alloc();
      return grown;
    }
    if (!small && !(block = std::malloc(capacity))) throw std::bad_alloc();
    if (bytes > 0) std::memcpy(block, data, bytes);
    freeBlock(data, mapping, true);
    mapping = small ? size : 0;
    return block;
  }
  std::size_t wanted = growing ? pages(capacity) * spareFactor : pages(capacity);
  void* fresh = Slots::shared().take(wanted);
  // Arrays too large for a slot have a mapping of their own, which grows by
  // remapping without a copy.
  if (!fresh && mapping != 0 && !Slots::shared().owns(data) && !SmallBlocks::shared().owns(data)) {
    if (void* moved = ::mremap(data, mapping, wanted, MREMAP_MAYMOVE); moved != MAP_FAILED) {
      mapping = wanted;
      return moved;
    }
  }
  // No large pages: the last one of each such array was left partly
  // unused, a megabyte per array on average, and a real simulation's dump
  // has a few such arrays, each a signal that changes every cycle.
  // The pages the copy fills are made in one call rather than a fault each.
  if (!fresh && (fresh = mapFresh(wanted)) && bytes > 0) ::madvise(fresh, pages(bytes), MADV_POPULATE_WRITE);
  // When the system has no more mappings (vm.max_map_count), the heap.
  const bool nowMapped = fresh != nullptr;
  if (!nowMapped && !(fresh = std::malloc(capacity))) throw std::bad_alloc();
  moveOut(fresh, data, bytes, mapping != 0);
  freeBlock(data, mapping, true);
  mapping = nowMapped ? wanted : 0;
  return fresh;
}

}  // namespace quarnel::sampleMemory
