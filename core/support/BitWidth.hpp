#pragma once

#include <cstdint>

namespace quarnel {

/// The fewest bits, at least one, that count `n` values (0 to n - 1):
/// 1 up to 2, 3 for 8, 8 for 256, 10 for 760.
std::int64_t bitsFor(std::int64_t n);

}  // namespace quarnel
