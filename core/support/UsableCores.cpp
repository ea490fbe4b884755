/*
 * Counts the processors in the calling thread's affinity mask, or else the hardware's.
 */
#include "support/UsableCores.hpp"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace quarnel {

std::size_t usableCores() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::size_t(std::max(1, CPU_COUNT(&allowed)));
  // hardware_concurrency may return 0 when the count is unknown, hence the floor.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quarnel
