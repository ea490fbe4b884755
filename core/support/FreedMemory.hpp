#pragma once

#include <cstddef>

namespace quarnel {

// Gives the heap's free memory back to the system when it adds up to more
// than `worthGivingBack` bytes, over every thread's arena. The C library
// only hands back the free top of the main heap on its own: what a
// finished thread freed stays resident in its arena. Whether it gave back.
bool giveBackFreedMemory(std::size_t worthGivingBack);

}  // namespace quarnel
