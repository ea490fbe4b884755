#include "support/FreedMemory.hpp"

#ifdef __GLIBC__
#include <malloc.h>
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

}  // namespace quarnel
