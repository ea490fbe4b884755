#include "simulation/SampleArray.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cstdlib>
#include <mutex>
#include <new>

namespace quarnel::sampleMemory {

namespace {

// Below a page an array stays on the heap, where small blocks are cheap.
// Above it, arrays that grow side by side would leave the heap full of
// holes that none of them fits any more, and each regrowth would copy and
// touch fresh pages, where a slot grows in place.
constexpr std::size_t mappedFrom = std::size_t(1) << 12;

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

// Frees a block of `resize`: a slot, a mapping of its own, or heap memory;
// `moved` when its array moved to another.
void freeBlock(void* data, std::size_t mapping, bool moved) {
  if (mapping == 0) std::free(data);
  else if (!Slots::shared().give(data, mapping, moved)) ::munmap(data, mapping);
}

}  // namespace

std::size_t mappedBytes() { return Slots::shared().mappedBytes(); }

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
  if (mapping == 0 && capacity < mappedFrom) {
    void* grown = std::realloc(data, capacity);
    if (!grown) throw std::bad_alloc();
    return grown;
  }
  std::size_t wanted = growing ? pages(capacity) * spareFactor : pages(capacity);
  void* fresh = Slots::shared().take(wanted);
  // Arrays too large for a slot have a mapping of their own, which grows by
  // remapping without a copy.
  if (!fresh && mapping != 0 && !Slots::shared().owns(data)) {
    if (void* moved = ::mremap(data, mapping, wanted, MREMAP_MAYMOVE); moved != MAP_FAILED) {
      mapping = wanted;
      return moved;
    }
  }
  if (!fresh && (fresh = mapFresh(wanted))) {
    // Few arrays are this large, and each fault of a large page stands for
    // hundreds of small ones; at most one large page per array is left
    // partly unused.
    ::madvise(fresh, wanted, MADV_HUGEPAGE);
  }
  // When the system has no more mappings (vm.max_map_count), the heap.
  const bool nowMapped = fresh != nullptr;
  if (!nowMapped && !(fresh = std::malloc(capacity))) throw std::bad_alloc();
  if (bytes > 0) std::memcpy(fresh, data, bytes);
  freeBlock(data, mapping, true);
  mapping = nowMapped ? wanted : 0;
  return fresh;
}

}  // namespace quarnel::sampleMemory
