#include "support/FreedMemory.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#ifdef __GLIBC__
#include <elf.h>
#include <link.h>
#include <malloc.h>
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

#ifdef __GLIBC__
namespace {

#ifndef DT_RELR
constexpr ElfW(Sxword) DT_RELR = 36;
constexpr ElfW(Sxword) DT_RELRSZ = 35;
#endif

struct Table {
  ElfW(Addr) start = 0;
  ElfW(Addr) size = 0;
};

// The pages that lie wholly inside `table` and inside one of the program's
// read-only segments, never one that was written: dropping a private page
// that was written would lose what was written.
std::size_t release(const dl_phdr_info& program, Table table) {
  if (table.size == 0) return 0;
  // The loader turns the dynamic section's addresses into absolute ones as
  // it reads them, where the section is writable; otherwise they stay
  // relative to the program's base.
  const ElfW(Addr) base = program.dlpi_addr;
  const ElfW(Addr) start = table.start >= base ? table.start : table.start + base;
  const ElfW(Addr) end = start + table.size;
  const std::span headers(program.dlpi_phdr, program.dlpi_phnum);
  const bool readOnly = std::ranges::any_of(headers, [&](const ElfW(Phdr) & header) {
    const ElfW(Addr) from = base + header.p_vaddr;
    return header.p_type == PT_LOAD && header.p_flags == PF_R && start >= from && end <= from + header.p_memsz;
  });
  const auto page = static_cast<ElfW(Addr)>(::sysconf(_SC_PAGESIZE));
  const ElfW(Addr) first = (start + page - 1) / page * page;
  const ElfW(Addr) last = end / page * page;
  if (!readOnly || last <= first) return 0;
  if (::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) return 0;
  return last - first;
}

struct Tables {
  Table relocations, relative, calls;
  bool boundNow = false;
  bool textRelocations = false;
};

Tables tablesOf(const dl_phdr_info& object) {
  Tables tables;
  const std::span headers(object.dlpi_phdr, object.dlpi_phnum);
  const auto dynamic = std::ranges::find(headers, PT_DYNAMIC, &ElfW(Phdr)::p_type);
  if (dynamic == headers.end()) return tables;
  for (const auto* entry = reinterpret_cast<const ElfW(Dyn)*>(object.dlpi_addr + dynamic->p_vaddr);
       entry->d_tag != DT_NULL; ++entry) {
    const auto value = entry->d_un.d_val;
    switch (entry->d_tag) {
      case DT_RELA: tables.relocations.start = value; break;
      case DT_RELASZ: tables.relocations.size = value; break;
      case DT_RELR: tables.relative.start = value; break;
      case DT_RELRSZ: tables.relative.size = value; break;
      case DT_JMPREL: tables.calls.start = value; break;
      case DT_PLTRELSZ: tables.calls.size = value; break;
      case DT_BIND_NOW: tables.boundNow = true; break;
      case DT_TEXTREL: tables.textRelocations = true; break;
      case DT_FLAGS:
        tables.boundNow |= (value & DF_BIND_NOW) != 0;
        tables.textRelocations |= (value & DF_TEXTREL) != 0;
        break;
      case DT_FLAGS_1: tables.boundNow |= (value & DF_1_NOW) != 0; break;
      default: break;
    }
  }
  return tables;
}

}  // namespace
#endif

std::size_t giveBackRelocationTables() {
#ifdef __GLIBC__
  std::size_t released = 0;
  // Every object loaded so far: the program, its libraries and those opened
  // since.
  ::dl_iterate_phdr(
      [](dl_phdr_info* object, std::size_t, void* total) {
        const Tables tables = tablesOf(*object);
        // Text relocations write into read-only segments, possibly on a
        // table's own pages; calls bound on first use read theirs later.
        if (tables.textRelocations) return 0;
        *static_cast<std::size_t*>(total) += release(*object, tables.relocations) +
                                             release(*object, tables.relative) +
                                             (tables.boundNow ? release(*object, tables.calls) : 0);
        return 0;
      },
      &released);
  return released;
#else
  return 0;
#endif
}

}  // namespace quarnel
