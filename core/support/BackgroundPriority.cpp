#include "support/BackgroundPriority.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace quarnel::BackgroundPriority {

void lower(pid_t task, int niceness) {
  if (::getpriority(PRIO_PROCESS, 0) < niceness) ::setpriority(PRIO_PROCESS, id_t(task), niceness);
}

// On Linux a thread's niceness is its own, and a thread it starts begins
// with it.
void lowerThisThread(int niceness) { lower(::gettid(), niceness); }

}  // namespace quarnel::BackgroundPriority
