#pragma once

#include <cstddef>

namespace quarnel {

// Gives the heap's free memory back to the system when it adds up to more
// than `worthGivingBack` bytes, over every thread's arena. The C library
// only hands back the free top of the main heap on its own: what a
// finished thread freed stays resident in its arena. Whether it gave back.
bool giveBackFreedMemory(std::size_t worthGivingBack);

// Lets go of the pages of the relocation tables of the program and of every
// library loaded so far, which the loader reads once as it loads each and
// never again (those of calls bound on first use stay, as do the tables of
// a library whose code the loader writes to). They lie in read-only
// mappings of the files, so a page read after all comes back from its
// file. The bytes let go.
std::size_t giveBackRelocationTables();

}  // namespace quarnel
