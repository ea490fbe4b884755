/*
 * Multiplies the page count by the page size, both from sysconf.
 */
#include "support/PhysicalMemory.hpp"

#include <unistd.h>

namespace quarnel {

std::optional<std::uint64_t> physicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageBytes = ::sysconf(_SC_PAGE_SIZE);
  // sysconf answers -1 for what it can't tell.
  if (pages <= 0 || pageBytes <= 0) return std::nullopt;
  return std::uint64_t(pages) * std::uint64_t(pageBytes);
}

}  // namespace quarnel
