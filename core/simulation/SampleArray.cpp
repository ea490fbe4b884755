#include "simulation/SampleArray.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

namespace quarnel::sampleMemory {

namespace {

// Below this an array stays on the heap, where small blocks are cheap.
// Above it, arrays that grow side by side would leave the heap full of
// holes that none of them fits any more.
constexpr std::size_t mappedFrom = std::size_t(1) << 14;

// How much address space a growing mapping takes beyond what it is asked
// for: its untouched pages cost no memory.
constexpr std::size_t spareFactor = 16;

std::size_t pages(std::size_t bytes) {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* resize(void* data, std::size_t bytes, std::size_t capacity, bool growing, std::size_t& mapping) {
  if (capacity == 0) {
    if (mapping != 0) ::munmap(data, mapping);
    else std::free(data);
    mapping = 0;
    return nullptr;
  }
  const std::size_t wanted = growing ? pages(capacity) * spareFactor : pages(capacity);
  if (mapping != 0) {
    if (growing && capacity <= mapping) return data;
    if (void* moved = ::mremap(data, mapping, wanted, MREMAP_MAYMOVE); moved != MAP_FAILED) {
      mapping = wanted;
      return moved;
    }
  } else if (capacity < mappedFrom) {
    void* grown = std::realloc(data, capacity);
    if (!grown) throw std::bad_alloc();
    return grown;
  }
  // A new mapping; when the system has no more of them (vm.max_map_count),
  // the heap.
  void* fresh = ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  const bool nowMapped = fresh != MAP_FAILED;
  if (!nowMapped && !(fresh = std::malloc(capacity))) throw std::bad_alloc();
  if (bytes > 0) std::memcpy(fresh, data, bytes);
  if (mapping != 0) ::munmap(data, mapping);
  else std::free(data);
  mapping = nowMapped ? wanted : 0;
  return fresh;
}

}  // namespace quarnel::sampleMemory
