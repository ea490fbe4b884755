#pragma once

#include <cstddef>

namespace quarnel {

// Gives the heap's free memory back to the system when it adds up to more
// than `worthGivingBack` bytes, over every thread's arena. The C library
// only hands back the free top of the main heap on its own: what a
// finished thread freed stays resident in its arena. Whether it gave back.
bool giveBackFreedMemory(std::size_t worthGivingBack);

// What a worker that ends (a build, a load for a view) freed: called on its
// thread once its result is handed on. A build of a small SoC parses tens
// of MiB and frees them again; in the arena of a thread that ended they
// stayed resident, and the next worker's thread may take another arena.
void giveBackWhatAWorkerFreed();

// Lets go of the resident pages of the code and constant data of the
// program and of every library loaded so far, where they are still the
// file's: most of them ran or were read once, at start (the loader's
// relocation tables among them). A page used again
// comes back from its file, as the system would bring it back had it taken
// the page for another process; one the process wrote to stays. The bytes
// let go.
std::size_t giveBackUnwrittenCode();

}  // namespace quarnel
