#pragma once
// The processor time of the calling thread, which a loaded machine
// stretches far less than wall time: the benchmarks' measure of work done
// on the GUI thread, painting included, or by one reader.

#include <time.h>

namespace quarnel::bench {

inline double threadMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace quarnel::bench
