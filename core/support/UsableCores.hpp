#pragma once

#include <cstddef>

namespace quarnel {

// The processors this thread may run on, at least one: fewer than the
// machine has under `taskset` or a container's CPU set, where
// std::thread::hardware_concurrency still counts every processor.
std::size_t usableCores();

}  // namespace quarnel
