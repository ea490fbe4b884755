#pragma once

#include <cstdint>
#include <optional>

#include <sys/types.h>

namespace quarnel {

// When `process` started, in clock ticks since the boot, from its /proc
// entry: with its number, what tells it from a later process given the same
// number. None where it is gone (or was never there).
std::optional<std::uint64_t> processStartTime(pid_t process);

}  // namespace quarnel
