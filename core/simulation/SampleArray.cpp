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

std::size_t pages(std::size_t bytes) {
  static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  return (bytes + page - 1) / page * page;
}

}  // namespace

void* resize(void* data, std::size_t bytes, std::size_t oldCapacity, std::size_t capacity, bool& mapped) {
  if (capacity == 0) {
    if (mapped) ::munmap(data, pages(oldCapacity));
    else std::free(data);
    mapped = false;
    return nullptr;
  }
  if (mapped) {
    void* moved = ::mremap(data, pages(oldCapacity), pages(capacity), MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) return moved;
  } else if (capacity < mappedFrom) {
    void* grown = std::realloc(data, capacity);
    if (!grown) throw std::bad_alloc();
    return grown;
  }
  // A new mapping; when the system has no more of them (vm.max_map_count),
  // the heap.
  void* fresh = ::mmap(nullptr, pages(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  const bool nowMapped = fresh != MAP_FAILED;
  if (!nowMapped && !(fresh = std::malloc(capacity))) throw std::bad_alloc();
  if (bytes > 0) std::memcpy(fresh, data, bytes);
  if (mapped) ::munmap(data, pages(oldCapacity));
  else std::free(data);
  mapped = nowMapped;
  return fresh;
}

}  // namespace quarnel::sampleMemory
