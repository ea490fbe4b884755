/*
 * Raises the bit count until its power of two reaches n, stopping at 63 to keep the shift in
 * range.
 */
#include "support/BitWidth.hpp"

namespace quarnel {

std::int64_t bitsFor(std::int64_t n) {
  std::int64_t bits = 1;
  while (bits < 63 && (std::int64_t(1) << bits) < n) ++bits;
  return bits;
}

}  // namespace quarnel
