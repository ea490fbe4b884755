#pragma once

#include <cstdint>
#include <optional>

namespace quarnel {

// The machine's physical memory in bytes; none when the system doesn't say.
std::optional<std::uint64_t> physicalMemory();

}  // namespace quarnel
