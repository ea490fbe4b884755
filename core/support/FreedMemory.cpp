#include "support/FreedMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#ifdef __GLIBC__
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <malloc.h>
#include <sys/auxv.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace quarnel {

bool giveBackFreedMemory(std::size_t worthGivingBack) {
#ifdef __GLIBC__
  // Counting walks every free block, giving back flushes address caches per
  // hole: the callers ask now and then, not per allocation.
  if (::mallinfo2().fordblks <= worthGivingBack) return false;
  return ::malloc_trim(0) == 1;
#else
  (void)worthGivingBack;
  return false;
#endif
}

void giveBackWhatAWorkerFreed() { giveBackFreedMemory(std::size_t(1) << 20); }

#ifdef __GLIBC__
namespace {

// The pages of [from, to) that the process never wrote to, in runs, each
// whole as far as a written page: a page present and no longer the file's
// is the process's own copy (a debugger's breakpoint, a relocated text),
// which dropping would lose. Pages not present count in a run, as
// dropping them changes nothing.
std::size_t releaseUnwritten(int pagemap, ElfW(Addr) from, ElfW(Addr) to, ElfW(Addr) page) {
  constexpr std::uint64_t present = std::uint64_t(1) << 63, filePage = std::uint64_t(1) << 61;
  std::vector<std::uint64_t> entries((to - from) / page);
  const auto bytes = static_cast<ssize_t>(entries.size() * sizeof(std::uint64_t));
  if (entries.empty() ||
      ::pread(pagemap, entries.data(), std::size_t(bytes), off_t(from / page * sizeof(std::uint64_t))) != bytes)
    return 0;
  std::size_t released = 0;
  const auto drop = [&](std::size_t first, std::size_t last) {
    if (last > first && ::madvise(reinterpret_cast<void*>(from + first * page), (last - first) * page,
                                  MADV_DONTNEED) == 0)
      for (std::size_t i = first; i < last; ++i) released += entries[i] & present ? page : 0;
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < entries.size(); ++i)
    if ((entries[i] & present) && !(entries[i] & filePage)) {
      drop(start, i);
      start = i + 1;
    }
  drop(start, entries.size());
  return released;
}

}  // namespace
#endif

std::size_t giveBackUnwrittenCode() {
#ifdef __GLIBC__
  const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
  if (pagemap < 0) return 0;
  struct Walk {
    int pagemap;
    std::size_t released = 0;
  } walk{pagemap};
  ::dl_iterate_phdr(
      [](dl_phdr_info* object, std::size_t, void* data) {
        auto& walk = *static_cast<Walk*>(data);
        const auto page = static_cast<ElfW(Addr)>(::sysconf(_SC_PAGESIZE));
        // The kernel's own object (vDSO) is no file's.
        if (reinterpret_cast<ElfW(Addr)>(object->dlpi_phdr) - ::getauxval(AT_SYSINFO_EHDR) < page) return 0;
        for (const auto& segment : std::span(object->dlpi_phdr, object->dlpi_phnum)) {
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_W) || segment.p_memsz == 0) continue;
          const ElfW(Addr) from = (object->dlpi_addr + segment.p_vaddr) / page * page;
          const ElfW(Addr) to = (object->dlpi_addr + segment.p_vaddr + segment.p_memsz + page - 1) / page * page;
          walk.released += releaseUnwritten(walk.pagemap, from, to, page);
        }
        return 0;
      },
      &walk);
  ::close(pagemap);
  return walk.released;
#else
  return 0;
#endif
}

}  // namespace quarnel
