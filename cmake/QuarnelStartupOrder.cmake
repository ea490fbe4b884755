# The window's start-up code laid out together in its program. The kernel
# maps a program's code in blocks of 64 KiB or more at each first touch
# (whole large pages of a file that the page cache holds as such), and the
# 1.6 MB of functions that a window runs from its start to its painted
# window lay spread over all of the 13 MB of code: nine tenths of it were
# resident before anything opened. Each function has a section of its own
# and lld lays the ones named in app/startup-order.txt (the functions that
# start-up runs, as scripts/startup-order records them) first, in that
# order; the sections that nothing reaches are left out. Without lld, or
# under a sanitizer, the program is linked as before.
#
# Its relative relocations are packed too (DT_RELR, read by the C library
# from 2.36 on): the program's table of 20,000 of them, 470 KB, was read at
# every start and stayed resident. lld before 15 doesn't name the C
# library's version of them, which the loader requires of a program that
# packs them; app/PackedRelocations.cpp names it. Packed where a program
# so linked runs here.
find_program(QUARNEL_LLD ld.lld)
if(QUARNEL_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND QUARNEL_SANITIZE STREQUAL "")
  set(QUARNEL_STARTUP_ORDER ON)
  add_compile_options(-ffunction-sections)
  include(CheckCXXSourceRuns)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fuse-ld=lld -Wl,--pack-dyn-relocs=relr)
  file(READ ${PROJECT_SOURCE_DIR}/app/PackedRelocations.cpp quarnel_relr_dependency)
  check_cxx_source_runs("#define QUARNEL_PACKED_RELOCATIONS
    ${quarnel_relr_dependency}
    struct Shape { virtual ~Shape() = default; };
    Shape* made = new Shape;
    int main() { return made ? 0 : 1; }" QUARNEL_PACKED_RELOCATIONS)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
else()
  set(QUARNEL_STARTUP_ORDER OFF)
endif()

# Links `target` with its start-up functions first, as listed in `order`.
function(quarnel_startup_order target order)
  if(QUARNEL_STARTUP_ORDER)
    target_link_options(${target} PRIVATE -fuse-ld=lld "-Wl,--symbol-ordering-file=${order}"
                        -Wl,--no-warn-symbol-ordering -Wl,--gc-sections)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${order})
  endif()
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/PackedRelocations.cpp)
  if(QUARNEL_PACKED_RELOCATIONS)
    target_compile_definitions(${target} PRIVATE QUARNEL_PACKED_RELOCATIONS)
    target_link_options(${target} PRIVATE -Wl,--pack-dyn-relocs=relr)
  endif()
endfunction()
