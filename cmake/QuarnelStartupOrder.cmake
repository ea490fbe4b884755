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
find_program(QUARNEL_LLD ld.lld)
if(QUARNEL_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND QUARNEL_SANITIZE STREQUAL "")
  set(QUARNEL_STARTUP_ORDER ON)
  add_compile_options(-ffunction-sections)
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
endfunction()
