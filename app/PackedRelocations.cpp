// Names the C library's version of packed relative relocations (DT_RELR),
// as a linker that packs them names it for the program: the loader refuses
// a program that packs them without it, so an older C library says so
// instead of running a program it can't relocate. Kept through the
// link's removal of what nothing refers to.
#ifdef QUARNEL_PACKED_RELOCATIONS
extern "C" char GLIBC_ABI_DT_RELR __attribute__((weak));
[[gnu::used, gnu::retain]] static void* const packedRelocationsDependency = &GLIBC_ABI_DT_RELR;
#endif
