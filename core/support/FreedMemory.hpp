#pragma once

#include <cstddef>

namespace quarnel {

// Gives the heap's free memory back to the system when it adds up to more
// than `worthGivingBack` bytes, over every thread's arena. The C library
// only hands back the free top of the main heap on its own: what a
// finished thread freed stays resident in its arena. Whether it gave back.
bool giveBackFreedMemory(std::size_t worthGivingBack);

// Lets go of the pages of the program's own relocation tables, which the
// loader reads once at start and never again (those of calls bound on
// first use stay). They lie in a read-only mapping of the program's file,
// so a page read after all comes back from the file. The bytes let go.
std::size_t giveBackRelocationTables();

}  // namespace quarnel
